// HandleTracker.h - the process's diagnostic record of the system handles
// that the dialog threads make and close, which can be shown in a window of
// its own on a thread of its own.
//
// Exports: THandleTrackerWndThread, TheHandleTracker, DeleteHandleTracker,
// kHandleTrackerNoWindowObject, kHandleTrackerNoWindow.
//
// Model. The tracker is made on first use and its thread is not started:
// the server never starts it, so no window exists and Add and Remove do
// nothing. Once started, the thread makes the window "Handle Tracker Window"
// (class "HandleTrackerWndClass", 700 x 450, near the bottom-right corner of
// the maximised screen) with an owner-drawn list of one row per reported
// handle (Date/Time, Handle, Description), sets the ready event and runs its
// loop until the window is closed; then it sets the not-running event. Add
// and Remove may come from any thread: they reach the list through sends to
// the window's thread.
#pragma once

#include "kestrel/TThread.h"
#include "platform/forms/WinUser.h"

#include <cstdint>
#include <mutex>
#include <string>

namespace vx::kestrel {

// Exit codes of the tracker thread when its window cannot be made.
inline constexpr kernel::DWORD kHandleTrackerNoWindowObject = 100;
inline constexpr kernel::DWORD kHandleTrackerNoWindow = 200;

class THandleTrackerWnd;

class THandleTrackerWndThread : public TThread {
public:
    THandleTrackerWndThread();
    ~THandleTrackerWndThread() override;

    // Appends a row (now, the handle, the description) when the window
    // exists; otherwise nothing.
    void Add(std::intptr_t handle, const std::string& description);
    template <typename H>
    void Add(H* handle, const std::string& description) {
        Add(reinterpret_cast<std::intptr_t>(handle), description);
    }
    // Deletes the first row whose handle is `handle` when the window exists;
    // otherwise nothing.
    void Remove(std::intptr_t handle);
    template <typename H>
    void Remove(H* handle) {
        Remove(reinterpret_cast<std::intptr_t>(handle));
    }

    // The main window, 0 while none exists.
    forms::win32::HWND Window();
    // Manual-reset events: set while the thread does not run; set once the
    // window exists or could not be made.
    kernel::HANDLE NotRunningEvent() const { return notRunning_; }
    kernel::HANDLE ReadyEvent() const { return ready_; }

protected:
    kernel::DWORD Execute() override;

private:
    kernel::HANDLE notRunning_;
    kernel::HANDLE ready_;
    std::mutex lock_;   // guards window_ against the thread's end
    THandleTrackerWnd* window_ = nullptr;
};

// The process's tracker, made (not started) on the first call.
THandleTrackerWndThread& TheHandleTracker();
// Deletes the process's tracker once its thread has ended (process exit).
void DeleteHandleTracker();

} // namespace vx::kestrel
