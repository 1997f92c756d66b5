// LocalLock.h - a lock of one process (a critical section), recursive.
//
// Exports: LocalLock. Enter and Leave pair up; the lock is deleted with the
// object.
#pragma once

#include "platform/kernel/CriticalSection.h"

namespace vx::vove {

class LocalLock {
public:
    LocalLock();
    ~LocalLock();
    LocalLock(const LocalLock&) = delete;
    LocalLock& operator=(const LocalLock&) = delete;

    void Enter();
    void Leave();

private:
    kernel::CRITICAL_SECTION section_;
};

// Holds a LocalLock for a scope.
class LocalLockHold {
public:
    explicit LocalLockHold(LocalLock& lock) : lock_(lock) { lock_.Enter(); }
    ~LocalLockHold() { lock_.Leave(); }
    LocalLockHold(const LocalLockHold&) = delete;
    LocalLockHold& operator=(const LocalLockHold&) = delete;

private:
    LocalLock& lock_;
};

} // namespace vx::vove
