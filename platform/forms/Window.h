// Window.h - the window core shared by the VB-forms face and the Win32 face:
// window handles, each owned by the thread that made it, with a procedure
// that the owner's queue calls.
//
// Exports: CreateCoreWindow, DestroyCoreWindow, IsWindow, WindowOwner,
// PostMessage, SendMessage, PostThreadMessage, DispatchToWindow, FindWindow,
// SetParent, SetWindowPos and their record (WindowCallRecord), WindowInfo.
//
// A window is a handle, a class name, a caption, a parent and a procedure.
// PostMessage and SendMessage are thread-safe: a message for a window of
// another thread goes through that thread's queue (ThreadQueue), and a
// cross-thread SendMessage blocks until the owner pumps. SetParent and
// SetWindowPos are recorded only, as the system uses them to place its
// windows over another program's, which has no meaning here.
#pragma once

#include "platform/forms/MessageQueue.h"

#include <functional>
#include <string>
#include <vector>

namespace vx::forms {

using WindowProc = std::function<LResult(const Msg& msg)>;

struct WindowInfo {
    Hwnd hwnd = 0;
    std::string className;
    std::string caption;
    Hwnd parent = 0;
    bool topLevel = true;
};

// Makes a window owned by the calling thread (whose queue is made if need
// be). `proc` serves its messages on that thread. Returns the new handle.
Hwnd CreateCoreWindow(std::string className, std::string caption, Hwnd parent, WindowProc proc);

// Destroys the window: later messages to it are dropped, a SendMessage still
// waiting for it returns 0 as not delivered, its timers stop.
void DestroyCoreWindow(Hwnd hwnd);

bool IsWindow(Hwnd hwnd);
// The queue of the thread that owns `hwnd`, or null.
std::shared_ptr<ThreadQueue> WindowOwner(Hwnd hwnd);
void SetWindowCaption(Hwnd hwnd, std::string caption);
WindowInfo GetWindowInfo(Hwnd hwnd);

// Posts to the owner's queue; false when the window does not exist.
bool PostMessage(Hwnd hwnd, std::uint32_t message, WParam wParam, LParam lParam);
// Posts a thread message (hwnd 0) to the queue of `thread`.
bool PostThreadMessage(std::thread::id thread, std::uint32_t message, WParam wParam, LParam lParam);

// Calls the window's procedure on its owner thread and returns its result;
// 0 with *delivered false when the window does not exist or vanished before
// it was served.
LResult SendMessage(Hwnd hwnd, std::uint32_t message, WParam wParam, LParam lParam,
                    bool* delivered = nullptr);

// Runs the window's procedure for `msg` on the calling thread (the owner's
// queue calls this); *found is false when the window is gone.
LResult DispatchToWindow(const Msg& msg, bool* found);

// Looks among the process's top-level windows for one whose class name and
// caption match (an empty argument matches any); 0 when none does.
Hwnd FindWindow(const std::string& className, const std::string& caption);

// The record of SetParent and SetWindowPos calls.
struct WindowCallRecord {
    std::string call;      // "SetParent" or "SetWindowPos"
    Hwnd hwnd = 0;
    Hwnd other = 0;        // new parent, or insert-after (-1 topmost, -2 not topmost)
    int x = 0, y = 0, cx = 0, cy = 0;
    unsigned flags = 0;
};

// Records the call and returns the previous parent recorded (0 at first).
// `parent` may name another process's window.
Hwnd SetParent(Hwnd child, Hwnd parent);
// Records the call; returns true.
bool SetWindowPos(Hwnd hwnd, Hwnd insertAfter, int x, int y, int cx, int cy, unsigned flags);
std::vector<WindowCallRecord> WindowCalls();
void ClearWindowCalls();

} // namespace vx::forms
