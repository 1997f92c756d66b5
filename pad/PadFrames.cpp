// The pad's command frames and answer readers.
#include "pad/PadFrames.h"

namespace vx::pad {
namespace {

// Builds the pad's command frames as byte vectors and decodes its answers from a port. The frame
// functions put a payload together field by field, low byte first, then wrap it with ShortFrame or
// LongFrameHead, which add command, class and length; they do no I/O, so the caller writes the
// result. The readers go the other way and take fixed or counted fields off the port, where the
// order of the reads must match the order of the answer. Put16 keeps the low 16 bits of its
// argument: 0x1234 is appended as 34 12.
void Put16(PadBytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Relies on Put16 dropping the upper half: 0x11223344 goes out as 44 33, then 22 11.
void Put32(PadBytes& out, std::uint32_t v) {
  Put16(out, v);
  Put16(out, v >> 16);
}

// The count has 16 bits, so count and bytes agree only for texts below 65536 bytes. "AB" becomes
// 02 00 41 42.
void PutCounted(PadBytes& out, const std::string& text) {
  Put16(out, static_cast<std::uint32_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

PadBytes Counted(const std::string& text) {
  PadBytes out;
  PutCounted(out, text);
  return out;
}

PadBytes CountedWith16(const std::string& name, std::uint32_t value) {
  PadBytes out = Counted(name);
  Put16(out, value);
  return out;
}

}  // namespace

// The length field has 16 bits, so the payload must fit in 65535 bytes. SetFontFrame(0) comes out
// as 38 32 01 00 00.
PadBytes ShortFrame(std::uint8_t command, std::uint8_t cls, const PadBytes& payload) {
  PadBytes out{command, cls};
  Put16(out, static_cast<std::uint32_t>(payload.size()));
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// The announced length covers head and tail, though only the head is in the returned bytes. The
// caller must then write exactly `tail` more bytes to complete the frame.
PadBytes LongFrameHead(std::uint8_t command, std::uint8_t cls, const PadBytes& head,
                       std::uint32_t tail) {
  PadBytes out{0x00, 0xFF, command, cls};
  Put32(out, static_cast<std::uint32_t>(head.size()) + tail);
  out.insert(out.end(), head.begin(), head.end());
  return out;
}

PadBytes ModelQueryFrame() { return ShortFrame(0x28, 0x10, {}); }
PadBytes AddressQueryFrame() { return ShortFrame(0x76, 0x12, {}); }

// The port byte and the 32-bit count take 5 payload bytes, which leaves at most 65530 for the
// data.
PadBytes SendToPadPortFrame(std::uint8_t port, const PadBytes& data) {
  PadBytes payload{port};
  Put32(payload, static_cast<std::uint32_t>(data.size()));
  payload.insert(payload.end(), data.begin(), data.end());
  return ShortFrame(0x6F, 0x12, payload);
}

PadBytes ReadFromPadPortFrame(std::uint8_t port, std::uint32_t count) {
  PadBytes payload{port};
  Put32(payload, count);
  return ShortFrame(0x8D, 0x12, payload);
}

// "Hi" at (80, 100) gives the payload 50 00 64 00 02 00 48 69, 8 bytes, or 12 with the frame's
// header.
PadBytes PutTextFrame(std::uint16_t x, std::uint16_t y, const std::string& text) {
  PadBytes payload;
  Put16(payload, x);
  Put16(payload, y);
  PutCounted(payload, text);
  return ShortFrame(0x80, 0x32, payload);
}

PadBytes ShowStoredObjectFrame(std::uint16_t x, std::uint16_t y, std::uint16_t object) {
  PadBytes payload;
  Put16(payload, x);
  Put16(payload, y);
  Put16(payload, object);
  return ShortFrame(0xA0, 0x32, payload);
}

PadBytes SetFontFrame(std::uint8_t font) { return ShortFrame(0x38, 0x32, {font}); }
PadBytes ClearDisplayFrame() { return ShortFrame(0x40, 0x32, {}); }

// Shares command 0x40 with ClearDisplayFrame; only the class byte, 0x36 against 0x32, tells the
// two apart.
PadBytes BellFrame(std::uint16_t bell) {
  PadBytes payload;
  Put16(payload, bell);
  return ShortFrame(0x40, 0x36, payload);
}

PadBytes ToneFrame(std::uint16_t frequency, std::uint16_t duration) {
  PadBytes payload;
  Put16(payload, frequency);
  Put16(payload, duration);
  return ShortFrame(0x42, 0x36, payload);
}

PadBytes PreDownloadFrame() { return ShortFrame(0x43, 0x14, {}); }

// The label carries no count of its own, so the payload length alone marks its end.
PadBytes GoToLabelFrame(const std::string& label) {
  return ShortFrame(0x90, 0x14, PadBytes(label.begin(), label.end()));
}

PadBytes RunScriptFrame(const std::string& script, const std::string& label) {
  PadBytes payload = Counted(script);
  if (!label.empty()) PutCounted(payload, label);
  return ShortFrame(0x30, 0x14, payload);
}

PadBytes FindVariableFrame(const std::string& name) {
  return ShortFrame(0x62, 0x20, Counted(name));
}

// In the variable frames the command picks the action, 0x14 to get and 0x12 to set, and the class
// picks the kind: 0x28 text, 0x24 number, 0x25 big number, 0x26 byte.
PadBytes GetTextVariableFrame(const std::string& name) {
  return ShortFrame(0x14, 0x28, Counted(name));
}

PadBytes SetTextVariableFrame(const std::string& name, const std::string& value) {
  PadBytes payload = Counted(name);
  PutCounted(payload, value);
  return ShortFrame(0x12, 0x28, payload);
}

PadBytes GetNumberVariableFrame(const std::string& name) {
  return ShortFrame(0x14, 0x24, Counted(name));
}

// A negative value travels as two's complement: -2 follows the name as FE FF.
PadBytes SetNumberVariableFrame(const std::string& name, std::int16_t value) {
  return ShortFrame(0x12, 0x24, CountedWith16(name, static_cast<std::uint16_t>(value)));
}

PadBytes GetBigNumberVariableFrame(const std::string& name) {
  return ShortFrame(0x14, 0x25, Counted(name));
}

PadBytes SetBigNumberVariableFrame(const std::string& name, std::int32_t value) {
  PadBytes payload = Counted(name);
  Put32(payload, static_cast<std::uint32_t>(value));
  return ShortFrame(0x12, 0x25, payload);
}

PadBytes GetByteVariableFrame(const std::string& name) {
  return ShortFrame(0x14, 0x26, Counted(name));
}

PadBytes SetByteVariableFrame(const std::string& name, const std::string& value) {
  PadBytes payload = Counted(name);
  PutCounted(payload, value);
  return ShortFrame(0x12, 0x26, payload);
}

PadBytes CardIssuerDataFrame() { return ShortFrame(0x0E, 0xE2, {}); }

// The file length counts twice, as a field after the name and within the announced payload. A
// 3-character name and a 100-byte file give a head of 2 + 3 + 4 = 9 bytes, so the frame announces
// 109.
PadBytes ScriptDownloadHead(const std::string& script, std::uint32_t fileLength) {
  PadBytes head = Counted(script);
  Put32(head, fileLength);
  return LongFrameHead(0xF1, 0x14, head, fileLength);
}

PadBytes FirmwareDownloadHead(std::uint32_t fileLength) {
  return LongFrameHead(0xFE, 0x10, {}, fileLength);
}

// The fields take 12 bytes, so an image of 832 bytes is announced as 844.
PadBytes ImageToMemoryHead(std::uint16_t slot, std::uint16_t type, std::uint16_t width,
                           std::uint16_t height, std::uint32_t length) {
  PadBytes head;
  Put16(head, slot);
  Put16(head, type);
  Put16(head, width);
  Put16(head, height);
  Put32(head, length);
  return LongFrameHead(0x51, 0x20, head, length);
}

// The type leads here, while ImageToMemoryHead puts it second, after the slot. The fields take 14
// bytes.
PadBytes ImageToDisplayHead(std::uint16_t type, std::uint16_t x, std::uint16_t y,
                            std::uint16_t width, std::uint16_t height, std::uint32_t length) {
  PadBytes head;
  Put16(head, type);
  Put16(head, x);
  Put16(head, y);
  Put16(head, width);
  Put16(head, height);
  Put32(head, length);
  return LongFrameHead(0xF9, 0x32, head, length);
}

int ReadAck(PadPortBase& port, std::uint8_t* ack) { return port.Read(ack, 1); }

// The value is set only after both bytes arrived; a failed read leaves it as it was.
int ReadUInt16(PadPortBase& port, std::uint16_t* value) {
  std::uint8_t b[2];
  if (port.Read(b, 2) == 0) return 0;
  *value = static_cast<std::uint16_t>(b[0] | b[1] << 8);
  return 1;
}

int ReadUInt32(PadPortBase& port, std::uint32_t* value) {
  std::uint8_t b[4];
  if (port.Read(b, 4) == 0) return 0;
  *value = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
  return 1;
}

// Sizes the string first, because the port writes straight into its storage. An empty answer
// returns before a second read. When that read fails the string already has the announced length,
// so only the return value tells whether its contents count.
int ReadCountedBytes(PadPortBase& port, std::string* bytes) {
  std::uint16_t length = 0;
  if (ReadUInt16(port, &length) == 0) return 0;
  bytes->assign(length, '\0');
  if (length == 0) return 1;
  return port.Read(reinterpret_cast<std::uint8_t*>(bytes->data()), length);
}

int ReadPortData(PadPortBase& port, PadBytes* data) {
  std::uint32_t count = 0;
  if (ReadUInt32(port, &count) == 0) return 0;
  data->assign(count, 0);
  if (count == 0) return 1;
  return port.Read(data->data(), count);
}

// The && chain runs left to right and stops at the first failure, so the order of the calls is the
// order on the wire and must stay. After a failure the earlier fields are already overwritten.
int ReadCardIssuerData(PadPortBase& port, CardIssuerData* data) {
  return ReadCountedBytes(port, &data->applicationCryptogram) &&
                 ReadUInt16(port, &data->applicationInterchangeProfile) &&
                 ReadCountedBytes(port, &data->primaryAccountNumber) &&
                 ReadCountedBytes(port, &data->terminalCapabilities) &&
                 ReadCountedBytes(port, &data->issuerApplicationData) &&
                 ReadUInt16(port, &data->issuerCountryCode) &&
                 ReadCountedBytes(port, &data->interfaceDeviceSerialNumber) &&
                 ReadCountedBytes(port, &data->terminalVerificationResults) &&
                 ReadUInt16(port, &data->transactionCurrencyCode) &&
                 ReadUInt32(port, &data->unpredictableNumber)
             ? 1
             : 0;
}

}  // namespace vx::pad
