// The pad's command frames and the readers of its answers.
//
// Short frame: [command 1][class 1][P 2][payload P]. Long frame (the
// downloads): [00][FF][command 1][class 1][P 4][payload P], the file or
// image bytes being the payload's tail, which the caller writes on its own
// after the head built here. Multi-byte fields are little-endian; there is
// no checksum, and the pad answers, when it answers, with bare bytes.
//
// A counted text is a 16-bit byte count and the text's bytes in the ANSI
// code page (Windows-1252, the project's byte texts as they stand). An ack is
// one answer byte, non-zero meaning done.
#pragma once

#include "pad/PadPortBase.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vx::pad {

using PadBytes = std::vector<std::uint8_t>;

PadBytes ShortFrame(std::uint8_t command, std::uint8_t cls, const PadBytes& payload);
// The long frame's 8-byte header and `head`, announcing `head.size() + tail`
// payload bytes.
PadBytes LongFrameHead(std::uint8_t command, std::uint8_t cls, const PadBytes& head,
                       std::uint32_t tail);

// Sound values carried by the Bell frame.
inline constexpr std::uint16_t kBellSuccess = 20;
inline constexpr std::uint16_t kBellAlarm = 16;

PadBytes ModelQueryFrame();
PadBytes AddressQueryFrame();
PadBytes SendToPadPortFrame(std::uint8_t port, const PadBytes& data);
PadBytes ReadFromPadPortFrame(std::uint8_t port, std::uint32_t count);
PadBytes PutTextFrame(std::uint16_t x, std::uint16_t y, const std::string& text);
PadBytes ShowStoredObjectFrame(std::uint16_t x, std::uint16_t y, std::uint16_t object);
PadBytes SetFontFrame(std::uint8_t font);
PadBytes ClearDisplayFrame();
PadBytes BellFrame(std::uint16_t bell);
PadBytes ToneFrame(std::uint16_t frequency, std::uint16_t duration);
PadBytes PreDownloadFrame();
PadBytes GoToLabelFrame(const std::string& label);
// The label goes only when it is not empty.
PadBytes RunScriptFrame(const std::string& script, const std::string& label);
PadBytes FindVariableFrame(const std::string& name);
PadBytes GetTextVariableFrame(const std::string& name);
PadBytes SetTextVariableFrame(const std::string& name, const std::string& value);
PadBytes GetNumberVariableFrame(const std::string& name);
PadBytes SetNumberVariableFrame(const std::string& name, std::int16_t value);
PadBytes GetBigNumberVariableFrame(const std::string& name);
PadBytes SetBigNumberVariableFrame(const std::string& name, std::int32_t value);
PadBytes GetByteVariableFrame(const std::string& name);
PadBytes SetByteVariableFrame(const std::string& name, const std::string& value);
PadBytes CardIssuerDataFrame();

// Heads of the long frames; the file or image bytes follow in a write of
// their own.
PadBytes ScriptDownloadHead(const std::string& script, std::uint32_t fileLength);
PadBytes FirmwareDownloadHead(std::uint32_t fileLength);
PadBytes ImageToMemoryHead(std::uint16_t slot, std::uint16_t type, std::uint16_t width,
                           std::uint16_t height, std::uint32_t length);
PadBytes ImageToDisplayHead(std::uint16_t type, std::uint16_t x, std::uint16_t y,
                            std::uint16_t width, std::uint16_t height, std::uint32_t length);

// What the pad answers to the card issuer data query, in its order.
struct CardIssuerData {
  std::string applicationCryptogram;
  std::uint16_t applicationInterchangeProfile = 0;
  std::string primaryAccountNumber;
  std::string terminalCapabilities;
  std::string issuerApplicationData;
  std::uint16_t issuerCountryCode = 0;
  std::string interfaceDeviceSerialNumber;
  std::string terminalVerificationResults;
  std::uint16_t transactionCurrencyCode = 0;
  std::uint32_t unpredictableNumber = 0;
};

// Answer readers: each reads through the port and returns 1 when the whole
// answer arrived, 0 otherwise (the out value is then not to be used).
int ReadAck(PadPortBase& port, std::uint8_t* ack);
int ReadUInt16(PadPortBase& port, std::uint16_t* value);
int ReadUInt32(PadPortBase& port, std::uint32_t* value);
// A 16-bit length and that many bytes (text answers and byte variables).
int ReadCountedBytes(PadPortBase& port, std::string* bytes);
// A 32-bit count and that many bytes (read from pad port).
int ReadPortData(PadPortBase& port, PadBytes* data);
int ReadCardIssuerData(PadPortBase& port, CardIssuerData* data);

}  // namespace vx::pad
