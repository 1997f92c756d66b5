// KernelTesting.h - a look into the object table for tests: how many threads
// wait on an object now, so a test can act once its waiters are blocked
// instead of sleeping; and an object made to look as another user's, for
// the checks of programs that trust only their own user's objects.
#pragma once

#include "platform/kernel/WinBase.h"

namespace vx::kernel::testing {

// The number of threads (of every process of the root) blocked on the object
// of `handle`; 0 for an invalid handle.
DWORD WaiterCount(HANDLE handle);

// Gives the object of `handle` another owning user than this process's, as
// if another user had created it (GetObjectOwnerUser then answers that user
// in every process of the root). FALSE for an invalid handle.
BOOL MakeObjectForeign(HANDLE handle);

} // namespace vx::kernel::testing
