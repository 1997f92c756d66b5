// SemaphoreWrappers.cpp - the named mutex and event wrappers with fixed
// naming, time-outs and this library's codes.
#include "utility/Pools.h"

#include "utility/PoolNames.h"
#include "utility/Reports.h"

#include <string>

using namespace vx;

namespace {

// A semaphore's or event's full name fits in 100 characters with its terminator.
constexpr std::size_t kLongestName = 99;
// A hold splits its time-out evenly over this many waits, so the default of 30000 ms becomes three
// waits of 10000 ms.
constexpr int kTries = 3;
constexpr ULONG kHoldMs = 30000;

} // namespace

// Creates the named mutex or, when it exists already, opens it, so processes need not agree on who
// goes first. *mutex stays null on every failure, and a null name counts as an empty one.
extern "C" APIRET sem_create(const char* name, HMTX* mutex) {
    *mutex = nullptr;
    const std::string full = utility::SemaphoreName(name ? name : "");
    // A full name of 99 characters passes; one of 100 is refused before any semaphore is made.
    if (full.size() > kLongestName) {
        UTILITY_REPORT(UTILITY_SUBSYSTEM_FAILURE, "semaphore name %s too long", full.c_str());
        return UTILITY_SUBSYSTEM_FAILURE;
    }
    HMTX handle = nullptr;
    const APIRET made = DosCreateMutexSem(full.c_str(), &handle, 0, 0);
    // The create call keeps no handle when the name exists, so the handle has to come from a
    // separate open.
    if (made == ERROR_DUPLICATE_NAME) {
        if (DosOpenMutexSem(full.c_str(), &handle) != NO_ERROR) {
            UTILITY_REPORT(UTILITY_SUBSYSTEM_FAILURE, "DosOpenMutexSem %s failed", full.c_str());
            return UTILITY_SUBSYSTEM_FAILURE;
        }
    } else if (made != NO_ERROR) {
        UTILITY_REPORT(UTILITY_SUBSYSTEM_FAILURE, "DosCreateMutexSem %s failed", full.c_str());
        return UTILITY_SUBSYSTEM_FAILURE;
    }
    *mutex = handle;
    return NO_ERROR;
}

extern "C" APIRET sem_hold(HMTX mutex) { return sem_timeout_hold(mutex, kHoldMs); }

// The division drops the remainder: 100 ms gives three waits of 33 ms, and less than 3 ms gives
// three polls that do not wait. Only a time-out leads to another attempt; every other answer ends
// the loop.
extern "C" APIRET sem_timeout_hold(HMTX mutex, ULONG milliseconds) {
    for (int attempt = 0; attempt < kTries; ++attempt) {
        switch (DosRequestMutexSem(mutex, milliseconds / kTries)) {
        case NO_ERROR:
            return NO_ERROR;
        case ERROR_TIMEOUT:
            continue;
        case ERROR_SEM_OWNER_DIED:
            // This thread owns the mutex now. It lets go of it and keeps its
            // handle, so the pool stays usable by this and every other process.
            UTILITY_REPORT(UTILITY_SUBSYSTEM_FAILURE, "the owner of semaphore died without releasing it");
            DosReleaseMutexSem(mutex);
            // The caller gets a failure and does not own the mutex, so it must not touch the
            // guarded data.
            return UTILITY_SUBSYSTEM_FAILURE;
        default:
            return UTILITY_SUBSYSTEM_FAILURE;
        }
    }
    return UTILITY_TIMEOUT;
}

// A mutex this thread does not own, or a bad handle, counts as released and is not reported.
extern "C" APIRET sem_release(HMTX mutex) {
    const APIRET rc = DosReleaseMutexSem(mutex);
    if (rc == NO_ERROR || rc == ERROR_NOT_OWNER || rc == ERROR_INVALID_HANDLE) return NO_ERROR;
    UTILITY_REPORT(rc, "DosReleaseMutexSem failed");
    return UTILITY_SUBSYSTEM_FAILURE;
}

APIRET sem_close(HMTX mutex) {
    const APIRET rc = DosCloseMutexSem(mutex);
    if (rc == NO_ERROR) return NO_ERROR;
    // Unlike in sem_release, these two codes are reported and reach the caller unchanged; other
    // failures become UTILITY_SUBSYSTEM_FAILURE.
    if (rc == ERROR_NOT_OWNER || rc == ERROR_INVALID_HANDLE) {
        UTILITY_REPORT(rc, "DosCloseMutexSem failure");
        return rc;
    }
    UTILITY_REPORT(rc, "DosCloseMutexSem failed");
    return UTILITY_SUBSYSTEM_FAILURE;
}

// *event is written only on success.
extern "C" APIRET event_create(const char* module_name, HEV* event) {
    const std::string name = utility::EventName(module_name ? module_name : "");
    HEV handle = nullptr;
    const APIRET made = DosCreateEventSem(name.c_str(), &handle, 0, 0);
    if (made == ERROR_DUPLICATE_NAME) {
        if (DosOpenEventSem(name.c_str(), &handle) != NO_ERROR) {
            UTILITY_REPORT(UTILITY_SUBSYSTEM_FAILURE, "DosOpenEventSem failed");
            return UTILITY_SUBSYSTEM_FAILURE;
        }
    } else if (made != NO_ERROR) {
        UTILITY_REPORT(UTILITY_SUBSYSTEM_FAILURE, "DosCreateEventSem failed");
        return UTILITY_SUBSYSTEM_FAILURE;
    }
    *event = handle;
    return NO_ERROR;
}

// An event that is already posted stays posted, so a second post has nothing to do and succeeds.
extern "C" APIRET event_post(HEV event) {
    const APIRET rc = DosPostEventSem(event);
    if (rc == NO_ERROR || rc == ERROR_ALREADY_POSTED) return NO_ERROR;
    UTILITY_REPORT(rc, "DosPostEventSem failed");
    return UTILITY_SUBSYSTEM_FAILURE;
}

extern "C" APIRET event_wait(HEV event, ULONG milliseconds) {
    const APIRET rc = DosWaitEventSem(event, milliseconds);
    if (rc == NO_ERROR) return NO_ERROR;
    // Running out of time is an ordinary answer for a waiter, so it is not reported.
    if (rc == ERROR_TIMEOUT) return UTILITY_TIMEOUT;
    UTILITY_REPORT(rc, "DosWaitEventSem failed");
    return UTILITY_SUBSYSTEM_FAILURE;
}
