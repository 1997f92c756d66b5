// ReturnCodes.h - the codes that the utility library's exports answer.
//
// Exports: the library's own codes (UTILITY_SUBSYSTEM_FAILURE 65001,
// UTILITY_TIMEOUT 65002) and the OS/2 and Windows numbers that the system
// layer passes back to its callers.
//
// 0 is success. The system layer answers OS/2 numbers where OS/2 callers
// test for them (285 for a duplicate name, 105 for an owner that died, 1460
// for a time-out) and passes other Windows error numbers through unchanged.
#pragma once

#include <cstdint>

extern "C" {

typedef std::uint32_t APIRET;

enum : APIRET {
    NO_ERROR = 0,
    ERROR_INVALID_FUNCTION = 1,        // no thread information block (DosResumeThread)
    ERROR_FILE_NOT_FOUND = 2,          // no named block, event or mutex of that name
    ERROR_INVALID_HANDLE = 6,
    ERROR_INVALID_PARAMETER = 87,
    ERROR_SEM_OWNER_DIED = 105,        // the mutex's owner ended without releasing it
    ERROR_ALREADY_EXISTS = 183,        // a named block of that name exists
    ERROR_DUPLICATE_NAME = 285,        // a named semaphore of that name exists
    ERROR_NOT_OWNER = 288,             // a release by a thread that does not own the mutex
    ERROR_ALREADY_POSTED = 299,
    ERROR_INVALID_THREADID = 309,      // no thread information block (DosKillThread)
    ERROR_DOSSUB_NOMEM = 311,          // no free sub-allocation piece is large enough
    ERROR_TIMEOUT = 1460,              // a semaphore wait ran out of time
    UTILITY_SUBSYSTEM_FAILURE = 65001,
    UTILITY_TIMEOUT = 65002,
};

} // extern "C"
