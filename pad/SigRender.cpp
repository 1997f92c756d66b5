/*
 * Turns a signature's points into pen strokes on a graphics context, and from those makes a
 * one-bit raster or a metafile. Drawing has two steps: `BuildStrokes` maps the points into a block
 * of polylines, and `DrawStrokes` walks that block and draws them. A raster comes from drawing the
 * fitted signature on a monochrome bitmap and copying its bits, inverted, into a block that
 * `FreeRaster` releases. Scale changes are held in a `SavedScales`, while `Render` swaps the pen
 * and colours and puts them back by hand. The render options are process-wide, kept under a mutex
 * and handed out as copies.
 */
#include "pad/SigRender.h"

#include "pad/SigFileIo.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace vx::pad {
namespace {

using namespace vx::gdi;
using detail::SavedScales;

// Marks a colour as unset: as the background it suppresses the fill, as the ink it stands for
// black.
constexpr std::uint32_t kNoColor = 0xFFFFFFFF;

std::mutex g_optionsMutex;
RenderOptions g_options;

// Multiplies in 64 bits before dividing, so two 32-bit factors cannot overflow; the quotient is
// cut toward zero. A zero denominator leaves the value unscaled.
std::int64_t Scaled(std::int64_t v, std::int32_t num, std::int32_t den) {
  return den == 0 ? v : v * num / den;
}

// Unlike `Scaled`, a zero divisor gives 0, so a signature of width 0 passed as `d` puts its points
// on the origin instead of dividing by zero.
std::int64_t Term(std::int64_t m, std::int64_t v, std::int64_t d) { return d == 0 ? 0 : m * v / d; }

COLORREF Ink(std::uint32_t color) { return color == kNoColor ? RGB(0, 0, 0) : color; }

// Builds the stroke block front to back. The first two bytes are reserved for the polyline number,
// and each count is a placeholder patched once its polyline is complete.
struct StrokeWriter {
  std::vector<std::uint8_t> bytes{0, 0};
  std::size_t countAt = 0;  // offset of the current polyline's count
  int polylines = 0;
  int points = 0;

