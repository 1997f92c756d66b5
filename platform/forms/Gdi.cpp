// Gdi.cpp - drawing objects, display contexts, fixed text metrics and the
// display lists of windows.
#include "platform/forms/Gdi.h"

#include "platform/forms/Metrics.h"
#include "platform/forms/WinInternal.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>

namespace vx::forms::win32 {

namespace {

// The kind decides which fields of an Object count, which slot of a context SelectObject fills and
// what GetObject can answer.
enum class Kind { Font, Brush, Pen, Bitmap, Icon };

// One record serves every kind of drawing object, and fields that don't belong to its kind keep
// their defaults. A brush uses colour and null, a pen adds width, a font uses font, and bitmaps
// and icons use resource, cx and cy.
struct Object {
    Kind kind = Kind::Brush;
    COLORREF colour = 0;
    bool null = false;     // the null brush or pen
    int width = 0;         // pen width
    LOGFONT font;
    int resource = 0;
    int cx = 0, cy = 0, bits = 0;
    // Marks a shared object that is cached by its number: DeleteObject answers TRUE for it but
    // leaves it, so the cached handle stays good for the next caller.
    bool stock = false;
};

// The state behind an HDC. The selected objects are held as handles, not owned, so one may be
// deleted while still selected; drawing code therefore looks each handle up again and copes when
// it is gone.
struct Context {
    HWND hwnd = 0;         // 0: a memory context
    HGDIOBJ font = 0, brush = 0, pen = 0, bitmap = 0;
    COLORREF text = RGB(0, 0, 0);
    COLORREF back = RGB(255, 255, 255);
    int mode = OPAQUE;
    // The current point, set by MoveToEx and moved on by LineTo.
    POINT pos;
};

// Guards the maps and counters below. It isn't recursive: a function whose name ends in Locked
// expects the caller to hold it, while Record, EraseList and the public calls that use the maps
// take it themselves and must not be called with it held.
std::mutex gMutex;
std::map<HGDIOBJ, Object> gObjects;
std::map<HDC, Context> gContexts;
// Keyed by window, not by context, so what was drawn stays after ReleaseDC has dropped the
// context.
std::map<HWND, std::vector<DrawOp>> gLists;
std::map<int, HGDIOBJ> gStock;
// Kept apart from gStock because the two numberings overlap: 5 is NULL_BRUSH as a stock object but
// COLOR_WINDOW as a system colour.
std::map<int, HGDIOBJ> gSysBrushes;
HGDIOBJ gNextObject = 0x20000;
HDC gNextContext = 0x30000;

// Stores the object under a fresh handle. The counter moves on by 4 for each object and isn't
// wound back on deletion, so a stale handle fails its lookup and doesn't reach a newer object.
HGDIOBJ AddLocked(Object o) {
    HGDIOBJ h = gNextObject;
    gNextObject += 4;
    gObjects[h] = std::move(o);
    return h;
}

// Fixed colours, so drawing doesn't depend on the machine's theme. An index without a case of its
// own gets the grey 192,192,192.
COLORREF SysColour(int index) {
    switch (index) {
    case COLOR_SCROLLBAR: return RGB(200, 200, 200);
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    case COLOR_HIGHLIGHT: return RGB(0, 120, 215);
    case COLOR_3DFACE: return RGB(240, 240, 240);
    default: return RGB(192, 192, 192);
    }
}

// Makes the stock object on first request and answers the same handle from then on. An unknown
// number answers 0 and leaves nothing in the cache.
HGDIOBJ StockLocked(int which) {
    auto it = gStock.find(which);
    if (it != gStock.end()) return it->second;
    Object o;
    o.stock = true;
    switch (which) {
    case WHITE_BRUSH: o.kind = Kind::Brush; o.colour = RGB(255, 255, 255); break;
    case BLACK_BRUSH: o.kind = Kind::Brush; o.colour = RGB(0, 0, 0); break;
    case NULL_BRUSH: o.kind = Kind::Brush; o.null = true; break;
    case WHITE_PEN: o.kind = Kind::Pen; o.colour = RGB(255, 255, 255); break;
    case BLACK_PEN: o.kind = Kind::Pen; o.colour = RGB(0, 0, 0); break;
    case NULL_PEN: o.kind = Kind::Pen; o.null = true; break;
    case SYSTEM_FONT:
        o.kind = Kind::Font;
        o.font.lfHeight = 16;
        o.font.lfWeight = FW_BOLD;
        o.font.lfFaceName = "System";
        break;
    case DEFAULT_GUI_FONT:
        o.kind = Kind::Font;
        o.font.lfHeight = -11;
        o.font.lfWeight = FW_NORMAL;
        o.font.lfFaceName = "MS Shell Dlg";
        break;
    default: return 0;
    }
    HGDIOBJ h = AddLocked(o);
    gStock[which] = h;
    return h;
}

// The font selected in the context, or the system font when that handle was deleted or isn't a
// font. The reference points into gObjects, so use it only while gMutex is held; adding objects to
// a std::map doesn't move the others.
const LOGFONT& FontOfLocked(const Context& c) {
    auto it = gObjects.find(c.font);
    if (it == gObjects.end() || it->second.kind != Kind::Font) return gObjects[StockLocked(SYSTEM_FONT)].font;
    return it->second.font;
}

// The height in pixels whatever its sign: -11 gives 11, and 0 falls back to 16, the system font's
// height.
int FontHeight(const LOGFONT& f) { return f.lfHeight == 0 ? 16 : std::abs(f.lfHeight); }

// The one text-width rule of the forms layer, in pixels.
int WidthOf(const LOGFONT& f, const std::string& text) {
    // The width rule takes points, so pixels are converted at 72 points to the inch; at 96 pixels
    // an inch, a 16 pixel font would count as 12 points.
    const double points = FontHeight(f) * 72.0 / metrics::kDpi;
    return metrics::TwipsToPixels(metrics::TextWidthTwips(text, points, f.lfWeight >= FW_BOLD));
}

// The one spelling of a font, shared by DescribeObject and the recorded text operations, so the
// two can be compared as strings.
std::string FontName(const LOGFONT& f) {
    return f.lfFaceName + " " + std::to_string(f.lfHeight) + " " + std::to_string(f.lfWeight);
}

// Width of a text with tabs expanded from `origin`; `starts` (when given)
// gets where each piece after a tab begins.
int TabbedWidth(const LOGFONT& f, const std::string& text, int tabCount, const int* tabs, int origin,
                std::vector<int>* starts = nullptr) {
    int x = 0;
    std::size_t start = 0;
    // At least 1, so the default stop of eight average characters is above zero and the division
    // by it further down is valid.
    const int average = std::max(1, WidthOf(f, "x"));
    for (;;) {
        std::size_t tab = text.find('\t', start);
        // Adds the piece up to the next tab, or the rest of the text when no tab is left; x is
        // measured from the start of the text.
        x += WidthOf(f, text.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) break;
        int stop = tabCount <= 0 || !tabs ? 8 * average : tabs[0];
        if (tabCount > 1 && tabs) {
            // Several stops: the next one past x, then the last one's spacing.
            int next = -1;
            for (int i = 0; i < tabCount; ++i) {
                if (tabs[i] - origin > x) {
                    next = tabs[i] - origin;
                    break;
                }
            }
            x = next >= 0 ? next : x;
        } else if (stop > 0) {
            // Moves to the next multiple strictly past x. With a stop of 56, x = 20 goes to 56,
            // and x = 56 goes on to 112, so a tab takes up room even when the text ends exactly on
            // a stop. A stop of zero or less leaves x as it is.
            x = (x / stop + 1) * stop;
        }
        if (starts) starts->push_back(x);
        start = tab + 1;
    }
    return x;
}

// Appends the operation to the list of the context's window. Drawing on a memory context, or on a
// context released in the meantime, is dropped silently. It takes gMutex itself, which is why the
// drawing calls build their operation in an inner block and call this after the block ends.
void Record(HDC dc, DrawOp op) {
    std::lock_guard lock(gMutex);
    auto it = gContexts.find(dc);
    if (it == gContexts.end() || it->second.hwnd == 0) return;
    gLists[it->second.hwnd].push_back(std::move(op));
}

// The pointer is good only while gMutex is held, since ReleaseDC may erase the context; null for
// an unknown handle.
Context* ContextLocked(HDC dc) {
    auto it = gContexts.find(dc);
    return it == gContexts.end() ? nullptr : &it->second;
}

Object* ObjectLocked(HGDIOBJ h) {
    auto it = gObjects.find(h);
    return it == gObjects.end() ? nullptr : &it->second;
}

// Answers whether there was a list to erase, which ClearDisplayList uses to skip a needless
// notification. The lock is released on return, so the caller can notify the view without holding
// it.
bool EraseList(HWND hwnd) {
    std::lock_guard lock(gMutex);
    return gLists.erase(hwnd) != 0;
}

} // namespace

namespace detail {

// Keeps the resource number and the size but no pixels; BitBlt later records that number. The
// caller gets a handle that DeleteObject can remove.
HGDIOBJ NewBitmapObject(int id, int width, int height, int bitsPerPixel) {
    std::lock_guard lock(gMutex);
    Object o;
    o.kind = Kind::Bitmap;
    o.resource = id;
    o.cx = width;
    o.cy = height;
    o.bits = bitsPerPixel;
    return AddLocked(o);
}

// The depth stays 0 for an icon, so GetObject reports 0 bits per pixel and 0 bytes per row for it.
HGDIOBJ NewIconObject(int id, int width, int height) {
    std::lock_guard lock(gMutex);
    Object o;
    o.kind = Kind::Icon;
    o.resource = id;
    o.cx = width;
    o.cy = height;
    return AddLocked(o);
}

// Drops the window's list without telling the view, unlike ClearDisplayList.
void ForgetDrawing(HWND hwnd) {
    std::lock_guard lock(gMutex);
    gLists.erase(hwnd);
}

} // namespace detail

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                 DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                 DWORD pitchAndFamily, const char* faceName) {
    LOGFONT f;
    f.lfHeight = height;
    f.lfWidth = width;
    f.lfEscapement = escapement;
    f.lfOrientation = orientation;
    f.lfWeight = weight;
    f.lfItalic = static_cast<BYTE>(italic);
    f.lfUnderline = static_cast<BYTE>(underline);
    f.lfStrikeOut = static_cast<BYTE>(strikeOut);
    f.lfCharSet = static_cast<BYTE>(charSet);
    f.lfOutPrecision = static_cast<BYTE>(outPrecision);
    f.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    f.lfQuality = static_cast<BYTE>(quality);
    f.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    // A std::string must not be built from a null pointer, so a missing face name becomes an empty
    // one.
    f.lfFaceName = faceName ? faceName : "";
    return CreateFontIndirect(f);
}

