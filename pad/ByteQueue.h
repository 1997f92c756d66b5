// The link's receive queue: bytes first in, first out, of any length, each
// call holding a semaphore (initial and maximum count 1) used as a lock.
//
// Slots, in order: destructor, Put, Get; then Count and Clear. Every call
// waits on the lock without limit; when the wait fails, Put and Get answer
// 0, Count answers 0 and Clear does nothing.
#pragma once

#include <cstdint>
#include <deque>

#include "platform/kernel/WinBase.h"

namespace vx::pad {

class ByteQueue {
public:
  ByteQueue();
  virtual ~ByteQueue();
  ByteQueue(const ByteQueue&) = delete;
  ByteQueue& operator=(const ByteQueue&) = delete;

  // Appends `count` bytes; 1.
  virtual int Put(const std::uint8_t* bytes, std::uint32_t count);
  // Moves up to `max` bytes into `buffer`; the number moved.
  virtual std::uint32_t Get(std::uint8_t* buffer, std::uint32_t max);
  std::uint32_t Count();
  void Clear();

private:
  bool Lock();
  void Unlock();

  kernel::HANDLE lock_;
  std::deque<std::uint8_t> bytes_;
};

}  // namespace vx::pad
