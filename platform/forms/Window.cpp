// Window.cpp - the table of window handles and the calls that address them.
#include "platform/forms/Window.h"

#include <map>
#include <mutex>

namespace vx::forms {

namespace {

// Keeps one process-wide table from handle to window and routes each message through the queue of
// the thread that made the window. A post looks up that queue and leaves a Msg in it; a send hands
// the queue a closure that comes back to DispatchToWindow, which runs the procedure. gMutex guards
// the table, the handle counter and the call record, and is released before a message is posted,
// sent or dispatched, so a procedure may call back into these functions.
struct Entry {
    WindowInfo info;
    // Weak, so the table does not keep a queue alive: once it is gone, posts answer false and
    // sends report not delivered.
    std::weak_ptr<ThreadQueue> owner;
    // Shared, so that DispatchToWindow can hold the procedure while it runs, even if the procedure
    // destroys its own window.
    std::shared_ptr<WindowProc> proc;
    std::thread::id thread;
};

std::mutex gMutex;
std::map<Hwnd, Entry> gWindows;
// Handles look like the system's: even, above the low range, never reused.
Hwnd gNextHandle = 0x10010;
std::vector<WindowCallRecord> gCalls;

} // namespace

Hwnd CreateCoreWindow(std::string className, std::string caption, Hwnd parent, WindowProc proc) {
    ThreadQueue& q = ThreadQueue::Current();
    std::lock_guard lock(gMutex);
    Hwnd h = gNextHandle;
    gNextHandle += 4;
    Entry e;
    e.info = WindowInfo{h, std::move(className), std::move(caption), parent, parent == 0};
    e.owner = q.Shared();
    e.proc = std::make_shared<WindowProc>(std::move(proc));
    e.thread = q.Owner();
    gWindows.emplace(h, std::move(e));
    return h;
}

void DestroyCoreWindow(Hwnd hwnd) {
    // Carries the queue out of the locked block, so the timers are stopped after gMutex is
    // released and the entry is erased.
    std::shared_ptr<ThreadQueue> owner;
    {
        std::lock_guard lock(gMutex);
        auto it = gWindows.find(hwnd);
        if (it == gWindows.end()) {
            return;
        }
        owner = it->second.owner.lock();
        gWindows.erase(it);
    }
    if (owner && owner->OnOwnerThread()) {
        owner->KillTimers(hwnd);
    }
}

bool IsWindow(Hwnd hwnd) {
    std::lock_guard lock(gMutex);
    return gWindows.count(hwnd) != 0;
}

std::shared_ptr<ThreadQueue> WindowOwner(Hwnd hwnd) {
    std::lock_guard lock(gMutex);
    auto it = gWindows.find(hwnd);
    // Null means either an unknown handle or an owner whose queue is gone; callers treat both
    // alike.
    return it == gWindows.end() ? nullptr : it->second.owner.lock();
}

void SetWindowCaption(Hwnd hwnd, std::string caption) {
    std::lock_guard lock(gMutex);
    auto it = gWindows.find(hwnd);
    if (it != gWindows.end()) {
        it->second.info.caption = std::move(caption);
    }
}

WindowInfo GetWindowInfo(Hwnd hwnd) {
    std::lock_guard lock(gMutex);
    auto it = gWindows.find(hwnd);
    return it == gWindows.end() ? WindowInfo{} : it->second.info;
}

bool PostMessage(Hwnd hwnd, std::uint32_t message, WParam wParam, LParam lParam) {
    auto owner = WindowOwner(hwnd);
    return owner && owner->PostMsg(Msg{hwnd, message, wParam, lParam});
}

bool PostThreadMessage(std::thread::id thread, std::uint32_t message, WParam wParam, LParam lParam) {
    auto q = ThreadQueue::ForThread(thread);
    return q && q->PostMsg(Msg{0, message, wParam, lParam});
}

LResult SendMessage(Hwnd hwnd, std::uint32_t message, WParam wParam, LParam lParam, bool* delivered) {
    auto owner = WindowOwner(hwnd);
    if (!owner) {
        if (delivered) *delivered = false;
        return 0;
    }
    Msg msg{hwnd, message, wParam, lParam};
    return owner->Send(
        [msg] {
            bool found = false;
            LResult r = DispatchToWindow(msg, &found);
            // The window can be destroyed between the lookup above and this call. Throwing tells
            // that case apart from a procedure that really answered 0.
            if (!found) throw ThreadQueue::NotDelivered{};
            return r;
        },
        delivered);
}

LResult DispatchToWindow(const Msg& msg, bool* found) {
    std::shared_ptr<WindowProc> proc;
    {
        std::lock_guard lock(gMutex);
        auto it = gWindows.find(msg.hwnd);
        if (it != gWindows.end()) {
            proc = it->second.proc;
        }
    }
    // Reports the entry, not the callable: a window made with an empty procedure counts as found
    // and answers 0.
    if (found) *found = proc != nullptr;
    return proc && *proc ? (*proc)(msg) : 0;
}

Hwnd FindWindow(const std::string& className, const std::string& caption) {
    std::lock_guard lock(gMutex);
    // The map runs in handle order and handles only grow, so the oldest matching window wins.
    for (auto& [h, e] : gWindows) {
        if (!e.info.topLevel) continue;
        if (!className.empty() && e.info.className != className) continue;
        if (!caption.empty() && e.info.caption != caption) continue;
        return h;
    }
    return 0;
}

Hwnd SetParent(Hwnd child, Hwnd parent) {
    std::lock_guard lock(gMutex);
    Hwnd previous = 0;
    // The newest record for this child gives the previous parent; WindowInfo::parent is neither
    // read nor changed. After ClearWindowCalls the answer is 0 again.
    for (auto it = gCalls.rbegin(); it != gCalls.rend(); ++it) {
        if (it->call == "SetParent" && it->hwnd == child) {
            previous = it->other;
            break;
        }
    }
    gCalls.push_back(WindowCallRecord{"SetParent", child, parent});
    return previous;
}

bool SetWindowPos(Hwnd hwnd, Hwnd insertAfter, int x, int y, int cx, int cy, unsigned flags) {
    std::lock_guard lock(gMutex);
    gCalls.push_back(WindowCallRecord{"SetWindowPos", hwnd, insertAfter, x, y, cx, cy, flags});
    return true;
}

std::vector<WindowCallRecord> WindowCalls() {
    std::lock_guard lock(gMutex);
    return gCalls;
}

void ClearWindowCalls() {
    std::lock_guard lock(gMutex);
    gCalls.clear();
}

} // namespace vx::forms
