// MessageQueue.h - the message queue of a thread that owns windows, and the
// loop primitives every pump of the system is built from (idle loop, modal
// Show, DoEvents, message boxes, pumping waits).
//
// Exports: ThreadQueue (per-thread queue: post, send, input, paint, timers,
// descriptor readiness, wake hook, pumping), Msg and the Win32 queue-status
// bits (QS_*), LoopStall (a wait that can never end), ProcedureScope,
// SetIdleHook, AddStallDescriber.
//
// Model. Each thread that owns windows has one queue (ThreadQueue::Current).
// Its work is served in Win32 order, one item per ProcessOne:
//   1. sent messages (a cross-thread Send blocks its sender until served);
//   2. posted messages and callables: PostMessage, I/O readiness, COM calls;
//   3. input (operator actions), unless held back by an InputHold;
//   4. paint requests (one per window, coalesced);
//   5. timer ticks, only when nothing else is pending; a timer is never
//      re-entered by its own tick and missed ticks collapse into one.
// Everything runs on the owning thread, only while it pumps: no handler runs
// between two statements of code that does not pump.
//
// Waiting. When a loop has nothing to do it idles: first the idle hook (the
// operator) may act; then, in real time, the thread blocks in epoll until a
// descriptor is ready, something is queued or the next timer is due. In
// virtual time (see Clock.h) time moves only by RunFor (the operator's "wait"
// step) or, when AutoAdvance is on, by a jump to the next timer deadline
// after a 50 ms real idle grace. A wait that nothing can end (no operator
// step, no open I/O, no timer that can move) throws LoopStall naming the wait
// and the procedure that waits; in real time too, for a pumping wait with no
// timer, no watched descriptor and no ExternalWork once the operator offered
// nothing (a real-time DoEvents loop may watch the clock and never stalls).
// When the owning thread ends its queue closes, however long others hold it:
// posts answer false, sends answer not delivered, timers and watches go.
//
// For other modules:
//  - platform/net, serial, opos: Post() from any thread; WatchFd() to have a
//    descriptor's readiness posted to the owner; ExpectExternal() while a
//    worker thread of yours may still post.
//  - platform/kernel (MsgWaitForMultipleObjects): Status() says which kinds
//    wait; WakeFd() becomes readable and AddWakeListener() callbacks run (on
//    the producing thread) whenever another thread queued anything (the
//    owner's own posts wake nothing: it is not blocked while it posts).
//  - platform/com: PumpUntil() as the pumping wait of a blocked outgoing call,
//    with an InputHold while the call is outstanding.
//  - the Win32 face (WinUser.h): PeekMsg(), HasWork() and WaitForWork() are
//    GetMessage and PeekMessage; PostInputMsg() carries the operator's keys
//    and clicks as messages; a timer without a tick is a window timer.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <condition_variable>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vx::forms {

using Hwnd = std::uintptr_t;
using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;

// A window or thread message (hwnd 0: a thread message).
struct Msg {
    Hwnd hwnd = 0;
    std::uint32_t message = 0;
    WParam wParam = 0;
    LParam lParam = 0;
};

inline constexpr std::uint32_t WM_CREATE = 0x0001;
inline constexpr std::uint32_t WM_DESTROY = 0x0002;
inline constexpr std::uint32_t WM_MOVE = 0x0003;
inline constexpr std::uint32_t WM_SIZE = 0x0005;
inline constexpr std::uint32_t WM_ACTIVATE = 0x0006;
inline constexpr std::uint32_t WM_SETFOCUS = 0x0007;
inline constexpr std::uint32_t WM_KILLFOCUS = 0x0008;
inline constexpr std::uint32_t WM_ENABLE = 0x000A;
inline constexpr std::uint32_t WM_SETTEXT = 0x000C;
inline constexpr std::uint32_t WM_GETTEXT = 0x000D;
inline constexpr std::uint32_t WM_GETTEXTLENGTH = 0x000E;
inline constexpr std::uint32_t WM_PAINT = 0x000F;
inline constexpr std::uint32_t WM_CLOSE = 0x0010;
inline constexpr std::uint32_t WM_QUIT = 0x0012;
inline constexpr std::uint32_t WM_ERASEBKGND = 0x0014;
inline constexpr std::uint32_t WM_SHOWWINDOW = 0x0018;
inline constexpr std::uint32_t WM_SETFONT = 0x0030;
inline constexpr std::uint32_t WM_GETFONT = 0x0031;
inline constexpr std::uint32_t WM_DRAWITEM = 0x002B;
inline constexpr std::uint32_t WM_MEASUREITEM = 0x002C;
inline constexpr std::uint32_t WM_GETDLGCODE = 0x0087;
inline constexpr std::uint32_t WM_KEYDOWN = 0x0100;
inline constexpr std::uint32_t WM_KEYUP = 0x0101;
inline constexpr std::uint32_t WM_CHAR = 0x0102;
inline constexpr std::uint32_t WM_INITDIALOG = 0x0110;
inline constexpr std::uint32_t WM_COMMAND = 0x0111;
inline constexpr std::uint32_t WM_TIMER = 0x0113;
inline constexpr std::uint32_t WM_CTLCOLORDLG = 0x0136;
inline constexpr std::uint32_t WM_MOUSEMOVE = 0x0200;
inline constexpr std::uint32_t WM_LBUTTONDOWN = 0x0201;
inline constexpr std::uint32_t WM_LBUTTONUP = 0x0202;
inline constexpr std::uint32_t WM_LBUTTONDBLCLK = 0x0203;
inline constexpr std::uint32_t WM_HOTKEY = 0x0312;
inline constexpr std::uint32_t WM_USER = 0x0400;

