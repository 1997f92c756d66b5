// KernelTesting.h - a look into the object table for tests: how many threads
// wait on an object now, so a test can act once its waiters are blocked
// instead of sleeping.
#pragma once

#include "platform/kernel/WinBase.h"

namespace vx::kernel::testing {

// The number of threads (of every process of the root) blocked on the object
// of `handle`; 0 for an invalid handle.
DWORD WaiterCount(HANDLE handle);

} // namespace vx::kernel::testing
