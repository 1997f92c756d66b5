// ProcessLocks.h - the four process-local locks that InitMapping makes, and
// the hooks that forget this library's process-local state when its kernel
// handles go. Internal to the utility library.
//
// Exports (vx::utility): LocalLock, TakeLocalLock, ReleaseLocalLock,
// OnForkedChild, OnRootClosing.
//
// The locks are unnamed kernel mutexes, recursive and owned by a thread, as
// on Windows. Kernel handles belong to one process and one system root: a
// forked child starts without any, and a root that closes takes them all. So
// the locks and the tables that hold handles (the shared view table) are
// forgotten then, and made afresh on their next use; the information blocks
// are forgotten in a forked child only, since they name the process.
#pragma once

#include "platform/kernel/WinBase.h"

#include <functional>

namespace vx::utility {

enum class LocalLock { ThreadCreation = 0, InfoBlocks, ExitList, SharedViews };

// Waits for a lock as WaitForSingleObject does, making the locks first when
// needed: WAIT_OBJECT_0 once owned (a lock whose owner ended is owned as
// well), WAIT_TIMEOUT, or WAIT_FAILED with the kernel's last error.
kernel::DWORD TakeLocalLock(LocalLock lock, kernel::DWORD milliseconds);
void ReleaseLocalLock(LocalLock lock);

// Runs `forget` in a forked child before it goes on.
void OnForkedChild(std::function<void()> forget);
// Runs `forget` when the system root closes.
void OnRootClosing(std::function<void()> forget);

} // namespace vx::utility
