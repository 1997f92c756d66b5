// The graphics stand-in: mapping, raster drawing checked at key pixels,
// bitmap bits, metafile bytes and the memory limit.
#include "platform/gdi/Gdi.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace vx::gdi {
namespace {

// A memory context drawing into a white w x h bitmap; cleans up after itself.
struct Canvas {
  HDC dc = 0;
  HBITMAP bitmap = 0;
  // Bitmap the context held before this one; the destructor selects it back.
  HGDIOBJ old = 0;
  int width = 0;
  int height = 0;

  // Selects a one-bit bitmap into a new memory context and paints it white, so that Ink finds
  // black only where a test has drawn. No initial bits are passed, hence the explicit fill.
  Canvas(int w, int h) : width(w), height(h) {
    dc = CreateCompatibleDC(GetDC(0));
    bitmap = CreateBitmap(w, h, 1, 1, nullptr);
    old = SelectObject(dc, bitmap);
    const RECT all{0, 0, w, h};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  ~Canvas() {
    // The order matters: the bitmap has to leave the context before it is deleted, since GDI does
    // not delete a bitmap that is still selected.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  // True for a black pixel.
  bool Ink(int x, int y) const {
    // Rows are padded to whole 16-bit words: a width of 8 gives 23 / 16 * 2 = 2 bytes, a width of
    // 20 gives 35 / 16 * 2 = 4.
    const int stride = (width + 15) / 16 * 2;
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(stride) * height);
    GetBitmapBits(bitmap, static_cast<long>(bits.size()), bits.data());
    // Rows run from the top and the leftmost pixel is the highest bit, so x = 10 is byte 1, mask
    // 0x20. A clear bit is black. There is no range check: x and y must lie inside the bitmap.
    return (bits[static_cast<std::size_t>(y) * stride + x / 8] & (0x80 >> (x % 8))) == 0;
  }
  // Counts black pixels over the full height, which for a horizontal line gives its thickness.
  int InkInColumn(int x) const {
    int n = 0;
    for (int y = 0; y < height; ++y) n += Ink(x, y) ? 1 : 0;
    return n;
  }
};

TEST(GdiTest, ScreenResolutionAndDeviceToLogical) {
  const HDC screen = GetDC(0);
  ASSERT_NE(screen, 0u);
  EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSX), 96);
  EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 96);

  Canvas c(8, 8);
  struct Row {
    const char* id;
    int mode;
    POINT windowOrg, windowExt, viewportOrg, viewportExt;
    POINT device, logical;
  };
  // Expected values follow (device - viewportOrg) * windowExt / viewportExt + windowOrg. For
  // text-origins that is 96 - 3 + 10 = 103 and 96 - 4 + 20 = 112; for the flipped row y is 96 *
  // -1000 / 96 = -1000.
  const Row rows[] = {
      {"text-identity", MM_TEXT, {0, 0}, {1, 1}, {0, 0}, {1, 1}, {96, 96}, {96, 96}},
      {"text-origins", MM_TEXT, {10, 20}, {1, 1}, {3, 4}, {1, 1}, {96, 96}, {103, 112}},
      {"anisotropic-flipped", MM_ANISOTROPIC, {0, 0}, {1000, -1000}, {0, 0}, {96, 96},
       {96, 96}, {1000, -1000}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    // One context serves all the rows, so each row sets the mode, both origins and both extents
    // again. The mode goes first because Windows ignores extents set under a fixed mode such as
    // MM_TEXT.
    ASSERT_NE(SetMapMode(c.dc, row.mode), 0);
    SetWindowOrgEx(c.dc, row.windowOrg.x, row.windowOrg.y, nullptr);
    SetWindowExtEx(c.dc, row.windowExt.x, row.windowExt.y, nullptr);
    SetViewportOrgEx(c.dc, row.viewportOrg.x, row.viewportOrg.y, nullptr);
    SetViewportExtEx(c.dc, row.viewportExt.x, row.viewportExt.y, nullptr);
    POINT p = row.device;
    ASSERT_EQ(DPtoLP(c.dc, &p, 1), 1);
    EXPECT_EQ(p.x, row.logical.x);
    EXPECT_EQ(p.y, row.logical.y);
  }
}