// Queue-status bits, as GetQueueStatus and MsgWaitForMultipleObjects use them.
inline constexpr unsigned QS_KEY = 0x0001;
inline constexpr unsigned QS_MOUSEMOVE = 0x0002;
inline constexpr unsigned QS_MOUSEBUTTON = 0x0004;
inline constexpr unsigned QS_POSTMESSAGE = 0x0008;
inline constexpr unsigned QS_TIMER = 0x0010;
inline constexpr unsigned QS_PAINT = 0x0020;
inline constexpr unsigned QS_SENDMESSAGE = 0x0040;
inline constexpr unsigned QS_HOTKEY = 0x0080;
inline constexpr unsigned QS_ALLPOSTMESSAGE = 0x0100;
inline constexpr unsigned QS_INPUT = 0x0407;
inline constexpr unsigned QS_ALLEVENTS = 0x04BF;
inline constexpr unsigned QS_ALLINPUT = 0x04FF;

// Thrown by a pump whose wait can never end; what() names the wait, the
// procedure and what every stall describer adds (modal stack, transcript).
class LoopStall : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ThreadQueue;

// Which messages a retrieval (PeekMsg, the Win32 GetMessage and PeekMessage)
// takes: those of the windows `window` accepts (all, thread messages
// included, when it is empty) whose number lies in first..last (every number
// when both are 0).
struct MsgFilter {
    std::function<bool(Hwnd)> window;
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    bool Passes(const Msg& m) const {
        if (window && !window(m.hwnd)) return false;
        return (first == 0 && last == 0) || (m.message >= first && m.message <= last);
    }
    bool InRange(std::uint32_t message) const {
        return (first == 0 && last == 0) || (message >= first && message <= last);
    }
};

// The process-wide idle hook: called on a thread whose loop has nothing to
// do and waits (`waitingFor` says what). Returns true when it did something
// (posted input, moved time), false when it has nothing to offer. The
// operator installs it.
using IdleHook = std::function<bool(ThreadQueue& queue, const std::string& waitingFor)>;
void SetIdleHook(IdleHook hook);

// Adds a describer whose text is appended to every LoopStall; returns its id.
int AddStallDescriber(std::function<std::string()> describer);
void RemoveStallDescriber(int id);

class ThreadQueue : public std::enable_shared_from_this<ThreadQueue> {
public:
    // The calling thread's queue, made on first use; it lives until the thread
    // ends and every holder of Shared() lets go.
    static ThreadQueue& Current();
    std::shared_ptr<ThreadQueue> Shared() { return shared_from_this(); }
    // The queue of the thread `id`, or null when that thread has none.
    static std::shared_ptr<ThreadQueue> ForThread(std::thread::id id);
    // The same by the system's thread id (the kernel's GetCurrentThreadId).
    static std::shared_ptr<ThreadQueue> ForSystemThread(std::uint32_t systemId);
    std::uint32_t SystemThreadId() const { return systemId_; }

    ~ThreadQueue();
    ThreadQueue(const ThreadQueue&) = delete;
    ThreadQueue& operator=(const ThreadQueue&) = delete;

    std::thread::id Owner() const { return owner_; }
    // True on the thread this queue belongs to while that thread runs. Decided
    // by the queue itself, not by the thread id, which the system reuses.
    bool OnOwnerThread() const;

    // --- Producers: thread-safe, callable from any thread. ---------------

    // Queues `work` in the posted class. Returns false when the owning thread
    // has ended (the work is dropped).
    bool Post(std::function<void()> work);

