// The published image writers and the choice of writer by extension: header
// bytes worked out by hand, rows checked against the rendering they come
// from, and each file named by an independent format reader (libmagic) when
// it is installed.
#include "pad/SigImageFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "pad/SigImage.h"
#include "pad/SigRender.h"
#include "pad/tests/SigFixtures.h"

#ifdef VX_HAVE_LIBMAGIC
#include <magic.h>
#endif

namespace vx::pad {
namespace {

using namespace testing;

// Both read low byte first and don't check the position against the size, so the caller must know
// that the file is long enough.
std::uint32_t U16(const Bytes& b, std::size_t at) { return b[at] | b[at + 1] << 8; }
std::uint32_t U32(const Bytes& b, std::size_t at) {
  return U16(b, at) | U16(b, at + 2) << 16;
}

// The format an independent reader sees in the file; empty without one.
std::string Describe(const std::filesystem::path& file) {
#ifdef VX_HAVE_LIBMAGIC
  magic_t m = magic_open(MAGIC_NONE);
  // A failed open, a database that won't load and an unreadable file all give an empty text.
  if (m == nullptr) return {};
  std::string out;
  if (magic_load(m, nullptr) == 0) {
    const char* d = magic_file(m, file.c_str());
    // The description belongs to the library's handle, so it is copied before the handle is
    // closed.
    if (d != nullptr) out = d;
  }
  magic_close(m);
  return out;
#else
  (void)file;
  return {};
#endif
}

class SigImageFilesTest : public SigRootTest {
 protected:
  // When built with libmagic, an empty description fails the check, so an installed library
  // without a usable database shows up as a failure. Built without it, the check does nothing.
  void ExpectReader(const std::string& name, const std::string& part) const {
#ifdef VX_HAVE_LIBMAGIC
    const std::string d = Describe(HostFile(name));
    EXPECT_NE(d.find(part), std::string::npos) << name << ": " << d;
#else
    (void)name;
    (void)part;
#endif
  }
};

// The raster a screen-resolution writer draws from.
RasterPtr ScreenRasterOf(const SigImage* sig) {
  // The render options outlast the call, so the former ones are put back once the raster is made;
  // otherwise the writers called next would draw with these.
  const RenderOptions before = SetRenderOptions({-2, -2, 0, 0});
  RasterPtr r(PrepareAndRender(sig, 0));
  SetRenderOptions(before);
  return r;
}

TEST_F(SigImageFilesTest, CoreBitmapAtScreenResolution) {
  SigPtr sig = MakeSig(33, 2, 96, 96, {{0, 0, 0}, {32, 1, 1}});
  ASSERT_NE(sig, nullptr);
  // The colour value has red in its lowest byte, while the bitmap's palette stores blue, green,
  // red; hence 00 00 FF for entry 0 in the header below.
  SetInkColor(sig.get(), 0x0000FF);  // red
  RasterPtr r = ScreenRasterOf(sig.get());
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->width, 33);
  ASSERT_EQ(r->height, 2);
  ASSERT_EQ(WriteSignatureBmp(sig.get(), "C:\\a.bmp"), 1);
  const Bytes b = Read("a.bmp");
  // The pixels start at 32: 14 bytes of file header, 12 of core header and two palette entries of
  // three bytes. A row of 33 pixels takes 5 bytes, padded to 8, so the file has 32 + 2 x 8 = 48
  // (0x30) bytes.
  const Bytes head = {0x42, 0x4D, 0x30, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00,
                      0x00, 0x0C, 0x00, 0x00, 0x00, 0x21, 0x00, 0x02, 0x00, 0x01, 0x00, 0x01, 0x00,
                      0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
  ASSERT_EQ(b.size(), 48u);
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 32), head);
  for (int row = 0; row < 2; ++row) {
    const std::size_t at = 32 + 8 * static_cast<std::size_t>(row);
    const std::uint8_t* raster = r->pixels + (1 - row) * r->rowBytes;  // bottom row first
    // Ink is a set bit in the raster but palette index 0 in the file, so each byte is inverted.
    // The padding after the fifth byte is 0xFF, the same as blank paper.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(b[at + i], static_cast<std::uint8_t>(~raster[i]));
    EXPECT_EQ(b[at + 5], 0xFF);
    EXPECT_EQ(b[at + 7], 0xFF);
  }
  EXPECT_NE(RasterPixel(r.get(), 0, 0), 0);
  // The second row in the file is the top row of the raster, so this is the pixel at (0, 0)
  // checked just above.
  EXPECT_EQ(b[32 + 8] & 0x80, 0);  // the ink pixel carries index 0
  ExpectReader("a.bmp", "PC bitmap");
}

