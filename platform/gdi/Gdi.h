// Gdi.h - a small raster and metafile stand-in for the Windows graphics
// calls the signature library draws with.
//
// Exports: the handle types, POINT, RECT, COLORREF and RGB; the screen
// context (GetDC, ReleaseDC, GetDeviceCaps with LOGPIXELSX/LOGPIXELSY);
// mapping (SetMapMode, SetWindowOrgEx, SetWindowExtEx, SetViewportOrgEx,
// SetViewportExtEx, DPtoLP); memory contexts (CreateCompatibleDC, DeleteDC);
// monochrome bitmaps (CreateBitmap, GetBitmapBits with rows padded to even
// bytes, BitBlt); solid pens and brushes (CreatePen, CreateSolidBrush,
// SelectObject, DeleteObject, GetStockObject); FillRect, FrameRect and
// Polyline; metafiles (CreateMetaFileA, CloseMetaFile, GetMetaFileBitsEx,
// DeleteMetaFile); movable memory (GlobalAlloc, GlobalLock, GlobalUnlock,
// GlobalSize, GlobalFree) and SetGlobalAllocLimit; palettes (CreatePalette,
// SelectPalette, RealizePalette), one-bit DIB sections (CreateDIBSection),
// CreateCompatibleBitmap, StretchBlt and GetObjectA for bitmaps.
//
// Handles are 32-bit values; 0 is none. Bitmaps are one bit per pixel,
// 1 = white, with the leftmost pixel in the most significant bit. A colour
// becomes white on a bitmap when its mean intensity is at least 128. Pens
// wider than one pixel are drawn as a band of that many pixels across the
// line with round ends; a pen of width 0 or 1 draws single pixels. The
// rasters are this stand-in's own and not pixel-equal to Windows. A
// metafile context records Windows metafile records (a 9-word header,
// records, the end record); it reports 0 pixels per inch. A DIB section
// keeps its pixels as a DIB does (rows padded to four bytes, bottom row
// first, each bit an index into its two-colour table) in memory the caller
// may read and write; drawing on it picks the nearer of its two colours, and
// a bitmap compatible with a context holding a DIB section is a DIB section
// of the same colours. All calls are safe from several threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vx::gdi {

using HANDLE32 = std::uint32_t;
using HDC = HANDLE32;
using HGDIOBJ = HANDLE32;
using HPEN = HANDLE32;
using HBRUSH = HANDLE32;
using HBITMAP = HANDLE32;
using HMETAFILE = HANDLE32;
using HGLOBAL = HANDLE32;
using HPALETTE = HANDLE32;
using COLORREF = std::uint32_t;

struct POINT {
  std::int32_t x;
  std::int32_t y;
};

struct RECT {
  std::int32_t left;
  std::int32_t top;
  std::int32_t right;
  std::int32_t bottom;
};

constexpr COLORREF RGB(int r, int g, int b) {
  return static_cast<COLORREF>((r & 0xFF) | (g & 0xFF) << 8 | (b & 0xFF) << 16);
}

inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;
inline constexpr int MM_TEXT = 1;
inline constexpr int MM_ANISOTROPIC = 8;
inline constexpr int PS_SOLID = 0;
inline constexpr int WHITE_BRUSH = 0;
inline constexpr int BLACK_BRUSH = 4;
inline constexpr int WHITE_PEN = 6;
inline constexpr int BLACK_PEN = 7;
inline constexpr std::uint32_t SRCCOPY = 0x00CC0020;
inline constexpr unsigned GMEM_MOVEABLE = 0x0002;
inline constexpr unsigned GMEM_ZEROINIT = 0x0040;
inline constexpr unsigned DIB_RGB_COLORS = 0;
inline constexpr std::uint32_t BI_RGB = 0;

struct RGBQUAD {
  std::uint8_t rgbBlue;
  std::uint8_t rgbGreen;
  std::uint8_t rgbRed;
  std::uint8_t rgbReserved;
};

struct BITMAPINFOHEADER {
  std::uint32_t biSize;
  std::int32_t biWidth;
  std::int32_t biHeight;  // positive: bottom row first
  std::uint16_t biPlanes;
  std::uint16_t biBitCount;
  std::uint32_t biCompression;
  std::uint32_t biSizeImage;
  std::int32_t biXPelsPerMeter;
  std::int32_t biYPelsPerMeter;
  std::uint32_t biClrUsed;
  std::uint32_t biClrImportant;
};

// With the two colours a one-bit DIB needs.
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[2];
};

