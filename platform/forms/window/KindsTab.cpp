// KindsTab.cpp - the tab control's painter: a strip of the visible tabs
// above the page, the current tab in front; a press on a visible, enabled tab
// brings it to the front (act::ChooseTab), a tab that is off takes nothing.
//
// Layout. The strip is as tall as the control's font in pixels plus 9 (20
// pixels at 8.25 points); the visible tabs share its width equally, in one
// row, in tab order; the current tab stands 2 pixels higher and wider and
// joins the page. The controls on the pages are the back end's to draw: only
// those on the current tab show, as the model says.
#include "platform/forms/Controls.h"
#include "platform/forms/Operator.h"
#include "platform/forms/window/Core.h"
#include "platform/forms/window/KindsDraw.h"

#include <FL/Enumerations.H>
#include <FL/fl_draw.H>

#include <string>
#include <vector>

namespace vx::forms::window {

namespace {

struct TabPlace {
    int tab;
    Box box;
};

int StripPixels(const TabControl& tabs) { return FontPixels(tabs.FontSize()) + 9; }

std::vector<TabPlace> LayOut(const TabControl& tabs, const Box& box) {
    std::vector<int> shown;
    for (int i = 0; i < tabs.Tabs(); ++i) {
        if (tabs.TabVisible(i)) shown.push_back(i);
    }
    std::vector<TabPlace> places;
    if (shown.empty()) return places;
    const int n = static_cast<int>(shown.size());
    const int strip = StripPixels(tabs);
    for (int k = 0; k < n; ++k) {
        const int x0 = box.x + 2 + (box.w - 4) * k / n, x1 = box.x + 2 + (box.w - 4) * (k + 1) / n;
        places.push_back({shown[static_cast<std::size_t>(k)], {x0, box.y + 2, x1 - x0, strip - 2}});
    }
    return places;
}

// The tab's outline: left, top and right edges (the bottom joins the page or
// the page's top edge runs under it).
void TabEdges(const Box& b) {
    const int r = b.x + b.w - 1, bottom = b.y + b.h - 1;
    fl_color(static_cast<Fl_Color>(ToFlColor(kHighlight3d)));
    fl_yxline(b.x, bottom, b.y + 2);
    fl_line(b.x, b.y + 2, b.x + 2, b.y);
    fl_xyline(b.x + 2, b.y, r - 2);
    fl_color(static_cast<Fl_Color>(ToFlColor(kDarkShadow3d)));
    fl_line(r - 1, b.y + 1, r, b.y + 2);
    fl_yxline(r, b.y + 2, bottom);
    fl_color(static_cast<Fl_Color>(ToFlColor(kButtonShadow)));
    fl_yxline(r - 1, b.y + 2, bottom);
}

void DrawTabs(Control& control, const Box& box, bool focused) {
    auto& tabs = static_cast<TabControl&>(control);
    const bool enabled = tabs.Enabled();
    Fill(box, tabs.BackColor());
    const int strip = StripPixels(tabs);
    const Box page{box.x, box.y + strip, box.w, box.h - strip};
    Fill(page, kButtonFace);
    DrawEdge(page, true);
    UseFont(tabs);
    const std::vector<TabPlace> places = LayOut(tabs, box);
    const TabPlace* front = nullptr;
    for (const TabPlace& place : places) {
        if (place.tab == tabs.CurrentTab()) {
            front = &place;
            continue;
        }
        Fill(Inset(place.box, 1), kButtonFace);
        TabEdges(place.box);
        fl_color(static_cast<Fl_Color>(ToFlColor(kButtonText)));
        DrawCaption(tabs.TabCaption(place.tab), place.box, FL_ALIGN_CENTER, enabled && tabs.TabEnabled(place.tab));
    }
    if (!front) return;
    const Box raised{front->box.x - 2, front->box.y - 2, front->box.w + 4, front->box.h + 4};
    Fill(Box{raised.x + 1, raised.y + 1, raised.w - 2, raised.h - 1}, kButtonFace);
    TabEdges(raised);
    const Box caption{front->box.x, front->box.y - 1, front->box.w, front->box.h};
    fl_color(static_cast<Fl_Color>(ToFlColor(kButtonText)));
    DrawCaption(tabs.TabCaption(front->tab), caption, FL_ALIGN_CENTER, enabled && tabs.TabEnabled(front->tab));
    if (focused) {
        const Box dots = Inset(caption, 3);
        fl_color(static_cast<Fl_Color>(ToFlColor(kWindowText)));
        fl_line_style(FL_DOT);
        fl_rect(dots.x, dots.y, dots.w, dots.h);
        fl_line_style(FL_SOLID);
    }
}

std::function<void()> PressTabs(Control& control, const Box& box, const Press& press) {
    auto& tabs = static_cast<TabControl&>(control);
    for (const TabPlace& place : LayOut(tabs, box)) {
        if (!Contains(place.box, press.x, press.y)) continue;
        if (!tabs.TabEnabled(place.tab)) return {};
        return OnControl(control, [tab = place.tab](Control& target) {
            act::ChooseTab(static_cast<TabControl&>(target), tab);
        });
    }
    return {};
}

void TabParts(Control& control, const Box& box, std::vector<Part>& parts) {
    auto& tabs = static_cast<TabControl&>(control);
    const bool focused = tabs.Parent().ActiveControl() == &tabs;
    for (const TabPlace& place : LayOut(tabs, box)) {
        parts.push_back({"tab(" + std::to_string(place.tab) + ")", "tab", CaptionLabel(tabs.TabCaption(place.tab)), place.box,
                         tabs.Enabled() && tabs.TabEnabled(place.tab), focused && place.tab == tabs.CurrentTab()});
    }
}

[[maybe_unused]] const bool kRegistered = [] {
    RegisterKind("TabControl", {DrawTabs, PressTabs, false});
    RegisterParts("TabControl", TabParts);
    return true;
}();

} // namespace

} // namespace vx::forms::window
