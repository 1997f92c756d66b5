// KernelTesting.cpp - reading waiter counts from the object table, and the
// foreign-owner hook.
#include "platform/kernel/testing/KernelTesting.h"

#include "platform/kernel/ObjectOwner.h"
#include "platform/kernel/ObjectTable.h"

namespace vx::kernel::testing {

DWORD WaiterCount(HANDLE handle) {
    detail::ObjectRef ref;
    if (!detail::LookupHandle(handle, &ref)) return 0;
    detail::Session session;
    const detail::Object* object = session.Resolve(ref);
    return object ? object->waiters : 0;
}

BOOL MakeObjectForeign(HANDLE handle) {
    detail::ObjectRef ref;
    if (!detail::LookupHandle(handle, &ref)) return FALSE;
    detail::Session session;
    detail::Object* object = session.Resolve(ref);
    if (!object) return FALSE;
    // Any user but ours; "nobody" unless that is who we are.
    object->ownerUser = CurrentUserId() == 65534u ? 65533u : 65534u;
    return TRUE;
}

} // namespace vx::kernel::testing
