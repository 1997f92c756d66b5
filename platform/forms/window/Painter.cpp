// Painter.cpp - the registry of kind painters and the drawing helpers they share.
#include "platform/forms/window/Painter.h"

#include "platform/forms/Control.h"
#include "platform/forms/Metrics.h"
#include "platform/forms/window/Core.h"
#include "platform/forms/window/Text.h"
#include "platform/vb/Windows1252.h"

#include <FL/Enumerations.H>
#include <FL/fl_draw.H>

#include <map>
#include <mutex>
#include <vector>

namespace vx::forms::window {

namespace {

// Maps kinds of control to their painters and supplies the text, colour, geometry and edge drawing
// that windows share. A caption passes through ParseCaption, is split into lines by LayOut and
// placed by DrawLines; all three steps work on Windows-1252 bytes, and text becomes UTF-8 just
// before FLTK measures or draws it. The helpers work through FLTK's current font and colour, so a
// caller sets the font before any caption and the colour before an enabled one. The registry is
// guarded by a mutex; the menu layout is a plain global.
struct Registry {
    std::mutex mutex;
    // std::less<> lets FindKind search with a string_view without building a string.
    std::map<std::string, KindPainter, std::less<>> kinds;
};

// A function-local static is built on first use, so painters registered by static initialisers in
// other source files find it ready whatever order those run in.
Registry& Kinds() {
    static Registry registry;
    return registry;
}

// A line of a caption: its bytes [begin, end) in the parsed text.
struct Line {
    std::size_t begin = 0, end = 0;
};

// Measures in the current font. Callers can cut the text at any byte, as each Windows-1252
// character is a single byte; cutting UTF-8 could split one.
double Width(const std::string& cp1252) {
    const std::string utf8 = ToUtf8(cp1252);
    return fl_width(utf8.c_str(), static_cast<int>(utf8.size()));
}

// Splits `text` at its line breaks and, when `wrap`, between words so that
// each line fits `width` pixels (a word wider than that keeps a line alone).
std::vector<Line> LayOut(const std::string& text, bool wrap, int width) {
    std::vector<Line> lines;
    std::size_t start = 0;
    // "<=" lets empty text give one empty line, and text ending in a line break a last empty one.
    while (start <= text.size()) {
        std::size_t stop = text.find_first_of("\r\n", start);
        if (stop == std::string::npos) stop = text.size();
        if (!wrap) {
            lines.push_back({start, stop});
        } else {
            std::size_t lineBegin = start, lastBreak = std::string::npos;
            for (std::size_t i = start; i < stop; ++i) {
                if (text[i] == ' ') lastBreak = i;
                // With one-pixel characters and width 5, "aa bbb" overflows at its sixth character
                // and breaks at the space, giving [0, 2) and [3, 6). The space belongs to neither
                // line, and requiring the break to lie past lineBegin keeps a leading space from
                // making an empty line.
                if (Width(text.substr(lineBegin, i + 1 - lineBegin)) > width && lastBreak != std::string::npos &&
                    lastBreak > lineBegin) {
                    lines.push_back({lineBegin, lastBreak});
                    lineBegin = lastBreak + 1;
                    lastBreak = std::string::npos;
                }
            }
            lines.push_back({lineBegin, stop});
        }
        if (stop == text.size()) break;
        // A CR LF pair counts as one break: in "a\r\nb" the next line starts at 3, not at 2, which
        // would add an empty line.
        start = stop + ((text[stop] == '\r' && stop + 1 < text.size() && text[stop + 1] == '\n') ? 2 : 1);
    }
    return lines;
}

// dx and dy shift the text and its underline without changing the layout, which is how the etched
// copy of a disabled caption is made.
void DrawLines(const ParsedCaption& parsed, const std::vector<Line>& lines, const Box& box, int align, int dx,
               int dy) {
    const int lineHeight = fl_height();
    const int total = lineHeight * static_cast<int>(lines.size());
    // Centred unless a top or bottom flag overrides it: one 13 pixel line in a box 23 high starts
    // 5 pixels down.
    int top = box.y + (box.h - total) / 2;
    if (align & FL_ALIGN_TOP) top = box.y;
    if (align & FL_ALIGN_BOTTOM) top = box.y + box.h - total;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const Line& line = lines[n];
        const std::string bytes = parsed.text.substr(line.begin, line.end - line.begin);
        const std::string utf8 = ToUtf8(bytes);
        const int w = static_cast<int>(Width(bytes) + 0.5);
        int x = box.x + (box.w - w) / 2;
        if (align & FL_ALIGN_LEFT) x = box.x;
        if (align & FL_ALIGN_RIGHT) x = box.x + box.w - w;
        const int baseline = top + static_cast<int>(n) * lineHeight + lineHeight - fl_descent();
        fl_draw(utf8.c_str(), static_cast<int>(utf8.size()), x + dx, baseline + dy);
        const auto u = parsed.underline;
        // The underline is an index into the whole text, so just the line containing it draws the
        // mark; -1 means no mark.
        if (u >= 0 && static_cast<std::size_t>(u) >= line.begin && static_cast<std::size_t>(u) < line.end) {
            // The mark starts after the measured width of the bytes before it on this line, and
            // sits one pixel under the baseline.
            const int ux = x + dx + static_cast<int>(Width(parsed.text.substr(line.begin, static_cast<std::size_t>(u) - line.begin)) + 0.5);
            const int uw = static_cast<int>(Width(parsed.text.substr(static_cast<std::size_t>(u), 1)) + 0.5);
            fl_line(ux, baseline + dy + 1, ux + uw - 1, baseline + dy + 1);
        }
    }
}

} // namespace

