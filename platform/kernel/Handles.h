// Handles.h - closing handles and the calling thread's last error.
//
// Exports: CloseHandle, GetLastError, SetLastError, and HandleObject with
// AddHandleObject/FindHandleObject for stand-ins whose handles are not kernel
// objects (the serial device API's ports).
//
// A handle is local to the process that got it, as on Windows; the object it
// names lives in the system root's object table while any process holds a
// handle (or a view) to it.
#pragma once

#include "platform/kernel/WinBase.h"

#include <memory>

namespace vx::kernel {

// Closes a handle of a mutex, event, semaphore, file mapping or thread. The
// object is freed with the last handle of every process (a mutex still owned
// by this process stays owned until its owner releases it or ends). Answers
// FALSE with last error 6 for a handle this process does not hold; the
// pseudo-handles of GetCurrentThread and GetCurrentProcess close quietly.
BOOL CloseHandle(HANDLE handle);

// Something a stand-in hands out as a handle of this process (an open serial
// port); CloseHandle drops the handle's reference, and the object goes with
// the last one.
class HandleObject {
public:
    virtual ~HandleObject() = default;
};

// Makes a new handle for `object`.
HANDLE AddHandleObject(std::shared_ptr<HandleObject> object);

// The object of `handle`, or null when the handle is not such an object.
std::shared_ptr<HandleObject> FindHandleObject(HANDLE handle);

// The last error of the calling thread, set by every call that fails and by
// the Create calls that open an existing object (183).
DWORD GetLastError();
void SetLastError(DWORD error);

} // namespace vx::kernel
