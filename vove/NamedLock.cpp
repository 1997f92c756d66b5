// NamedLock.cpp - named mutexes of the kernel stand-in.
#include "vove/NamedLock.h"

#include "platform/kernel/Handles.h"
#include "platform/kernel/Synchronization.h"

namespace vx::vove {

namespace {
// Wraps a mutex in the "Global\" namespace, named after user key and lock name; the constructor
// opens it, Wait and Release work on its handle, and the destructor closes it.
constexpr std::size_t kMaxName = 99;
}

NamedLock::NamedLock(std::string_view userKey, std::string_view lockName) {
    name_ = "Global\\";
    name_ += userKey;
    name_ += '.';
    name_ += lockName;
    if (name_.size() > kMaxName) name_.resize(kMaxName);
    // FALSE asks for no initial ownership, so a thread must come through Wait before it holds the
    // mutex.
    handle_ = kernel::CreateMutex(nullptr, kernel::FALSE, name_.c_str());
}

NamedLock::~NamedLock() {
    if (handle_) kernel::CloseHandle(handle_);
}

kernel::DWORD NamedLock::Wait() {
    if (!handle_) return kernel::WAIT_FAILED;
    return kernel::WaitForSingleObject(handle_, kernel::INFINITE);
}

void NamedLock::Release() {
    if (handle_) kernel::ReleaseMutex(handle_);
}

} // namespace vx::vove
