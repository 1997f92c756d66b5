// MessageQueue.cpp - per-thread queues, timers, descriptor readiness and the
// pumps built on them.
#include "platform/forms/MessageQueue.h"

#include "platform/forms/Clock.h"
#include "platform/forms/Window.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <system_error>

namespace vx::forms {

namespace {

std::mutex gHooksMutex;
IdleHook gIdleHook;
std::map<int, std::function<std::string()>> gDescribers;
int gNextDescriber = 1;

// The end of the real-clock operator wait running on this thread (0: none).
// Until then no loop of the thread asks the idle hook, so the operator's next
// step is not played inside the wait, not even by a modal form or a box that
// opens meanwhile and pumps its own loop.
thread_local std::int64_t tOperatorHeldUntil = 0;

std::mutex gQueuesMutex;
std::map<std::thread::id, std::weak_ptr<ThreadQueue>> gQueues;

// A DoEvents run that found nothing this many times in a row is a wait.
constexpr int kEmptyDoEventsBeforeIdle = 1000;
// Real grace before virtual time may jump, and the slice of a real idle wait.
constexpr std::int64_t kGraceMs = 50;

struct QueueHolder {
    std::shared_ptr<ThreadQueue> queue;
    ~QueueHolder() {
        if (queue) {
            // The thread ends: its queue closes now, whoever still holds it,
            // so posts fail and senders are released instead of waiting for a
            // pump that is gone. It stays the thread's queue while its work
            // is dropped: a destructor run by that (a port closing, a watch
            // going) that asks for the thread's queue gets this closed one,
            // not a new queue nothing would ever free.
            {
                std::lock_guard lock(gQueuesMutex);
                gQueues.erase(queue->Owner());
            }
            CloseAtThreadExit(*queue);
        }
    }
};
thread_local QueueHolder tQueue;

} // namespace

bool ThreadQueue::OnOwnerThread() const { return tQueue.queue.get() == this; }

void SetIdleHook(IdleHook hook) {
    std::lock_guard lock(gHooksMutex);
    gIdleHook = std::move(hook);
}

int AddStallDescriber(std::function<std::string()> describer) {
    std::lock_guard lock(gHooksMutex);
    gDescribers[gNextDescriber] = std::move(describer);
    return gNextDescriber++;
}

void RemoveStallDescriber(int id) {
    std::lock_guard lock(gHooksMutex);
    gDescribers.erase(id);
}

ThreadQueue& ThreadQueue::Current() {
    if (!tQueue.queue) {
        tQueue.queue = std::shared_ptr<ThreadQueue>(new ThreadQueue());
        std::lock_guard lock(gQueuesMutex);
        gQueues[tQueue.queue->owner_] = tQueue.queue;
    }
    return *tQueue.queue;
}

std::shared_ptr<ThreadQueue> ThreadQueue::ForThread(std::thread::id id) {
    std::lock_guard lock(gQueuesMutex);
    auto it = gQueues.find(id);
    return it == gQueues.end() ? nullptr : it->second.lock();
}

std::shared_ptr<ThreadQueue> ThreadQueue::ForSystemThread(std::uint32_t systemId) {
    std::lock_guard lock(gQueuesMutex);
    for (auto& [id, weak] : gQueues) {
        auto q = weak.lock();
        if (q && q->systemId_ == systemId) return q;
    }
    return nullptr;
}

ThreadQueue::ThreadQueue()
    : owner_(std::this_thread::get_id()), systemId_(static_cast<std::uint32_t>(::gettid())) {
    epollFd_ = ::epoll_create1(EPOLL_CLOEXEC);
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (epollFd_ < 0 || wakeFd_ < 0) {
        throw std::system_error(errno, std::generic_category(), "message queue");
    }
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = 0;   // watch ids start at 1: 0 is the wake descriptor
    ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, wakeFd_, &ev);
}

ThreadQueue::~ThreadQueue() {
    FailPendingSends();
    ::close(epollFd_);
    ::close(wakeFd_);
}

void CloseAtThreadExit(ThreadQueue& queue) { queue.CloseAtThreadExit(); }