HFONT CreateFontIndirect(const LOGFONT& font) {
    std::lock_guard lock(gMutex);
    Object o;
    o.kind = Kind::Font;
    o.font = font;
    return AddLocked(o);
}

HGDIOBJ GetStockObject(int which) {
    std::lock_guard lock(gMutex);
    return StockLocked(which);
}

HBRUSH CreateSolidBrush(COLORREF colour) {
    std::lock_guard lock(gMutex);
    Object o;
    o.kind = Kind::Brush;
    o.colour = colour;
    return AddLocked(o);
}

COLORREF GetSysColor(int index) { return SysColour(index); }

// One shared brush per index, made on first use and marked stock, so callers may pass it to
// DeleteObject without harming other users.
HBRUSH GetSysColorBrush(int index) {
    std::lock_guard lock(gMutex);
    auto it = gSysBrushes.find(index);
    if (it != gSysBrushes.end()) return it->second;
    Object o;
    o.kind = Kind::Brush;
    o.colour = SysColour(index);
    o.stock = true;
    return gSysBrushes[index] = AddLocked(o);
}

HPEN CreatePen(int style, int width, COLORREF colour) {
    std::lock_guard lock(gMutex);
    Object o;
    o.kind = Kind::Pen;
    o.colour = colour;
    o.width = width;
    o.null = style == 5;   // PS_NULL
    return AddLocked(o);
}