TEST(GdiTest, PolylineDrawsBandsOfThePenWidth) {
  struct Row {
    const char* id;
    int width;
    int inkInColumn;
  };
  // A width of 0 still draws one pixel, the same as a width of 1.
  const Row rows[] = {{"zero", 0, 1}, {"one", 1, 1}, {"three", 3, 3}, {"eight", 8, 8}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    // A fresh canvas for each row, otherwise ink of an earlier pen would be counted too.
    Canvas c(40, 30);
    const HPEN pen = CreatePen(PS_SOLID, row.width, RGB(0, 0, 0));
    ASSERT_NE(pen, 0u);
    const HGDIOBJ old = SelectObject(c.dc, pen);
    const POINT line[] = {{5, 15}, {35, 15}};
    ASSERT_EQ(Polyline(c.dc, line, 2), 1);
    SelectObject(c.dc, old);
    DeleteObject(pen);
    // Column 20 is midway between the ends at 5 and 35, so the shape of the line's ends cannot
    // change the count.
    EXPECT_EQ(c.InkInColumn(20), row.inkInColumn);
    EXPECT_TRUE(c.Ink(20, 15));
    EXPECT_FALSE(c.Ink(0, 0));
    EXPECT_FALSE(c.Ink(39, 29));
    // On the line's own row but four pixels past its end: even the pen of width 8 must not reach
    // it.
    EXPECT_FALSE(c.Ink(39, 15));
  }
}

TEST(GdiTest, DiagonalAndSinglePointPolylines) {
  Canvas c(20, 20);
  const POINT diagonal[] = {{0, 0}, {19, 19}};
  ASSERT_EQ(Polyline(c.dc, diagonal, 2), 1);
  // The loop runs up to 19, so the end point itself must be inked as well. No pen was selected;
  // the context's default one draws.
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(c.Ink(i, i)) << i;
  EXPECT_FALSE(c.Ink(19, 0));
  const POINT one[] = {{5, 0}};
  // A single point makes no segment, so the call answers 0. The point (5, 0) lies off the
  // diagonal, so ink there could only come from this call.
  EXPECT_EQ(Polyline(c.dc, one, 1), 0);
  EXPECT_FALSE(c.Ink(5, 0));
}

TEST(GdiTest, FillFrameBitsAndBlit) {
  Canvas c(20, 3);
  const HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  // Right and bottom are exclusive: this covers columns 1 to 9 of rows 0 and 1.
  const RECT r{1, 0, 10, 2};
  ASSERT_EQ(FillRect(c.dc, &r, black), 1);
  // Rows are padded to an even number of bytes: 20 pixels take 4 bytes.
  std::vector<std::uint8_t> bits(12, 0xAA);
  // The 0xAA prefill matches none of the values expected below, so a byte the call left unwritten
  // would show up.
  ASSERT_EQ(GetBitmapBits(c.bitmap, 12, bits.data()), 12);
  // Pixel 0 is white and 1 to 7 are black, giving 1000 0000; in the next byte pixels 8 and 9 are
  // black, giving 0011 1111.
  EXPECT_EQ(bits[0], 0x80);
  EXPECT_EQ(bits[1], 0x3F);
  // Only pixels 16 to 19 belong to the row; the low four bits are padding and are masked out.
  EXPECT_EQ(bits[2] & 0xF0, 0xF0);
  // Row 2 starts at 2 * 4 = 8 and lies below the filled rectangle.
  EXPECT_EQ(bits[8], 0xFF);
  EXPECT_FALSE(c.Ink(1, 2));

  Canvas frame(6, 5);
  const RECT all{0, 0, 6, 5};
  // The frame is one pixel thick and lies inside the rectangle, so its right edge is column 5 and
  // its bottom edge row 4.
  ASSERT_EQ(FrameRect(frame.dc, &all, black), 1);
  EXPECT_TRUE(frame.Ink(0, 0));
  EXPECT_TRUE(frame.Ink(5, 4));
  EXPECT_TRUE(frame.Ink(5, 2));
  EXPECT_FALSE(frame.Ink(2, 2));

  // The 4 x 3 block just fills the inside of the frame. Target (2, 1) takes source (1, 0), which
  // is black; (1, 1) takes the white (0, 0), and (2, 3) takes (1, 2) from the unfilled row.
  ASSERT_EQ(BitBlt(frame.dc, 1, 1, 4, 3, c.dc, 0, 0, SRCCOPY), 1);
  EXPECT_FALSE(frame.Ink(1, 1));
  EXPECT_TRUE(frame.Ink(2, 1));
  EXPECT_FALSE(frame.Ink(2, 3));
}