void ThreadQueue::CloseAtThreadExit() {
    FailPendingSends();
    // What nobody will serve any more goes now, outside the lock: a callable's
    // captures may post or release work tokens as they are destroyed.
    std::deque<Posted> posted;
    std::deque<InputItem> input;
    {
        std::lock_guard lock(mutex_);
        posted.swap(posted_);
        input.swap(input_);
        paint_.clear();
    }
    for (auto& t : timers_) t->killed = true;
    std::vector<std::shared_ptr<Timer>> timers;
    timers.swap(timers_);
    for (auto& [id, w] : std::map<int, std::shared_ptr<Watch>>(watches_)) UnwatchFd(id);
}

void ThreadQueue::FailPendingSends() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    for (auto& s : sent_) {
        s->done = true;
        s->delivered = false;
    }
    sent_.clear();
    sentDone_.notify_all();
}

void ThreadQueue::Wake() {
    // The owning thread queues for itself only while it runs, and it looks
    // at its queues before it blocks: nothing has to wake it, and a sale's
    // own posts cost no system call.
    if (OnOwnerThread()) return;
    wakeWritten_.store(true, std::memory_order_release);
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof one);
    std::vector<std::function<void()>> listeners;
    {
        std::lock_guard lock(mutex_);
        for (auto& [id, l] : wakeListeners_) {
            listeners.push_back(l);
        }
    }
    for (auto& l : listeners) {
        l();
    }
}

void ThreadQueue::DrainWake() {
    std::uint64_t v;
    while (::read(wakeFd_, &v, sizeof v) > 0) {
    }
}

bool ThreadQueue::Post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) {
            return false;
        }
        posted_.push_back(Posted{{}, std::move(work)});
    }
    Wake();
    return true;
}

bool ThreadQueue::PostMsg(const Msg& msg) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) {
            return false;
        }
        posted_.push_back(Posted{msg, {}});
    }
    Wake();
    return true;
}

LResult ThreadQueue::Send(std::function<LResult()> call, bool* delivered) {
    if (OnOwnerThread()) {
        try {
            LResult r = call();
            if (delivered) *delivered = true;
            return r;
        } catch (const NotDelivered&) {
            if (delivered) *delivered = false;
            return 0;
        }
    }
    auto sent = std::make_shared<Sent>();
    sent->call = std::move(call);
    {
        std::lock_guard lock(mutex_);
        if (closed_) {
            if (delivered) *delivered = false;
            return 0;
        }
        sent_.push_back(sent);
    }
    Wake();
    std::unique_lock lock(mutex_);
    sentDone_.wait(lock, [&] { return sent->done; });
    if (delivered) *delivered = sent->delivered;
    return sent->result;
}

bool ThreadQueue::PostInput(Hwnd, std::function<void()> action) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) {
            return false;
        }
        input_.push_back(InputItem{{}, std::move(action)});
    }
    Wake();
    return true;
}

bool ThreadQueue::PostInputMsg(const Msg& msg) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) {
            return false;
        }
        input_.push_back(InputItem{msg, {}});
    }
    Wake();
    return true;
}

void ThreadQueue::PostQuit(int exitCode) {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        quitCode_ = exitCode;
    }
    Wake();
}

void ThreadQueue::Invalidate(Hwnd hwnd) {
    {
        std::lock_guard lock(mutex_);
        if (std::find(paint_.begin(), paint_.end(), hwnd) != paint_.end()) {
            return;
        }
        paint_.push_back(hwnd);
    }
    Wake();
}

std::uintptr_t ThreadQueue::SetTimer(Hwnd hwnd, std::uintptr_t id, std::uint32_t ms, std::function<void()> tick) {
    if (hwnd == 0 && id == 0) {
        // A fresh id is one no live thread timer holds, whatever ids were
        // given explicitly.
        auto inUse = [&](std::uintptr_t candidate) {
            return std::any_of(timers_.begin(), timers_.end(),
                               [&](auto& t) { return t->hwnd == 0 && t->id == candidate; });
        };
        do {
            id = nextTimerId_++;
        } while (id == 0 || inUse(id));
    }
    KillTimer(hwnd, id);
    auto t = std::make_shared<Timer>();
    t->hwnd = hwnd;
    t->id = id;
    t->interval = std::max<std::int64_t>(1, ms);
    t->due = clock::NowMs() + t->interval;
    t->tick = std::move(tick);
    timers_.push_back(std::move(t));
    return id;
}

