// KindsCommon.cpp - the painters of the common controls and vendor fields:
// the toolbar with its image list's pictures (a press on a button is
// act::PressButton), the status bar's panels, the list view (a press on an
// item is act::ChooseItem), the date picker, the picture control and the
// lookup combo (a press on its button is act::PressDropDown).
//
// Layout. Toolbar buttons run from the left, 23 pixels wide (wider for a
// caption: its width plus 16; a button with no caption and no picture the
// build can read shows its key instead), as tall as the bar less 4; a separator takes
// 8. Status panels run from the left 2 pixels apart: a panel is MinWidth / 15
// wide, a "contents" panel (AutoSize 2) at least its text's width plus 10,
// and "spring" panels (AutoSize 1) share what is left. A list view in report
// view has a header row (font pixels + 8) over its item rows (font pixels +
// 6), each column ColumnHeader.Width / 15 wide; the other views list the
// items' texts one a row. The date picker and the lookup combo have a
// 17-pixel drop-down button at their right edge.
#include "platform/forms/CommonControls.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Operator.h"
#include "platform/forms/PictureControl.h"
#include "platform/forms/window/Core.h"
#include "platform/forms/window/KindsDraw.h"

#include "platform/vb/Date.h"
#include "platform/vb/Format.h"

#include <FL/Enumerations.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <string>
#include <vector>