TEST_F(SigImageFilesTest, InformationBitmapAtSignatureResolution) {
  SigPtr sig = MakeSig(100, 50, 1024, 1024, {{0, 0, 0}, {99, 49, 1}});
  ASSERT_NE(sig, nullptr);
  ASSERT_EQ(WriteSignatureDib(sig.get(), "C:\\a.dib"), 1);
  const Bytes b = Read("a.dib");
  // The pixels follow 14 + 40 header bytes and two palette entries of four bytes, 62 in all. A row
  // of 100 pixels needs 13 bytes and is padded to 16.
  ASSERT_EQ(b.size(), 62u + 16u * 50u);
  EXPECT_EQ(U32(b, 2), b.size());
  EXPECT_EQ(U32(b, 10), 62u);
  EXPECT_EQ(U32(b, 14), 40u);
  EXPECT_EQ(U32(b, 18), 100u);
  EXPECT_EQ(U32(b, 22), 50u);
  EXPECT_EQ(U16(b, 26), 1u);
  EXPECT_EQ(U16(b, 28), 1u);
  EXPECT_EQ(U32(b, 30), 0u);
  // Resolution is stored per metre: 1024 x 39.4 = 40345.6, cut to 40345. A factor of 39.37 would
  // give 40314 and fail here.
  EXPECT_EQ(U32(b, 38), 40345u);
  EXPECT_EQ(U32(b, 42), 40345u);
  // Entry 0 is black for the ink and entry 1 white for the paper, so a clear bit is ink.
  EXPECT_EQ(Bytes(b.begin() + 54, b.begin() + 62),
            (Bytes{0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00}));
  // The last row of the file is the top row: its first pixel is ink.
  EXPECT_EQ(b[62 + 16 * 49] & 0x80, 0);
  // The first row of the file is the bottom one, where the line has reached the right edge, so its
  // leftmost pixel is paper.
  EXPECT_EQ(b[62] & 0x80, 0x80);
  ExpectReader("a.dib", "Windows 3.x format, 100 x 50 x 1");
}