bool ThreadQueue::KillTimer(Hwnd hwnd, std::uintptr_t id) {
    auto it = std::find_if(timers_.begin(), timers_.end(),
                           [&](auto& t) { return t->hwnd == hwnd && t->id == id; });
    if (it == timers_.end()) {
        return false;
    }
    // A timer killed inside its own tick is still running: the tick holds its
    // own reference, so only the list lets go here.
    (*it)->killed = true;
    timers_.erase(it);
    return true;
}

void ThreadQueue::KillTimers(Hwnd hwnd) {
    for (auto& t : timers_) {
        if (t->hwnd == hwnd) t->killed = true;
    }
    std::erase_if(timers_, [&](auto& t) { return t->hwnd == hwnd; });
}

int ThreadQueue::WatchFd(int fd, std::uint32_t events, std::function<void(std::uint32_t)> ready) {
    int id = nextWatch_++;
    epoll_event ev{};
    ev.events = events | EPOLLONESHOT;
    ev.data.u64 = static_cast<std::uint64_t>(id);
    if (::epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev) != 0) {
        throw std::system_error(errno, std::generic_category(), "WatchFd");
    }
    watches_[id] = std::make_shared<Watch>(Watch{fd, events, std::move(ready)});
    return id;
}

void ThreadQueue::UnwatchFd(int watchId) {
    auto it = watches_.find(watchId);
    if (it == watches_.end()) {
        return;
    }
    it->second->active = false;
    ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, it->second->fd, nullptr);
    watches_.erase(it);
}

ThreadQueue::ExternalWork& ThreadQueue::ExternalWork::operator=(ExternalWork&& o) noexcept {
    if (this != &o) {
        Release();
        q_ = std::move(o.q_);
    }
    return *this;
}

ThreadQueue::ExternalWork::~ExternalWork() { Release(); }

void ThreadQueue::ExternalWork::Release() {
    if (q_) {
        {
            std::lock_guard lock(q_->mutex_);
            --q_->external_;
            ++q_->externalEnded_;
        }
        q_->Wake();
        q_.reset();
    }
}

ThreadQueue::ExternalWork ThreadQueue::ExpectExternal() {
    std::lock_guard lock(mutex_);
    ++external_;
    return ExternalWork(shared_from_this());
}

void ThreadQueue::Harvest(int timeoutMs, bool always) {
    // What other threads queued is in the queues already, whatever the wake
    // descriptor holds: a look with nothing watched and no wake written has
    // nothing to collect.
    if (!always && timeoutMs == 0 && watches_.empty() && !wakeWritten_.load(std::memory_order_acquire)) return;
    epoll_event events[16];
    int n = ::epoll_wait(epollFd_, events, 16, timeoutMs);
    for (int i = 0; i < n; ++i) {
        std::uint64_t id = events[i].data.u64;
        if (id == 0) {
            wakeWritten_.store(false, std::memory_order_release);
            DrainWake();
            continue;
        }
        auto it = watches_.find(static_cast<int>(id));
        if (it == watches_.end()) {
            continue;
        }
        std::shared_ptr<Watch> w = it->second;
        std::uint32_t got = events[i].events;
        std::lock_guard lock(mutex_);
        posted_.push_back(Posted{{}, [this, w, got, id] {
            if (!w->active) return;
            // Armed again however the callback ends: one that throws must not
            // leave its descriptor unwatched for good.
            struct Again {
                ThreadQueue& q;
                std::uint64_t id;
                const Watch& w;
                ~Again() { q.Rearm(id, w); }
            } again{*this, id, *w};
            w->ready(got);
        }});
    }
}

