// The pad's command frames byte for byte, and the answer readers over a port
// that hands out a fixed answer.
#include "pad/PadFrames.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vx::pad {
namespace {

// Lets an expected wire image mix literal bytes with the output of Text.
PadBytes Cat(std::initializer_list<PadBytes> parts) {
  PadBytes out;
  for (const PadBytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Gives the bare characters, without length or terminator; the rows spell out each length field
// themselves.
PadBytes Text(const std::string& s) { return PadBytes(s.begin(), s.end()); }

// An ordinary frame is a two-byte command, a two-byte payload length and the payload. For "AMOUNT"
// and "12.50" the length is 0x0F = 15: 2 + 6 + 2 + 5. Download heads start with 0x00, 0xFF and
// have a four-byte length that also counts the data sent after them: the image-to-memory head
// announces 0x020C = 524, which is 12 bytes of fields plus 512 of image.
TEST(PadFramesTest, FramesCarryTheirPayloadsLittleEndian) {
  const std::string name16 = "ZAREZUZEDUSCRIPT";
  struct Row {
    const char* id;
    PadBytes frame;
    PadBytes wire;
  };
  // Some rows pin down special cases. An empty label is left out altogether, without a zero
  // length, and the label in go-to-label has no length field of its own. The character 0xE9 stays
  // one byte. The number -2 becomes 0xFE, 0xFF, 16-bit two's complement, while a big number takes
  // four bytes. The byte variable is built with an explicit length of 2, because a string made
  // from the bare literal would end at its leading zero byte.
  const Row rows[] = {
      {"set-text-var", SetTextVariableFrame("AMOUNT", "12.50"),
       {0x12, 0x28, 0x0F, 0x00, 0x06, 0x00, 0x41, 0x4D, 0x4F, 0x55, 0x4E, 0x54, 0x05, 0x00, 0x31,
        0x32, 0x2E, 0x35, 0x30}},
      {"run-script-with-label", RunScriptFrame(name16, name16),
       Cat({{0x30, 0x14, 0x24, 0x00, 0x10, 0x00}, Text(name16), {0x10, 0x00}, Text(name16)})},
      {"run-script-without-label", RunScriptFrame("ABC", ""),
       {0x30, 0x14, 0x05, 0x00, 0x03, 0x00, 0x41, 0x42, 0x43}},
      {"go-to-label", GoToLabelFrame("padStart"),
       {0x90, 0x14, 0x08, 0x00, 0x70, 0x61, 0x64, 0x53, 0x74, 0x61, 0x72, 0x74}},
      {"model-query", ModelQueryFrame(), {0x28, 0x10, 0x00, 0x00}},
      {"ansi-text", PutTextFrame(1, 2, "\xE9"),
       {0x80, 0x32, 0x07, 0x00, 0x01, 0x00, 0x02, 0x00, 0x01, 0x00, 0xE9}},
      {"address-query", AddressQueryFrame(), {0x76, 0x12, 0x00, 0x00}},
      {"send-to-pad-port", SendToPadPortFrame(2, {0xAA, 0xBB}),
       {0x6F, 0x12, 0x07, 0x00, 0x02, 0x02, 0x00, 0x00, 0x00, 0xAA, 0xBB}},
      {"read-from-pad-port", ReadFromPadPortFrame(4, 0x01020304),
       {0x8D, 0x12, 0x05, 0x00, 0x04, 0x04, 0x03, 0x02, 0x01}},
      {"show-stored-object", ShowStoredObjectFrame(0x0102, 3, 9),
       {0xA0, 0x32, 0x06, 0x00, 0x02, 0x01, 0x03, 0x00, 0x09, 0x00}},
      {"set-font", SetFontFrame(0), {0x38, 0x32, 0x01, 0x00, 0x00}},
      {"clear-display", ClearDisplayFrame(), {0x40, 0x32, 0x00, 0x00}},
      {"bell-success", BellFrame(kBellSuccess), {0x40, 0x36, 0x02, 0x00, 0x14, 0x00}},
      {"bell-alarm", BellFrame(kBellAlarm), {0x40, 0x36, 0x02, 0x00, 0x10, 0x00}},
      {"tone", ToneFrame(110, 25), {0x42, 0x36, 0x04, 0x00, 0x6E, 0x00, 0x19, 0x00}},
      {"pre-download", PreDownloadFrame(), {0x43, 0x14, 0x00, 0x00}},
      {"find-var", FindVariableFrame("A"), {0x62, 0x20, 0x03, 0x00, 0x01, 0x00, 0x41}},
      {"get-text-var", GetTextVariableFrame("A"), {0x14, 0x28, 0x03, 0x00, 0x01, 0x00, 0x41}},
      {"get-num-var", GetNumberVariableFrame("A"), {0x14, 0x24, 0x03, 0x00, 0x01, 0x00, 0x41}},
      {"set-num-var", SetNumberVariableFrame("A", -2),
       {0x12, 0x24, 0x05, 0x00, 0x01, 0x00, 0x41, 0xFE, 0xFF}},
      {"get-bignum-var", GetBigNumberVariableFrame("A"),
       {0x14, 0x25, 0x03, 0x00, 0x01, 0x00, 0x41}},
      {"set-bignum-var", SetBigNumberVariableFrame("A", 0x01020304),
       {0x12, 0x25, 0x07, 0x00, 0x01, 0x00, 0x41, 0x04, 0x03, 0x02, 0x01}},
      {"get-byte-var", GetByteVariableFrame("A"), {0x14, 0x26, 0x03, 0x00, 0x01, 0x00, 0x41}},
      {"set-byte-var", SetByteVariableFrame("A", std::string("\x00\x01", 2)),
       {0x12, 0x26, 0x07, 0x00, 0x01, 0x00, 0x41, 0x02, 0x00, 0x00, 0x01}},
      {"card-issuer-data", CardIssuerDataFrame(), {0x0E, 0xE2, 0x00, 0x00}},
      {"firmware-put-text", PutTextFrame(84, 100, "Firmware Loading..."),
       Cat({{0x80, 0x32, 0x19, 0x00, 0x54, 0x00, 0x64, 0x00, 0x13, 0x00},
            Text("Firmware Loading...")})},
      {"script-download-head", ScriptDownloadHead(name16, 100),
       Cat({{0x00, 0xFF, 0xF1, 0x14, 0x7A, 0x00, 0x00, 0x00, 0x10, 0x00}, Text(name16),
            {0x64, 0x00, 0x00, 0x00}})},
      {"firmware-download-head", FirmwareDownloadHead(2500),
       {0x00, 0xFF, 0xFE, 0x10, 0xC4, 0x09, 0x00, 0x00}},
      {"image-to-memory-head", ImageToMemoryHead(3, 1, 0x0140, 0x00F0, 0x0200),
       {0x00, 0xFF, 0x51, 0x20, 0x0C, 0x02, 0x00, 0x00, 0x03, 0x00, 0x01, 0x00, 0x40, 0x01,
        0xF0, 0x00, 0x00, 0x02, 0x00, 0x00}},
      {"image-to-display-head", ImageToDisplayHead(2, 5, 6, 0, 0, 10),
       {0x00, 0xFF, 0xF9, 0x32, 0x18, 0x00, 0x00, 0x00, 0x02, 0x00, 0x05, 0x00, 0x06, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    EXPECT_EQ(row.frame, row.wire);
  }
}

// A port whose pad has sent `answer`: a read succeeds while enough is left.
class AnswerPort : public PadPortBase {
public:
  explicit AnswerPort(PadBytes answer) : answer_(std::move(answer)) {}
  // All or nothing: when fewer than `count` bytes are left it returns 0 and leaves both the buffer
  // and the position as they were. The subtraction cannot wrap, because at_ grows only by amounts
  // that were checked to be there.
  int Read(std::uint8_t* buffer, std::uint32_t count) override {
    if (answer_.size() - at_ < count) return 0;
    std::copy_n(answer_.begin() + static_cast<std::ptrdiff_t>(at_), count, buffer);
    at_ += count;
    return 1;
  }
  // Reports everything as written and drops it; this port only serves reading.
  std::uint32_t Write(const std::uint8_t*, std::uint32_t count) override { return count; }
  void Close() override {}
  void Flush() override {}

private:
  PadBytes answer_;
  // Offset of the next unread byte. Successive reads continue from here, so a port serves its
  // answer once.
  std::size_t at_ = 0;
};

TEST(PadFramesTest, AnswerReadersTakeTheirFieldsInOrder) {
  // Low byte first: 0x2A, 0x01 reads as 0x012A.
  AnswerPort model({0x2A, 0x01});
  std::uint16_t number = 0;
  ASSERT_EQ(ReadUInt16(model, &number), 1);
  EXPECT_EQ(number, 0x012A);

  AnswerPort text({0x03, 0x00, 'a', 0xE9, 'c'});
  std::string value;
  ASSERT_EQ(ReadCountedBytes(text, &value), 1);
  // The literal is split because a hex escape takes every hex digit that follows, and "c" would
  // become part of it.
  EXPECT_EQ(value, "a\xE9" "c");

  // Port data has a four-byte count, where counted bytes have a two-byte one.
  AnswerPort port({0x02, 0x00, 0x00, 0x00, 0x10, 0x20});
  PadBytes data;
  ASSERT_EQ(ReadPortData(port, &data), 1);
  EXPECT_EQ(data, (PadBytes{0x10, 0x20}));

  // The answer has no tags or separators, so order and width alone decide which field a byte
  // belongs to; one field read too wide or too narrow would shift all that follow. Counted strings
  // and 16-bit numbers are mixed, and a 32-bit number comes last.
  AnswerPort issuer(Cat({{0x01, 0x00, 0xC1}, {0x5C, 0x00}, {0x04, 0x00}, Text("4111"),
                         {0x00, 0x00}, {0x01, 0x00, 0x1D}, {0x24, 0x00}, {0x02, 0x00},
                         Text("S1"), {0x01, 0x00, 0x80}, {0x36, 0x00},
                         {0x01, 0x02, 0x03, 0x04}}));
  CardIssuerData card;
  ASSERT_EQ(ReadCardIssuerData(issuer, &card), 1);
  EXPECT_EQ(card.applicationCryptogram, "\xC1");
  EXPECT_EQ(card.applicationInterchangeProfile, 0x005C);
  EXPECT_EQ(card.primaryAccountNumber, "4111");
  // A zero length still uses up its two bytes and gives an empty string; the next field starts
  // right after it.
  EXPECT_EQ(card.terminalCapabilities, "");
  EXPECT_EQ(card.issuerApplicationData, "\x1D");
  EXPECT_EQ(card.issuerCountryCode, 0x0024);
  EXPECT_EQ(card.interfaceDeviceSerialNumber, "S1");
  EXPECT_EQ(card.terminalVerificationResults, "\x80");
  EXPECT_EQ(card.transactionCurrencyCode, 0x0036);
  // Four bytes, lowest first, so 0x01, 0x02, 0x03, 0x04 gives 0x04030201.
  EXPECT_EQ(card.unpredictableNumber, 0x04030201u);
}

TEST(PadFramesTest, ShortAnswersFail) {
  struct Row {
    const char* id;
    PadBytes answer;
  };
  // The rows break off at different points: before the length, after a length of 5 with only two
  // characters behind it, and in the middle of the length field.
  const Row rows[] = {
      {"empty", {}},
      {"length-without-text", {0x05, 0x00, 'a', 'b'}},
      {"half-a-length", {0x05}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    AnswerPort text(row.answer);
    std::string value;
    EXPECT_EQ(ReadCountedBytes(text, &value), 0);
    // Needs a port of its own, since the read above may have moved the first one on. The card data
    // begins with a counted string too, so the same short bytes already fail at its first field.
    AnswerPort card(row.answer);
    CardIssuerData data;
    EXPECT_EQ(ReadCardIssuerData(card, &data), 0);
  }
}

}  // namespace
}  // namespace vx::pad
