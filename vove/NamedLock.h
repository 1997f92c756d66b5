// NamedLock.h - a named mutex shared by every process of one user key.
//
// Exports: NamedLock.
//
// The mutex is named "Global\<user key>.<lock name>" (at most 99
// characters), created or opened and not owned. Wait blocks without a
// time-out; a mutex abandoned by a process that ended holding it is obtained
// as well (WAIT_ABANDONED), so a killed till never blocks the next one.
#pragma once

#include "platform/kernel/WinBase.h"

#include <string>
#include <string_view>

namespace vx::vove {

class NamedLock {
public:
    NamedLock(std::string_view userKey, std::string_view lockName);
    ~NamedLock();
    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;

    // The wait's answer: WAIT_OBJECT_0, WAIT_ABANDONED, or WAIT_FAILED when
    // the mutex could not be made.
    kernel::DWORD Wait();
    void Release();

    const std::string& name() const { return name_; }
    bool valid() const { return handle_ != nullptr; }

private:
    std::string name_;
    kernel::HANDLE handle_ = nullptr;
};

// Holds a NamedLock for a scope.
class NamedLockHold {
public:
    explicit NamedLockHold(NamedLock& lock) : lock_(lock) { lock_.Wait(); }
    ~NamedLockHold() { lock_.Release(); }
    NamedLockHold(const NamedLockHold&) = delete;
    NamedLockHold& operator=(const NamedLockHold&) = delete;

private:
    NamedLock& lock_;
};

} // namespace vx::vove