void ThreadQueue::Rearm(std::uint64_t id, const Watch& w) {
    if (!w.active) return;
    epoll_event ev{};
    ev.events = w.events | EPOLLONESHOT;
    ev.data.u64 = id;
    ::epoll_ctl(epollFd_, EPOLL_CTL_MOD, w.fd, &ev);
}

void ThreadQueue::Dispatch(const Msg& msg) {
    if (msg.hwnd == 0) {
        if (threadHandler_) threadHandler_(msg);
        return;
    }
    bool found = false;
    DispatchToWindow(msg, &found);
}

std::shared_ptr<ThreadQueue::Timer> ThreadQueue::DueTimer(std::int64_t now) {
    std::shared_ptr<Timer> best;
    for (auto& t : timers_) {
        if (!t->running && t->due <= now && (!best || t->due < best->due)) {
            best = t;
        }
    }
    return best;
}

std::int64_t ThreadQueue::NextDeadline() {
    std::int64_t best = -1;
    for (auto& t : timers_) {
        if (!t->running && (best < 0 || t->due < best)) {
            best = t->due;
        }
    }
    return best;
}

void ThreadQueue::RunTimer(const std::shared_ptr<Timer>& t) {
    // Missed ticks collapse: the next one is due an interval after this one.
    t->running = true;
    t->due = clock::NowMs() + t->interval;
    struct Done {
        Timer& t;
        ~Done() { t.running = false; }
    } done{*t};
    if (t->tick) {
        t->tick();
    } else {
        Dispatch(Msg{t->hwnd, WM_TIMER, t->id, 0});
    }
}

bool ThreadQueue::ServeOneSent() {
    std::shared_ptr<Sent> sent;
    {
        std::lock_guard lock(mutex_);
        if (sent_.empty()) return false;
        sent = sent_.front();
        sent_.pop_front();
    }
    LResult r = 0;
    bool ok = true;
    try {
        r = sent->call();
    } catch (const NotDelivered&) {
        ok = false;
    } catch (...) {
        std::lock_guard lock(mutex_);
        sent->done = true;
        sent->delivered = false;
        sentDone_.notify_all();
        throw;
    }
    std::lock_guard lock(mutex_);
    sent->result = r;
    sent->delivered = ok;
    sent->done = true;
    sentDone_.notify_all();
    return true;
}

bool ThreadQueue::PeekMsg(Msg* out, const MsgFilter& filter, bool remove) {
    Harvest(0);
    for (;;) {
        while (ServeOneSent()) {
        }
        std::function<void()> work;
        {
            std::lock_guard lock(mutex_);
            if (!sent_.empty()) continue;
            // Posted: a callable in front of the first message that passes runs.
            for (auto it = posted_.begin(); it != posted_.end(); ++it) {
                if (it->work) {
                    work = std::move(it->work);
                    posted_.erase(it);
                    break;
                }
                if (filter.Passes(it->msg)) {
                    *out = it->msg;
                    if (remove) posted_.erase(it);
                    realIdleMs_ = 0;
                    return true;
                }
            }
            if (!work && quit_ && filter.InRange(WM_QUIT)) {
                *out = Msg{0, WM_QUIT, static_cast<WParam>(quitCode_), 0};
                if (remove) quit_ = false;
                return true;
            }
            if (!work && inputHold_ == 0) {
                for (auto it = input_.begin(); it != input_.end(); ++it) {
                    if (it->work) {
                        work = std::move(it->work);
                        input_.erase(it);
                        break;
                    }
                    if (filter.Passes(it->msg)) {
                        *out = it->msg;
                        if (remove) input_.erase(it);
                        realIdleMs_ = 0;
                        return true;
                    }
                }
            }
            if (!work && filter.InRange(WM_PAINT)) {
                for (auto it = paint_.begin(); it != paint_.end(); ++it) {
                    Msg m{*it, WM_PAINT, 0, 0};
                    if (filter.Passes(m)) {
                        *out = m;
                        if (remove) paint_.erase(it);
                        return true;
                    }
                }
            }
        }
        if (work) {
            realIdleMs_ = 0;
            work();
            continue;
        }
        // Timers, earliest due first: a tick runs, a window timer is handed out.
        const std::int64_t now = clock::NowMs();
        std::shared_ptr<Timer> best;
        for (auto& t : timers_) {
            if (t->running || t->due > now) continue;
            if (!t->tick && !filter.Passes(Msg{t->hwnd, WM_TIMER, t->id, 0})) continue;
            if (!best || t->due < best->due) best = t;
        }
        if (!best) return false;
        if (best->tick) {
            RunTimer(best);
            continue;
        }
        *out = Msg{best->hwnd, WM_TIMER, best->id, 0};
        if (remove) best->due = now + best->interval;
        return true;
    }
}

