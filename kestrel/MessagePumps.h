// MessagePumps.h - the waits of the server's threads that keep pumping
// messages, so that a thread owning windows or an apartment can wait for
// another thread that sends to them without the two locking each other.
//
// Exports: PumpWait, PumpWaitForever, PumpWaitKeepingQuit, kPumpWakeMask,
// ServeOtherThreads.
//
// Model. The wait is MsgWaitForMultipleObjects on the one handle with the
// caller's wake mask. When it says that input waits, every waiting message
// numbered below WM_USER is taken from the queue and dispatched (sent
// messages are served on the way), and the wait starts again with the whole
// time-out, which therefore counts from the last wake-up. A WM_QUIT met there
// ends the wait with false; it is taken from the queue, not posted again.
// Messages from WM_USER up stay queued for the thread's own loop. With the
// server's mask, kPumpWakeMask, a posted message alone never wakes the wait,
// while sent messages and operator input always do.
#pragma once

#include "platform/forms/MessageQueue.h"
#include "platform/kernel/WinBase.h"

namespace vx::kestrel {

// Every input but posted messages: keys, mouse movement and buttons, timers,
// paint, sent messages and hot keys.
inline constexpr kernel::DWORD kPumpWakeMask = 0xF7;

// True when `handle` is signalled within `timeoutMs` of the last wake-up;
// false on the time-out, a WM_QUIT or a failed wait.
bool PumpWait(kernel::HANDLE handle, kernel::DWORD timeoutMs, kernel::DWORD wakeMask);
// The same without a time-out.
bool PumpWaitForever(kernel::HANDLE handle, kernel::DWORD wakeMask);
// The same for a wait that must last until `handle` is signalled, inside a
// thread's own loop (a thread deleting what another thread still works on):
// a WM_QUIT met on the way does not end it; it is taken from the queue and
// posted again (PostQuitMessage with its exit code) once the wait is over,
// so that the thread's loop still ends at it. False only when the wait fails.
bool PumpWaitKeepingQuit(kernel::HANDLE handle, kernel::DWORD wakeMask);

// For the loop of a thread that serves other threads (the dismiss thread,
// the timer controller, a dialog thread): while the token lives, the calling
// thread's waits for their messages, however long, are not taken for a wait
// that can never end.
forms::ThreadQueue::ExternalWork ServeOtherThreads();

// Waits for a thread just started to set `started`, which it does first
// thing, without pumping and without an idle turn for the caller's loop.
void AwaitStarted(kernel::HANDLE started);

} // namespace vx::kestrel