// Reads a 16-bit value stored low byte first: bytes 0x25, 0x03 give 0x0325. The caller must make
// sure that at + 1 is inside the vector.
std::uint16_t Word(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

TEST(GdiTest, MetafileRecordsAndHeader) {
  const HDC mf = CreateMetaFileA(nullptr);
  ASSERT_NE(mf, 0u);
  // A recording context has no resolution to report, unlike the screen's 96.
  EXPECT_EQ(GetDeviceCaps(mf, LOGPIXELSX), 0);
  SetMapMode(mf, MM_ANISOTROPIC);
  SetWindowOrgEx(mf, 0, 0, nullptr);
  SetWindowExtEx(mf, 101, -51, nullptr);
  const HPEN pen = CreatePen(PS_SOLID, 8, RGB(255, 0, 0));
  const HGDIOBJ old = SelectObject(mf, pen);
  const POINT line[] = {{0, 0}, {10, -5}, {20, 0}};
  ASSERT_EQ(Polyline(mf, line, 3), 1);
  SelectObject(mf, old);
  DeleteObject(pen);
  const HMETAFILE h = CloseMetaFile(mf);
  ASSERT_NE(h, 0u);
  // Called without a buffer it only answers the size; the second call copies the bytes.
  const unsigned size = GetMetaFileBitsEx(h, 0, nullptr);
  std::vector<std::uint8_t> b(size);
  ASSERT_EQ(GetMetaFileBitsEx(h, size, b.data()), size);
  ASSERT_GE(b.size(), 18u);
  EXPECT_EQ(Word(b, 0), 1);
  EXPECT_EQ(Word(b, 2), 9);
  EXPECT_EQ(Word(b, 4), 0x0300);
  // The header gives the total length in 16-bit words, low half first, hence size / 2.
  EXPECT_EQ(Word(b, 6) | Word(b, 8) << 16, static_cast<int>(size / 2));
  EXPECT_EQ(Word(b, 10), 2);  // pen and the stock pen
  // The functions of the records in order.
  std::vector<std::uint16_t> functions;
  std::size_t polylineAt = 0;
  // Records follow the 18-byte header. Each starts with a 32-bit length in words and a function
  // word, and the at + 6 test keeps these reads inside the vector.
  for (std::size_t at = 18; at + 6 <= b.size();) {
    const std::uint32_t words = Word(b, at) | Word(b, at + 2) << 16;
    functions.push_back(Word(b, at + 4));
    if (Word(b, at + 4) == 0x0325) polylineAt = at;
    // The length includes its own two words and the function word, so 3 is the least. A length of
    // 0 would keep the loop on the same record for good.
    ASSERT_GE(words, 3u);
    at += 2 * words;
  }
  // The order follows the calls above. The pair 0x02FA, 0x012D stands on both sides of the 0x0325
  // record: once for the red pen, once for selecting the old pen back.
  const std::vector<std::uint16_t> expected = {0x0103, 0x020B, 0x020C, 0x02FA, 0x012D, 0x0325,
                                               0x02FA, 0x012D, 0x01F0, 0x0000};
  EXPECT_EQ(functions, expected);
  // Since records begin at 18, 0 can mean that no such record was found.
  ASSERT_NE(polylineAt, 0u);
  EXPECT_EQ(Word(b, polylineAt + 6), 3);
  // The point count is at +6 and the x, y pairs start at +8, so +14 is the second point's y. The
  // signed cast turns 0xFFFB back into -5.
  EXPECT_EQ(static_cast<std::int16_t>(Word(b, polylineAt + 14)), -5);
  EXPECT_EQ(DeleteMetaFile(h), 1);
}

TEST(GdiTest, MovableMemoryAndItsLimit) {
  const HGLOBAL m = GlobalAlloc(GMEM_MOVEABLE, 10);
  ASSERT_NE(m, 0u);
  EXPECT_EQ(GlobalSize(m), 10u);
  auto* p = static_cast<std::uint8_t*>(GlobalLock(m));
  ASSERT_NE(p, nullptr);
  // The memory reads zero although GMEM_ZEROINIT was not asked for.
  EXPECT_EQ(p[9], 0);
  // Here 0 means that the last lock is gone, not that the call failed.
  EXPECT_EQ(GlobalUnlock(m), 0);
  EXPECT_EQ(GlobalFree(m), 0u);
  EXPECT_EQ(GlobalLock(m), nullptr);

  // The limit is shared state, so the old value is kept and put back below. An ASSERT that failed
  // in between would leave later tests with 100 bytes.
  const std::size_t before = SetGlobalAllocLimit(100);
  EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 101), 0u);
  // Each row of 16 pixels takes 2 bytes: 51 rows need 102 and are refused, while 50 rows need
  // exactly 100 and still fit.
  EXPECT_EQ(CreateBitmap(16, 51, 1, 1, nullptr), 0u);
  const HBITMAP fits = CreateBitmap(16, 50, 1, 1, nullptr);
  EXPECT_NE(fits, 0u);
  DeleteObject(fits);
  SetGlobalAllocLimit(before);
  EXPECT_EQ(CreateBitmap(0, 5, 1, 1, nullptr), 0u);
}