    // Queues a window or thread message in the posted class; the window core
    // dispatches it to the window's procedure (dropped when the window is gone
    // by then) and a thread message to the thread-message handler.
    bool PostMsg(const Msg& msg);

    // Runs `call` on the owning thread in the sent class and returns its
    // result; on the owning thread itself it runs at once. `*delivered` (when
    // given) is false when the queue ended or `call` reported non-delivery by
    // throwing NotDelivered. The sender blocks until served.
    struct NotDelivered {};
    LResult Send(std::function<LResult()> call, bool* delivered = nullptr);

    // Queues an operator action for `target` (0: the thread) in the input class.
    bool PostInput(Hwnd target, std::function<void()> action);
    // Queues an input message (keys, mouse) for a window of this thread; the
    // Win32 retrieval calls hand it out, other pumps dispatch it.
    bool PostInputMsg(const Msg& msg);

    // Asks for a repaint of `hwnd` by the owning thread (coalesced).
    void Invalidate(Hwnd hwnd);

    // --- Timers (owning thread). -----------------------------------------

    // Starts or restarts the timer (hwnd, id) with `ms` (at least 1); with
    // hwnd 0 and id 0 a fresh id is chosen. Returns the timer's id. A timer
    // without `tick` is a window timer: each tick is a WM_TIMER message (id in
    // wParam) for `hwnd`, handed out by the Win32 retrieval calls and
    // dispatched to the window by every other pump.
    std::uintptr_t SetTimer(Hwnd hwnd, std::uintptr_t id, std::uint32_t ms, std::function<void()> tick);
    // Stops the timer; false when none. Safe inside the timer's own tick.
    bool KillTimer(Hwnd hwnd, std::uintptr_t id);
    // Stops every timer of `hwnd` (a window being destroyed).
    void KillTimers(Hwnd hwnd);

    // --- Descriptors (owning thread). ------------------------------------

    // Watches `fd` for the epoll `events` (EPOLLIN, EPOLLOUT, ...). Each time
    // it is ready, `ready(events)` is posted once; the descriptor is watched
    // again after `ready` returns (level-triggered, one callback at a time).
    // Returns a watch id; throws std::system_error when epoll refuses the fd.
    int WatchFd(int fd, std::uint32_t events, std::function<void(std::uint32_t events)> ready);
    void UnwatchFd(int watchId);

    // A token held while another thread may still post to this queue (a
    // worker, a peer callback): idle waits then wait for it in real time
    // instead of declaring a stall. Thread-safe; release by destroying it.
    class ExternalWork {
    public:
        ExternalWork() = default;
        ExternalWork(ExternalWork&& o) noexcept : q_(std::move(o.q_)) {}
        ExternalWork& operator=(ExternalWork&& o) noexcept;
        ~ExternalWork();
        void Release();
    private:
        friend class ThreadQueue;
        explicit ExternalWork(std::shared_ptr<ThreadQueue> q) : q_(std::move(q)) {}
        std::shared_ptr<ThreadQueue> q_;
    };
    ExternalWork ExpectExternal();

    // --- Pumping (owning thread). ----------------------------------------

    // Serves one item in Win32 order; false when nothing was pending.
    bool ProcessOne();

    // DoEvents: serves everything pending and returns without blocking. A run
    // of consecutive DoEvents that find nothing counts as a wait (a "while not
    // done: DoEvents" loop): after 1000 of them it idles once, so the operator
    // can act and a loop that nothing can end stalls instead of spinning.
    // Every DoEvents looks at the kernel, as VB's hands the system a turn,
    // also with nothing watched: a loop turning it on a virtual clock spends
    // real time per turn, which a peer answering through a file in real
    // time needs between the loop's timer ticks. ProcessOne looks too;
    // PumpUntil's looks skip the kernel when nothing can be there.
    void DoEvents();

    // A nested loop: pumps (idling when nothing is pending) until `done()`.
    // `what` names the wait in diagnostics. Throws LoopStall.
    void PumpUntil(const std::function<bool()>& done, const std::string& what);
    // While a PumpUntil idles (and so may ask the operator for a step): its
    // end condition; null otherwise. An operator step that waits may end
    // early once it holds, so that the loop it was asked from can return.
    const std::function<bool()>* IdlingLoopDone() const { return idlingDone_; }

    // The pumping wait on a pollable handle: pumps until `fd` is ready for
    // `events` or `timeoutMs` passed (negative: no limit). Returns true when
    // ready, false on time-out.
    bool WaitFd(int fd, std::uint32_t events, std::int64_t timeoutMs, const std::string& what);