  void Put16(std::size_t at, int v) {
    bytes[at] = static_cast<std::uint8_t>(v & 0xFF);
    bytes[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
  }
  // Closes the polyline before it by writing that one's count, then reserves two bytes for its
  // own.
  void Start() {
    if (polylines > 0) Put16(countAt, points);
    countAt = bytes.size();
    bytes.push_back(0);
    bytes.push_back(0);
    ++polylines;
    points = 0;
  }
  // Writes 8 bytes per point, low byte first, which is the step `DrawStrokes` advances by.
  void Add(std::int32_t x, std::int32_t y) {
    for (std::int32_t v : {x, y}) {
      for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    ++points;
  }
  // The last polyline has no later `Start` to write its count, so it is written here, followed by
  // the total at offset 0.
  void Finish() {
    if (polylines > 0) Put16(countAt, points);
    Put16(0, polylines);
  }
};

// Owns the drawing objects of one rendering. The old pen and bitmap go back first, because GDI
// does not delete an object that is still selected; members left at 0 are skipped, so an early
// return may leave any of them unset.
struct DrawObjects {
  HDC dc = 0;
  HBITMAP bitmap = 0;
  HGDIOBJ oldBitmap = 0;
  HPEN pen = 0;
  HGDIOBJ oldPen = 0;
  HBRUSH white = 0;
  ~DrawObjects() {
    if (dc != 0) {
      if (oldPen != 0) SelectObject(dc, oldPen);
      if (oldBitmap != 0) SelectObject(dc, oldBitmap);
      DeleteDC(dc);
    }
    if (pen != 0) DeleteObject(pen);
    if (bitmap != 0) DeleteObject(bitmap);
    if (white != 0) DeleteObject(white);
  }
};

// `NoMemory` is kept apart from `Failed` because `RenderRasterShrinking` tries again only for the
// former.
enum class Outcome { Made, NoMemory, Failed };

Outcome Render(SigImage* sig, std::int32_t xdpi, std::int32_t ydpi, SigRaster** result) {
  *result = nullptr;
  if (sig == nullptr) return Outcome::Failed;
  // One missing resolution takes the other's value, so 0 and 300 become 300 and 300; with both
  // missing the screen's are used.
  if (xdpi == 0) {
    if (ydpi != 0) {
      xdpi = ydpi;
    } else {
      int h = 0, v = 0, sign = 0;
      UnitsPerInch(0, &h, &v, &sign);
      xdpi = h;
      ydpi = v;
    }
  }
  if (ydpi == 0) ydpi = xdpi;
  const std::int32_t hres = HorizontalResolution(sig);
  const std::int32_t vres = VerticalResolution(sig);
  // Pixels are units times dots per inch over units per inch: 2048 units at 1024 per inch and 300
  // dpi give 600. A zero resolution gives 0, which the check below refuses.
  const std::int64_t w =
      hres == 0 ? 0 : std::llabs(static_cast<std::int64_t>(SignatureWidth(sig)) * xdpi / hres);
  const std::int64_t h =
      vres == 0 ? 0 : std::llabs(static_cast<std::int64_t>(SignatureHeight(sig)) * ydpi / vres);
  // The upper bound keeps the later roundings, `iw + 15` and `width + 7`, within 32 bits.
  if (w <= 0 || h <= 0 || w > 0x7FFFFFF0 || h > 0x7FFFFFF0) return Outcome::Failed;
  const int iw = static_cast<int>(w), ih = static_cast<int>(h);
  SigRaster* raster = CreateRaster(iw, ih, xdpi, ydpi);
  if (raster == nullptr) return Outcome::NoMemory;

  DrawObjects o;
  o.dc = CreateCompatibleDC(GetDC(0));
  o.bitmap = CreateBitmap(iw, ih, 1, 1, nullptr);
  o.white = CreateSolidBrush(RGB(255, 255, 255));
  // The pen width is in thousandths of an inch: 8 at 300 dpi gives 2 pixels. At 96 dpi it gives 0,
  // which GDI draws one pixel wide.
  const int penWidth = sig->penWidth > 0 ? static_cast<int>(
                                               static_cast<std::int64_t>(sig->penWidth) * xdpi / 1000)
                                         : 1;
  o.pen = CreatePen(PS_SOLID, penWidth, RGB(0, 0, 0));
  if (o.dc == 0 || o.bitmap == 0 || o.white == 0 || o.pen == 0) {
    FreeRaster(raster);
    // A missing bitmap beside a working context counts as lack of memory, so a smaller one may be
    // tried.
    return o.bitmap == 0 && o.dc != 0 ? Outcome::NoMemory : Outcome::Failed;
  }
  o.oldBitmap = SelectObject(o.dc, o.bitmap);
  const RECT all{0, 0, iw, ih};
  // White sets the bits of a monochrome bitmap to 1, so untouched pixels become 0, no ink, after
  // the inversion below.
  FillRect(o.dc, &all, o.white);
  o.oldPen = SelectObject(o.dc, o.pen);
  FillRect(o.dc, &all, o.white);
  FrameRect(o.dc, &all, o.white);

  const std::int32_t pen = sig->penWidth;
  const std::uint32_t ink = sig->inkColor;
  const std::uint32_t back = sig->backColor;
  // A pen width of -1 makes `DrawSignature` keep the black pen selected above, and the unset
  // background stops it from filling in a colour.
  sig->penWidth = -1;
  sig->inkColor = kNoColor;
  sig->backColor = kNoColor;
  DrawSignatureInRect(o.dc, sig, 0, 0, iw, ih);
  sig->penWidth = pen;
  sig->inkColor = ink;
  sig->backColor = back;

  // Bitmap rows are padded to 16 bits but raster rows are not: 17 pixels take 4 bytes here and 3
  // in the raster. The copy therefore steps through each side by its own row size.
  const int stride = (iw + 15) / 16 * 2;
  std::vector<std::uint8_t> bits(static_cast<std::size_t>(stride) * ih);
  if (GetBitmapBits(o.bitmap, static_cast<long>(bits.size()), bits.data()) !=
      static_cast<long>(bits.size())) {
    FreeRaster(raster);
    return Outcome::Failed;
  }
  for (int y = 0; y < ih; ++y) {
    for (int i = 0; i < raster->rowBytes; ++i) {
      raster->pixels[static_cast<std::size_t>(y) * raster->rowBytes + i] =
          static_cast<std::uint8_t>(~bits[static_cast<std::size_t>(y) * stride + i]);
    }
  }
  *result = raster;
  return Outcome::Made;
}

}  // namespace

RenderOptions GetRenderOptions() {
  std::lock_guard lock(g_optionsMutex);
  return g_options;
}

// Swaps under one lock, so the returned options are exactly those replaced and can be set again
// later.
RenderOptions SetRenderOptions(const RenderOptions& options) {
  std::lock_guard lock(g_optionsMutex);
  const RenderOptions previous = g_options;
  g_options = options;
  return previous;
}

int UnitsPerInch(HDC dc, int* horizontal, int* vertical, int* verticalSign) {
  if (dc == 0) dc = GetDC(0);
  int x = GetDeviceCaps(dc, LOGPIXELSX);
  int y = GetDeviceCaps(dc, LOGPIXELSY);
  if (x != 0 && y != 0) {
    // The origins are set to 0 while converting, so that `DPtoLP` converts a distance and not a
    // position; then they are put back. In a mapping whose y axis points up, y comes out negative,
    // which gives the sign.
    POINT window{}, viewport{};
    SetWindowOrgEx(dc, 0, 0, &window);
    SetViewportOrgEx(dc, 0, 0, &viewport);
    POINT p{x, y};
    DPtoLP(dc, &p, 1);
    SetWindowOrgEx(dc, window.x, window.y, nullptr);
    SetViewportOrgEx(dc, viewport.x, viewport.y, nullptr);
    x = p.x;
    y = p.y;
  } else {
    x = 1000;
    y = -1000;
  }
  if (horizontal != nullptr) *horizontal = x;
  if (vertical != nullptr) *vertical = std::abs(y);
  if (verticalSign != nullptr) *verticalSign = y < 0 ? -1 : 1;
  return 1;
}

// Scales each point by the signature's own scales first, then by the box ratio. With x = 100,
// scale 1/2, `xm`/`xd` = 3/2 and `x0` = 10 the result is 10 + 75 = 85.
HGLOBAL BuildStrokes(HDC dc, SigImage* sig, int x0, int y0, int xm, int xd, int ym, int yd) {
  if (sig == nullptr || PointCount(sig) == 0) return 0;
  int sign = 1;
  UnitsPerInch(dc, nullptr, nullptr, &sign);
  SavedScales saved(sig);
  saved.MakeAbsolute();
  StrokeWriter out;
  bool havePrevious = false;
  std::int32_t px = 0, py = 0;
  int pline = 0;
  for (std::uint32_t i = 0; i < PointCount(sig); ++i) {
    int x = 0, y = 0, line = 0;
    GetPoint(sig, i, &x, &y, &line);
    const std::int32_t tx = static_cast<std::int32_t>(
        x0 + Term(xm, Scaled(x, sig->xScaleNumerator, sig->xScaleDenominator), xd));
    const std::int32_t ty = static_cast<std::int32_t>(
        y0 + sign * Term(ym, Scaled(y, sig->yScaleNumerator, sig->yScaleDenominator), yd));
    // The first point opens a polyline even if flagged as a line, since `Add` needs a count to
    // belong to. A point that maps onto the one before it is dropped only if their flags agree:
    // flags 0, 1, 1 on one spot keep two points, the least that `DrawStrokes` draws.
    if (!line || i == 0) {
      out.Start();
    } else if (havePrevious && tx == px && ty == py && line == pline) {
      continue;
    } else if (out.points == 0xFFFF) {
      // A polyline holds at most 65535 points; the next one carries on.
      out.Start();
      // Repeating the last point keeps the segment across the split.
      out.Add(px, py);
    }
    out.Add(tx, ty);
    havePrevious = true;
    px = tx;
    py = ty;
    pline = line;
  }
  out.Finish();
  const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, out.bytes.size());
  if (memory == 0) return 0;
  void* p = GlobalLock(memory);
  std::memcpy(p, out.bytes.data(), out.bytes.size());
  GlobalUnlock(memory);
  return memory;
}

// Checks each count and its points against the block's size before reading them. A block that ends
// early gives 0, though the polylines before that place are already drawn.
int DrawStrokes(HDC dc, HGLOBAL strokes) {
  const std::size_t size = GlobalSize(strokes);
  const auto* p = static_cast<const std::uint8_t*>(GlobalLock(strokes));
  if (p == nullptr || size < 2) {
    if (p != nullptr) GlobalUnlock(strokes);
    return 0;
  }
  const auto read16 = [&](std::size_t at) { return p[at] | p[at + 1] << 8; };
  // The top byte is made unsigned before the shift, so a negative coordinate does not overflow a
  // signed int.
  const auto read32 = [&](std::size_t at) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[at]) | p[at + 1] << 8 |
                                     p[at + 2] << 16 | static_cast<std::uint32_t>(p[at + 3]) << 24);
  };
  const int polylines = read16(0);
  std::size_t at = 2;
  int ok = 1;
  std::vector<POINT> points;
  for (int k = 0; k < polylines && ok; ++k) {
    if (at + 2 > size) {
      ok = 0;
      break;
    }
    const int n = read16(at);
    at += 2;
    if (at + 8 * static_cast<std::size_t>(n) > size) {
      ok = 0;
      break;
    }
    points.resize(n);
    for (int i = 0; i < n; ++i, at += 8) points[i] = {read32(at), read32(at + 4)};
    // `Polyline` needs two points, so a lone point is skipped without counting as a failure.
    if (n >= 2) Polyline(dc, points.data(), n);
  }
  GlobalUnlock(strokes);
  return ok;
}