// A one-bit DIB of w x h with the given two colours.
BITMAPINFO OneBitInfo(int w, int h, COLORREF c0, COLORREF c1) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  // A positive height means that rows are stored from the bottom up.
  info.bmiHeader.biHeight = h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 1;
  info.bmiHeader.biCompression = BI_RGB;
  const COLORREF c[2] = {c0, c1};
  for (int i = 0; i < 2; ++i) {
    // A COLORREF keeps red in its low byte, while the colour table wants blue, green, red:
    // RGB(200, 0, 0) becomes {0, 0, 200, 0}.
    info.bmiColors[i] = {static_cast<std::uint8_t>(c[i] >> 16), static_cast<std::uint8_t>(c[i] >> 8),
                         static_cast<std::uint8_t>(c[i]), 0};
  }
  return info;
}

TEST(GdiTest, DibSectionKeepsBottomUpRowsOfFourBytesInCallerMemory) {
  const BITMAPINFO info = OneBitInfo(33, 3, RGB(0, 0, 0), RGB(255, 255, 255));
  void* raw = nullptr;
  const HBITMAP dib = CreateDIBSection(GetDC(0), &info, DIB_RGB_COLORS, &raw, 0, 0);
  ASSERT_NE(dib, 0u);
  ASSERT_NE(raw, nullptr);
  BITMAP bm{};
  ASSERT_EQ(GetObjectA(dib, sizeof bm, &bm), static_cast<int>(sizeof bm));
  EXPECT_EQ(bm.bmWidth, 33);
  EXPECT_EQ(bm.bmHeight, 3);
  // 33 bits need 5 bytes, padded to a multiple of four: 8. The two-byte padding of a plain bitmap
  // would give 6.
  EXPECT_EQ(bm.bmWidthBytes, 8);
  EXPECT_EQ(bm.bmBits, raw);

  // White everywhere, then a black pixel at (0, 0) (the top row is the last
  // in memory) and at (32, 2) (the bottom row comes first).
  const HDC dc = CreateCompatibleDC(GetDC(0));
  const HGDIOBJ old = SelectObject(dc, dib);
  const RECT all{0, 0, 33, 3};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  const RECT topLeft{0, 0, 1, 1};
  const RECT bottomRight{32, 2, 33, 3};
  FillRect(dc, &topLeft, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  FillRect(dc, &bottomRight, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  const auto* bytes = static_cast<const std::uint8_t*>(raw);
  // Row y starts at (2 - y) * 8, so rows 2, 1 and 0 are at 0, 8 and 16.
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[4] & 0x80, 0);     // row 2, pixel 32
  EXPECT_EQ(bytes[12] & 0x80, 0x80); // row 1, pixel 32
  EXPECT_EQ(bytes[16], 0x7F);        // row 0, pixel 0
  EXPECT_EQ(bytes[8], 0xFF);

  // A bitmap compatible with that context is a DIB section of its colours;
  // stretching doubles each pixel and keeps the bits as they stand.
  const HBITMAP copy = CreateCompatibleBitmap(dc, 66, 6);
  ASSERT_NE(copy, 0u);
  BITMAP cb{};
  ASSERT_EQ(GetObjectA(copy, sizeof cb, &cb), static_cast<int>(sizeof cb));
  ASSERT_NE(cb.bmBits, nullptr);
  EXPECT_EQ(cb.bmWidthBytes, 12);
  const HDC second = CreateCompatibleDC(GetDC(0));
  const HGDIOBJ old2 = SelectObject(second, copy);
  ASSERT_EQ(StretchBlt(second, 0, 0, 66, 6, dc, 0, 0, 33, 3, SRCCOPY), 1);
  const auto* c = static_cast<const std::uint8_t*>(cb.bmBits);
  // Row y of the copy starts at (5 - y) * 12. Black source pixel (0, 0) becomes columns 0 and 1 of
  // rows 0 and 1, so the top two bits are clear at 60 and 48, but not at 36.
  EXPECT_EQ(c[12 * 5], 0x3F);  // top row (last in memory): two black pixels
  EXPECT_EQ(c[12 * 4], 0x3F);
  EXPECT_EQ(c[12 * 3], 0xFF);
  EXPECT_EQ(c[8] & 0xC0, 0x00);  // bottom row, pixels 64 and 65
  EXPECT_EQ(StretchBlt(second, 0, 0, 0, 6, dc, 0, 0, 33, 3, SRCCOPY), 0);

  SelectObject(second, old2);
  DeleteObject(copy);
  DeleteDC(second);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(dib);
  // A plain bitmap exposes no pixel memory; another handle answers nothing.
  const HBITMAP plain = CreateBitmap(8, 8, 1, 1, nullptr);
  // The struct still holds the DIB section's values, so the null checked next must have been
  // written by this call.
  ASSERT_EQ(GetObjectA(plain, sizeof bm, &bm), static_cast<int>(sizeof bm));
  EXPECT_EQ(bm.bmBits, nullptr);
  DeleteObject(plain);
  EXPECT_EQ(GetObjectA(GetStockObject(WHITE_PEN), sizeof bm, &bm), 0);
}

TEST(GdiTest, DibSectionsRefuseWhatTheyCannotHold) {
  struct Row {
    const char* id;
    int width, height, bits;
    unsigned usage;
  };
  // Each row breaks one thing in an otherwise acceptable request, so a refusal points at that one
  // cause.
  const Row rows[] = {
      {"eight-bit", 8, 8, 8, DIB_RGB_COLORS},
      {"no-width", 0, 8, 1, DIB_RGB_COLORS},
      {"no-height", 8, 0, 1, DIB_RGB_COLORS},
      {"too-wide", 40000, 8, 1, DIB_RGB_COLORS},
      {"palette-indexes", 8, 8, 1, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    BITMAPINFO info = OneBitInfo(row.width, row.height, 0, RGB(255, 255, 255));
    info.bmiHeader.biBitCount = static_cast<std::uint16_t>(row.bits);
    // Starts as a non-null pointer, so that the null expected below proves the failing call
    // cleared it.
    void* raw = &info;
    EXPECT_EQ(CreateDIBSection(0, &info, row.usage, &raw, 0, 0), 0u);
    EXPECT_EQ(raw, nullptr);
  }
  EXPECT_EQ(CreateDIBSection(0, nullptr, DIB_RGB_COLORS, nullptr, 0, 0), 0u);
  const HDC dc = CreateCompatibleDC(0);
  EXPECT_EQ(CreateCompatibleBitmap(dc, 40000, 8), 0u);
  EXPECT_EQ(CreateCompatibleBitmap(dc, 8, 0), 0u);
  DeleteDC(dc);
}

TEST(GdiTest, DrawingOnADibSectionPicksTheNearerColourAndBlitsConvertColours) {
  // Colour 0 white and colour 1 red: black ink takes index 1.
  const BITMAPINFO info = OneBitInfo(8, 1, RGB(255, 255, 255), RGB(200, 0, 0));
  void* raw = nullptr;
  const HBITMAP dib = CreateDIBSection(0, &info, DIB_RGB_COLORS, &raw, 0, 0);
  ASSERT_NE(dib, 0u);
  const HDC dc = CreateCompatibleDC(0);
  const HGDIOBJ old = SelectObject(dc, dib);
  const RECT all{0, 0, 8, 1};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  const RECT ink{0, 0, 2, 1};
  FillRect(dc, &ink, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  // Black is 200 away from the red entry in one channel but 255 away from white in all three, so
  // pixels 0 and 1 get index 1: 1100 0000.
  EXPECT_EQ(*static_cast<const std::uint8_t*>(raw), 0xC0);

  // Onto a monochrome bitmap the pixels go by colour: red shows black.
  Canvas mono(8, 1);
  // Copying the index bits as they stand would turn the picture round, because a set bit is white
  // in the monochrome bitmap.
  ASSERT_EQ(BitBlt(mono.dc, 0, 0, 8, 1, dc, 0, 0, SRCCOPY), 1);
  EXPECT_TRUE(mono.Ink(0, 0));
  EXPECT_TRUE(mono.Ink(1, 0));
  EXPECT_FALSE(mono.Ink(2, 0));
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(dib);
}

TEST(GdiTest, PaletteIsSelectedRealisedAndLetGo) {
  const PALETTEENTRY entries[] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  const LOGPALETTE logical{0x300, 2, entries};
  const HPALETTE palette = CreatePalette(&logical);
  ASSERT_NE(palette, 0u);
  const HDC dc = CreateCompatibleDC(0);
  EXPECT_EQ(RealizePalette(dc), 0u);
  // Answers the palette selected before, which is 0 as the context had none.
  EXPECT_EQ(SelectPalette(dc, palette, 0), 0u);
  EXPECT_EQ(RealizePalette(dc), 2u);
  EXPECT_EQ(SelectPalette(dc, 0, 0), palette);
  EXPECT_EQ(SelectPalette(dc, palette, 0), 0u);
  // Deleted while still selected: the context must let go of it, so realising afterwards finds no
  // entries.
  EXPECT_EQ(DeleteObject(palette), 1);
  EXPECT_EQ(RealizePalette(dc), 0u);
  DeleteDC(dc);
  const LOGPALETTE empty{0x300, 0, entries};
  EXPECT_EQ(CreatePalette(&empty), 0u);
  EXPECT_EQ(CreatePalette(nullptr), 0u);
}

}  // namespace
}  // namespace vx::gdi