bool ThreadQueue::HasWork(const MsgFilter& filter) {
    {
        std::lock_guard lock(mutex_);
        if (!sent_.empty()) return true;
        for (auto& p : posted_) {
            if (p.work || filter.Passes(p.msg)) return true;
        }
        if (quit_ && filter.InRange(WM_QUIT)) return true;
        if (inputHold_ == 0) {
            for (auto& i : input_) {
                if (i.work || filter.Passes(i.msg)) return true;
            }
        }
        if (filter.InRange(WM_PAINT)) {
            for (Hwnd h : paint_) {
                if (filter.Passes(Msg{h, WM_PAINT, 0, 0})) return true;
            }
        }
    }
    const std::int64_t now = clock::NowMs();
    for (auto& t : timers_) {
        if (t->running || t->due > now) continue;
        if (t->tick || filter.Passes(Msg{t->hwnd, WM_TIMER, t->id, 0})) return true;
    }
    return false;
}

void ThreadQueue::WaitForWork(const MsgFilter& filter, const std::string& what) {
    ++pumpDepth_;
    struct Depth {
        int& d;
        ~Depth() { --d; }
    } depth{pumpDepth_};
    const MsgFilter* saved = retrieval_;
    retrieval_ = &filter;
    struct Restore {
        const MsgFilter*& slot;
        const MsgFilter* saved;
        ~Restore() { slot = saved; }
    } restore{retrieval_, saved};
    if (!HasWork(filter)) Idle(what, -1, &filter);
}

ThreadQueue::ServingScope::ServingScope(ThreadQueue& q)
    : q_(q), retrieval_(q.retrieval_), lookOnly_(q.lookOnly_), owed_(q.owedUntil_) {
    q_.retrieval_ = nullptr;
    q_.lookOnly_ = false;
    q_.owedUntil_ = -1;
}

ThreadQueue::ServingScope::~ServingScope() {
    q_.retrieval_ = retrieval_;
    q_.lookOnly_ = lookOnly_;
    q_.owedUntil_ = owed_;
}

ThreadQueue::LookOnly::LookOnly(ThreadQueue& q, unsigned mask, std::int64_t deadlineMs)
    : q_(q), savedMask_(q.lookMask_), savedDeadline_(q.lookDeadline_), savedOn_(q.lookOnly_) {
    q_.lookOnly_ = true;
    q_.lookMask_ = mask;
    q_.lookDeadline_ = deadlineMs;
}

ThreadQueue::LookOnly::~LookOnly() {
    q_.lookOnly_ = savedOn_;
    q_.lookMask_ = savedMask_;
    q_.lookDeadline_ = savedDeadline_;
}

bool ThreadQueue::OfferIdleTurn(const std::string& what) {
    if (PassOwedTime()) return true;
    if (inputHold_ != 0) return false;
    IdleHook hook;
    {
        std::lock_guard lock(gHooksMutex);
        hook = gIdleHook;
    }
    return hook && hook(*this, what);
}

bool ThreadQueue::ProcessOne() { return ProcessNext(true); }

