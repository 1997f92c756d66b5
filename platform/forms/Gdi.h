// Gdi.h - the drawing calls of the Win32 face: fonts with fixed metrics,
// brushes, pens, bitmaps, display contexts, text measuring and drawing. No
// raster is made: what a window draws is kept as its display list.
//
// Exports (namespace vx::forms::win32): HDC, COLORREF, RGB, LOGFONT,
// TEXTMETRIC, BITMAP, PAINTSTRUCT, DRAWITEMSTRUCT, MEASUREITEMSTRUCT,
// CreateFont(Indirect), GetStockObject, CreateSolidBrush, GetSysColor(Brush),
// CreatePen, DeleteObject, GetObject, SelectObject, GetDC, ReleaseDC,
// BeginPaint, EndPaint, CreateCompatibleDC, DeleteDC, GetDeviceCaps, MulDiv,
// SetTextColor, SetBkMode, SetBkColor, GetTextMetrics, GetTextExtentPoint32,
// GetTabbedTextExtent, TabbedTextOut, TextOut, DrawText, FillRect, Rectangle,
// MoveToEx, LineTo, BitBlt, DrawIcon, DrawOp, DisplayList, ClearDisplayList.
//
// Metrics. A font's height in pixels is |lfHeight|; each character is as wide
// as the forms layer's one text-width rule says (Metrics.h TextWidthTwips for
// the font's point size, bold from weight 700), so extents are the same every
// run. A window's display context starts with the system font ("System", 16
// pixels, bold). Tabbed text expands a tab to the next multiple of the one
// tab stop given (or of eight average characters when none is).
//
// Display list. Every drawing call on a window's context appends one DrawOp
// to that window's list; a paint of the whole window (an InvalidateRect with
// no rectangle) starts the list afresh, a partial repaint appends.
#pragma once

#include "platform/forms/WinUser.h"

#include <string>
#include <vector>

namespace vx::forms::win32 {

using HDC = std::uintptr_t;
using HPEN = HGDIOBJ;
using HBITMAP = HGDIOBJ;
using COLORREF = DWORD;
using BYTE = std::uint8_t;

constexpr COLORREF RGB(int r, int g, int b) {
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}

struct LOGFONT {
    LONG lfHeight = 0;
    LONG lfWidth = 0;
    LONG lfEscapement = 0;
    LONG lfOrientation = 0;
    LONG lfWeight = 0;
    BYTE lfItalic = 0;
    BYTE lfUnderline = 0;
    BYTE lfStrikeOut = 0;
    BYTE lfCharSet = 0;
    BYTE lfOutPrecision = 0;
    BYTE lfClipPrecision = 0;
    BYTE lfQuality = 0;
    BYTE lfPitchAndFamily = 0;
    std::string lfFaceName;
};

struct TEXTMETRIC {
    LONG tmHeight = 0;
    LONG tmAscent = 0;
    LONG tmDescent = 0;
    LONG tmInternalLeading = 0;
    LONG tmExternalLeading = 0;
    LONG tmAveCharWidth = 0;
    LONG tmMaxCharWidth = 0;
    LONG tmWeight = 0;
};

struct BITMAP {
    LONG bmType = 0;
    LONG bmWidth = 0;
    LONG bmHeight = 0;
    LONG bmWidthBytes = 0;
    WORD bmPlanes = 1;
    WORD bmBitsPixel = 0;
    void* bmBits = nullptr;
};

struct PAINTSTRUCT {
    HDC hdc = 0;
    BOOL fErase = FALSE;
    RECT rcPaint;
};

struct DRAWITEMSTRUCT {
    UINT CtlType = 0;
    UINT CtlID = 0;
    UINT itemID = 0;
    UINT itemAction = 0;
    UINT itemState = 0;
    HWND hwndItem = 0;
    HDC hDC = 0;
    RECT rcItem;
    UINT_PTR itemData = 0;
};

struct MEASUREITEMSTRUCT {
    UINT CtlType = 0;
    UINT CtlID = 0;
    UINT itemID = 0;
    UINT itemWidth = 0;
    UINT itemHeight = 0;
    UINT_PTR itemData = 0;
};

inline constexpr UINT ODT_LISTBOX = 2;
inline constexpr UINT ODA_DRAWENTIRE = 1;
inline constexpr UINT ODS_SELECTED = 1;
inline constexpr UINT ODS_FOCUS = 0x10;

inline constexpr int FW_NORMAL = 400;
inline constexpr int FW_BOLD = 700;
inline constexpr int FW_EXTRABOLD = 800;
inline constexpr int DEFAULT_CHARSET = 1;

// Stock objects.
inline constexpr int WHITE_BRUSH = 0;
inline constexpr int BLACK_BRUSH = 4;
inline constexpr int NULL_BRUSH = 5;
inline constexpr int WHITE_PEN = 6;
inline constexpr int BLACK_PEN = 7;
inline constexpr int NULL_PEN = 8;
inline constexpr int SYSTEM_FONT = 13;
inline constexpr int DEFAULT_GUI_FONT = 17;
// System colours.
inline constexpr int COLOR_SCROLLBAR = 0;
inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_3DFACE = 15;
inline constexpr int COLOR_BTNFACE = 15;
inline constexpr int COLOR_HIGHLIGHT = 13;

inline constexpr int PS_SOLID = 0;
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;
inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;
inline constexpr int HORZRES = 8;
inline constexpr int VERTRES = 10;
inline constexpr DWORD SRCCOPY = 0x00CC0020;

inline constexpr UINT DT_LEFT = 0x0;
inline constexpr UINT DT_CENTER = 0x1;
inline constexpr UINT DT_RIGHT = 0x2;
inline constexpr UINT DT_VCENTER = 0x4;
inline constexpr UINT DT_SINGLELINE = 0x20;
inline constexpr UINT DT_CALCRECT = 0x400;
inline constexpr UINT DT_NOPREFIX = 0x800;

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                 DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                 DWORD pitchAndFamily, const char* faceName);
HFONT CreateFontIndirect(const LOGFONT& font);
HGDIOBJ GetStockObject(int which);
HBRUSH CreateSolidBrush(COLORREF colour);
COLORREF GetSysColor(int index);
// The system colour's brush (stock: DeleteObject leaves it).
HBRUSH GetSysColorBrush(int index);
HPEN CreatePen(int style, int width, COLORREF colour);
BOOL DeleteObject(HGDIOBJ object);
// BITMAP for a bitmap, LOGFONT for a font; answers the bytes written (0 for
// another kind or a bad handle).
int GetObject(HGDIOBJ object, int size, void* out);
// A description of a drawing object ("brush 255,0,0", "font Tahoma -13
// 700", "bitmap 204 166x117"), "" for a bad handle.
std::string DescribeObject(HGDIOBJ object);

HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC dc);
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
int GetDeviceCaps(HDC dc, int index);
int MulDiv(int number, int numerator, int denominator);
COLORREF SetTextColor(HDC dc, COLORREF colour);
int SetBkMode(HDC dc, int mode);
COLORREF SetBkColor(HDC dc, COLORREF colour);

BOOL GetTextMetrics(HDC dc, TEXTMETRIC* tm);
BOOL GetTextExtentPoint32(HDC dc, const char* text, int count, SIZE* size);
// MAKELONG(width, height).
DWORD GetTabbedTextExtent(HDC dc, const char* text, int count, int tabCount, const int* tabStops);
LONG TabbedTextOut(HDC dc, int x, int y, const char* text, int count, int tabCount, const int* tabStops,
                   int tabOrigin);
BOOL TextOut(HDC dc, int x, int y, const char* text, int count);
int DrawText(HDC dc, const char* text, int count, RECT* rect, UINT format);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL MoveToEx(HDC dc, int x, int y, POINT* previous);
BOOL LineTo(HDC dc, int x, int y);
// Copies from a memory context: the bitmap selected there is drawn.
BOOL BitBlt(HDC dc, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop);
BOOL DrawIcon(HDC dc, int x, int y, HICON icon);

// One recorded drawing call.
struct DrawOp {
    std::string op;            // "fill", "rectangle", "line", "text", "bitmap", "icon"
    RECT rect;                 // fill, rectangle, bitmap and icon area; a line's ends; text at left/top
    std::string text;          // text drawn
    COLORREF colour = 0;       // brush (fill), pen (rectangle, line) or text colour
    COLORREF fillColour = 0;   // a rectangle's brush
    bool hollow = false;       // a rectangle with the null brush
    bool transparent = false;  // text over a transparent background
    std::string font;          // the font of text: "Tahoma -13 700"
    bool prefix = false;       // text from DrawText without DT_NOPREFIX: "&x" underlines x, "&&" is "&"
    std::vector<int> pieces;   // tabbed text: where each piece after a tab starts, from rect.left
    int resource = 0;          // a bitmap's or icon's resource number
};

std::vector<DrawOp> DisplayList(HWND hwnd);
void ClearDisplayList(HWND hwnd);

} // namespace vx::forms::win32