void RegisterKind(std::string_view kind, KindPainter painter) {
    Registry& r = Kinds();
    std::lock_guard lock(r.mutex);
    r.kinds.insert_or_assign(std::string(kind), painter);
}

// The pointer stays valid after the lock is released, because a std::map doesn't move its entries
// when others are added.
const KindPainter* FindKind(std::string_view kind) {
    Registry& r = Kinds();
    std::lock_guard lock(r.mutex);
    auto it = r.kinds.find(kind);
    return it == r.kinds.end() ? nullptr : &it->second;
}

std::string ToUtf8(std::string_view cp1252) {
    std::string bytes(cp1252);
    for (char& c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        // The bytes Windows-1252 leaves undefined show as "?", not as control characters.
        if (u == 0x81 || u == 0x8D || u == 0x8F || u == 0x90 || u == 0x9D) c = '?';
    }
    return vb::Utf8FromWindows1252(bytes);
}

// Enabled text takes the colour the caller has set; disabled text ignores it and leaves the grey
// set afterwards.
void DrawCaption(std::string_view cp1252, const Box& box, int flAlign, bool enabled) {
    const ParsedCaption parsed = ParseCaption(cp1252);
    const std::vector<Line> lines = LayOut(parsed.text, (flAlign & FL_ALIGN_WRAP) != 0, box.w);
    if (enabled) {
        DrawLines(parsed, lines, box, flAlign, 0, 0);
        return;
    }
    // Greyed as Windows etches disabled text: a light copy below and right.
    fl_color(ToFlColor(static_cast<std::int32_t>(0x80000014u)));
    // The light copy goes first so that the grey text covers it where they overlap.
    DrawLines(parsed, lines, box, flAlign, 1, 1);
    fl_color(ToFlColor(static_cast<std::int32_t>(0x80000011u)));
    DrawLines(parsed, lines, box, flAlign, 0, 0);
}

void UseFont(const Control& control) { UseFont(control.FontName(), control.FontSize(), control.FontBold()); }

void UseFont(std::string_view name, double points, bool bold) {
    const FontChoice f = ChooseFont(name, points, bold);
    fl_font(static_cast<Fl_Font>(f.face), static_cast<Fl_Fontsize>(f.pixels));
}

// VB stores red in the low byte: &H000000FF is 0xFF0000 as RGB and 0xFF000000 for FLTK.
unsigned ToFlColor(std::int32_t vbColor) {
    const std::uint32_t rgb = VbColorRgb(vbColor);
    // FLTK's RGB colours are 0xRRGGBB00; 0 would be its colour-map entry 0.
    return rgb == 0 ? static_cast<unsigned>(FL_BLACK) : rgb << 8;
}

namespace {
MenuLayout gMenuLayout;
} // namespace

void SetMenuLayout(MenuLayout layout) { gMenuLayout = layout; }

const MenuLayout& CurrentMenuLayout() { return gMenuLayout; }

// Without a registered barHeight there is no menu bar and the client area starts right under the
// caption.
int MenuBarHeight(const Form& form) { return gMenuLayout.barHeight ? gMenuLayout.barHeight(form) : 0; }

// Recurses outwards through the containers; the outermost control starts from the form's client
// origin. Left 1500 in a frame at Left 300 is 100 + 20 = 120 pixels from that origin.
Box ControlBox(const Control& control) {
    using namespace metrics;
    if (control.Kind() == "Menu" && gMenuLayout.place) return gMenuLayout.place(control);
    Box origin{kBorderPixels, kBorderPixels + kCaptionPixels + MenuBarHeight(control.Parent()), 0, 0};
    if (const Control* container = control.Container()) origin = ControlBox(*container);
    return Box{origin.x + TwipsToPixels(control.Left()), origin.y + TwipsToPixels(control.Top()),
               TwipsToPixels(control.Width()), TwipsToPixels(control.Height())};
}

} // namespace vx::forms::window