// Fills the background if one is set, then strokes. A pen is made only for a width above 0;
// otherwise the context's current pen draws, which `Render` relies on.
int DrawSignature(HDC dc, SigImage* sig, int x0, int y0, int xm, int xd, int ym, int yd) {
  if (sig == nullptr) return 0;
  int hUnits = 0, vUnits = 0, sign = 1;
  UnitsPerInch(dc, &hUnits, &vUnits, &sign);
  if (sig->backColor != kNoColor) {
    std::int64_t mw = 0, mh = 0;
    {
      SavedScales saved(sig);
      saved.MakeAbsolute();
      mw = SignatureWidth(sig);
      mh = SignatureHeight(sig);
    }
    const HBRUSH brush = CreateSolidBrush(sig->backColor);
    if (brush == 0) return 0;
    const RECT r{x0, y0, static_cast<std::int32_t>(x0 + Term(mw, xm, xd)),
                 static_cast<std::int32_t>(y0 + sign * Term(mh, ym, yd))};
    FillRect(dc, &r, brush);
    DeleteObject(brush);
  }
  const HGLOBAL strokes = BuildStrokes(dc, sig, x0, y0, xm, xd, ym, yd);
  if (strokes == 0) return 0;
  HPEN pen = 0;
  HGDIOBJ old = 0;
  if (sig->penWidth > 0) {
    pen = CreatePen(PS_SOLID,
                    static_cast<int>(static_cast<std::int64_t>(sig->penWidth) * hUnits / 1000),
                    Ink(sig->inkColor));
    if (pen == 0) {
      GlobalFree(strokes);
      return 0;
    }
    old = SelectObject(dc, pen);
  }
  const int drawn = DrawStrokes(dc, strokes);
  if (pen != 0) {
    SelectObject(dc, old);
    DeleteObject(pen);
  }
  GlobalFree(strokes);
  return drawn;
}

