// The face of the pad's USB transport component, an outside in-process
// server the link creates by class identifier: its six operations, which
// follow the seven of the dispatch interface.
//
// Open takes the device name ("SX510 Transaction Terminal" for the pad) and
// an option text and sets `ok` (a 16-bit Boolean) non-zero once connected.
// Read fills `buffer` with `count` received bytes within `timeoutMs`;
// Write reports the bytes sent in `written`; Purge drops received bytes not
// yet read; GetAvailable reports how many are waiting.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/Guid.h"
#include "platform/com/HResult.h"

namespace vx::pad {

inline constexpr const char* kPadUsbClassId = "{9198F5BF-6DA4-4353-B0DD-960EF6530658}";
inline constexpr const char* kPadUsbInterfaceId = "{47E7F26D-E873-4404-86E5-CA23A5731CDD}";
inline constexpr const char* kPadDeviceName = "SX510 Transaction Terminal";

class IPadUsbTransport {
public:
  virtual ~IPadUsbTransport() = default;
  virtual com::HRESULT Open(const std::string& deviceName, const std::string& optionText,
                            std::int16_t* ok) = 0;
  virtual com::HRESULT Close() = 0;
  virtual com::HRESULT Read(std::uint8_t* buffer, std::int32_t count, std::int32_t timeoutMs,
                            std::int32_t* status) = 0;
  virtual com::HRESULT Write(const std::uint8_t* buffer, std::int32_t count,
                             std::int32_t* written) = 0;
  virtual com::HRESULT Purge() = 0;
  virtual com::HRESULT GetAvailable(std::int32_t* count) = 0;
};

}  // namespace vx::pad
