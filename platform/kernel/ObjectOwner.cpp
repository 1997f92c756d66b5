// ObjectOwner.cpp - the owner query over the object table.
#include "platform/kernel/ObjectOwner.h"

#include "platform/kernel/ObjectTable.h"

#include <unistd.h>

#include <system_error>

namespace vx::kernel {

// Finds which user owns an object by turning the handle into a table reference, resolving that
// inside a locked Session and copying out the stored user id. IsOwnedByCurrentUser compares the id
// with the effective user and counts a failed lookup as not owned.
BOOL GetObjectOwnerUser(HANDLE handle, std::uint32_t* user) {
    detail::ObjectRef ref;
    // LookupHandle also succeeds for a handle that carries only a foreign object; its Free kind is
    // what stops it here.
    if (!user || !detail::LookupHandle(handle, &ref) || ref.kind == detail::Kind::Free) {
        detail::SetLastErrorValue(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    try {
        detail::Session session;
        const detail::Object* object = session.Resolve(ref);
        if (!object) {
            detail::SetLastErrorValue(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        *user = object->ownerUser;
        return TRUE;
    } catch (const std::system_error&) {
        detail::SetLastErrorValue(ERROR_INVALID_HANDLE);
        return FALSE;
    }
}

std::uint32_t CurrentUserId() { return static_cast<std::uint32_t>(::geteuid()); }

bool IsOwnedByCurrentUser(HANDLE handle) {
    std::uint32_t user = 0;
    return GetObjectOwnerUser(handle, &user) && user == CurrentUserId();
}

} // namespace vx::kernel
