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
// GlobalSize, GlobalFree) and SetGlobalAllocLimit.
//
// Handles are 32-bit values; 0 is none. Bitmaps are one bit per pixel,
// 1 = white, with the leftmost pixel in the most significant bit. A colour
// becomes white on a bitmap when its mean intensity is at least 128. Pens
// wider than one pixel are drawn as a band of that many pixels across the
// line with round ends; a pen of width 0 or 1 draws single pixels. The
// rasters are this stand-in's own and not pixel-equal to Windows. A
// metafile context records Windows metafile records (a 9-word header,
// records, the end record); it reports 0 pixels per inch. All calls are
// safe from several threads.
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