bool ThreadQueue::ProcessNext(bool always) {
    Harvest(0, always);
    if (ServeOneSent()) {
        realIdleMs_ = 0;
        return true;
    }
    Posted posted;
    bool havePosted = false;
    InputItem input;
    bool haveInput = false;
    Hwnd paint = 0;
    bool havePaint = false;
    {
        std::lock_guard lock(mutex_);
        if (!posted_.empty()) {
            posted = std::move(posted_.front());
            posted_.pop_front();
            havePosted = true;
        } else if (!input_.empty() && inputHold_ == 0) {
            input = std::move(input_.front());
            input_.pop_front();
            haveInput = true;
        } else if (!paint_.empty()) {
            paint = paint_.front();
            paint_.erase(paint_.begin());
            havePaint = true;
        }
    }
    if (havePosted) {
        if (posted.work) {
            posted.work();
        } else {
            Dispatch(posted.msg);
        }
    } else if (haveInput) {
        if (input.work) {
            input.work();
        } else {
            Dispatch(input.msg);
        }
    } else if (havePaint) {
        Dispatch(Msg{paint, WM_PAINT, 0, 0});
    } else if (auto t = DueTimer(clock::NowMs())) {
        RunTimer(t);
    } else {
        return false;
    }
    realIdleMs_ = 0;
    return true;
}

void ThreadQueue::DoEvents() {
    ServingScope serving(*this);
    ++pumpDepth_;
    struct Depth {
        int& d;
        ~Depth() { --d; }
    } depth{pumpDepth_};
    bool did = false;
    while (ProcessOne()) {
        did = true;
    }
    if (did) {
        emptyDoEvents_ = 0;
        return;
    }
    if (++emptyDoEvents_ >= kEmptyDoEventsBeforeIdle) {
        emptyDoEvents_ = 0;
        Idle("DoEvents loop", 10);
    }
}

void ThreadQueue::PumpUntil(const std::function<bool()>& done, const std::string& what) {
    ServingScope serving(*this);
    ++pumpDepth_;
    struct Depth {
        int& d;
        ~Depth() { --d; }
    } depth{pumpDepth_};
    while (!done()) {
        // Its looks skip the kernel when nothing can be there: unlike a
        // DoEvents loop, this wait idles (in epoll, or at the operator's turn)
        // as soon as nothing is pending, so a look costs it no real time that
        // a peer working in real time could need.
        if (!ProcessNext(false)) {
            // A worker whose effect is no post (a file it writes, a flag it
            // sets) may finish between the check and the wait: read what had
            // ended before checking, so that Idle does not take it for a stall.
            const std::uint64_t ended = ExternalEnded();
            if (done()) break;
            struct Asking {
                const std::function<bool()>*& slot;
                const std::function<bool()>* saved;
                ~Asking() { slot = saved; }
            } asking{idlingDone_, idlingDone_};
            idlingDone_ = &done;
            Idle(what, -1, nullptr, ended);
        }
    }
}

std::uint64_t ThreadQueue::ExternalEnded() {
    std::lock_guard lock(mutex_);
    return externalEnded_;
}

bool ThreadQueue::WaitFd(int fd, std::uint32_t events, std::int64_t timeoutMs, const std::string& what) {
    bool ready = false;
    int id = WatchFd(fd, events, [&](std::uint32_t) { ready = true; });
    std::int64_t deadline = timeoutMs < 0 ? -1 : clock::NowMs() + timeoutMs;
    bool timedOut = false;
    std::uintptr_t timer = 0;
    if (deadline >= 0) {
        timer = SetTimer(0, 0, static_cast<std::uint32_t>(std::max<std::int64_t>(1, timeoutMs)),
                         [&] { timedOut = true; });
    }
    try {
        PumpUntil([&] { return ready || timedOut; }, what);
    } catch (...) {
        UnwatchFd(id);
        if (timer) KillTimer(0, timer);
        throw;
    }
    UnwatchFd(id);
    if (timer) KillTimer(0, timer);
    return ready;
}

