// The pad link object: opens the pad's USB transport component, reads with
// the link's time-out, writes, flushes and closes.
//
// One connection per process: the component reference and the receive
// queue are process-wide and shared by every PadTransport without a lock
// (the pad bridge serves one user thread). The object itself only holds
// whether it opened the component and entered the thread's apartment.
//
// Read waits up to 15 seconds of the 32-bit tick count (wrapping) for the
// wanted byte count, polling the component without pause; on time-out it
// hands over what the receive queue holds, which nothing fills, and fails.
#pragma once

#include "pad/ByteQueue.h"
#include "pad/PadPortBase.h"

#include <cstdint>
#include <string>

namespace vx::pad {

inline constexpr std::uint32_t kPadReadTimeoutMs = 15000;

class PadTransport : public PadPortBase {
public:
  // Releases nothing: the owner closes the link first.
  ~PadTransport() override = default;
  int Read(std::uint8_t* buffer, std::uint32_t count) override;
  std::uint32_t Write(const std::uint8_t* buffer, std::uint32_t count) override;
  void Close() override;
  void Flush() override;
  // Closes any connection open before, enters a single-threaded apartment,
  // creates the component and opens the device. 1 when connected; 0 when
  // the apartment, the creation or the component's Open fails (a component
  // created is kept until the next Open or Close).
  int Open(const std::string& deviceName, const std::string& optionText);

private:
  std::int32_t opened_ = 0;
};

// The process's receive queue (tests look into it).
ByteQueue& PadReceiveQueue();

}  // namespace vx::pad
