// The link's receive queue.
#include "pad/ByteQueue.h"

#include <algorithm>

#include "platform/kernel/Handles.h"
#include "platform/kernel/Synchronization.h"

namespace vx::pad {

// Public calls take the semaphore through Lock, work on the deque and release it, so a Put and a
// Get from different threads do not interleave.
ByteQueue::ByteQueue() : lock_(kernel::CreateSemaphore(nullptr, 1, 1, nullptr)) {}

ByteQueue::~ByteQueue() {
  if (lock_ != nullptr) kernel::CloseHandle(lock_);
}

bool ByteQueue::Lock() {
  // A semaphore that could not be created fails here, so Put, Get, Count and Clear return before
  // touching the deque.
  return lock_ != nullptr &&
         kernel::WaitForSingleObject(lock_, kernel::INFINITE) == kernel::WAIT_OBJECT_0;
}

void ByteQueue::Unlock() { kernel::ReleaseSemaphore(lock_, 1, nullptr); }

int ByteQueue::Put(const std::uint8_t* bytes, std::uint32_t count) {
  if (!Lock()) return 0;
  bytes_.insert(bytes_.end(), bytes, bytes + count);
  Unlock();
  return 1;
}

std::uint32_t ByteQueue::Get(std::uint8_t* buffer, std::uint32_t max) {
  if (!Lock()) return 0;
  // An empty queue gives 0 here; Get does not wait for bytes to arrive.
  const auto taken = static_cast<std::uint32_t>(std::min<std::size_t>(max, bytes_.size()));
  std::copy_n(bytes_.begin(), taken, buffer);
  bytes_.erase(bytes_.begin(), bytes_.begin() + taken);
  Unlock();
  return taken;
}

std::uint32_t ByteQueue::Count() {
  if (!Lock()) return 0;
  const auto count = static_cast<std::uint32_t>(bytes_.size());
  Unlock();
  return count;
}

void ByteQueue::Clear() {
  if (!Lock()) return;
  bytes_.clear();
  Unlock();
}

}  // namespace vx::pad
