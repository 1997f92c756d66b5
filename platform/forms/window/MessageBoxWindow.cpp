// MessageBoxWindow.cpp - a message box's window.
#include "platform/forms/window/MessageBoxWindow.h"

#include "platform/forms/Metrics.h"
#include "platform/forms/Operator.h"
#include "platform/forms/window/Core.h"
#include "platform/forms/window/Text.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cctype>

namespace vx::forms::window {

namespace {

// Lays out, paints and answers one open message box. The constructor does the whole layout once:
// it reads the icon and default button from the style bits, measures the prompt and stores each
// rectangle in window coordinates. draw(), handle() and Describe() then read those stored
// rectangles, so the painted buttons, the clickable areas and the reported widgets agree. handle()
// doesn't act on an answer itself but passes it to PostAction as a call to act::Answer.
constexpr int kMargin = 12;
constexpr int kIcon = 32;
constexpr int kButtonW = 75, kButtonH = 23, kButtonGap = 6;
constexpr int kMaxTextW = 480;
constexpr int kFontPixels = 11;   // MS Sans Serif 8 pt

// The caption carries the "&" mark that DrawCaption underlines and handle() matches typed letters
// against; the name is the plain form that ends a widget's path in Describe().
struct AnswerName {
    int answer;
    const char* caption;
    const char* name;
};
constexpr AnswerName kAnswers[] = {
    {vbOK, "OK", "OK"},         {vbCancel, "Cancel", "Cancel"}, {vbAbort, "&Abort", "Abort"},
    {vbRetry, "&Retry", "Retry"}, {vbIgnore, "&Ignore", "Ignore"}, {vbYes, "&Yes", "Yes"},
    {vbNo, "&No", "No"},        {kHelpAnswer, "Help", "Help"},
};

// An answer that isn't in the table gets the first row, so its button reads "OK" but still posts
// its own value.
const AnswerName& NameOf(int answer) {
    for (const AnswerName& a : kAnswers) {
        if (a.answer == answer) return a;
    }
    return kAnswers[0];
}

// The lower bound is applied last, so it wins if hi is below lo.
int Clamp(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }

// Set before measuring and again before drawing: FLTK wraps with the current font, so a different
// font in draw() would break lines elsewhere than the layout reserved room for.
void UseBoxFont() { fl_font(FL_HELVETICA, kFontPixels); }

void DrawIcon(int kind, const Box& b) {
    const int cx = b.x + b.w / 2, cy = b.y + b.h / 2;
    const char* glyph = kind == vbCritical ? "X" : kind == vbQuestion ? "?" : kind == vbExclamation ? "!" : "i";
    if (kind == vbExclamation) {
        fl_color(fl_rgb_color(255, 255, 0));
        fl_polygon(cx, b.y, b.x + b.w - 1, b.y + b.h - 1, b.x, b.y + b.h - 1);
        fl_color(FL_BLACK);
        fl_loop(cx, b.y, b.x + b.w - 1, b.y + b.h - 1, b.x, b.y + b.h - 1);
    } else {
        fl_color(kind == vbCritical ? fl_rgb_color(255, 0, 0) : fl_rgb_color(255, 255, 255));
        fl_pie(b.x, b.y, b.w, b.h, 0, 360);
        fl_color(FL_BLACK);
        fl_arc(b.x, b.y, b.w, b.h, 0, 360);
    }
    fl_color(kind == vbCritical ? FL_WHITE : kind == vbExclamation ? FL_BLACK : fl_rgb_color(0, 0, 255));
    // The font comes before the centring because fl_width, fl_height and fl_descent read the
    // current font; taking off the descent turns the bottom of the glyph's line into its baseline.
    fl_font(FL_TIMES_BOLD, 22);
    fl_draw(glyph, 1, cx - static_cast<int>(fl_width(glyph)) / 2, cy + fl_height() / 2 - fl_descent());
}

} // namespace

MessageBoxWindow::MessageBoxWindow(const OpenBox& box, const Box& over)
    : Fl_Double_Window(0, 0, 1, 1), number_(box.number), record_(box.record) {
    // An FLTK window opens itself as the current group on construction; without end(), widgets
    // created later would become its children.
    end();
    // No window manager decoration, because draw() paints its own frame and title bar.
    border(0);
    callback([](Fl_Widget*, void*) {});   // closing is an answer, never FLTK's hide
    titleUtf8_ = ToUtf8(record_.title);
    copy_label(titleUtf8_.c_str());
    // Bits 4 to 6 hold the icon and bits 8 and 9 the default button: style 0x124 gives 0x20, the
    // question icon, and index 1, the second button.
    const int iconKind = record_.style & 0x70;
    if (iconKind == vbCritical || iconKind == vbQuestion || iconKind == vbExclamation || iconKind == vbInformation) {
        icon_ = iconKind;
    }
    std::vector<int> answers = box.buttons;
    if (box.help) answers.push_back(kHelpAnswer);
    // Clamped after Help is appended, so Help can be the default; index 3 on a box with two
    // buttons becomes 1.
    defaultButton_ = Clamp((record_.style >> 8) & 3, 0, static_cast<int>(answers.size()) - 1);

    // Text: wrapped at kMaxTextW, measured as it is drawn.
    UseBoxFont();
    const std::string text = ToUtf8(record_.prompt);
    int tw = kMaxTextW, th = 0;
    fl_measure(text.c_str(), tw, th, 0);
    if (tw > kMaxTextW) {
        tw = kMaxTextW;
        th = 0;
        fl_measure(text.c_str(), tw, th, 0);
    }
    const int iconW = icon_ ? kIcon + kMargin : 0;
    // The last button has no gap after it: three buttons take 3 * 81 - 6 = 237 pixels.
    const int buttonsW = static_cast<int>(answers.size()) * (kButtonW + kButtonGap) - kButtonGap;
    // The widest of text row, button row and 120 wins. A lone OK under a 60 pixel text without
    // icon needs 84 and 99, so the client area is 120 wide.
    const int clientW = std::max({iconW + tw + 2 * kMargin, buttonsW + 2 * kMargin, 120});
    const int bodyH = std::max(icon_ ? kIcon : 0, th);
    const int clientH = kMargin + bodyH + kMargin + kButtonH + kMargin;
    // The frame is kClientX thick at the left, right and bottom; kClientY covers the top with its
    // title bar.
    const int outerW = clientW + 2 * kClientX, outerH = clientH + kClientY + kClientX;

    iconBox_ = Box{kClientX + kMargin, kClientY + kMargin, icon_ ? kIcon : 0, icon_ ? kIcon : 0};
    // Text shorter than the icon is centred beside it: 14 pixels against 32 moves it down by 9.
    textBox_ = Box{kClientX + kMargin + iconW, kClientY + kMargin + (bodyH - th) / 2, tw, th};
    int bx = kClientX + (clientW - buttonsW) / 2;
    const int by = kClientY + kMargin + bodyH + kMargin;
    for (int answer : answers) {
        buttons_.push_back(Button{answer, NameOf(answer).caption, Box{bx, by, kButtonW, kButtonH}});
        bx += kButtonW + kButtonGap;
    }

    const Box area = over.w > 0 && over.h > 0
                         ? over
                         : Box{0, 0, metrics::kScreenWidthPixels, metrics::kScreenHeightPixels};
    // Keeps the box on the screen when its form is near an edge; a box wider than the screen
    // starts at 0, so its left side shows.
    const int x = Clamp(area.x + (area.w - outerW) / 2, 0, std::max(0, metrics::kScreenWidthPixels - outerW));
    const int y = Clamp(area.y + (area.h - outerH) / 2, 0, std::max(0, metrics::kScreenHeightPixels - outerH));
    resize(x, y, outerW, outerH);
}

void MessageBoxWindow::draw() {
    DrawWindowFrame(w(), h(), record_.title, true, false);
    if (icon_) DrawIcon(icon_, iconBox_);
    // DrawWindowFrame and DrawIcon both leave their own font set, so the box font has to be chosen
    // again here.
    UseBoxFont();
    fl_color(ToFlColor(static_cast<std::int32_t>(0x80000012u)));
    const std::string text = ToUtf8(record_.prompt);
    fl_draw(text.c_str(), textBox_.x, textBox_.y, textBox_.w, textBox_.h, FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_WRAP,
            nullptr, 0);
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        const Button& b = buttons_[i];
        const bool isDefault = static_cast<int>(i) == defaultButton_;
        fl_color(ToFlColor(static_cast<std::int32_t>(0x8000000Fu)));
        fl_rectf(b.box.x, b.box.y, b.box.w, b.box.h);
        if (isDefault) {
            fl_color(FL_BLACK);
            fl_rect(b.box.x, b.box.y, b.box.w, b.box.h);
        }
        // The black outline takes one pixel on each side of the default button, so its edge is
        // drawn in 73 by 21 instead of 75 by 23.
        const Box inner = isDefault ? Box{b.box.x + 1, b.box.y + 1, b.box.w - 2, b.box.h - 2} : b.box;
        DrawEdge(inner, true);
        UseBoxFont();
        // An enabled caption is drawn in the current colour, so it must be set before DrawCaption.
        fl_color(ToFlColor(static_cast<std::int32_t>(0x80000012u)));
        DrawCaption(b.caption, inner, FL_ALIGN_CENTER, true);
        if (isDefault) {
            fl_color(FL_BLACK);
            fl_line_style(FL_DOT);
            fl_rect(inner.x + 3, inner.y + 3, inner.w - 6, inner.h - 6);
            // Back to solid lines, or the dots would carry over into whatever is drawn next.
            fl_line_style(0);
        }
    }
}