struct BITMAP {
  std::int32_t bmType;
  std::int32_t bmWidth;
  std::int32_t bmHeight;
  std::int32_t bmWidthBytes;
  std::uint16_t bmPlanes;
  std::uint16_t bmBitsPixel;
  void* bmBits;  // a DIB section's pixels; null for other bitmaps
};

struct PALETTEENTRY {
  std::uint8_t peRed;
  std::uint8_t peGreen;
  std::uint8_t peBlue;
  std::uint8_t peFlags;
};

struct LOGPALETTE {
  std::uint16_t palVersion;  // 0x300
  std::uint16_t palNumEntries;
  const PALETTEENTRY* palPalEntry;  // palNumEntries entries
};

// The screen's context (hwnd 0 only); 96 pixels per inch each way.
HDC GetDC(std::uint32_t hwnd);
int ReleaseDC(std::uint32_t hwnd, HDC dc);
int GetDeviceCaps(HDC dc, int index);

int SetMapMode(HDC dc, int mode);
int SetWindowOrgEx(HDC dc, int x, int y, POINT* previous);
int SetWindowExtEx(HDC dc, int x, int y, POINT* previous);
int SetViewportOrgEx(HDC dc, int x, int y, POINT* previous);
int SetViewportExtEx(HDC dc, int x, int y, POINT* previous);
int DPtoLP(HDC dc, POINT* points, int count);

// A memory context with a 1 x 1 monochrome bitmap selected.
HDC CreateCompatibleDC(HDC dc);
int DeleteDC(HDC dc);

// Monochrome only (1 plane, 1 bit); `bits` (rows padded to even bytes) may
// be null for a black bitmap. 0 when the size is not positive or memory is
// not available.
HBITMAP CreateBitmap(int width, int height, unsigned planes, unsigned bitsPerPixel,
                     const void* bits);
// Copies up to `size` bytes of the pixels; returns the bytes copied.
long GetBitmapBits(HBITMAP bitmap, long size, void* bits);
int BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY,
           std::uint32_t rop);

// One bit per pixel, uncompressed, with a width and height from 1 to 32767
// (a negative height for rows top first); `bits`
// receives the pixel memory, which lives as long as the bitmap. 0 otherwise.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, unsigned usage, void** bits,
                         HANDLE32 section, std::uint32_t offset);
// A DIB section of the same colours when the context holds one, otherwise a
// monochrome bitmap, all bits 0; each side from 1 to 32767.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// Copies the source rectangle onto the destination one, each destination
// pixel taking the source pixel at its place (nearest, no smoothing).
int StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY,
               int srcWidth, int srcHeight, std::uint32_t rop);
// Fills a BITMAP for a bitmap handle when `size` is at least its size;
// returns the bytes written, 0 for another handle.
int GetObjectA(HGDIOBJ object, int size, void* out);

// A logical palette of 1 to 256 entries; 0 otherwise.
HPALETTE CreatePalette(const LOGPALETTE* palette);
// Returns the palette the context held before (0 when none).
HPALETTE SelectPalette(HDC dc, HPALETTE palette, int forceBackground);
// The number of entries of the context's palette; 0 without one.
unsigned RealizePalette(HDC dc);

HPEN CreatePen(int style, int width, COLORREF color);
HBRUSH CreateSolidBrush(COLORREF color);
HGDIOBJ GetStockObject(int which);
// Returns the object it replaced, 0 for a handle of the wrong kind.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
int DeleteObject(HGDIOBJ object);

int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
int Polyline(HDC dc, const POINT* points, int count);

// A memory metafile when `fileName` is null (only that form is kept).
HDC CreateMetaFileA(const char* fileName);
HMETAFILE CloseMetaFile(HDC dc);
// Copies up to `size` bytes of the metafile; with null `data` returns its
// size.
unsigned GetMetaFileBitsEx(HMETAFILE metafile, unsigned size, void* data);
int DeleteMetaFile(HMETAFILE metafile);

HGLOBAL GlobalAlloc(unsigned flags, std::size_t bytes);
void* GlobalLock(HGLOBAL memory);
int GlobalUnlock(HGLOBAL memory);
std::size_t GlobalSize(HGLOBAL memory);
HGLOBAL GlobalFree(HGLOBAL memory);

// Memory blocks and bitmaps larger than `bytes` fail to be made, as when
// memory runs out (0 = no limit). Returns the previous limit.
std::size_t SetGlobalAllocLimit(std::size_t bytes);

}  // namespace vx::gdi