TEST_F(SigImageFilesTest, PcxRowsAreRunLengthEncoded) {
  struct Row {
    const char* id;
    std::int32_t width;
    std::vector<Pt> points;
    Bytes encodedRow;
  };
  // A run is 0xC0 plus its length, at most 63, followed by the value; so 70 equal bytes become FF
  // FF and C7 FF. A single byte below 0xC0 such as 0x7F stands as it is, but a single 0xFF would
  // be taken for a run length and has to be written as a run of one.
  const Row rows[] = {
      // 70 blank raster bytes: a run of 63 and a run of 7 of 0xFF.
      {"blank-70-bytes", 560, {{5, 0, 0}}, {0xFF, 0xFF, 0xC7, 0xFF}},
      // An ink pixel at the left: 0x7F alone, then one 0xFF.
      {"ink-left", 16, {{0, 0, 0}, {0, 1, 1}}, {0x7F, 0xC1, 0xFF}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    SigPtr sig = MakeSig(row.width, 2, 96, 96, row.points);
    ASSERT_NE(sig, nullptr);
    ASSERT_EQ(WriteSignaturePcx(sig.get(), "C:\\a.pcx"), 1);
    const Bytes b = Read("a.pcx");
    // Both rows of each picture encode alike, so the data is twice the expected row after the
    // 128-byte header.
    ASSERT_EQ(b.size(), 128 + 2 * row.encodedRow.size());
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 4), (Bytes{0x0A, 0x02, 0x01, 0x01}));
    // The header stores the last column and row, not the size: 559 for a width of 560, and 1 for a
    // height of 2.
    EXPECT_EQ(U16(b, 8), static_cast<std::uint32_t>(row.width - 1));
    EXPECT_EQ(U16(b, 10), 1u);
    EXPECT_EQ(U16(b, 12), 96u);
    EXPECT_EQ(Bytes(b.begin() + 16, b.begin() + 22), (Bytes{0, 0, 0, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(b[65], 1);
    // Both widths are multiples of 16, so width / 8 is exact and already the even number of bytes
    // that the format asks for.
    EXPECT_EQ(U16(b, 66), static_cast<std::uint32_t>(row.width / 8));
    EXPECT_EQ(U16(b, 68), 1u);
    EXPECT_EQ(Bytes(b.begin() + 128, b.begin() + 128 + row.encodedRow.size()), row.encodedRow);
    ExpectReader("a.pcx", "PCX");
  }
}

TEST_F(SigImageFilesTest, TiffLayout) {
  SigPtr sig = MakeSig(100, 40, 96, 96, {{0, 0, 0}, {99, 0, 1}});
  ASSERT_NE(sig, nullptr);
  ASSERT_EQ(WriteSignatureTiff(sig.get(), "C:\\a.tif"), 1);
  const Bytes b = Read("a.tif");
  // In order: 8 header bytes and two resolution fractions of 8 make 24, then 40 rows of 13 bytes
  // make 520, then the directory with its count, 13 entries of 12 bytes and a closing link of 4.
  ASSERT_EQ(b.size(), 24u + 520u + 2u + 13u * 12u + 4u);
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 4), (Bytes{'I', 'I', 0x2A, 0x00}));
  // The directory comes after the pixels, at 24 + 520 = 544.
  EXPECT_EQ(U32(b, 4), 544u);
  EXPECT_EQ(U32(b, 8), 96u);
  EXPECT_EQ(U32(b, 12), 1u);
  EXPECT_EQ(U32(b, 16), 96u);
  EXPECT_EQ(U32(b, 20), 1u);
  EXPECT_EQ(b[24], 0xFF);  // the top row is ink, not inverted
  EXPECT_EQ(b[24 + 13 * 39], 0x00);
  ASSERT_EQ(U16(b, 544), 13u);
  struct Entry {
    std::uint32_t tag, type, value;
  };
  // Entries stand in ascending tag order, as the format requires. Type 3 is a 16-bit value, 4 a
  // 32-bit one and 5 a fraction, whose value field is an offset: 8 and 16 lead to the two 96 / 1
  // pairs checked above. Tag 262 with 0 means that zero is white, which is why the ink bits aren't
  // inverted here.
  const Entry entries[] = {{254, 4, 0},   {256, 4, 100}, {257, 4, 40}, {258, 3, 1}, {259, 3, 1},
                           {262, 3, 0},   {273, 4, 24},  {277, 3, 1},  {278, 4, 40},
                           {279, 4, 520}, {282, 5, 8},   {283, 5, 16}, {296, 3, 2}};
  for (std::size_t i = 0; i < 13; ++i) {
    const std::size_t at = 546 + 12 * i;
    SCOPED_TRACE(entries[i].tag);
    EXPECT_EQ(U16(b, at), entries[i].tag);
    EXPECT_EQ(U16(b, at + 2), entries[i].type);
    EXPECT_EQ(U32(b, at + 4), 1u);
    EXPECT_EQ(U32(b, at + 8), entries[i].value);
  }
  // The link after the last entry, at 546 + 13 x 12, is zero because the file has a single
  // directory.
  EXPECT_EQ(U32(b, 546 + 156), 0u);
  ExpectReader("a.tif", "height=40");
  ExpectReader("a.tif", "width=100");
}

