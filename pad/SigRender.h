// The drawing layer of the signature library: strokes built from a
// signature, drawn with its pen and colours on a graphics context, turned
// into a one-bit raster at a chosen resolution, or recorded as a metafile.
//
// Exports `UnitsPerInch`, `BuildStrokes`, `DrawStrokes`, `DrawSignature`,
// `DrawSignatureInRect`, `SigRaster`, `CreateRaster`, `FreeRaster`,
// `RenderRaster`, `RenderRasterShrinking`, `PrepareAndRender`,
// `RenderMetafile`, `RasterPixel` and the process-wide `RenderOptions`.
//
// A stroke list is one movable memory block: a 16-bit number of polylines,
// then per polyline a 16-bit point count and its points as two signed 32-bit
// values each. Drawing leaves the signature's scales, pen and colours as it
// found them.
#pragma once

#include <cstdint>

#include "pad/SigImage.h"
#include "platform/gdi/Gdi.h"

namespace vx::pad {

// A one-bit raster: `height` rows of `rowBytes` (ceil(width / 8)) bytes, top
// row first, rows not padded, most significant bit leftmost; 1 = ink.
struct SigRaster {
  gdi::HGLOBAL memory;
  std::int32_t width;
  std::int32_t height;
  std::int32_t horizontalResolution;  // dots per inch it was made for
  std::int32_t verticalResolution;
  std::int32_t rowBytes;
  std::uint8_t* pixels;
};

// Output resolution (0 = automatic) and size (0 = none) of the renderings.
struct RenderOptions {
  std::int32_t horizontalResolution = 0;
  std::int32_t verticalResolution = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};
RenderOptions GetRenderOptions();
// Returns the options it replaced.
RenderOptions SetRenderOptions(const RenderOptions& options);

// Units per inch of the context (the screen's for 0): 1 with the horizontal
// and (positive) vertical values and the vertical sign, +1 or -1. A context
// without a resolution gives 1000, 1000 and -1.
int UnitsPerInch(gdi::HDC dc, int* horizontal, int* vertical, int* verticalSign);

// The strokes transformed by x0 + xm * x / xd and y0 + sign * ym * y / yd;
// 0 for an empty signature or when memory runs out. Free with GlobalFree.
gdi::HGLOBAL BuildStrokes(gdi::HDC dc, SigImage* sig, int x0, int y0, int xm, int xd, int ym,
                          int yd);
int DrawStrokes(gdi::HDC dc, gdi::HGLOBAL strokes);
int DrawSignature(gdi::HDC dc, SigImage* sig, int x0, int y0, int xm, int xd, int ym, int yd);
int DrawSignatureInRect(gdi::HDC dc, SigImage* sig, int left, int top, int right, int bottom);

// A zero-filled raster; null unless width and height are above 0 and memory
// is available.
SigRaster* CreateRaster(std::int32_t width, std::int32_t height, std::int32_t horizontalDpi,
                        std::int32_t verticalDpi);
void FreeRaster(SigRaster* raster);

SigRaster* RenderRaster(SigImage* sig, std::int32_t horizontalDpi, std::int32_t verticalDpi);
// Lowers both resolutions by 50 and tries again while memory runs out.
SigRaster* RenderRasterShrinking(SigImage* sig, std::int32_t horizontalDpi,
                                 std::int32_t verticalDpi);
// Renders a copy resampled to the resolution the options give.
SigRaster* PrepareAndRender(const SigImage* sig, int shrinking);
// A metafile in thousandths of an inch; 0 for an empty signature.
gdi::HMETAFILE RenderMetafile(SigImage* sig);

// The pixel's bit mask when it is ink, else 0 (0 outside the raster).
int RasterPixel(const SigRaster* raster, int x, int y);

}  // namespace vx::pad