// A context that still has the object selected isn't changed: it keeps the dead handle, and later
// lookups through it find nothing.
BOOL DeleteObject(HGDIOBJ object) {
    std::lock_guard lock(gMutex);
    auto it = gObjects.find(object);
    if (it == gObjects.end()) return FALSE;
    if (it->second.stock) return TRUE;
    gObjects.erase(it);
    return TRUE;
}

// The size must cover the whole structure, else nothing is written and the answer is 0. For a
// font, out must point to a constructed LOGFONT, because its std::string member is assigned, not
// copied as raw bytes.
int GetObject(HGDIOBJ object, int size, void* out) {
    std::lock_guard lock(gMutex);
    Object* o = ObjectLocked(object);
    if (!o || !out) return 0;
    if ((o->kind == Kind::Bitmap || o->kind == Kind::Icon) && size >= static_cast<int>(sizeof(BITMAP))) {
        BITMAP bm;
        bm.bmWidth = o->cx;
        bm.bmHeight = o->cy;
        bm.bmBitsPixel = static_cast<WORD>(o->bits);
        // Rows are padded to whole 16-bit words: 5 pixels of 24 bits are 120 bits, (120 + 15) / 16
        // = 8 words, so 16 bytes.
        bm.bmWidthBytes = (o->cx * o->bits + 15) / 16 * 2;
        *static_cast<BITMAP*>(out) = bm;
        return sizeof(BITMAP);
    }
    if (o->kind == Kind::Font && size >= static_cast<int>(sizeof(LOGFONT))) {
        *static_cast<LOGFONT*>(out) = o->font;
        return sizeof(LOGFONT);
    }
    return 0;
}