void ThreadQueue::RunFor(std::int64_t ms) {
    std::int64_t target = clock::NowMs() + std::max<std::int64_t>(0, ms);
    if ((lookOnly_ || retrieval_) && clock::IsVirtual()) {
        PassTime(target);
        return;
    }
    if (!clock::IsVirtual()) {
        bool passed = false;
        std::uintptr_t timer = SetTimer(0, 0, static_cast<std::uint32_t>(std::max<std::int64_t>(1, ms)),
                                        [&] { passed = true; });
        struct Hold {
            std::int64_t before = tOperatorHeldUntil;
            ~Hold() { tOperatorHeldUntil = before; }
        } hold;
        tOperatorHeldUntil = std::max(hold.before, target);
        PumpUntil([&] { return passed || clock::NowMs() >= target; }, "operator wait");
        KillTimer(0, timer);
        return;
    }
    for (;;) {
        while (ProcessOne()) {
        }
        std::int64_t next = NextDeadline();
        if (next < 0 || next > target) {
            break;
        }
        clock::AdvanceTo(next);
    }
    clock::AdvanceTo(target);
    while (ProcessOne()) {
    }
}

bool ThreadQueue::Pending(const MsgFilter* filter) {
    if (filter) return HasWork(*filter);
    std::lock_guard lock(mutex_);
    return !sent_.empty() || !posted_.empty() || !paint_.empty() || (!input_.empty() && inputHold_ == 0);
}

void ThreadQueue::PassTime(std::int64_t target) {
    // The thread waits in a retrieval call or in the kernel: the clock moves
    // from deadline to deadline and stops as soon as that wait has something
    // to take (or its own end came); the rest of the time is owed and passes
    // at the wait's next idle turn, before the operator is asked again.
    owedUntil_ = -1;
    for (;;) {
        const bool work = lookOnly_ ? (Status() & lookMask_) != 0 : HasWork(*retrieval_);
        const bool ended = lookOnly_ && lookDeadline_ >= 0 && clock::NowMs() >= lookDeadline_;
        if (work || ended) {
            if (target > clock::NowMs()) owedUntil_ = target;
            return;
        }
        std::int64_t stop = target;
        if (lookOnly_ && lookDeadline_ >= 0) stop = std::min(stop, lookDeadline_);
        std::int64_t next = NextDeadline();
        if (next > clock::NowMs() && next < stop) stop = next;
        if (stop <= clock::NowMs() && stop == target) return;
        clock::AdvanceTo(stop);
        if (clock::NowMs() >= target) return;
    }
}

bool ThreadQueue::PassOwedTime() {
    if (owedUntil_ < 0 || !clock::IsVirtual()) return false;
    if (owedUntil_ <= clock::NowMs()) {
        owedUntil_ = -1;
        return false;
    }
    PassTime(owedUntil_);
    return true;
}

void ThreadQueue::Idle(const std::string& what, std::int64_t maxBlockMs, const MsgFilter* filter,
                       std::uint64_t endedSeen) {
    if ((retrieval_ || lookOnly_) && PassOwedTime()) return;
    const bool operatorHeld = tOperatorHeldUntil != 0 && !clock::IsVirtual() && clock::NowMs() < tOperatorHeldUntil;
    if (inputHold_ == 0 && !operatorHeld) {
        IdleHook hook;
        {
            std::lock_guard lock(gHooksMutex);
            hook = gIdleHook;
        }
        if (hook && hook(*this, what)) {
            return;
        }
    }
    if (Pending(filter)) return;
    std::int64_t next = NextDeadline();
    if (!clock::IsVirtual()) {
        // A pumping wait with no timer, no watched descriptor and no worker
        // that may still post, after the operator had nothing to offer, can
        // only block for ever. A DoEvents loop is left alone: its own test
        // may watch the clock.
        if (maxBlockMs < 0 && next < 0) {
            bool canEnd;
            bool endedSince;
            {
                // Read with the queue under one lock: a worker posts before it
                // lets its token go.
                std::lock_guard lock(mutex_);
                canEnd = external_ > 0 || !watches_.empty() || !sent_.empty() || !posted_.empty() ||
                         !paint_.empty() || (!input_.empty() && inputHold_ == 0);
                endedSince = endedSeen != kNoEndedSeen && externalEnded_ != endedSeen;
            }
            if (endedSince) return;
            if (!canEnd) Stall(what, "no timer, no open I/O and no operator step can end it");
        }
        std::int64_t timeout = -1;
        if (next >= 0) timeout = std::max<std::int64_t>(0, next - clock::NowMs());
        if (maxBlockMs >= 0 && (timeout < 0 || timeout > maxBlockMs)) timeout = maxBlockMs;
        Harvest(static_cast<int>(std::min<std::int64_t>(timeout, 1 << 30)));
        return;
    }
    bool external;
    {
        std::lock_guard lock(mutex_);
        external = external_ > 0 || !watches_.empty();
        if (endedSeen != kNoEndedSeen && externalEnded_ != endedSeen) return;
    }
    if (external || autoAdvance_) {
        // Other threads keep real time: give them a real moment to deliver.
        Harvest(static_cast<int>(kGraceMs));
        if (Pending(filter)) return;
        realIdleMs_ += kGraceMs;
    }
    if (autoAdvance_ && next >= 0) {
        clock::AdvanceTo(next);
        return;
    }
    if (external && realIdleMs_ < externalLimitMs_) {
        return;
    }
    if (external) {
        Stall(what, "nothing arrived from the open I/O or worker threads for " +
                        std::to_string(externalLimitMs_ / 1000) + " s");
    }
    Stall(what, next >= 0 ? "only timers could end it and virtual time does not move by itself"
                          : "no timer, no open I/O and no operator step can end it");
}

