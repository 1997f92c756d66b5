// ObjectOwner.h - which user a kernel object belongs to.
//
// Exports: GetObjectOwnerUser, CurrentUserId, IsOwnedByCurrentUser.
//
// Every object of the root's table belongs to the user whose process created
// it, as a Windows object belongs to its creator's token user. A program that
// opens an object another party made (a peer's mapping, its presence mutex)
// checks the owner before trusting what it reads there or writes into it.
#pragma once

#include "platform/kernel/WinBase.h"

#include <cstdint>

namespace vx::kernel {

// The owning user of the object of `handle` into `*user`; FALSE with 6 for a
// handle that names no object of the table (a pseudo-handle included).
BOOL GetObjectOwnerUser(HANDLE handle, std::uint32_t* user);

// The effective user of this process.
std::uint32_t CurrentUserId();

// Whether the object of `handle` belongs to this process's user; false for a
// handle that names no object.
bool IsOwnedByCurrentUser(HANDLE handle);

} // namespace vx::kernel
