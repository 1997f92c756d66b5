// Rendering a signature: raster sizes, key pixels, pen widths, the shrinking
// retry when memory runs out, the prepared rendering and the metafile.
#include "pad/SigRender.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "pad/SigImage.h"
#include "pad/tests/SigFixtures.h"

namespace vx::pad {
namespace {

using namespace testing;

// A 2048 x 1024 point signature at 1024 points per inch with one horizontal
// stroke across its middle.
SigPtr WideSig(std::int32_t penWidth = -1) {
  // 2048 by 1024 points at 1024 per inch make 2 by 1 inches, so an expected raster is 2 * dpi wide
  // and dpi high.
  SigPtr sig(CreateSignature(2048, 1024, 1024, 1024));
  // A failed creation goes back to the caller, whose own assertion reports it.
  if (sig == nullptr) return sig;
  AddPoint(sig.get(), 0, 512, 0);
  AddPoint(sig.get(), 2047, 512, 1);
  SetPenWidth(sig.get(), penWidth);
  return sig;
}

// For a horizontal stroke the inked pixels of one column are its thickness in dots.
int InkInColumn(const SigRaster* r, int x) {
  int n = 0;
  for (int y = 0; y < r->height; ++y) n += RasterPixel(r, x, y) != 0 ? 1 : 0;
  return n;
}

TEST(SigRenderTest, RasterSizeAndKeyPixels) {
  SigPtr sig = WideSig();
  ASSERT_NE(sig, nullptr);
  // The zero vertical resolution comes out as 96, the same as the horizontal one.
  RasterPtr r(RenderRaster(sig.get(), 96, 0));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->width, 192);
  EXPECT_EQ(r->height, 96);
  // One bit per pixel: 192 / 8 = 24 bytes.
  EXPECT_EQ(r->rowBytes, 24);
  EXPECT_EQ(r->horizontalResolution, 96);
  EXPECT_EQ(r->verticalResolution, 96);
  // The stroke at y = 512 lands on row 512 * 96 / 1024 = 48.
  EXPECT_NE(RasterPixel(r.get(), 96, 48), 0);
  EXPECT_EQ(RasterPixel(r.get(), 0, 0), 0);
  EXPECT_EQ(RasterPixel(r.get(), 191, 95), 0);
  // Reading outside the raster answers 0, on the right edge as well as for a negative x.
  EXPECT_EQ(RasterPixel(r.get(), 192, 48), 0);
  EXPECT_EQ(RasterPixel(r.get(), -1, 48), 0);
  // Drawing left the signature as it was.
  EXPECT_EQ(sig->penWidth, -1);
  EXPECT_EQ(GetScale(sig.get(), nullptr, nullptr, nullptr, nullptr), 0);
}

TEST(SigRenderTest, PenWidthInThousandthsOfAnInch) {
  struct Row {
    const char* id;
    std::int32_t penWidth;
    std::int32_t dpi;
    int ink;
  };
  // Thickness is penWidth * dpi / 1000 with a minimum of one dot: 8 at 96 is 0.77 and becomes 1, 8
  // at 1024 is 8.19 and becomes 8, 10 at 300 is exactly 3. A width of -1 draws one dot.
  const Row rows[] = {{"thinnest-96", -1, 96, 1},
                      {"eight-at-96", 8, 96, 1},
                      {"eight-at-1024", 8, 1024, 8},
                      {"ten-at-300", 10, 300, 3}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    SigPtr sig = WideSig(row.penWidth);
    ASSERT_NE(sig, nullptr);
    RasterPtr r(RenderRaster(sig.get(), row.dpi, row.dpi));
    ASSERT_NE(r, nullptr);
    // The middle column is far from both stroke ends, so their shape cannot change the count.
    EXPECT_EQ(InkInColumn(r.get(), r->width / 2), row.ink);
    EXPECT_EQ(sig->penWidth, row.penWidth);
  }
}

TEST(SigRenderTest, BlankAndImpossibleRasters) {
  SigPtr dot(CreateSignature(100, 100, 100, 100));
  ASSERT_NE(dot, nullptr);
  // A lone move has no line to draw, so the raster exists but stays blank.
  AddPoint(dot.get(), 50, 50, 0);
  RasterPtr r(RenderRaster(dot.get(), 96, 96));
  ASSERT_NE(r, nullptr);
  for (int y = 0; y < r->height; ++y) {
    // The fatal assertion stops at the first inked pixel instead of reporting thousands.
    for (int x = 0; x < r->width; ++x) ASSERT_EQ(RasterPixel(r.get(), x, y), 0) << x << "," << y;
  }
  SigPtr flat(CreateSignature(100, 100, 100, 0));
  ASSERT_NE(flat, nullptr);
  // Set after creation, because CreateSignature replaces a zero resolution with its default.
  flat->verticalResolution = 0;
  EXPECT_EQ(RenderRaster(flat.get(), 96, 96), nullptr);
  EXPECT_EQ(RenderRaster(nullptr, 96, 96), nullptr);
  EXPECT_EQ(CreateRaster(0, 5, 96, 96), nullptr);
}

TEST(SigRenderTest, ShrinkingRetriesFiftyDotsLower) {
  SigPtr sig = WideSig();
  ASSERT_NE(sig, nullptr);
  // 2048 x 1024 pixels take 262144 bytes: one byte less fails at 1024.
  const std::size_t before = gdi::SetGlobalAllocLimit(262143);
  RasterPtr plain(RenderRaster(sig.get(), 1024, 1024));
  // The retry at 1024 - 50 = 974 dots needs 1948 by 974 pixels, 244 * 974 = 237656 bytes, which
  // fits under the limit.
  RasterPtr shrunk(RenderRasterShrinking(sig.get(), 1024, 1024));
  // No step fits in 50 bytes: the last positive one, 24 dots, still needs 6 * 24 = 144, so the
  // retries end with null.
  gdi::SetGlobalAllocLimit(50);
  RasterPtr none(RenderRasterShrinking(sig.get(), 1024, 1024));
  // Restored before the checks, since a failing ASSERT returns at once and would leave the limit
  // on for later tests.
  gdi::SetGlobalAllocLimit(before);
  EXPECT_EQ(plain, nullptr);
  EXPECT_EQ(none, nullptr);
  ASSERT_NE(shrunk, nullptr);
  EXPECT_EQ(shrunk->horizontalResolution, 974);
  EXPECT_EQ(shrunk->width, 1948);
  EXPECT_EQ(shrunk->height, 974);
  EXPECT_NE(RasterPixel(shrunk.get(), 974, 487), 0);
}

TEST(SigRenderTest, PreparedRenderingTakesTheOptionsResolution) {
  struct Row {
    const char* id;
    std::int32_t option;
    std::int32_t width;
  };
  // Width is 2048 * dpi / 1024. Option -2 renders at 96 dots, 0 and -1 at the signature's own
  // 1024, and a positive value is used as given: 300 makes 600.
  const Row rows[] = {{"screen", -2, 192}, {"own", 0, 2048}, {"own-minus-one", -1, 2048},
                      {"given", 300, 600}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    SigPtr sig = WideSig();
    ASSERT_NE(sig, nullptr);
    const RenderOptions before = SetRenderOptions({row.option, row.option, 0, 0});
    RasterPtr r(PrepareAndRender(sig.get(), 0));
    // The options outlast the call, so they go back before any assertion can leave the test.
    SetRenderOptions(before);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->width, row.width);
    EXPECT_NE(RasterPixel(r.get(), r->width / 2, r->height / 2), 0);
    EXPECT_EQ(HorizontalResolution(sig.get()), 1024);
  }
}