namespace vx::forms::window {

namespace {

constexpr int kDropButtonPixels = 17;

bool HasFocus(Control& control) { return control.Parent().ActiveControl() == &control; }

// --- Toolbar -------------------------------------------------------------------------

struct ButtonPlace {
    int index;   // 1-based
    Box box;
};

// The picture a button shows, or null when it has none the build can read.
const Picture* ButtonPicture(Toolbar& bar, const ToolbarButton& b) {
    ImageList* images = bar.ImageList();
    const int image = images && !b.image.empty() ? images->IndexOf(b.image) : 0;
    if (image <= 0) return nullptr;
    const Picture& picture = images->ListImage(image).second;
    return !picture.empty() && PictureImage(picture) ? &picture : nullptr;
}

// The text a button shows: its caption; a button with neither caption nor a
// picture to show names its key, so that it can still be told apart.
std::string ButtonText(Toolbar& bar, const ToolbarButton& b) {
    if (!b.caption.empty() || b.style == tbrSeparator) return b.caption;
    return ButtonPicture(bar, b) ? std::string() : b.key;
}

std::vector<ButtonPlace> LayOutButtons(Toolbar& bar, const Box& box) {
    std::vector<ButtonPlace> places;
    UseFont(bar);
    int x = box.x + 2;
    for (int i = 1; i <= bar.ButtonCount(); ++i) {
        const ToolbarButton& b = bar.Button(i);
        if (!b.visible) continue;
        const std::string text = ButtonText(bar, b);
        const int w = b.style == tbrSeparator ? 8 : text.empty() ? 23 : std::max(23, TextPixels(text, !b.caption.empty()) + 16);
        places.push_back({i, {x, box.y + 2, w, std::max(0, box.h - 4)}});
        x += w;
    }
    return places;
}

void DrawToolbar(Control& control, const Box& box, bool focused) {
    (void)focused;
    auto& bar = static_cast<Toolbar&>(control);
    Fill(box, kButtonFace);
    const bool enabled = bar.Enabled();
    for (const ButtonPlace& place : LayOutButtons(bar, box)) {
        const ToolbarButton& b = bar.Button(place.index);
        if (b.style == tbrSeparator) {
            const int x = place.box.x + 3;
            fl_color(static_cast<Fl_Color>(ToFlColor(kButtonShadow)));
            fl_yxline(x, place.box.y + 1, place.box.y + place.box.h - 2);
            fl_color(static_cast<Fl_Color>(ToFlColor(kHighlight3d)));
            fl_yxline(x + 1, place.box.y + 1, place.box.y + place.box.h - 2);
            continue;
        }
        DrawEdge(place.box, true);
        Box label = Inset(place.box, 2);
        if (const Picture* picture = ButtonPicture(bar, b)) {
            DrawPicture(*picture, Box{label.x + (label.w - 16) / 2, label.y + 1, 16, 16});
            label = Box{label.x, label.y + 17, label.w, std::max(0, label.h - 17)};
        }
        if (const std::string text = ButtonText(bar, b); !text.empty()) {
            UseFont(bar);
            fl_color(static_cast<Fl_Color>(ToFlColor(kButtonText)));
            // A key is a name, not a caption: an "&" in it is no access key.
            if (b.caption.empty()) {
                PlainText(text, label, FL_ALIGN_CENTER, enabled && b.enabled ? kButtonText : kGrayText);
            } else {
                DrawCaption(text, label, FL_ALIGN_CENTER, enabled && b.enabled);
            }
        }
    }
}

std::function<void()> PressToolbar(Control& control, const Box& box, const Press& press) {
    auto& bar = static_cast<Toolbar&>(control);
    for (const ButtonPlace& place : LayOutButtons(bar, box)) {
        if (!Contains(place.box, press.x, press.y)) continue;
        const ToolbarButton& b = bar.Button(place.index);
        if (b.style == tbrSeparator || !b.enabled) return {};
        return OnControl(control, [key = b.key](Control& target) { act::PressButton(static_cast<Toolbar&>(target), key); });
    }
    return {};
}

void ToolbarParts(Control& control, const Box& box, std::vector<Part>& parts) {
    auto& bar = static_cast<Toolbar&>(control);
    for (const ButtonPlace& place : LayOutButtons(bar, box)) {
        const ToolbarButton& b = bar.Button(place.index);
        if (b.style == tbrSeparator) continue;
        const std::string text = ButtonText(bar, b);
        parts.push_back({"button(" + b.key + ")", "button", b.caption.empty() ? ToUtf8(text) : CaptionLabel(text),
                         place.box, bar.Enabled() && b.enabled, false});
    }
}

// --- StatusBar -----------------------------------------------------------------------

struct PanelPlace {
    int index;   // 1-based; 0 the simple text
    Box box;
};

std::vector<PanelPlace> LayOutPanels(StatusBar& bar, const Box& box) {
    const Box strip{box.x, box.y + 2, box.w, std::max(0, box.h - 2)};
    if (bar.Style() == sbrSimple) return {{0, strip}};
    UseFont(bar);
    std::vector<int> widths;
    int used = 0, springs = 0;
    for (int i = 1; i <= bar.PanelCount(); ++i) {
        const StatusPanel& p = bar.Panel(i);
        int w = p.minWidth / 15;
        if (p.autoSize == 2) w = std::max(w, TextPixels(bar.PanelText(i)) + 10);
        if (p.autoSize == 1) ++springs;
        widths.push_back(w);
        used += w + (i > 1 ? 2 : 0);
    }
    const int spare = std::max(0, strip.w - used);
    std::vector<PanelPlace> places;
    int x = strip.x, spring = 0;
    for (int i = 1; i <= bar.PanelCount(); ++i) {
        int w = widths[static_cast<std::size_t>(i - 1)];
        if (bar.Panel(i).autoSize == 1) {
            w += spare * (spring + 1) / springs - spare * spring / springs;
            ++spring;
        }
        places.push_back({i, {x, strip.y, w, strip.h}});
        x += w + 2;
    }
    return places;
}

std::string PanelShows(StatusBar& bar, int index) { return index == 0 ? bar.SimpleText() : bar.PanelText(index); }

void DrawStatusBar(Control& control, const Box& box, bool focused) {
    (void)focused;
    auto& bar = static_cast<StatusBar&>(control);
    Fill(box, kButtonFace);
    for (const PanelPlace& place : LayOutPanels(bar, box)) {
        const Box& b = place.box;
        ThinEdge(b, true);
        const int alignment = place.index == 0 ? 0 : bar.Panel(place.index).alignment;
        const int align = alignment == 1 ? FL_ALIGN_CENTER : alignment == 2 ? FL_ALIGN_RIGHT : FL_ALIGN_LEFT;
        UseFont(bar);
        PlainText(PanelShows(bar, place.index), Inset(b, 1), align, bar.Enabled() ? kButtonText : kGrayText);
    }
}

void StatusBarParts(Control& control, const Box& box, std::vector<Part>& parts) {
    auto& bar = static_cast<StatusBar&>(control);
    for (const PanelPlace& place : LayOutPanels(bar, box)) {
        parts.push_back({"panel(" + std::to_string(place.index) + ")", "panel", ToUtf8(PanelShows(bar, place.index)), place.box,
                         bar.Enabled(), false});
    }
}

// --- ListView ------------------------------------------------------------------------

struct ListLayout {
    Box inner;
    int header = 0;   // the header row's height (report view), else 0
    std::vector<std::pair<int, Box>> rows;   // 1-based item, its row
    std::vector<int> widths;                 // report view's columns
};

ListLayout LayOutList(ListView& lv, const Box& box) {
    ListLayout layout;
    layout.inner = Inset(box, 2);
    const int font = FontPixels(lv.FontSize());
    const bool report = lv.View() == lvwReport;
    if (report) {
        layout.header = font + 8;
        for (int c = 1; c <= lv.ColumnCount(); ++c) layout.widths.push_back(std::max(0, lv.Column(c).width / 15));
    }
    int y = layout.inner.y + layout.header;
    const int rowPx = font + 6;
    for (int i = 1; i <= lv.ItemCount() && y < layout.inner.y + layout.inner.h; ++i) {
        layout.rows.push_back({i, {layout.inner.x, y, layout.inner.w, rowPx}});
        y += rowPx;
    }
    return layout;
}

void DrawListView(Control& control, const Box& box, bool focused) {
    auto& lv = static_cast<ListView&>(control);
    const bool enabled = lv.Enabled();
    Fill(box, lv.BackColor());
    DrawFieldEdge(box);
    UseFont(lv);
    const ListLayout layout = LayOutList(lv, box);
    const Box& inner = layout.inner;
    fl_push_clip(inner.x, inner.y, inner.w, inner.h);
    if (layout.header > 0) {
        int x = inner.x;
        for (std::size_t c = 0; c < layout.widths.size(); ++c) {
            const Box cell{x, inner.y, layout.widths[c], layout.header};
            Fill(cell, kButtonFace);
            DrawEdge(cell, true);
            PlainText(lv.Column(static_cast<int>(c) + 1).text, cell, FL_ALIGN_LEFT, enabled ? kButtonText : kGrayText);
            x += layout.widths[c];
        }
    }
    for (const auto& [index, row] : layout.rows) {
        const ListItem& item = lv.Item(index);
        std::int32_t ink = enabled ? lv.ForeColor() : kGrayText;
        if (item.selected) {
            Fill(row, focused ? kHighlight : kButtonFace);
            if (focused) ink = kHighlightText;
        }
        if (layout.header == 0) {
            PlainText(item.text, row, FL_ALIGN_LEFT, ink);
            continue;
        }
        int x = inner.x;
        for (std::size_t c = 0; c < layout.widths.size(); ++c) {
            const std::string text = c == 0 ? item.text : item.SubItem(static_cast<int>(c));
            PlainText(text, Box{x, row.y, layout.widths[c], row.h}, FL_ALIGN_LEFT, ink);
            x += layout.widths[c];
        }
    }
    fl_pop_clip();
}

std::function<void()> PressListView(Control& control, const Box& box, const Press& press) {
    auto& lv = static_cast<ListView&>(control);
    for (const auto& [index, row] : LayOutList(lv, box).rows) {
        if (!Contains(row, press.x, press.y)) continue;
        return OnControl(control, [i = index](Control& target) { act::ChooseItem(static_cast<ListView&>(target), i); });
    }
    return {};
}

void ListViewParts(Control& control, const Box& box, std::vector<Part>& parts) {
    auto& lv = static_cast<ListView&>(control);
    const bool focused = HasFocus(lv);
    for (const auto& [index, row] : LayOutList(lv, box).rows) {
        const ListItem& item = lv.Item(index);
        parts.push_back({"item(" + std::to_string(index) + ")", "item", ToUtf8(item.text), row, lv.Enabled(), focused && item.selected});
    }
}

// --- fields with a drop-down button (date picker, lookup combo) ---------------------

Box ButtonBox(const Box& box) {
    const Box inner = Inset(box, 2);
    return {inner.x + inner.w - kDropButtonPixels, inner.y, std::min(kDropButtonPixels, inner.w), inner.h};
}

// A sunken field showing `text`, highlighted while focused, with its button.
void DrawDropField(Control& control, const Box& box, bool focused, const std::string& text) {
    const bool enabled = control.Enabled();
    Fill(box, enabled ? control.BackColor() : kButtonFace);
    DrawFieldEdge(box);
    const Box button = ButtonBox(box);
    const Box inner = Inset(box, 2);
    const Box field{inner.x, inner.y, std::max(0, button.x - inner.x), inner.h};
    UseFont(control);
    std::int32_t ink = enabled ? control.ForeColor() : kGrayText;
    if (focused && !text.empty()) {
        const int h = FontPixels(control.FontSize()) + 4;
        Fill(Box{field.x + 1, field.y + (field.h - h) / 2, std::min(field.w - 2, TextPixels(text) + 2), h}, kHighlight);
        ink = kHighlightText;
    }
    PlainText(text, field, FL_ALIGN_LEFT, ink);
    DropButton(button, enabled);
}

void DrawDTPicker(Control& control, const Box& box, bool focused) {
    const double value = static_cast<DTPicker&>(control).Value();
    std::string shown;
    try {
        shown = vb::FormatDateTime(vb::Variant(vb::Date(value)), vb::vbShortDate);
    } catch (const std::exception&) {
        // A value no date has shows as an empty field; drawing never fails.
    }
    DrawDropField(control, box, focused, shown);
}

std::function<void()> PressDTPicker(Control& control, const Box& box, const Press& press) {
    (void)box;
    (void)press;
    return OnControl(control, [](Control& target) { act::Click(target); });
}

void DrawLookupCombo(Control& control, const Box& box, bool focused) {
    DrawDropField(control, box, focused, static_cast<LookupCombo&>(control).Text());
}

std::function<void()> PressLookupCombo(Control& control, const Box& box, const Press& press) {
    if (Contains(ButtonBox(box), press.x, press.y)) {
        return OnControl(control, [](Control& target) { act::PressDropDown(static_cast<LookupCombo&>(target)); });
    }
    return OnControl(control, [](Control& target) { act::Click(target); });
}

void DropButtonPart(Control& control, const Box& box, std::vector<Part>& parts) {
    parts.push_back({"dropdown", "button", "", ButtonBox(box), control.Enabled(), false});
}

// --- the picture control -------------------------------------------------------------

void DrawPictureControl(Control& control, const Box& box, bool focused) {
    (void)focused;
    auto& picture = static_cast<PictureControl&>(control);
    Fill(box, picture.BackColor());
    DrawFieldEdge(box);
    const Picture shown = picture.Picture();
    if (shown.empty()) return;
    const Box inner = Inset(box, 2);
    fl_push_clip(inner.x, inner.y, inner.w, inner.h);
    DrawPicture(shown, Box{inner.x, inner.y, shown.width, shown.height});
    fl_pop_clip();
}

[[maybe_unused]] const bool kRegistered = [] {
    RegisterKind("Toolbar", {DrawToolbar, PressToolbar, false});
    RegisterParts("Toolbar", ToolbarParts);
    RegisterKind("StatusBar", {DrawStatusBar, nullptr, false});
    RegisterParts("StatusBar", StatusBarParts);
    RegisterKind("ListView", {DrawListView, PressListView, false});
    RegisterParts("ListView", ListViewParts);
    RegisterKind("DTPicker", {DrawDTPicker, PressDTPicker, false});
    RegisterParts("DTPicker", DropButtonPart);
    RegisterKind("SSComboBoxEx", {DrawLookupCombo, PressLookupCombo, false});
    RegisterParts("SSComboBoxEx", DropButtonPart);
    RegisterKind("PVPicture", {DrawPictureControl, nullptr, false});
    return true;
}();

} // namespace

} // namespace vx::forms::window