int DrawSignatureInRect(HDC dc, SigImage* sig, int left, int top, int right, int bottom) {
  if (sig == nullptr) return 0;
  if (sig->backColor != kNoColor) {
    const HBRUSH brush = CreateSolidBrush(sig->backColor);
    if (brush != 0) {
      // `FillRect` leaves out the right and bottom edges, so 1 is added to cover them.
      const RECT r{left, top, right + 1, bottom + 1};
      FillRect(dc, &r, brush);
      DeleteObject(brush);
    }
  }
  SavedScales saved(sig);
  // All the fitting goes into the signature's scales, which is why `DrawSignature` gets ratios of
  // 1 to 1. Its answer is not passed on.
  FitScaleToSize(sig, right - left, bottom - top);
  DrawSignature(dc, sig, left, top, 1, 1, 1, 1);
  return 1;
}

// The block stays locked for the raster's whole life, so `pixels` holds until `FreeRaster` unlocks
// and frees it.
SigRaster* CreateRaster(std::int32_t width, std::int32_t height, std::int32_t horizontalDpi,
                        std::int32_t verticalDpi) {
  if (width <= 0 || height <= 0) return nullptr;
  const std::int32_t rowBytes = (width + 7) / 8;
  const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT,
                                     static_cast<std::size_t>(rowBytes) * height);
  if (memory == 0) return nullptr;
  auto* raster = new (std::nothrow) SigRaster{memory, width, height, horizontalDpi, verticalDpi,
                                              rowBytes, nullptr};
  if (raster == nullptr) {
    GlobalFree(memory);
    return nullptr;
  }
  raster->pixels = static_cast<std::uint8_t*>(GlobalLock(memory));
  return raster;
}