    // Lets `ms` pass while pumping. Virtual time: moves the clock from timer
    // deadline to timer deadline, serving each tick and everything pending in
    // between; real time: pumps until the time passed, the operator held.
    // Inside a Win32 retrieval wait (WaitForWork) or a LookOnly scope it
    // serves nothing: the clock moves until that wait has something to take,
    // and the rest of the time passes at its next idle turns.
    void RunFor(std::int64_t ms);

    // --- The Win32 retrieval layer (owning thread). ----------------------

    // Serves every sent message (whatever the filter, as Windows does), then
    // hands out the first message that passes `filter`, in Win32 order:
    // posted, the quit request (which ignores the window part of the filter),
    // input, paint, then due timers (a window timer as WM_TIMER). Callables
    // met on the way (I/O readiness, COM calls, operator actions, timer ticks)
    // run in their turn. `remove` takes the message out of the queue (for
    // paint: the window counts as painted; for a timer: the tick is used).
    // False when nothing passes.
    bool PeekMsg(Msg* out, const MsgFilter& filter, bool remove);
    // Whether anything is waiting that PeekMsg with `filter` would serve or
    // hand out; only looks.
    bool HasWork(const MsgFilter& filter);
    // One idle turn of a loop that waits for what `filter` takes (GetMessage):
    // the operator may act, real time blocks, virtual time stalls as Idle does.
    void WaitForWork(const MsgFilter& filter, const std::string& what);
    // PostQuitMessage: asks the loop to end with `exitCode`.
    void PostQuit(int exitCode);

    // While a LookOnly scope lives the thread waits in the kernel (a message
    // wait) and must not serve its queue: an operator wait played meanwhile
    // moves the clock only, up to the scope's deadline (negative: none), the
    // next timer, or until work of a kind in `mask` waits.
    class LookOnly {
    public:
        LookOnly(ThreadQueue& q, unsigned mask, std::int64_t deadlineMs);
        ~LookOnly();
        LookOnly(const LookOnly&) = delete;
        LookOnly& operator=(const LookOnly&) = delete;
    private:
        ThreadQueue& q_;
        unsigned savedMask_;
        std::int64_t savedDeadline_;
        bool savedOn_;
    };
    // Gives the operator the idle turn of a wait named `what` (not while input
    // is held); true when it acted. Time an operator wait still owes passes
    // first.
    bool OfferIdleTurn(const std::string& what);
    // The due time of the next timer that is not running, or -1.
    std::int64_t NextTimerDue() { return NextDeadline(); }

    // Virtual time only: when on, an idle loop with nothing else to do jumps
    // to the next timer deadline after a 50 ms real grace. Off by default.
    void SetAutoAdvance(bool on) { autoAdvance_ = on; }

    // Real-time bound on an idle wait for external work or I/O before it is
    // declared a stall (virtual time only; default 30 s).
    void SetExternalWaitLimit(std::int64_t ms) { externalLimitMs_ = ms; }

    // --- Observation and the kernel's wait hook. -------------------------

    // The QS_* bits of the kinds now waiting (timers: a due one).
    unsigned Status();
    // Readable whenever another thread queued something since the owner
    // last drained it.
    int WakeFd() const { return wakeFd_; }
    // Called on the producing thread after another thread queued anything;
    // returns an id.
    int AddWakeListener(std::function<void()> listener);
    void RemoveWakeListener(int id);

    // Thread messages (hwnd 0) that a pump other than the Win32 retrieval
    // calls meets go here (dropped when none is set).
    void SetThreadMessageHandler(std::function<void(const Msg&)> handler) { threadHandler_ = std::move(handler); }

    // Input is held back (not served, the idle hook not asked) while any hold
    // lives, as during an outgoing cross-process call.
    class InputHold {
    public:
        explicit InputHold(ThreadQueue& q) : q_(q) { ++q_.inputHold_; }
        ~InputHold() { --q_.inputHold_; }
        InputHold(const InputHold&) = delete;
        InputHold& operator=(const InputHold&) = delete;
    private:
        ThreadQueue& q_;
    };

    // The procedure now running on this thread (innermost ProcedureScope).
    std::string CurrentProcedure() const;
    // How deep the pumps are nested right now.
    int PumpDepth() const { return pumpDepth_; }

    // Drops everything queued and every timer and watch (owning thread; test
    // support between cases).
    void DropPending();

    // Throws LoopStall for `what` with every describer's text.
    [[noreturn]] void Stall(const std::string& what, const std::string& why);

private:
    friend class ProcedureScope;
    friend void CloseAtThreadExit(ThreadQueue& queue);   // the thread-exit hook
    ThreadQueue();