int MessageBoxWindow::handle(int event) {
    switch (event) {
    case FL_PUSH: {
        const int x = Fl::event_x(), y = Fl::event_y();
        for (const Button& b : buttons_) {
            // Right and bottom edges are exclusive; a press in the gap between buttons matches
            // none and is swallowed.
            if (x >= b.box.x && y >= b.box.y && x < b.box.x + b.box.w && y < b.box.y + b.box.h) {
                // The answer is captured by value, so the posted action doesn't depend on this
                // window or its buttons when it runs.
                PostAction([answer = b.answer] { act::Answer(answer); });
                break;
            }
        }
        return 1;
    }
    case FL_KEYBOARD: {
        const KeyInput key = KeyInputFor(Fl::event_key(), Fl::event_state(), Fl::event_text());
        // 0 means the key answers nothing; the key is still consumed below.
        int answer = 0;
        if (key.kind == KeyInput::Kind::Key && (key.value == "Enter")) {
            answer = buttons_[static_cast<std::size_t>(defaultButton_)].answer;
        } else if (key.kind == KeyInput::Kind::Key && key.value == "Esc") {
            // Esc is Cancel; a box with OK alone takes it as OK.
            for (const Button& b : buttons_) {
                if (b.answer == vbCancel) answer = vbCancel;
            }
            if (!answer && buttons_.size() == 1 && buttons_.front().answer == vbOK) answer = vbOK;
        } else if (key.kind == KeyInput::Kind::Text && key.value.size() == 1) {
            const char typed = static_cast<char>(std::tolower(static_cast<unsigned char>(key.value[0])));
            for (const Button& b : buttons_) {
                const ParsedCaption c = ParseCaption(b.caption);
                // Captions without "&", such as "OK" and "Cancel", have no underline and so no
                // letter; "&Abort" underlines index 0 and answers to both "a" and "A".
                if (c.underline >= 0 &&
                    std::tolower(static_cast<unsigned char>(c.text[static_cast<std::size_t>(c.underline)])) == typed) {
                    answer = b.answer;
                }
            }
        }
        if (answer) PostAction([answer] { act::Answer(answer); });
        return 1;
    }
    default:
        // Taken here so that FLTK moves no focus and runs no shortcut.
        return TakenByTheFace(event) ? 1 : Fl_Double_Window::handle(event);
    }
}