void FreeRaster(SigRaster* raster) {
  if (raster == nullptr) return;
  GlobalUnlock(raster->memory);
  GlobalFree(raster->memory);
  delete raster;
}

SigRaster* RenderRaster(SigImage* sig, std::int32_t horizontalDpi, std::int32_t verticalDpi) {
  SigRaster* raster = nullptr;
  Render(sig, horizontalDpi, verticalDpi, &raster);
  return raster;
}

// From 120 by 120 it tries 70, then 20, then gives null. A start of 0 gets one try at the
// automatic resolution.
SigRaster* RenderRasterShrinking(SigImage* sig, std::int32_t horizontalDpi,
                                 std::int32_t verticalDpi) {
  SigRaster* raster = nullptr;
  while (Render(sig, horizontalDpi, verticalDpi, &raster) == Outcome::NoMemory) {
    horizontalDpi -= 50;
    verticalDpi -= 50;
    if (horizontalDpi <= 0 || verticalDpi <= 0) return nullptr;
  }
  return raster;
}

SigRaster* PrepareAndRender(const SigImage* sig, int shrinking) {
  SigImage* copy = CopySignature(sig);
  if (copy == nullptr) return nullptr;
  const RenderOptions options = GetRenderOptions();
  int screenX = 0, screenY = 0, sign = 0;
  UnitsPerInch(0, &screenX, &screenY, &sign);
  // 0 and -1 keep the signature's own resolution, a lower value takes the screen's, and a positive
  // one is used as it is.
  const auto pick = [](std::int32_t option, std::int32_t own, int screen) {
    if (option == 0 || option == -1) return own;
    if (option <= 0) return static_cast<std::int32_t>(screen);
    return option;
  };
  const std::int32_t xdpi = pick(options.horizontalResolution, HorizontalResolution(copy), screenX);
  const std::int32_t ydpi = pick(options.verticalResolution, VerticalResolution(copy), screenY);
  ResampleSignature(copy, xdpi, ydpi);
  ApplyScale(copy);
  SigRaster* raster = shrinking != 0 ? RenderRasterShrinking(copy, xdpi, ydpi)
                                     : RenderRaster(copy, xdpi, ydpi);
  DestroySignature(copy);
  return raster;
}

HMETAFILE RenderMetafile(SigImage* sig) {
  if (sig == nullptr || PointCount(sig) == 0) return 0;
  const std::int32_t mw = SignatureWidth(sig);
  const std::int32_t mh = SignatureHeight(sig);
  const std::int32_t hres = HorizontalResolution(sig);
  const std::int32_t vres = VerticalResolution(sig);
  // 2048 units at 1024 per inch become 2000 thousandths of an inch.
  const int w = hres == 0 ? 0 : static_cast<int>(static_cast<std::int64_t>(mw) * 1000 / hres);
  const int h = vres == 0 ? 0 : static_cast<int>(static_cast<std::int64_t>(mh) * 1000 / vres);
  const HDC mf = CreateMetaFileA(nullptr);
  if (mf == 0) return 0;
  SetMapMode(mf, MM_ANISOTROPIC);
  SetWindowOrgEx(mf, 0, 0, nullptr);
  // The negative height makes y point up, and the extra unit keeps points on the far edges inside
  // the window.
  SetWindowExtEx(mf, w + 1, -(h + 1), nullptr);
  DrawSignature(mf, sig, 0, 0, w, mw, h, mh);
  return CloseMetaFile(mf);
}

int RasterPixel(const SigRaster* raster, int x, int y) {
  if (raster == nullptr || x < 0 || y < 0 || x >= raster->width || y >= raster->height) return 0;
  // For x = 10 this tests byte 1 of the row with mask 0x20, so callers should compare with 0, not
  // 1.
  return raster->pixels[static_cast<std::size_t>(y) * raster->rowBytes + x / 8] & (0x80 >> (x % 8));
}

}  // namespace vx::pad