TEST_F(SigImageFilesTest, PrinterStreams) {
  // One inch square: 300 rows of 38 bytes for PCL.
  SigPtr sig = MakeSig(100, 100, 100, 100, {{0, 0, 0}, {99, 0, 1}});
  ASSERT_NE(sig, nullptr);
  ASSERT_EQ(WriteSignaturePcl(sig.get(), "C:\\a.pcl"), 1);
  const Bytes pcl = Read("a.pcl");
  const std::string text(pcl.begin(), pcl.end());
  EXPECT_EQ(text.rfind("\x1b*t300R\x1b*r1A\x1b*b37W", 0), 0u);
  EXPECT_EQ(text.size(), 7u + 5u + 300u * (6u + 38u) + 4u);
  EXPECT_EQ(text.substr(text.size() - 4), "\x1b*rB");
  // The resolution command takes 7 bytes, the start command 5 and the first row's own command 6,
  // so the first pixel byte is at 18.
  EXPECT_EQ(pcl[18], 0xFF);  // the first row is ink, not inverted

  // ESC/P columns: 60 x 90 dots per inch, the top row in the high bit.
  SigPtr band = MakeSig(16, 16, 60, 90, {{0, 0, 0}, {15, 0, 1}});
  ASSERT_NE(band, nullptr);
  ASSERT_EQ(WriteSignaturePls(band.get(), "C:\\a.pls"), 1);
  const Bytes pls = Read("a.pls");
  // Eight rows go into each band, so 16 rows make two, each with a 5-byte command and one byte for
  // each of its 16 columns.
  ASSERT_EQ(pls.size(), 2u * (5u + 16u));
  EXPECT_EQ(Bytes(pls.begin(), pls.begin() + 5), (Bytes{27, '*', 0, 16, 0}));
  EXPECT_EQ(pls[5], 0x80);
  EXPECT_EQ(pls[20], 0x80);
  // The second band covers rows 8 to 15, where nothing is drawn; its first column follows the 21
  // bytes of the first band and the next 5-byte command.
  EXPECT_EQ(pls[21 + 5], 0x00);
}

TEST_F(SigImageFilesTest, CgmElements) {
  SigPtr sig = MakeSig(100, 50, 100, 100, {{0, 0, 0}, {50, 25, 1}, {99, 0, 1}});
  ASSERT_NE(sig, nullptr);
  ASSERT_EQ(WriteSignatureCgm(sig.get(), "C:\\a.cgm"), 1);
  const Bytes b = Read("a.cgm");
  const std::string name = "Scrivel Signature Image";
  ASSERT_GT(b.size(), 3 + name.size());
  // An element header packs class, identifier and length into one word, high byte first. The
  // 0x0038 says 24 bytes: the length byte 0x17 = 23 and the 23 letters of the name.
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 3), (Bytes{0x00, 0x38, 0x17}));
  EXPECT_EQ(std::string(b.begin() + 3, b.begin() + 3 + name.size()), name);
  EXPECT_EQ(Bytes(b.end() - 2, b.end()), (Bytes{0x00, 0x40}));
  // Walk the elements: two polylines of two points, the first from (0, H).
  std::vector<std::vector<int>> polylines;
  for (std::size_t at = 0; at + 2 <= b.size();) {
    const int header = b[at] << 8 | b[at + 1];
    std::size_t length = header & 31;
    at += 2;
    // A length of 31 means that the real length is in the word that follows.
    if (length == 31) {
      length = b[at] << 8 | b[at + 1];
      at += 2;
    }
    // Dropping the five length bits leaves class 4, identifier 1, the polyline.
    if ((header & ~31) == (4 << 12 | 1 << 5)) {
      std::vector<int> words;
      for (std::size_t i = 0; i < length; i += 2) {
        words.push_back(static_cast<std::int16_t>(b[at + i] << 8 | b[at + i + 1]));
      }
      polylines.push_back(words);
    }
    // Elements start at even offsets, so an odd length is followed by one filler byte. Without
    // counting it the walk would read all later headers from the wrong place.
    at += length + (length % 2);
  }
  ASSERT_EQ(polylines.size(), 2u);
  // Coordinates are 16 times the signature's and y runs upwards from the bottom: (50, 25) becomes
  // 50 x 16 = 800 and (50 - 25) x 16 = 400. The second line repeats that point as its start.
  EXPECT_EQ(polylines[0], (std::vector<int>{0, 800, 800, 400}));
  EXPECT_EQ(polylines[1], (std::vector<int>{800, 400, 1584, 800}));
  EXPECT_EQ(GetScale(sig.get(), nullptr, nullptr, nullptr, nullptr), 0);
  ExpectReader("a.cgm", "Computer Graphics Metafile");
}