std::string DescribeObject(HGDIOBJ object) {
    std::lock_guard lock(gMutex);
    Object* o = ObjectLocked(object);
    if (!o) return {};
    // Red sits in the low byte, as RGB packs it, so 0xD77800 reads "0,120,215".
    auto rgb = [](COLORREF c) {
        return std::to_string(c & 0xFF) + "," + std::to_string((c >> 8) & 0xFF) + "," + std::to_string((c >> 16) & 0xFF);
    };
    switch (o->kind) {
    case Kind::Font: return "font " + FontName(o->font);
    case Kind::Brush: return o->null ? "brush none" : "brush " + rgb(o->colour);
    case Kind::Pen: return o->null ? "pen none" : "pen " + rgb(o->colour) + " width " + std::to_string(o->width);
    case Kind::Bitmap: return "bitmap " + std::to_string(o->resource) + " " + std::to_string(o->cx) + "x" + std::to_string(o->cy);
    case Kind::Icon: return "icon " + std::to_string(o->resource);
    }
    return {};
}

// Each call makes a new context with default settings, so nothing selected through an earlier one
// carries over. A window of 0 makes a memory context. Each context stays in gContexts until
// ReleaseDC or DeleteDC removes it.
HDC GetDC(HWND hwnd) {
    std::lock_guard lock(gMutex);
    Context c;
    c.hwnd = hwnd;
    c.font = StockLocked(SYSTEM_FONT);
    c.brush = StockLocked(WHITE_BRUSH);
    c.pen = StockLocked(BLACK_PEN);
    HDC h = gNextContext;
    gNextContext += 4;
    gContexts[h] = c;
    return h;
}

// The window argument isn't used, as the context knows its own window. Answers 0 for an unknown
// context.
int ReleaseDC(HWND, HDC dc) {
    HWND drawn = 0;
    {
        std::lock_guard lock(gMutex);
        auto it = gContexts.find(dc);
        if (it == gContexts.end()) return 0;
        drawn = it->second.hwnd;
        gContexts.erase(it);
    }
    // Sent after the lock is let go, so a view that reads DisplayList in answer doesn't block on
    // gMutex. Memory contexts have no window and notify nobody.
    if (drawn) detail::NotifyView(drawn, "drawn");
    return 1;
}

// Takes the window's paint flags and clears them in one step under the window lock, then acts on
// the copies with no lock held, because the erase message may run code that draws or invalidates
// again.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
    auto w = detail::Find(hwnd);
    HDC dc = GetDC(hwnd);
    bool erase = false;
    if (w) {
        bool whole;
        {
            std::lock_guard lock(detail::Mutex());
            w->needsPaint = false;
            whole = w->wholeInvalid;
            w->wholeInvalid = false;
            erase = w->erase;
            w->erase = false;
        }
        // The paint's end tells the view of the fresh list.
        if (whole) EraseList(hwnd);
    }
    BOOL erased = FALSE;
    if (erase) erased = SendMessage(hwnd, WM_ERASEBKGND, static_cast<WPARAM>(dc), 0) != 0;
    if (ps) {
        ps->hdc = dc;
        // TRUE tells the painter that the background still has to be erased: an erase was due and
        // the handler answered 0.
        ps->fErase = erase && !erased ? TRUE : FALSE;
        GetClientRect(hwnd, &ps->rcPaint);
    }
    return dc;
}

// Releasing the context is what notifies the view, so a paint without its EndPaint leaves the view
// untold and the context in the map.
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
    if (ps) ReleaseDC(hwnd, ps->hdc);
    return TRUE;
}

// The given context isn't looked at: a memory context starts with the same defaults whatever it is
// made from.
HDC CreateCompatibleDC(HDC) { return GetDC(0); }