void ThreadQueue::Stall(const std::string& what, const std::string& why) {
    std::string text = "wait that can never end: " + what;
    std::string proc = CurrentProcedure();
    if (!proc.empty()) {
        text += " in " + proc;
    }
    text += " (" + why + ")";
    std::vector<std::function<std::string()>> describers;
    {
        std::lock_guard lock(gHooksMutex);
        for (auto& [id, d] : gDescribers) describers.push_back(d);
    }
    for (auto& d : describers) {
        std::string more = d();
        if (!more.empty()) text += "\n" + more;
    }
    throw LoopStall(text);
}

void ThreadQueue::DropPending() {
    for (auto& t : timers_) t->killed = true;
    timers_.clear();
    for (auto& [id, w] : std::map<int, std::shared_ptr<Watch>>(watches_)) UnwatchFd(id);
    std::lock_guard lock(mutex_);
    posted_.clear();
    input_.clear();
    paint_.clear();
    quit_ = false;
    owedUntil_ = -1;
    procedures_.clear();
    emptyDoEvents_ = 0;
    realIdleMs_ = 0;
}

unsigned ThreadQueue::Status() {
    unsigned bits = 0;
    {
        std::lock_guard lock(mutex_);
        if (!sent_.empty()) bits |= QS_SENDMESSAGE;
        if (!posted_.empty()) bits |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
        if (quit_) bits |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
        for (auto& i : input_) {
            if (i.work) {
                bits |= QS_KEY | QS_MOUSEBUTTON;
            } else if (i.msg.message == WM_MOUSEMOVE) {
                bits |= QS_MOUSEMOVE;
            } else if (i.msg.message == WM_HOTKEY) {
                bits |= QS_HOTKEY;
            } else if (i.msg.message >= WM_LBUTTONDOWN && i.msg.message <= 0x020E) {
                bits |= QS_MOUSEBUTTON;
            } else {
                bits |= QS_KEY;
            }
        }
        if (!paint_.empty()) bits |= QS_PAINT;
    }
    if (OnOwnerThread() && DueTimer(clock::NowMs())) bits |= QS_TIMER;
    return bits;
}

int ThreadQueue::AddWakeListener(std::function<void()> listener) {
    std::lock_guard lock(mutex_);
    wakeListeners_[nextListener_] = std::move(listener);
    return nextListener_++;
}

void ThreadQueue::RemoveWakeListener(int id) {
    std::lock_guard lock(mutex_);
    wakeListeners_.erase(id);
}

std::string ThreadQueue::CurrentProcedure() const {
    return procedures_.empty() ? std::string() : procedures_.back();
}

ProcedureScope::ProcedureScope(std::string name) {
    ThreadQueue::Current().procedures_.push_back(std::move(name));
}

ProcedureScope::~ProcedureScope() { ThreadQueue::Current().procedures_.pop_back(); }

void DoEvents() { ThreadQueue::Current().DoEvents(); }

} // namespace vx::forms