void MessageBoxWindow::Describe(WindowInfo& info) const {
    info.name = "<box>";
    info.kind = "msgbox";
    info.x = x();
    info.y = y();
    info.w = w();
    info.h = h();
    info.active = true;
    info.modal = true;
    // Adds the window's position, since the stored boxes are relative to the window and the probe
    // reports screen coordinates.
    auto widget = [&](std::string path, std::string kind, std::string label, const Box& b) {
        info.widgets.push_back(WidgetInfo{std::move(path), std::move(kind), std::move(label), x() + b.x, y() + b.y, b.w,
                                          b.h, true, true, false});
    };
    if (icon_) {
        const char* kind = icon_ == vbCritical ? "critical" : icon_ == vbQuestion ? "question"
                         : icon_ == vbExclamation ? "exclamation" : "information";
        widget("<box>.icon", "icon", kind, iconBox_);
    }
    widget("<box>.prompt", "text", ToUtf8(record_.prompt), textBox_);
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        const Button& b = buttons_[i];
        widget(std::string("<box>.") + NameOf(b.answer).name, "button", ToUtf8(ParseCaption(b.caption).text), b.box);
        // The default button is reported as the focused one; it is fixed at construction, as
        // handle() has no key that moves it.
        info.widgets.back().focus = static_cast<int>(i) == defaultButton_;
    }
}

} // namespace vx::forms::window