TEST(SigRenderTest, StrokeListLayout) {
  SigPtr sig(CreateSignature(100, 100, 96, 96));
  ASSERT_NE(sig, nullptr);
  AddPoint(sig.get(), 1, 2, 0);
  AddPoint(sig.get(), 3, 4, 1);
  AddPoint(sig.get(), 5, 6, 0);
  AddPoint(sig.get(), 7, 8, 1);
  AddPoint(sig.get(), 9, 10, 1);
  const gdi::HGLOBAL strokes = BuildStrokes(0, sig.get(), 10, 20, 2, 1, 3, 1);
  ASSERT_NE(strokes, 0u);
  // Each point takes 8 bytes, the number of polylines 2, and each polyline's own count 2 more: 40
  // + 2 + 4 = 46.
  EXPECT_EQ(gdi::GlobalSize(strokes), 8u * 5 + 2 + 2 * 2);
  const auto* p = static_cast<const std::uint8_t*>(gdi::GlobalLock(strokes));
  ASSERT_NE(p, nullptr);
  // Single bytes are enough here, since values are stored low byte first and all stay below 256.
  EXPECT_EQ(p[0], 2);
  EXPECT_EQ(p[2], 2);            // first polyline: two points
  EXPECT_EQ(p[4], 10 + 2 * 1);   // x0 + 2x
  EXPECT_EQ(p[8], 20 + 3 * 2);   // y0 + 3y on a screen context
  EXPECT_EQ(p[2 + 2 + 16], 3);   // second polyline: three points
  gdi::GlobalUnlock(strokes);
  gdi::GlobalFree(strokes);
  SigPtr empty(CreateSignature(0, 0, 0, 0));
  // With no points there is no block at all, so there is nothing to free.
  EXPECT_EQ(BuildStrokes(0, empty.get(), 0, 0, 1, 1, 1, 1), 0u);

  // A stroke longer than a 16-bit count carries on in a second polyline
  // that starts at the last point of the first.
  SigPtr longStroke(CreateSignature(30000, 3, 96, 96));
  ASSERT_NE(longStroke, nullptr);
  // Neighbouring points differ even after x wraps at 15 bits, so none merges and all 70000 stay.
  // Only the first is a move, which makes one stroke.
  for (int i = 0; i < 70000; ++i) AddPoint(longStroke.get(), i % 30000, i / 30000, i == 0 ? 0 : 1);
  ASSERT_EQ(PointCount(longStroke.get()), 70000u);
  const gdi::HGLOBAL split = BuildStrokes(0, longStroke.get(), 0, 0, 1, 1, 1, 1);
  ASSERT_NE(split, 0u);
  const auto* q = static_cast<const std::uint8_t*>(gdi::GlobalLock(split));
  ASSERT_NE(q, nullptr);
  const auto word = [&](std::size_t at) { return q[at] | q[at + 1] << 8; };
  EXPECT_EQ(word(0), 2);
  EXPECT_EQ(word(2), 65535);
  // Skips the polyline number, the first count and 65535 points of 8 bytes.
  const std::size_t second = 4 + 8 * 65535;
  // 4465 points remain, plus the repeated one that joins the two parts: 4466.
  EXPECT_EQ(word(second), 70000 - 65535 + 1);
  EXPECT_EQ(q[second + 2], q[second - 8]);  // the carried point's x
  gdi::GlobalUnlock(split);
  gdi::GlobalFree(split);
}

