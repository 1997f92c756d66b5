// KernelTesting.cpp - reading waiter counts from the object table.
#include "platform/kernel/testing/KernelTesting.h"

#include "platform/kernel/ObjectTable.h"

namespace vx::kernel::testing {

DWORD WaiterCount(HANDLE handle) {
    detail::ObjectRef ref;
    if (!detail::LookupHandle(handle, &ref)) return 0;
    detail::Session session;
    const detail::Object* object = session.Resolve(ref);
    return object ? object->waiters : 0;
}

} // namespace vx::kernel::testing