// --- The face's frames and edges (Core.h). ----------------------------------

namespace vx::forms::window {

namespace {

// Builds the VB system colour &H800000xx from its index, so Sys(15) is the &H8000000F that message
// box buttons are filled with.
Fl_Color Sys(int index) { return static_cast<Fl_Color>(ToFlColor(static_cast<std::int32_t>(0x80000000u | static_cast<unsigned>(index)))); }

// The second colour is drawn last and so owns the top right and bottom left corners. Line ends are
// inclusive, hence the "- 1".
void Edge(const Box& b, Fl_Color topLeft, Fl_Color bottomRight) {
    if (b.w <= 0 || b.h <= 0) return;
    fl_color(topLeft);
    fl_xyline(b.x, b.y, b.x + b.w - 1);
    fl_yxline(b.x, b.y, b.y + b.h - 1);
    fl_color(bottomRight);
    fl_xyline(b.x, b.y + b.h - 1, b.x + b.w - 1);
    fl_yxline(b.x + b.w - 1, b.y, b.y + b.h - 1);
}

// Can give a zero or negative size for a tiny box, which Edge skips.
Box Inset(const Box& b, int by) { return Box{b.x + by, b.y + by, b.w - 2 * by, b.h - 2 * by}; }

} // namespace

// Two nested one-pixel rings; the sunken form swaps the two colours of each ring.
void DrawEdge(const Box& box, bool raised) {
    if (raised) {
        Edge(box, Sys(20), Sys(21));
        Edge(Inset(box, 1), Sys(22), Sys(16));
    } else {
        Edge(box, Sys(21), Sys(20));
        Edge(Inset(box, 1), Sys(16), Sys(22));
    }
}

void DrawFieldEdge(const Box& box) {
    Edge(box, Sys(16), Sys(20));
    Edge(Inset(box, 1), Sys(21), Sys(22));
}

// Measured from the right edge, so it follows the window's width: the box begins 18 pixels left of
// the inner side of the border.
Box CloseBoxRect(int w) { return Box{w - metrics::kBorderPixels - 2 - 16, metrics::kBorderPixels + 4, 16, 14}; }

// Fills the whole window, so it has to run before anything else is drawn, and it leaves the bold
// title font set.
void DrawWindowFrame(int w, int h, const std::string& caption, bool active, bool closeBox) {
    using namespace metrics;
    fl_color(Sys(15));
    fl_rectf(0, 0, w, h);
    DrawEdge(Box{0, 0, w, h}, true);
    const Box bar{kBorderPixels, kBorderPixels, w - 2 * kBorderPixels, kCaptionPixels - 1};
    fl_color(Sys(active ? 2 : 3));
    fl_rectf(bar.x, bar.y, bar.w, bar.h);
    fl_font(FL_HELVETICA_BOLD, 11);
    fl_color(Sys(active ? 9 : 19));
    const int textRight = closeBox ? CloseBoxRect(w).x - 2 : bar.x + bar.w;
    // A long title is cut 2 pixels before the close box instead of running under it; the clip must
    // be popped before the close box is drawn.
    fl_push_clip(bar.x, bar.y, std::max(0, textRight - bar.x), bar.h);
    const std::string title = ToUtf8(caption);
    fl_draw(title.c_str(), static_cast<int>(title.size()), bar.x + 4, bar.y + (bar.h + fl_height()) / 2 - fl_descent());
    fl_pop_clip();
    if (closeBox) {
        const Box c = CloseBoxRect(w);
        fl_color(Sys(15));
        fl_rectf(c.x, c.y, c.w, c.h);
        DrawEdge(c, true);
        fl_color(Sys(18));
        // Each diagonal is drawn twice, one pixel apart, to make the cross two pixels thick: x
        // runs from 4 to 10 and from 5 to 11 inside the box.
        fl_line(c.x + 4, c.y + 3, c.x + c.w - 6, c.y + c.h - 4);
        fl_line(c.x + 5, c.y + 3, c.x + c.w - 5, c.y + c.h - 4);
        fl_line(c.x + c.w - 6, c.y + 3, c.x + 4, c.y + c.h - 4);
        fl_line(c.x + c.w - 5, c.y + 3, c.x + 5, c.y + c.h - 4);
    }
}

} // namespace vx::forms::window
