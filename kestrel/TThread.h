// TThread.h - the thread base of every worker of the server: the dismiss
// thread, the one-shot event threads, the timer controller, the handle tracker
// window's thread and the dialog threads.
//
// Exports: TThread.
//
// Model. A TThread object is made stopped; Start runs Execute on a new system
// thread (default stack, started at once) and it counts as running from Start
// until its entry routine has cleared the running flag or the system reports
// the thread ended. It can be started again once stopped; the handle of the
// thread before is closed first. The object must outlive its thread: whoever
// owns it deletes it only once IsRunning() is false (destruction closes the
// handle and does not stop the thread). The running flag is written by the
// starting thread and the thread itself without a lock; IsRunning corrects it
// from the system's view, so a stale flag only makes a thread look running a
// little longer.
#pragma once

#include "platform/kernel/WinBase.h"

#include <atomic>

namespace vx::kestrel {

class TThread {
public:
    TThread() = default;
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Starts Execute on a new thread. False at once while running, and when
    // the thread cannot be created (the flag is then clear again).
    bool Start();
    // Whether the thread still runs (see the file comment).
    bool IsRunning();
    // The system's exit code of the thread: 259 while it runs; 0 before the
    // first start.
    kernel::DWORD ExitCode() const;
    // The system thread identifier, the target of posted thread messages.
    kernel::DWORD ThreadId() const { return m_dwThreadId; }
    // Closes the handle if one is held and forgets it.
    void CloseThreadHandle();

protected:
    // The thread's work; its result is the thread's exit code.
    virtual kernel::DWORD Execute() = 0;

    std::atomic<bool> m_bRunning{false};
    std::atomic<kernel::DWORD> m_dwThreadId{0};
    // The handle of the current or last thread.
    kernel::HANDLE m_hThread = nullptr;

private:
    static kernel::DWORD ThreadEntry(void* self);
};

} // namespace vx::kestrel