TEST(SigRenderTest, MetafileInThousandthsOfAnInch) {
  SigPtr sig(CreateSignature(200, 100, 100, 100));
  ASSERT_NE(sig, nullptr);
  AddPoint(sig.get(), 0, 0, 0);
  AddPoint(sig.get(), 100, 50, 1);
  SetPenWidth(sig.get(), 10);
  const gdi::HMETAFILE mf = RenderMetafile(sig.get());
  ASSERT_NE(mf, 0u);
  // Asked with no buffer, the call answers the size needed; the second call fills it.
  const unsigned size = gdi::GetMetaFileBitsEx(mf, 0, nullptr);
  std::vector<std::uint8_t> b(size);
  ASSERT_EQ(gdi::GetMetaFileBitsEx(mf, size, b.data()), size);
  gdi::DeleteMetaFile(mf);
  const auto word = [&](std::size_t at) {
    // The 16-bit cast restores the sign, so y values read as negative.
    return static_cast<std::int16_t>(b[at] | b[at + 1] << 8);
  };
  bool sawExtent = false, sawPen = false, sawLine = false;
  // The metafile header takes 18 bytes. Each record then begins with its size in 16-bit words,
  // followed by the function number and the parameters.
  for (std::size_t at = 18; at + 6 <= b.size();) {
    const int words = word(at);
    const int function = static_cast<std::uint16_t>(word(at + 4));
    if (function == 0x020C) {
      sawExtent = true;
      // 100 points at 100 per inch are 1000 thousandths, plus one, and negative because y grows
      // upwards here.
      EXPECT_EQ(word(at + 6), -1001);  // y first
      EXPECT_EQ(word(at + 8), 2001);
    } else if (function == 0x02FA) {
      // Other pens may be created too; one of width 10 is enough.
      sawPen = sawPen || word(at + 8) == 10;
    } else if (function == 0x0325) {
      sawLine = true;
      EXPECT_EQ(word(at + 6), 2);
      // The second point, (100, 50), is 1 inch across and half an inch down.
      EXPECT_EQ(word(at + 12), 1000);
      EXPECT_EQ(word(at + 14), -500);
    }
    // Size and function alone take 3 words. A size of zero would keep the loop on the same record
    // forever.
    ASSERT_GE(words, 3);
    at += 2 * static_cast<std::size_t>(words);
  }
  EXPECT_TRUE(sawExtent);
  EXPECT_TRUE(sawPen);
  EXPECT_TRUE(sawLine);
  SigPtr empty(CreateSignature(0, 0, 0, 0));
  EXPECT_EQ(RenderMetafile(empty.get()), 0u);
}

}  // namespace
}  // namespace vx::pad