    struct Timer {
        Hwnd hwnd;
        std::uintptr_t id;
        std::int64_t interval;
        std::int64_t due;
        std::function<void()> tick;
        bool running = false;
        bool killed = false;
    };
    struct Sent {
        std::function<LResult()> call;
        LResult result = 0;
        bool done = false;
        bool delivered = false;
    };
    struct Watch {
        int fd;
        std::uint32_t events;
        std::function<void(std::uint32_t)> ready;
        bool active = true;
    };
    struct Posted {
        Msg msg;
        std::function<void()> work;   // when set, a callable instead of a message
    };
    using InputItem = Posted;

    void Wake();
    void DrainWake();
    // Collects ready descriptors and drains the wake, blocking up to
    // `timeoutMs`. A look that may not wait (0) with `always` false skips
    // the kernel when nothing can be there: no descriptor watched and no
    // wake written since the last drain.
    void Harvest(int timeoutMs, bool always = true);
    // ProcessOne; `always` false lets its look skip the kernel (Harvest).
    bool ProcessNext(bool always);
    void Dispatch(const Msg& msg);
    std::shared_ptr<Timer> DueTimer(std::int64_t now);
    std::int64_t NextDeadline();
    // `endedSeen`: the count of ended external work the caller read before it
    // last checked its condition; an Idle that finds more ended since returns
    // at once, so the caller checks again what that work may have done.
    void Idle(const std::string& what, std::int64_t maxBlockMs, const MsgFilter* filter = nullptr,
              std::uint64_t endedSeen = kNoEndedSeen);
    static constexpr std::uint64_t kNoEndedSeen = ~std::uint64_t{0};
    std::uint64_t ExternalEnded();
    bool Pending(const MsgFilter* filter);
    void PassTime(std::int64_t target);
    bool PassOwedTime();
    // A pump that serves everything (PumpUntil, DoEvents) inside a retrieval
    // or kernel wait: the outer wait's modes are off while it runs.
    struct ServingScope {
        explicit ServingScope(ThreadQueue& q);
        ~ServingScope();
        ThreadQueue& q_;
        const MsgFilter* retrieval_;
        bool lookOnly_;
        std::int64_t owed_;
    };
    bool ServeOneSent();
    void RunTimer(const std::shared_ptr<Timer>& t);
    void FailPendingSends();
    void CloseAtThreadExit();
    void Rearm(std::uint64_t id, const Watch& w);

    std::thread::id owner_;
    std::uint32_t systemId_ = 0;
    int epollFd_ = -1;
    int wakeFd_ = -1;
    // Set by another thread before it writes the wake descriptor, cleared
    // by the owner just before it drains it: while it is clear the wake
    // descriptor holds nothing.
    std::atomic<bool> wakeWritten_{false};

    std::mutex mutex_;
    std::condition_variable sentDone_;
    bool closed_ = false;
    std::deque<std::shared_ptr<Sent>> sent_;
    std::deque<Posted> posted_;
    std::deque<InputItem> input_;
    bool quit_ = false;
    int quitCode_ = 0;
    std::vector<Hwnd> paint_;
    std::map<int, std::function<void()>> wakeListeners_;
    int nextListener_ = 1;
    int external_ = 0;
    std::uint64_t externalEnded_ = 0;   // ExternalWork given back, ever
    const std::function<bool()>* idlingDone_ = nullptr;   // see IdlingLoopDone

    // Owner-thread state.
    std::vector<std::shared_ptr<Timer>> timers_;
    std::uintptr_t nextTimerId_ = 1;
    std::map<int, std::shared_ptr<Watch>> watches_;
    int nextWatch_ = 1;
    std::function<void(const Msg&)> threadHandler_;
    int inputHold_ = 0;
    int emptyDoEvents_ = 0;
    int pumpDepth_ = 0;
    bool autoAdvance_ = false;
    std::int64_t externalLimitMs_ = 30000;
    std::int64_t realIdleMs_ = 0;
    std::vector<std::string> procedures_;
    bool lookOnly_ = false;
    const MsgFilter* retrieval_ = nullptr;
    std::int64_t owedUntil_ = -1;
    unsigned lookMask_ = 0;
    std::int64_t lookDeadline_ = -1;
};

// Names the procedure running on this thread for diagnostics while it lives
// ("frmB.Form_Load").
class ProcedureScope {
public:
    explicit ProcedureScope(std::string name);
    ~ProcedureScope();
    ProcedureScope(const ProcedureScope&) = delete;
    ProcedureScope& operator=(const ProcedureScope&) = delete;
};

// DoEvents on the calling thread's queue.
void DoEvents();

} // namespace vx::forms