BOOL DeleteDC(HDC dc) { return ReleaseDC(0, dc) ? TRUE : FALSE; }

// The object's kind picks the slot, and the handle that was there is answered so the caller can
// put it back later. Bitmaps and icons share one slot. An unknown context or object changes
// nothing and answers 0.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    std::lock_guard lock(gMutex);
    Context* c = ContextLocked(dc);
    Object* o = ObjectLocked(object);
    if (!c || !o) return 0;
    HGDIOBJ* slot = nullptr;
    switch (o->kind) {
    case Kind::Font: slot = &c->font; break;
    case Kind::Brush: slot = &c->brush; break;
    case Kind::Pen: slot = &c->pen; break;
    case Kind::Bitmap:
    case Kind::Icon: slot = &c->bitmap; break;
    }
    HGDIOBJ old = *slot;
    *slot = object;
    return old;
}

int GetDeviceCaps(HDC, int index) {
    switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY: return metrics::kDpi;
    case HORZRES: return metrics::kScreenWidthPixels;
    case VERTRES: return metrics::kScreenHeightPixels;
    default: return 0;
    }
}

// Multiplies in 64 bits so the product can't overflow, and rounds halves away from zero: 5 * 1 / 2
// gives (5 + 1) / 2 = 3, and -7 * 1 / 2 gives -4. The rounding is done on absolute values and the
// sign put back, as integer division cuts towards zero. A zero denominator answers -1.
int MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0) return -1;
    long long p = static_cast<long long>(number) * numerator;
    long long half = std::llabs(denominator) / 2;
    long long r = (p >= 0) == (denominator > 0) ? (std::llabs(p) + half) / std::llabs(denominator)
                                                : -((std::llabs(p) + half) / std::llabs(denominator));
    return static_cast<int>(r);
}

namespace {

// Sets one attribute of a display context and answers the one before, or
// `failed` for a context that is not there.
template <typename T>
T SwapAttribute(HDC dc, T Context::*attribute, T value, T failed) {
    std::lock_guard lock(gMutex);
    Context* c = ContextLocked(dc);
    if (!c) return failed;
    T old = c->*attribute;
    c->*attribute = value;
    return old;
}

} // namespace

// The failure value can't be mistaken for a colour made by RGB, which leaves the top byte clear.
// SetBkMode can use 0 for the same purpose, as TRANSPARENT is 1 and OPAQUE is 2.
COLORREF SetTextColor(HDC dc, COLORREF colour) { return SwapAttribute(dc, &Context::text, colour, COLORREF{0xFFFFFFFF}); }

int SetBkMode(HDC dc, int mode) { return SwapAttribute(dc, &Context::mode, mode, 0); }

COLORREF SetBkColor(HDC dc, COLORREF colour) { return SwapAttribute(dc, &Context::back, colour, COLORREF{0xFFFFFFFF}); }

BOOL GetTextMetrics(HDC dc, TEXTMETRIC* tm) {
    std::lock_guard lock(gMutex);
    Context* c = ContextLocked(dc);
    if (!c || !tm) return FALSE;
    const LOGFONT& f = FontOfLocked(*c);
    const int h = FontHeight(f);
    tm->tmHeight = h;
    tm->tmAscent = h * 4 / 5;
    // Taken as the remainder, so ascent and descent add up to the height in spite of the integer
    // division: 16 splits into 12 and 4, 11 into 8 and 3.
    tm->tmDescent = h - tm->tmAscent;
    tm->tmInternalLeading = 0;
    tm->tmExternalLeading = 0;
    tm->tmAveCharWidth = WidthOf(f, "x");
    tm->tmMaxCharWidth = tm->tmAveCharWidth;
    tm->tmWeight = f.lfWeight;
    return TRUE;
}

// Measures the text as one run without expanding tabs; GetTabbedTextExtent does that. A null text
// counts as empty, and a negative count fails.
BOOL GetTextExtentPoint32(HDC dc, const char* text, int count, SIZE* size) {
    std::lock_guard lock(gMutex);
    Context* c = ContextLocked(dc);
    if (!c || !size || count < 0) return FALSE;
    const LOGFONT& f = FontOfLocked(*c);
    std::string t(text ? text : "", text ? static_cast<std::size_t>(count) : 0);
    size->cx = WidthOf(f, t);
    size->cy = FontHeight(f);
    return TRUE;
}

