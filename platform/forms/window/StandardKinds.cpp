// StandardKinds.cpp - the painters of the standard control kinds: Label,
// TextBox, CommandButton and ExButton, CheckBox, OptionButton, Frame, ListBox,
// ComboBox, ProgressBar, Image, PictureBox, Shape and the elastic container,
// and the kinds that never show at run time (Timer, MSComm, ImageList).
//
// Each draws what the model holds in the classic Windows look; a press means
// the operator action a person's click there makes (act::Click, act::Choose).
// A combo box's dropped list is a view-only pop-up: choosing from it is
// act::Choose. Pictures are read from the file inside the root the model
// keeps (.bmp or .gif, told apart by their header) and cached until the file
// changes.
#include "platform/forms/window/Painter.h"

#include "platform/forms/CommonControls.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Operator.h"
#include "platform/forms/window/Core.h"
#include "platform/forms/window/Text.h"

#include <FL/Fl_BMP_Image.H>
#include <FL/Fl_GIF_Image.H>
#include <FL/Fl_Image.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>

namespace vx::forms::window {

namespace {

// Sets FLTK's one current colour, which holds until the next change. Whatever is drawn afterwards
// takes it, so each painter sets the text's colour after its last fill.
void Color(std::int32_t vb) { fl_color(static_cast<Fl_Color>(ToFlColor(vb))); }

// Leaves `vb` as the current colour; text drawn straight after a Fill without a new Color would
// vanish into the background.
void Fill(const Box& b, std::int32_t vb) {
    Color(vb);
    fl_rectf(b.x, b.y, b.w, b.h);
}

// Takes `by` off all four sides: a box 100 by 20 inset by 2 becomes 96 by 16. Nothing is clamped,
// so a box smaller than twice `by` comes out with a negative size.
Box Inset(const Box& b, int by) { return Box{b.x + by, b.y + by, b.w - 2 * by, b.h - 2 * by}; }

void FocusRect(const Box& b) {
    fl_color(FL_BLACK);
    fl_line_style(FL_DOT);
    fl_rect(b.x, b.y, b.w, b.h);
    // The line style is global to FLTK as well; without this reset, later edges and outlines would
    // come out dotted.
    fl_line_style(0);
}

// VB counts 0 left, 1 right, 2 centre; any other value falls back to left.
int Align(int vbAlignment) {
    return vbAlignment == 1 ? FL_ALIGN_RIGHT : vbAlignment == 2 ? FL_ALIGN_CENTER : FL_ALIGN_LEFT;
}

// A plain text (no "&" marks), one line from the top of `b`.
void DrawText(const std::string& cp1252, const Box& b, int align) {
    // Font and colour must already be set, since the width is measured in the current font. In a
    // box at x 10, 100 wide, a text 40 wide starts at 70 when right-aligned and at 40 when
    // centred.
    const std::string utf8 = ToUtf8(cp1252);
    const int w = static_cast<int>(fl_width(utf8.c_str(), static_cast<int>(utf8.size())) + 0.5);
    int x = b.x;
    if (align == FL_ALIGN_RIGHT) x = b.x + b.w - w;
    if (align == FL_ALIGN_CENTER) x = b.x + (b.w - w) / 2;
    // fl_draw places the baseline, not the top: with a line height of 16 and a descent of 3, the
    // baseline is 13 pixels below the top of `b`.
    fl_draw(utf8.c_str(), static_cast<int>(utf8.size()), x, b.y + fl_height() - fl_descent());
}

// The action keeps the control's path and no reference to it, so it stays valid to call even if
// the control has gone by then.
std::function<void()> ClickAction(Control& control, const Box&, const Press&) {
    return [path = control.Path()] { act::Click(path); };
}

// --- Label, buttons, check and option boxes, frames. -------------------------

void DrawLabel(Control& control, const Box& box, bool) {
    // The cast is unchecked, here and in the other painters. It holds only because kRegistered
    // ties each painter to kinds of the matching class.
    auto& label = static_cast<Label&>(control);
    Fill(box, label.BackColor());
    UseFont(label);
    Color(label.ForeColor());
    DrawCaption(label.Caption(), box, Align(label.Alignment()) | FL_ALIGN_TOP | FL_ALIGN_WRAP, EnabledOnScreen(label));
}

void DrawButton(Control& control, const Box& box, bool focused) {
    auto& button = static_cast<CommandButton&>(control);
    Fill(box, button.BackColor());
    Box edge = box;
    // The black outline takes the outermost pixel, so the raised edge moves in by one and the
    // caption and focus rectangle, placed from `edge`, move with it.
    if (button.Default() || focused) {
        fl_color(FL_BLACK);
        fl_rect(box.x, box.y, box.w, box.h);
        edge = Inset(box, 1);
    }
    DrawEdge(edge, true);
    UseFont(button);
    Color(button.ForeColor());
    DrawCaption(button.Caption(), Inset(edge, 2), FL_ALIGN_CENTER | FL_ALIGN_WRAP, EnabledOnScreen(button));
    if (focused) FocusRect(Inset(edge, 3));
}

// The caption beside a check or option box; the focus rectangle goes round it.
void DrawSideCaption(Control& control, const std::string& caption, const Box& box, bool focused) {
    UseFont(control);
    Color(control.ForeColor());
    // The caption starts 17 pixels in, clear of the 13-pixel check mark or the 12-pixel option
    // circle.
    const Box text{box.x + 17, box.y, box.w - 17, box.h};
    DrawCaption(caption, text, FL_ALIGN_LEFT | FL_ALIGN_WRAP, EnabledOnScreen(control));
    // One line high and centred like the mark: in a box 20 high with a line height of 14, it
    // starts 2 pixels down and is 16 high.
    if (focused) FocusRect(Box{text.x - 1, box.y + (box.h - fl_height()) / 2 - 1, text.w, fl_height() + 2});
}

void DrawCheckBox(Control& control, const Box& box, bool focused) {
    auto& check = static_cast<CheckBox&>(control);
    Fill(box, check.BackColor());
    const Box mark{box.x, box.y + (box.h - 13) / 2, 13, 13};
    // Value 2 is the greyed state: the field takes the button face's colour and the tick below
    // turns grey, though the control may be enabled.
    Fill(mark, check.Value() == 2 ? kButtonFace : kWindowColour);
    DrawFieldEdge(mark);
    if (check.Value() != 0) {
        Color(check.Value() == 2 || !EnabledOnScreen(check) ? kGrayText : kButtonText);
        // The tick is one two-stroke line drawn three times, each a pixel lower, which makes it
        // three pixels thick.
        for (int i = 0; i < 3; ++i) {
            fl_line(mark.x + 3, mark.y + 5 + i, mark.x + 5, mark.y + 7 + i);
            fl_line(mark.x + 5, mark.y + 7 + i, mark.x + 9, mark.y + 3 + i);
        }
    }
    DrawSideCaption(check, check.Caption(), box, focused);
}

void DrawOptionButton(Control& control, const Box& box, bool focused) {
    auto& option = static_cast<OptionButton&>(control);
    Fill(box, option.BackColor());
    const int top = box.y + (box.h - 12) / 2;
    Color(kWindowColour);
    fl_pie(box.x, top, 12, 12, 0, 360);
    Color(static_cast<std::int32_t>(0x80000010u));
    // FLTK measures angles counter-clockwise from three o'clock, so 45 to 225 is the upper left
    // half, in shadow. The second arc closes the circle from 225 to 405, which is 45 plus a full
    // turn, in highlight; together they look sunken.
    fl_arc(box.x, top, 12, 12, 45, 225);
    Color(static_cast<std::int32_t>(0x80000014u));
    fl_arc(box.x, top, 12, 12, 225, 405);
    if (option.Value()) {
        Color(EnabledOnScreen(option) ? kButtonText : kGrayText);
        fl_pie(box.x + 4, top + 4, 4, 4, 0, 360);
    }
    DrawSideCaption(option, option.Caption(), box, focused);
}

void DrawFrame(Control& control, const Box& box, bool) {
    auto& frame = static_cast<Frame&>(control);
    Fill(box, frame.BackColor());
    UseFont(frame);
    // The top line runs through the middle of the caption's height, so UseFont must come before
    // fl_height is asked.
    const int lineY = box.y + fl_height() / 2;
    // An etched line: shadow, then highlight one pixel below and right.
    Color(static_cast<std::int32_t>(0x80000010u));
    // Both rectangles are one pixel short so that the shifted highlight still ends inside the box.
    // With a box 100 high and a line height of 16, the shadow covers rows 8 to 98 and the
    // highlight rows 9 to 99.
    fl_rect(box.x, lineY, box.w - 1, box.h - (lineY - box.y) - 1);
    Color(static_cast<std::int32_t>(0x80000014u));
    fl_rect(box.x + 1, lineY + 1, box.w - 1, box.h - (lineY - box.y) - 1);
    const std::string caption = frame.Caption();
    if (caption.empty()) return;
    // Parsed only to measure the text without its "&" marks; DrawCaption below gets the raw
    // caption.
    const ParsedCaption parsed = ParseCaption(caption);
    const std::string utf8 = ToUtf8(parsed.text);
    const int w = static_cast<int>(fl_width(utf8.c_str(), static_cast<int>(utf8.size())) + 0.5) + 4;
    const Box text{box.x + 8, box.y, std::min(w, std::max(0, box.w - 10)), fl_height()};
    // Erases the etched line behind the caption, so it must come after both rectangles and before
    // the text. The width is capped at the box's less 10, and never falls below zero.
    Fill(text, frame.BackColor());
    Color(frame.ForeColor());
    DrawCaption(caption, Box{text.x + 2, text.y, text.w - 2, text.h}, FL_ALIGN_LEFT, EnabledOnScreen(frame));
}

void DrawContainer(Control& control, const Box& box, bool) { Fill(box, control.BackColor()); }

// --- Text, list and combo boxes. ---------------------------------------------

void DrawTextBox(Control& control, const Box& box, bool focused) {
    auto& text = static_cast<TextBox&>(control);
    const bool enabled = EnabledOnScreen(text);
    Fill(box, enabled ? text.BackColor() : kButtonFace);
    DrawFieldEdge(box);
    UseFont(text);
    const std::string mask = text.PasswordChar();
    // One mask character stands for each byte, and Windows-1252 has one byte per character, so
    // SelStart and SelLength fit the masked text too. Everything below measures and draws `value`,
    // never the real text.
    const std::string value = mask.empty() ? text.Text() : std::string(text.Text().size(), mask.front());
    const Box inner{box.x + 4, box.y + 3, box.w - 8, box.h - 6};
    // The clip is a pixel wider on either side, so a caret at the very end of right-aligned text,
    // at inner.x + inner.w, still shows.
    fl_push_clip(inner.x - 1, inner.y, inner.w + 2, inner.h);
    const int align = Align(text.Alignment());
    const std::string utf8 = ToUtf8(value);
    const int width = static_cast<int>(fl_width(utf8.c_str(), static_cast<int>(utf8.size())) + 0.5);
    // Must give the same start as DrawText does for this alignment, or caret and highlight would
    // drift off the letters.
    const int left = align == FL_ALIGN_RIGHT ? inner.x + inner.w - width
                   : align == FL_ALIGN_CENTER ? inner.x + (inner.w - width) / 2 : inner.x;
    // The x of the gap before character `index`, found by measuring the text in front of it. The
    // index is clamped, so a selection reaching past the end stops at the end.
    auto xAt = [&](int index) {
        const std::string before = ToUtf8(value.substr(0, static_cast<std::size_t>(std::clamp(index, 0, static_cast<int>(value.size())))));
        return left + static_cast<int>(fl_width(before.c_str(), static_cast<int>(before.size())) + 0.5);
    };
    const int selStart = text.SelStart(), selLength = text.SelLength();
    if (focused && selLength > 0) {
        const int x0 = xAt(selStart), x1 = xAt(selStart + selLength);
        // Filled before the text is drawn, or it would cover the letters.
        Fill(Box{x0, inner.y, x1 - x0, fl_height()}, kHighlight);
    }
    Color(enabled ? text.ForeColor() : kGrayText);
    DrawText(value, inner, align);
    if (focused && selLength > 0) {
        // The selected part again, in the highlight's text colour over it.
        const Box sel{xAt(selStart), inner.y, xAt(selStart + selLength) - xAt(selStart), fl_height()};
        // The whole value is drawn again from the same origin and cut to the selection, so the
        // letters land exactly on those of the first pass.
        fl_push_clip(sel.x, sel.y, sel.w, sel.h);
        Color(kHighlightText);
        DrawText(value, inner, align);
        fl_pop_clip();
    }
    if (focused && selLength == 0) {
        Color(text.ForeColor());
        const int caret = xAt(selStart);
        fl_yxline(caret, inner.y, inner.y + fl_height() - 1);
    }
    fl_pop_clip();
}

// The rows of a list drawn in `area` from item `top`: the selected one highlighted.
void DrawRows(ListControl& list, const Box& area, int top, bool focused) {
    const int rowH = fl_height();
    const int count = list.ListCount(), selected = list.ListIndex();
    // The last row may begin inside the area and run past its bottom; DrawListBox's clip cuts it
    // off. A ListIndex below zero matches no row, so nothing is highlighted.
    for (int i = top, y = area.y; i < count && y < area.y + area.h; ++i, y += rowH) {
        const Box row{area.x, y, area.w, rowH};
        if (i == selected) Fill(row, kHighlight);
        Color(i == selected ? kHighlightText : EnabledOnScreen(list) ? list.ForeColor() : kGrayText);
        DrawText(list.List(i), Box{row.x + 2, row.y, row.w - 4, row.h}, FL_ALIGN_LEFT);
        if (i == selected && focused) FocusRect(row);
    }
}

// The first row shown: the selection stays in view.
int TopRow(ListControl& list, int rows) {
    // No scroll position is stored; drawing and pressing both work it out here and so agree. With
    // 20 items and 5 rows, item 12 gives min(8, 15) = 8, so it is the last row shown; item 2 gives
    // -2, raised to 0. A list shorter than the area starts at 0 too.
    return std::max(0, std::min(list.ListIndex() - rows + 1, list.ListCount() - rows));
}

// Shared by DrawListBox and PressListBox, so that a press finds the row that was drawn there.
Box ListArea(const Box& box) { return Inset(box, 2); }

void DrawListBox(Control& control, const Box& box, bool focused) {
    auto& list = static_cast<ListControl&>(control);
    Fill(box, EnabledOnScreen(list) ? list.BackColor() : kButtonFace);
    DrawFieldEdge(box);
    UseFont(list);
    const Box area = ListArea(box);
    fl_push_clip(area.x, area.y, area.w, area.h);
    DrawRows(list, area, TopRow(list, std::max(1, area.h / fl_height())), focused);
    fl_pop_clip();
}

std::function<void()> PressListBox(Control& control, const Box& box, const Press& press) {
    auto& list = static_cast<ListControl&>(control);
    // The row height comes from the current font, which outside drawing may be any control's, so
    // it is set first.
    UseFont(list);
    const Box area = ListArea(box);
    const int rowH = fl_height();
    // With the area at y 100, rows 16 high and the top item 8, a press at y 135 gives 35 / 16 = 2
    // and so item 10.
    const int index = TopRow(list, std::max(1, area.h / rowH)) + (press.y - area.y) / rowH;
    // The test above the area is needed because integer division rounds toward zero: a press one
    // pixel too high would otherwise count as the first row. Outside the items, the press is a
    // plain click on the control.
    if (press.y < area.y || index >= list.ListCount()) return ClickAction(control, box, press);
    return [path = list.Path(), index] { act::Choose(path, index); };
}

constexpr int kArrowW = 16;

// Used for drawing and for the hit test in PressComboBox; it lies inside the two-pixel field edge.
Box ArrowBox(const Box& box) { return Box{box.x + box.w - 2 - kArrowW, box.y + 2, kArrowW, box.h - 4}; }

void DrawComboBox(Control& control, const Box& box, bool focused) {
    auto& combo = static_cast<ListControl&>(control);
    const bool enabled = EnabledOnScreen(combo);
    Fill(box, enabled ? combo.BackColor() : kButtonFace);
    DrawFieldEdge(box);
    const Box arrow = ArrowBox(box);
    Fill(arrow, kButtonFace);
    DrawEdge(arrow, true);
    Color(enabled ? kButtonText : kGrayText);
    const int cx = arrow.x + arrow.w / 2, cy = arrow.y + arrow.h / 2;
    fl_polygon(cx - 4, cy - 2, cx + 4, cy - 2, cx, cy + 2);
    UseFont(combo);
    const Box text{box.x + 4, box.y + 3, arrow.x - box.x - 6, box.h - 6};
    // Style 2 is VB's drop-down list, whose text can't be edited, so with the focus the whole text
    // is highlighted instead of showing a caret.
    if (focused && combo.Style() == 2) Fill(Box{text.x - 1, text.y - 1, text.w + 2, fl_height() + 2}, kHighlight);
    Color(!enabled ? kGrayText : focused && combo.Style() == 2 ? kHighlightText : combo.ForeColor());
    fl_push_clip(text.x, text.y, text.w, text.h);
    DrawText(combo.Text(), text, FL_ALIGN_LEFT);
    fl_pop_clip();
    if (focused) FocusRect(Box{text.x - 1, text.y - 1, text.w + 2, fl_height() + 2});
}

// The dropped list: eight rows at most below the box, the selection in view.
void OpenDroppedList(ListControl& combo, const Box& box) {
    UseFont(combo);
    const int rowH = fl_height();
    const int rows = std::max(1, std::min(8, combo.ListCount()));
    // The two extra pixels hold the one-pixel black border above and below the rows.
    const Box list{box.x, box.y + box.h, box.w, rows * rowH + 2};
    // Fixed while the list is open: `draw` and `press` both capture it, so the rows stay put even
    // if the selection changes meanwhile.
    const int top = TopRow(combo, rows);
    const Form* form = &combo.Parent();
    const std::string path = combo.Path();
    PopUp pop;
    pop.form = form;
    pop.box = list;
    // The pop-up reads the combo again by its path: the model may have changed.
    pop.draw = [path, top](const Box& b) {
        fl_color(FL_WHITE);
        fl_rectf(b.x, b.y, b.w, b.h);
        fl_color(FL_BLACK);
        fl_rect(b.x, b.y, b.w, b.h);
        // If the path no longer resolves, or now names something other than a list, the pop-up
        // stays an empty white box.
        try {
            auto* c = dynamic_cast<ListControl*>(&act::Resolve(path));
            if (!c) return;
            UseFont(*c);
            DrawRows(*c, Inset(b, 1), top, false);
        } catch (const OperatorError&) {
        }
    };
    pop.press = [path, top, rowH](const Box& b, int, int y) -> std::function<void()> {
        // Takes off the border pixel first: 40 pixels down with rows 16 high gives 39 / 16 = 2,
        // the third row shown. `rowH` is captured because no font is set here.
        const int index = top + (y - b.y - 1) / rowH;
        return [path, index] { act::Choose(path, index); };
    };
    OpenPopUp(std::move(pop));
}

std::function<void()> PressComboBox(Control& control, const Box& box, const Press& press) {
    auto& combo = static_cast<ListControl&>(control);
    const Box arrow = ArrowBox(box);
    // A drop-down list opens from a press anywhere on it, the other styles only from the arrow.
    // Disabled, empty or on a form that takes no input, the combo gets a plain click instead.
    const bool onArrow = press.x >= arrow.x || combo.Style() == 2;
    if (onArrow && EnabledOnScreen(combo) && combo.Parent().AcceptsInput() && combo.ListCount() > 0) {
        // The pop-up opens during the press itself; the model hears of it only when the returned
        // action runs.
        OpenDroppedList(combo, box);
        // The drop-down is F4 in the model: focus, then its DropDown event.
        return [path = combo.Path()] {
            act::Click(path);
            act::PressKey("F4");
        };
    }
    return ClickAction(control, box, press);
}

// --- Progress, pictures, shapes. ----------------------------------------------

void DrawProgressBar(Control& control, const Box& box, bool) {
    auto& bar = static_cast<ProgressBar&>(control);
    Fill(box, kButtonFace);
    DrawFieldEdge(box);
    const Box inner = Inset(box, 2);
    const double span = bar.Max() - bar.Min();
    // An empty or reversed range shows an empty bar and avoids dividing by zero. From 0 to 200, a
    // value of 50 fills a quarter: 25 of 100 pixels.
    const double part = span > 0 ? (bar.Value() - bar.Min()) / span : 0;
    const int filled = static_cast<int>(inner.w * std::clamp(part, 0.0, 1.0) + 0.5);
    // Blocks, as the classic bar draws them.
    const int block = std::max(2, inner.h * 2 / 3), gap = 2;
    // The last block is cut to the filled length. With 25 pixels filled and an inner height of 12,
    // blocks of 8 start at 0 and 10, and one of 5 at 20.
    for (int x = 0; x < filled; x += block + gap) {
        Fill(Box{inner.x + x, inner.y + 1, std::min(block, filled - x), inner.h - 2}, kHighlight);
    }
}

// A decoded picture with the file time it was read at; `image` is null when decoding failed.
struct CachedPicture {
    std::filesystem::file_time_type stamp;
    std::unique_ptr<Fl_Image> image;
};

} // namespace

// The cache owns the image. The pointer is good only until a later call finds the file changed and
// replaces it, so callers should draw at once and neither keep nor delete it.
Fl_Image* PictureImage(const Picture& picture) {
    static std::map<std::string, CachedPicture> cache;
    if (picture.empty()) return nullptr;
    std::error_code ec;
    // The error_code form makes a missing file a null result and not an exception in the middle of
    // painting.
    const auto stamp = std::filesystem::last_write_time(picture.host, ec);
    if (ec) return nullptr;
    CachedPicture& entry = cache[picture.host.string()];
    // An entry without an image is never a hit, so a file that failed to decode is read again on
    // the next call.
    if (entry.image && entry.stamp == stamp) return entry.image.get();
    // Zeroed, so a file too short or unreadable matches neither header and gives no image.
    char magic[4] = {};
    std::ifstream(picture.host, std::ios::binary).read(magic, sizeof(magic));
    std::unique_ptr<Fl_Image> image;
    if (magic[0] == 'B' && magic[1] == 'M') image = std::make_unique<Fl_BMP_Image>(picture.host.c_str());
    if (magic[0] == 'G' && magic[1] == 'I' && magic[2] == 'F') image = std::make_unique<Fl_GIF_Image>(picture.host.c_str());
    if (image && (image->w() <= 0 || image->h() <= 0 || image->fail())) image.reset();
    entry.stamp = stamp;
    entry.image = std::move(image);
    return entry.image.get();
}

namespace {

void DrawImage(Control& control, const Box& box, bool) {
    auto& image = static_cast<Image&>(control);
    // Drawn at its own size from the top left corner, with no background fill, so what lies
    // beneath shows where there is no picture.
    if (Fl_Image* picture = PictureImage(image.Picture())) picture->draw(box.x, box.y);
}

void DrawPictureBox(Control& control, const Box& box, bool) {
    auto& picture = static_cast<PictureBox&>(control);
    Fill(box, picture.BackColor());
    DrawFieldEdge(box);
    const Box inner = Inset(box, 2);
    // Keeps a picture larger than the box from running over the field edge.
    fl_push_clip(inner.x, inner.y, inner.w, inner.h);
    if (Fl_Image* image = PictureImage(picture.Picture())) image->draw(inner.x, inner.y);
    fl_pop_clip();
}

void DrawShape(Control& control, const Box& box, bool) {
    // Only the outline is drawn, so whatever lies inside the shape stays visible.
    Color(control.ForeColor());
    fl_rect(box.x, box.y, box.w, box.h);
}

// The variable exists only so that its initializer registers the kinds when the program starts. A
// name here must go with a painter that casts to that kind's class: ListBox and ComboBox both use
// ListControl. Elastic, ProgressBar and Shape have no press function.
[[maybe_unused]] const bool kRegistered = [] {
    RegisterKind("Label", {&DrawLabel, &ClickAction, false});
    RegisterKind("CommandButton", {&DrawButton, &ClickAction, false});
    RegisterKind("ExButton", {&DrawButton, &ClickAction, false});
    RegisterKind("CheckBox", {&DrawCheckBox, &ClickAction, false});
    RegisterKind("OptionButton", {&DrawOptionButton, &ClickAction, false});
    RegisterKind("Frame", {&DrawFrame, &ClickAction, false});
    RegisterKind("Elastic", {&DrawContainer, nullptr, false});
    RegisterKind("TextBox", {&DrawTextBox, &ClickAction, false});
    RegisterKind("ListBox", {&DrawListBox, &PressListBox, false});
    RegisterKind("ComboBox", {&DrawComboBox, &PressComboBox, false});
    RegisterKind("ProgressBar", {&DrawProgressBar, nullptr, false});
    RegisterKind("Image", {&DrawImage, &ClickAction, false});
    RegisterKind("PictureBox", {&DrawPictureBox, &ClickAction, false});
    RegisterKind("Shape", {&DrawShape, nullptr, false});
    // Invisible at run time: no painter draws them.
    for (const char* kind : {"Timer", "MSComm", "ImageList"}) RegisterKind(kind, KindPainter{});
    return true;
}();

} // namespace

} // namespace vx::forms::window
