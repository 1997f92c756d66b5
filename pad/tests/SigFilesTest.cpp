// The signature library's own files: byte fixtures worked out by hand for the
// point file, the quantised point file, the pen stream and the text dump,
// each written into a fresh root through Windows path texts. The pen stream
// is read back by the pad's own compressed decoder.
#include "pad/SigFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "pad/SigImage.h"
#include "pad/tests/SigFixtures.h"

namespace vx::pad {
namespace {

using namespace testing;

// One stroke (0, 0), (10, 5), (20, 0).
const std::vector<Pt> kStroke = {{0, 0, 0}, {10, 5, 1}, {20, 0, 1}};

// The default size and resolution appear low byte first in the expected headers below: 21 as 15
// 00, 6 as 06 00, 1024 as 00 04 and 1365 as 55 05.
SigPtr MakeSig(const std::vector<Pt>& pts, std::int32_t width = 21, std::int32_t height = 6,
               std::int32_t hres = 1024, std::int32_t vres = 1365) {
  return testing::MakeSig(width, height, hres, vres, pts);
}

class SigFilesTest : public SigRootTest {
 protected:
  // Read opens the file in binary, so the text keeps the line ends exactly as they were written.
  std::string ReadText(const std::string& name) const {
    const Bytes b = Read(name);
    return std::string(b.begin(), b.end());
  }
};

TEST_F(SigFilesTest, PointFileHeaderAndRecords) {
  struct Row {
    const char* id;
    std::vector<Pt> points;
    bool resampled;
    Bytes expected;
  };
  // Sixteen header bytes are followed by four-byte records, x then y as signed 16-bit words, low
  // byte first. A record of 00 40 00 40 goes before each point that starts a stroke. Bytes 4 and 5
  // count the record bytes: one stroke of three points makes 4 records, or 16; two strokes with
  // three points in all make 5, or 20 (0x14).
  const Row rows[] = {
      {"one-stroke",
       kStroke,
       false,
       {0x4D, 0x50, 0x10, 0x00, 0x10, 0x00, 0x02, 0x00, 0x15, 0x00, 0x06, 0x00, 0x00, 0x04, 0x55,
        0x05, 0x00, 0x40, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x05, 0x00, 0x14, 0x00,
        0x00, 0x00}},
      {"resampled-two-strokes-negative",
       {{1, 2, 0}, {3, 4, 1}, {-2, -1, 0}},
       true,
       {0x4D, 0x50, 0x10, 0x00, 0x14, 0x00, 0x02, 0x20, 0x15, 0x00, 0x06, 0x00, 0x00, 0x04, 0x55,
        0x05, 0x00, 0x40, 0x00, 0x40, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x00, 0x40,
        0x00, 0x40, 0xFE, 0xFF, 0xFF, 0xFF}},
      {"empty",
       {},
       false,
       {0x4D, 0x50, 0x10, 0x00, 0x00, 0x00, 0x02, 0x00, 0x15, 0x00, 0x06, 0x00, 0x00, 0x04, 0x55,
        0x05}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    SigPtr sig = MakeSig(row.points);
    ASSERT_NE(sig, nullptr);
    // The flag shows in the file as the 0x20 in header byte 7, the only header difference besides
    // the record count.
    if (row.resampled) sig->flags |= kSigResampled;
    ASSERT_EQ(WriteSignatureSig(sig.get(), "C:\\a.SIG"), 1);
    EXPECT_EQ(Read("a.SIG"), row.expected);
  }
}

TEST_F(SigFilesTest, PointFileReplacesAnOlderFile) {
  { std::ofstream(HostFile("old.sig"), std::ios::binary) << std::string(100, 'x'); }
  SigPtr sig = MakeSig(kStroke);
  // The path differs in case from the host file, yet has to reach that same file. A size of 32, 16
  // for the header and 16 for the records, shows that nothing of the hundred old bytes is left.
  ASSERT_EQ(WriteSignatureSig(sig.get(), "c:\\OLD.sig"), 1);
  EXPECT_EQ(Read("old.sig").size(), 32u);
}

TEST_F(SigFilesTest, TextDumpLines) {
  const std::string header =
      "SIGNATURE DUMP\nWIDTH:      21\nHEIGHT:      6\nHDPI:     1024\nVDPI:     1365\n";
  struct Row {
    const char* id;
    std::vector<Pt> points;
    std::string body;
  };
  // Coordinates are right-aligned in seven columns, with the minus sign counted among them.
  // Without points the image heading is replaced by the line saying so, and the call still
  // succeeds.
  const Row rows[] = {
      {"one-stroke", kStroke,
       "SIGNATURE IMAGE:\nmoveto(      0,      0 )\nlineto(     10,      5 )\n"
       "lineto(     20,      0 )\n"},
      {"negative", {{-7, 3, 0}}, "SIGNATURE IMAGE:\nmoveto(     -7,      3 )\n"},
      {"empty", {}, "SIGNATURE IS EMPTY!\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    SigPtr sig = MakeSig(row.points);
    ASSERT_NE(sig, nullptr);
    ASSERT_EQ(DumpSignatureText(sig.get(), "C:\\dump.txt"), 1);
    EXPECT_EQ(ReadText("dump.txt"), header + row.body);
  }
}

TEST_F(SigFilesTest, QuantisedPointFileRuns) {
  // Bytes 2 and 3 hold the length of the data and are filled in for each row; byte 12 holds the
  // shift, here the default of 3, which divides coordinates by 8.
  const Bytes header = {0x4E, 0x43, 0x00, 0x00, 0x15, 0x00, 0x06, 0x00,
                        0x00, 0x04, 0x55, 0x05, 0x03, 0x00};
  struct Row {
    const char* id;
    std::vector<Pt> points;
    Bytes data;
  };
  // A run starts with four bytes, low byte first: x in bits 0 to 9, y in bits 10 to 19, the
  // two-byte mark in bit 20, the number of deltas from bit 21 and the stroke mark in bit 31. So 40
  // 80 is a stroke with two deltas and 30 80 one with a single two-byte delta. A one-byte delta
  // has x in its low half and y in its high half, each as a sign bit and a size: from (10, 10) to
  // (9, 5) is -1 and -5, giving 0xD9.
  const Row rows[] = {
      // Quantised (0, 0), (1, 0), (2, 0): one run of two one-byte deltas.
      {"one-stroke", kStroke, {0x00, 0x00, 0x40, 0x80, 0x01, 0x01}},
      {"steps-of-one",
       {{0, 0, 0}, {8, 0, 1}, {16, 0, 1}, {24, 0, 1}},
       {0x00, 0x00, 0x60, 0x80, 0x01, 0x01, 0x01}},
      // A jump of 200 quantised units restarts without the stroke mark.
      {"jump-restarts",
       {{0, 0, 0}, {8, 0, 1}, {1608, 0, 1}},
       {0x00, 0x00, 0x20, 0x80, 0x01, 0xC9, 0x00, 0x00, 0x00}},
      // A step of 10 makes the run two-byte; a small step after it restarts.
      {"two-byte-run",
       {{0, 0, 0}, {80, 0, 1}, {88, 0, 1}},
       {0x00, 0x00, 0x30, 0x80, 0x0A, 0x00, 0x0B, 0x00, 0x00, 0x00}},
      {"negative-deltas-second-stroke",
       {{0, 0, 0}, {8, 0, 1}, {80, 80, 0}, {72, 40, 1}},
       {0x00, 0x00, 0x20, 0x80, 0x01, 0x0A, 0x28, 0x20, 0x80, 0xD9}},
      // Points within one quantum add nothing.
      {"repeats-dropped",
       {{0, 0, 0}, {1, 1, 1}, {2, 2, 1}, {9, 0, 1}},
       {0x00, 0x00, 0x20, 0x80, 0x01}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    SigPtr sig = MakeSig(row.points);
    ASSERT_NE(sig, nullptr);
    ASSERT_EQ(WriteSignatureNlc(sig.get(), "C:\\a.nlc"), 1);
    Bytes expected = header;
    // The data of each row is shorter than 256 bytes, so setting the low byte of the length is
    // enough.
    expected[2] = static_cast<std::uint8_t>(row.data.size());
    expected.insert(expected.end(), row.data.begin(), row.data.end());
    EXPECT_EQ(Read("a.nlc"), expected);
  }
}

TEST_F(SigFilesTest, QuantisedPointFileRefusals) {
  struct Row {
    const char* id;
    std::vector<Pt> points;
    int shift;
  };
  // A lone point would make a run head without deltas. The shifts 2 and 5 lie just outside the 3
  // and 4 that this fixture writes successfully.
  const Row rows[] = {
      {"one-point-needs-four-bytes", {{5, 5, 0}}, 3},
      {"empty", {}, 3},
      {"shift-5", kStroke, 5},
      {"shift-2", kStroke, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    SigPtr sig = MakeSig(row.points);
    ASSERT_NE(sig, nullptr);
    EXPECT_EQ(WriteSignatureNlc(sig.get(), "C:\\no.nlc", row.shift), 0);
    EXPECT_FALSE(std::filesystem::exists(HostFile("no.nlc")));
  }
  // With a shift of 4 the points divide by 16 to (0, 0), (1, 0) and (2, 0): a four-byte run head
  // and two deltas, so 6 bytes after the 14 of the header.
  SigPtr sig = MakeSig({{0, 0, 0}, {16, 0, 1}, {32, 0, 1}});
  ASSERT_NE(sig, nullptr);
  ASSERT_EQ(WriteSignatureNlc(sig.get(), "C:\\four.nlc", 4), 1);
  const Bytes file = Read("four.nlc");
  ASSERT_EQ(file.size(), 14u + 6u);
  EXPECT_EQ(file[12], 4);
}

TEST_F(SigFilesTest, PenStreamBytesAndDecodedPoints) {
  struct Row {
    const char* id;
    std::vector<Pt> points;
    Bytes bytes;
    std::vector<Pt> decoded;  // through DecodeCompressed, about four times larger
  };
  // The trip loses detail and can add points. A step of 40 comes back as two of 80, together 4 x
  // 40 = 160, while the y of 40 in the last row comes back as 156 instead of 160.
  const Row rows[] = {
      {"short-steps-share-a-byte",
       kStroke,
       {0x11, 0xC4, 0xF2, 0xA0, 0x80, 0x00, 0x00, 0x75},
       {{0, 0, 0}, {32, 12, 1}, {64, 0, 1}}},
      {"escape-half-steps",
       {{0, 0, 0}, {40, 0, 1}},
       {0x11, 0xC4, 0xF2, 0xA0, 0x80, 0x00, 0x00, 0x10, 0x8D, 0x8D},
       {{0, 0, 0}, {80, 0, 1}, {160, 0, 1}}},
      {"big-step-then-second-stroke",
       {{0, 0, 0}, {200, 0, 1}, {200, 40, 0}, {208, 40, 1}},
       {0x11, 0xC4, 0xF2, 0xA0, 0x80, 0x00, 0x00, 0x10, 0x0B, 0x32, 0x00, 0x00, 0x00, 0x09, 0x08,
        0x19, 0x05, 0x8A},
       {{0, 0, 0}, {800, 0, 1}, {800, 156, 0}, {832, 156, 1}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    SigPtr sig = MakeSig(row.points);
    ASSERT_NE(sig, nullptr);
    ASSERT_EQ(WriteSignatureCmp(sig.get(), "C:\\a.cmp"), 1);
    const Bytes bytes = Read("a.cmp");
    EXPECT_EQ(bytes, row.bytes);

    // The decoder's state outlives a call: a stream that ends with the pen
    // up first leaves it as a fresh conversation would.
    SigPtr scratch = MakeSig({});
    SigPtr back = MakeSig({});
    ASSERT_NE(scratch, nullptr);
    ASSERT_NE(back, nullptr);
    // These are the same four bytes that each expected stream begins with. They are decoded into a
    // signature of their own, so back holds just the points of the file.
    const Bytes penUp = {0x11, 0xC4, 0xF2, 0xA0};
    DecodeCompressed(scratch.get(), penUp.data(), penUp.size());
    DecodeCompressed(back.get(), bytes.data(), bytes.size());
    std::vector<Pt> decoded;
    for (std::uint32_t i = 0; i < PointCount(back.get()); ++i) {
      Pt p{};
      GetPoint(back.get(), i, &p.x, &p.y, &p.line);
      decoded.push_back(p);
    }
    EXPECT_EQ(decoded, row.decoded);
  }
}

TEST_F(SigFilesTest, FailuresWriteNothing) {
  SigPtr empty = MakeSig({});
  SigPtr sig = MakeSig(kStroke);
  ASSERT_NE(empty, nullptr);
  ASSERT_NE(sig, nullptr);
  EXPECT_EQ(WriteSignatureCmp(empty.get(), "C:\\e.cmp"), 0);
  EXPECT_FALSE(std::filesystem::exists(HostFile("e.cmp")));

  using Writer = int (*)(const SigImage*, std::string_view);
  // The shift is a third, defaulted parameter of WriteSignatureNlc, and a function pointer can't
  // carry a default, so a small lambda gives it the shape of the others.
  const Writer writers[] = {WriteSignatureSig, WriteSignatureCmp, DumpSignatureText,
                            [](const SigImage* s, std::string_view n) {
                              return WriteSignatureNlc(s, n);
                            }};
  for (const Writer write : writers) {
    EXPECT_EQ(write(nullptr, "C:\\n.out"), 0);
    // The two steps up would leave both the drive's folder and the root. The call must fail, and
    // the checks after the loop look for the file outside as well as inside the root.
    EXPECT_EQ(write(sig.get(), "C:\\..\\..\\escaped.out"), 0);
    EXPECT_EQ(write(sig.get(), "C:\\missing\\folder\\a.out"), 0);
  }
  EXPECT_FALSE(std::filesystem::exists(HostFile("n.out")));
  EXPECT_FALSE(std::filesystem::exists(root().parent_path() / "escaped.out"));
  EXPECT_FALSE(std::filesystem::exists(root() / "escaped.out"));

  // Point bytes beyond the 16-bit count field are refused.
  SigPtr big = MakeSig({});
  ASSERT_NE(big, nullptr);
  // At four bytes each, 16384 points need 65536 bytes, one more than a 16-bit count can hold, even
  // before any stroke mark is added.
  for (int i = 0; i < 16384; ++i) AddPoint(big.get(), i % 2000, i / 2000, 1);
  EXPECT_EQ(WriteSignatureSig(big.get(), "C:\\big.sig"), 0);
  EXPECT_FALSE(std::filesystem::exists(HostFile("big.sig")));
}

}  // namespace
}  // namespace vx::pad