DWORD GetTabbedTextExtent(HDC dc, const char* text, int count, int tabCount, const int* tabStops) {
    std::lock_guard lock(gMutex);
    Context* c = ContextLocked(dc);
    if (!c) return 0;
    const LOGFONT& f = FontOfLocked(*c);
    std::string t(text ? text : "", text ? static_cast<std::size_t>(std::max(0, count)) : 0);
    int w = TabbedWidth(f, t, tabCount, tabStops, 0);
    // The width goes in the low 16 bits and the height in the high 16.
    return static_cast<DWORD>(MAKELPARAM(static_cast<WORD>(w), static_cast<WORD>(FontHeight(f))));
}

namespace {

// Records a text at (x, y) and answers MAKELONG(width, height), 0 for a
// context that is not there.
LONG TextAt(HDC dc, int x, int y, const char* text, int count, int tabCount, const int* tabStops, int tabOrigin,
            bool prefix) {
    DrawOp op;
    op.prefix = prefix;
    int w, h;
    {
        std::lock_guard lock(gMutex);
        Context* c = ContextLocked(dc);
        if (!c) return 0;
        const LOGFONT& f = FontOfLocked(*c);
        op.text.assign(text ? text : "", text ? static_cast<std::size_t>(std::max(0, count)) : 0);
        // The same pass that measures the text fills op.pieces, so a viewer can place each piece
        // without repeating the tab rule.
        w = TabbedWidth(f, op.text, tabCount, tabStops, tabOrigin - x, &op.pieces);
        h = FontHeight(f);
        op.op = "text";
        op.rect = RECT{x, y, x + w, y + h};
        op.colour = c->text;
        op.transparent = c->mode == TRANSPARENT;
        op.font = FontName(f);
    }
    // Copies of the colour, mode and font name are in the operation by now, so later changes to
    // the context don't alter what was recorded. On a memory context nothing is recorded, but the
    // size is still answered.
    Record(dc, std::move(op));
    return MAKELPARAM(static_cast<WORD>(w), static_cast<WORD>(h));
}

} // namespace

LONG TabbedTextOut(HDC dc, int x, int y, const char* text, int count, int tabCount, const int* tabStops,
                   int tabOrigin) {
    return TextAt(dc, x, y, text, count, tabCount, tabStops, tabOrigin, false);
}

BOOL TextOut(HDC dc, int x, int y, const char* text, int count) {
    // With no stops given, tabs go to multiples of eight average characters.
    return TabbedTextOut(dc, x, y, text, count, 0, nullptr, x) != 0 || count == 0 ? TRUE : FALSE;
}

// Splits the text at line feeds, measures each line, then either reports the size or draws line by
// line. Lines aren't wrapped to the rectangle. Answers the total height, or 0 without a rectangle
// or context.
int DrawText(HDC dc, const char* text, int count, RECT* rect, UINT format) {
    if (!rect) return 0;
    // A negative count means the text ends at its terminating zero.
    std::string all = text ? (count < 0 ? std::string(text) : std::string(text, static_cast<std::size_t>(count))) : "";
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        std::size_t nl = (format & DT_SINGLELINE) ? std::string::npos : all.find('\n', start);
        // At least one line is added even for empty text, so the maximum over the widths below has
        // something to work on. "a\nb\n" gives three lines, the last one empty.
        lines.push_back(all.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    int lineHeight = 16;
    std::vector<int> widths;
    {
        std::lock_guard lock(gMutex);
        Context* c = ContextLocked(dc);
        if (!c) return 0;
        const LOGFONT& f = FontOfLocked(*c);
        lineHeight = FontHeight(f);
        for (auto& l : lines) widths.push_back(WidthOf(f, l));
    }
    const int total = lineHeight * static_cast<int>(lines.size());
    // Measuring only: the rectangle keeps its left and top, takes the widest line and the total
    // height, and nothing is recorded.
    if (format & DT_CALCRECT) {
        rect->right = rect->left + *std::max_element(widths.begin(), widths.end());
        rect->bottom = rect->top + total;
        return total;
    }
    int y = rect->top;
    // Vertical centring needs DT_SINGLELINE as well; a 16 pixel line in a rectangle from 0 to 30
    // starts at 7.
    if ((format & DT_VCENTER) && (format & DT_SINGLELINE)) y = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        int x = rect->left;
        if (format & DT_CENTER) x = rect->left + (rect->right - rect->left - widths[i]) / 2;
        else if (format & DT_RIGHT) x = rect->right - widths[i];
        TextAt(dc, x, y, lines[i].c_str(), static_cast<int>(lines[i].size()), 0, nullptr, x, !(format & DT_NOPREFIX));
        y += lineHeight;
    }
    return total;
}

