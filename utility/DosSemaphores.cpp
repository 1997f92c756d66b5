// DosSemaphores.cpp - event and mutex semaphores over kernel events and
// mutexes, with OS/2 answers.
#include "utility/ObjectNames.h"
#include "utility/Reports.h"
#include "utility/SystemLayer.h"

#include "platform/kernel/Handles.h"
#include "platform/kernel/Synchronization.h"

using namespace vx;
using utility::KernelName;

namespace {

APIRET CloseSemaphore(kernel::HANDLE handle) {
    if (kernel::CloseHandle(handle)) return NO_ERROR;
    const APIRET error = kernel::GetLastError();
    UTILITY_REPORT(error, "CloseHandle failed");
    return error;
}

// Sets, pulses or resets an event; `what` names the kernel call in the report.
template <typename Call>
APIRET ActOnEvent(HEV handle, Call call, const char* what) {
    if (call(handle)) return NO_ERROR;
    const APIRET error = kernel::GetLastError();
    UTILITY_REPORT(error, "%s failed", what);
    return error;
}

// Opens an existing named event or mutex with full access; `report` is the
// failure's text.
template <typename Open>
APIRET OpenSemaphore(Open open, kernel::DWORD access, const char* name, void** handle, const char* report) {
    const KernelName kernelName(name);
    kernel::HANDLE opened = open(access, kernel::FALSE, kernelName.c_str());
    if (!opened) {
        const APIRET error = kernel::GetLastError();
        UTILITY_REPORT(error, "%s", report);
        return error;
    }
    *handle = opened;
    return NO_ERROR;
}

} // namespace

extern "C" APIRET DosCreateEventSem(const char* name, HEV* handle, ULONG, ULONG initially_posted) {
    const KernelName kernelName(name);
    // Auto-reset: a wait that gets the event sets it again (DosWaitEventSem).
    kernel::HANDLE event = kernel::CreateEvent(nullptr, kernel::FALSE,
                                               initially_posted ? kernel::TRUE : kernel::FALSE, kernelName.c_str());
    if (!event) {
        APIRET error = kernel::GetLastError();
        if (error == ERROR_ALREADY_EXISTS) error = ERROR_DUPLICATE_NAME;
        UTILITY_REPORT(error, "CreateEvent failed");
        return error;
    }
    *handle = event;
    return NO_ERROR;
}

extern "C" APIRET DosOpenEventSem(const char* name, HEV* handle) {
    return OpenSemaphore(kernel::OpenEvent, kernel::EVENT_ALL_ACCESS | kernel::SYNCHRONIZE, name, handle,
                         "OpenEvent failed");
}

extern "C" APIRET DosWaitEventSem(HEV handle, ULONG milliseconds) {
    const kernel::DWORD answer = kernel::WaitForSingleObject(handle, milliseconds);
    switch (answer) {
    case kernel::WAIT_OBJECT_0:
        // The wait took the signal of the auto-reset event: put it back, so the
        // event stays posted for every later waiter until it is reset.
        kernel::SetEvent(handle);
        return NO_ERROR;
    case kernel::WAIT_TIMEOUT:
        return ERROR_TIMEOUT;
    case kernel::WAIT_ABANDONED:
        return kernel::WAIT_ABANDONED;
    default:
        return answer;
    }
}

extern "C" APIRET DosPostEventSem(HEV handle) { return ActOnEvent(handle, kernel::SetEvent, "SetEvent"); }
extern "C" APIRET DosPulseEventSem(HEV handle) { return ActOnEvent(handle, kernel::PulseEvent, "PulseEvent"); }
extern "C" APIRET DosResetEventSem(HEV handle) { return ActOnEvent(handle, kernel::ResetEvent, "ResetEvent"); }
extern "C" APIRET DosCloseEventSem(HEV handle) { return CloseSemaphore(handle); }

extern "C" APIRET DosCreateMutexSem(const char* name, HMTX* handle, ULONG, ULONG) {
    const KernelName kernelName(name);
    kernel::HANDLE mutex = kernel::CreateMutex(nullptr, kernel::FALSE, kernelName.c_str());
    if (!mutex) {
        const APIRET error = kernel::GetLastError();
        UTILITY_REPORT(error, "CreateMutex failed ");
        return error;
    }
    if (kernel::GetLastError() == ERROR_ALREADY_EXISTS) {
        // The caller opens the existing one itself.
        kernel::CloseHandle(mutex);
        return ERROR_DUPLICATE_NAME;
    }
    *handle = mutex;
    return NO_ERROR;
}

extern "C" APIRET DosOpenMutexSem(const char* name, HMTX* handle) {
    return OpenSemaphore(kernel::OpenMutex, kernel::MUTEX_ALL_ACCESS, name, handle, "OpenMutex failed ");
}

extern "C" APIRET DosRequestMutexSem(HMTX handle, ULONG milliseconds) {
    const kernel::DWORD answer = kernel::WaitForSingleObject(handle, milliseconds);
    switch (answer) {
    case kernel::WAIT_OBJECT_0:
        return NO_ERROR;
    case kernel::WAIT_TIMEOUT:
        return ERROR_TIMEOUT;
    case kernel::WAIT_ABANDONED:
        return ERROR_SEM_OWNER_DIED; // owned by the caller now
    default:
        UTILITY_REPORT(kernel::GetLastError(), "DosRequestMutexSem WaitForSingleObject failed");
        return UTILITY_SUBSYSTEM_FAILURE;
    }
}

extern "C" APIRET DosReleaseMutexSem(HMTX handle) {
    return kernel::ReleaseMutex(handle) ? NO_ERROR : kernel::GetLastError();
}

extern "C" APIRET DosCloseMutexSem(HMTX handle) { return CloseSemaphore(handle); }
