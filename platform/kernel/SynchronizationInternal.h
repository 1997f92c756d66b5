// SynchronizationInternal.h - the create, open and act-on-handle steps that
// every kind of kernel object shares. Internal to platform/kernel.
#pragma once

#include "platform/kernel/ObjectTable.h"

#include <functional>

namespace vx::kernel::detail {

// Creates an object of `kind`, or opens the existing one of that name (last
// error 183); `init` fills a new object and may refuse it (answering false
// after setting the last error).
HANDLE CreateObject(Kind kind, LPCSTR name, const std::function<bool(Session&, Object&, int slot)>& init);

// Opens an existing named object of `kind`: 2 when missing, 6 for another kind.
HANDLE OpenObject(Kind kind, LPCSTR name);

// Runs `action` on the object of `handle` with the table locked; FALSE with 6
// when the handle is not of `kind`.
BOOL WithObject(HANDLE handle, Kind kind, const std::function<BOOL(Session&, Object&)>& action);

} // namespace vx::kernel::detail