// Uses the brush passed in, not the one selected in the context. A null brush is still recorded,
// marked hollow; a handle of another kind answers 0.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    if (!rect) return 0;
    DrawOp op;
    {
        std::lock_guard lock(gMutex);
        Object* b = ObjectLocked(brush);
        if (!ContextLocked(dc) || !b || b->kind != Kind::Brush) return 0;
        op.op = "fill";
        op.rect = *rect;
        op.colour = b->colour;
        op.hollow = b->null;
    }
    Record(dc, std::move(op));
    return 1;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
    DrawOp op;
    {
        std::lock_guard lock(gMutex);
        Context* c = ContextLocked(dc);
        if (!c) return FALSE;
        Object* pen = ObjectLocked(c->pen);
        Object* brush = ObjectLocked(c->brush);
        op.op = "rectangle";
        op.rect = RECT{left, top, right, bottom};
        // The selected pen or brush may have been deleted: a lost pen draws in colour 0, and a
        // lost brush leaves the rectangle hollow.
        op.colour = pen ? pen->colour : 0;
        op.fillColour = brush ? brush->colour : 0;
        op.hollow = !brush || brush->null;
    }
    Record(dc, std::move(op));
    return TRUE;
}

BOOL MoveToEx(HDC dc, int x, int y, POINT* previous) {
    std::lock_guard lock(gMutex);
    Context* c = ContextLocked(dc);
    if (!c) return FALSE;
    // Handed out before the point is overwritten, since the caller may want to restore it.
    if (previous) *previous = c->pos;
    c->pos = POINT{x, y};
    return TRUE;
}

BOOL LineTo(HDC dc, int x, int y) {
    DrawOp op;
    {
        std::lock_guard lock(gMutex);
        Context* c = ContextLocked(dc);
        if (!c) return FALSE;
        Object* pen = ObjectLocked(c->pen);
        op.op = "line";
        // The two ends in drawing order, not a sorted rectangle, so right may be less than left
        // and bottom less than top.
        op.rect = RECT{c->pos.x, c->pos.y, x, y};
        op.colour = pen ? pen->colour : 0;
        // The end becomes the next start, so calls chain: from 0,0, lines to 10,0 and then 10,5
        // record 0,0 to 10,0 and 10,0 to 10,5.
        c->pos = POINT{x, y};
    }
    Record(dc, std::move(op));
    return TRUE;
}

// Records which resource goes where, not pixels; the source offsets and the raster operation are
// ignored. A bitmap must have been selected into the source context first, or the call answers
// FALSE.
BOOL BitBlt(HDC dc, int x, int y, int width, int height, HDC source, int, int, DWORD) {
    DrawOp op;
    {
        std::lock_guard lock(gMutex);
        Context* src = ContextLocked(source);
        if (!ContextLocked(dc) || !src) return FALSE;
        Object* bm = ObjectLocked(src->bitmap);
        if (!bm) return FALSE;
        op.op = "bitmap";
        op.rect = RECT{x, y, x + width, y + height};
        op.resource = bm->resource;
    }
    Record(dc, std::move(op));
    return TRUE;
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon) {
    DrawOp op;
    {
        std::lock_guard lock(gMutex);
        Object* o = ObjectLocked(icon);
        if (!ContextLocked(dc) || !o || o->kind != Kind::Icon) return FALSE;
        op.op = "icon";
        // The icon is placed at the size stored with it, as the caller gives no size.
        op.rect = RECT{x, y, x + o->cx, y + o->cy};
        op.resource = o->resource;
    }
    Record(dc, std::move(op));
    return TRUE;
}

// Answers a copy made under the lock, so the caller can walk it while windows go on drawing. A
// window without a list gives an empty one.
std::vector<DrawOp> DisplayList(HWND hwnd) {
    std::lock_guard lock(gMutex);
    auto it = gLists.find(hwnd);
    return it == gLists.end() ? std::vector<DrawOp>{} : it->second;
}

void ClearDisplayList(HWND hwnd) {
    if (EraseList(hwnd)) detail::NotifyView(hwnd, "drawn");
}

} // namespace vx::forms::win32