TEST_F(SigImageFilesTest, EncapsulatedPostScript) {
  SigPtr sig = MakeSig(20, 10, 72, 72, {{0, 0, 0}, {10, 5, 1}, {20, 10, 1}});
  ASSERT_NE(sig, nullptr);
  ASSERT_EQ(WriteSignatureEps(sig.get(), "C:\\a.eps"), 1);
  const Bytes b = Read("a.eps");
  // At 72 dots per inch a pixel is one PostScript point, so the box is the signature's own 20 by
  // 10. The y axis points up, so the stroke starts at 10 - 0 = 10, and each step 5 down in the
  // signature becomes -5.
  EXPECT_EQ(std::string(b.begin(), b.end()),
            "%!PS-Adobe-2.0 EPSF-1.2\n%%Creator: Orlen Scrivel library\n"
            "%%BoundingBox: 0 0 20 10\n%%EndComments\n%%EndProlog\nnewpath\n"
            "1 setlinejoin\n1 setlinecap\n0 setlinewidth\n0 10 moveto\n"
            "10 -5 rlineto\n10 -5 rlineto\nstroke\n%%Trailer\nshowpage\n%%EOF\n");
  ExpectReader("a.eps", "EPS");
  SigPtr empty = MakeSig(20, 10, 72, 72, {});
  EXPECT_EQ(WriteSignatureEps(empty.get(), "C:\\e.eps"), 0);
  EXPECT_FALSE(std::filesystem::exists(HostFile("e.eps")));
}

TEST_F(SigImageFilesTest, MetafileWithAndWithoutPlaceableHeader) {
  SigPtr sig = MakeSig(100, 50, 100, 100, {{0, 0, 0}, {50, 25, 1}});
  ASSERT_NE(sig, nullptr);
  ASSERT_EQ(WriteSignatureWmf(sig.get(), "C:\\a.wmf", 1), 1);
  ASSERT_EQ(WriteSignatureWmf(sig.get(), "C:\\a.mf", 0), 1);
  const Bytes wmf = Read("a.wmf");
  const Bytes mf = Read("a.mf");
  ASSERT_GT(wmf.size(), 22u + 18u);
  EXPECT_EQ(Bytes(wmf.begin(), wmf.begin() + 4), (Bytes{0xD7, 0xCD, 0xC6, 0x9A}));
  // One inch is 1000 units, as the word at 14 says, so 100 by 50 pixels at 100 per inch give a box
  // of 1000 by 500.
  EXPECT_EQ(U16(wmf, 10), 1000u);
  EXPECT_EQ(U16(wmf, 12), 500u);
  EXPECT_EQ(U16(wmf, 14), 1000u);
  std::uint32_t x = 0;
  // The checksum is the exclusive or of the ten words before it.
  for (std::size_t i = 0; i < 20; i += 2) x ^= U16(wmf, i);
  EXPECT_EQ(U16(wmf, 20), x);
  // The placeable header is exactly 22 bytes put in front; the rest has to equal the plain
  // metafile byte for byte.
  EXPECT_EQ(Bytes(wmf.begin() + 22, wmf.end()), mf);
  // The metafile header gives its size in 16-bit words, hence the doubling.
  EXPECT_EQ(U32(mf, 6) * 2, mf.size());
  // The signature passed in must keep its own size although the file uses larger units.
  EXPECT_EQ(sig->width, 100);
  ExpectReader("a.wmf", "metafile");
}

TEST_F(SigImageFilesTest, ExtensionChoosesTheWriter) {
  struct Row {
    const char* name;
    const char* host;
    Bytes begins;  // empty: nothing written
  };
  // The extension counts without regard to case, and the host file keeps the case it was given.
  // The third byte of the bitmap, 0x30, is the low byte of the 48-byte core bitmap's size. The .mf
  // row begins with the metafile itself, without a placeable header. In the last row the dot
  // belongs to the folder, so the file has no extension.
  const Row rows[] = {
      {"C:\\a.SIG", "a.SIG", {'M', 'P'}},
      {"C:\\b.SiG", "b.SiG", {'M', 'P'}},
      {"C:\\c.tiff", "c.tiff", {'I', 'I', 0x2A, 0x00}},
      {"C:\\d.bmp", "d.bmp", {'B', 'M', 0x30}},
      {"C:\\e.Nlc", "e.Nlc", {'N', 'C'}},
      {"C:\\f.cmp", "f.cmp", {0x11, 0xC4, 0xF2, 0xA0}},
      {"C:\\g.txt", "g.txt", {'S', 'I', 'G'}},
      {"C:\\h.mf", "h.mf", {0x01, 0x00, 0x09, 0x00}},
      {"C:\\i.jpeg", "i.jpeg", {}},
      {"C:\\j", "j", {}},
      {"C:\\k.d\\l", "k.d/l", {}},
  };
  // The folder exists beforehand, so the refusal of the last row can't come from a missing folder.
  std::filesystem::create_directories(HostFile("k.d"));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SigPtr sig = MakeSig(33, 2, 96, 96, {{0, 0, 0}, {32, 1, 1}});
    ASSERT_NE(sig, nullptr);
    EXPECT_EQ(SaveSignatureFile(sig.get(), row.name), row.begins.empty() ? 0 : 1);
    if (row.begins.empty()) {
      EXPECT_FALSE(std::filesystem::exists(HostFile(row.host)));
      continue;
    }
    const Bytes b = Read(row.host);
    ASSERT_GE(b.size(), row.begins.size());
    EXPECT_EQ(Bytes(b.begin(), b.begin() + row.begins.size()), row.begins);
  }
}

TEST_F(SigImageFilesTest, PathsAndRastersThatCannotBeMade) {
  SigPtr sig = MakeSig(33, 2, 96, 96, {{0, 0, 0}, {32, 1, 1}});
  // A signature of no width and height can still be created, but there is nothing to draw from it,
  // so the writers listed below have to refuse it.
  SigPtr empty = MakeSig(0, 0, 96, 96, {});
  ASSERT_NE(sig, nullptr);
  ASSERT_NE(empty, nullptr);
  std::filesystem::create_directories(HostFile("Program Files/Vx EFT"));
  EXPECT_EQ(SaveSignatureFile(sig.get(), "C:\\Program Files\\Vx EFT\\sigdata.bmp"), 1);
  EXPECT_TRUE(std::filesystem::exists(HostFile("Program Files/Vx EFT/sigdata.bmp")));
  // Two paths climb above the drive and one names a network share; none of them has a place under
  // the root.
  for (const char* name : {"C:\\..\\..\\out.bmp", "C:\\..\\out.tif", "\\\\host\\share\\a.pcx"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(SaveSignatureFile(sig.get(), name), 0);
  }
  EXPECT_FALSE(std::filesystem::exists(root() / "out.bmp"));
  EXPECT_FALSE(std::filesystem::exists(root().parent_path() / "out.bmp"));
  for (const char* name : {"C:\\e.bmp", "C:\\e.dib", "C:\\e.pcx", "C:\\e.tif", "C:\\e.pcl",
                           "C:\\e.pls", "C:\\e.eps", "C:\\e.wmf"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(SaveSignatureFile(empty.get(), name), 0);
    EXPECT_EQ(SaveSignatureFile(nullptr, name), 0);
  }
}

}  // namespace
}  // namespace vx::pad
