// KindsMenu.cpp - the menu bar and its popups: layout, the open popups,
// drawing and presses.
//
// Layout. The bar runs across the client width under the caption bar; each
// visible title takes its caption's width plus 7 pixels on each side. A
// title's popup opens under its slot, a submenu's popup to the right of its
// row; popup rows are 18 pixels (separators 8) inside a 3-pixel frame, with
// an 18-pixel gutter on each side for the check mark and the submenu arrow.
// The open popups form one pop-up covering them all.
#include "platform/forms/window/KindsMenu.h"

#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/Metrics.h"
#include "platform/forms/Operator.h"
#include "platform/forms/window/Core.h"
#include "platform/forms/window/KindsDraw.h"

#include <FL/Enumerations.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace vx::forms::window {

namespace {

constexpr int kSlotPadding = 7;
constexpr int kRowPixels = 18;
constexpr int kSeparatorPixels = 8;
constexpr int kPopupFrame = 3;
constexpr int kGutter = 18;

bool IsMenu(const Control& c) { return c.Kind() == "Menu"; }
bool IsSeparator(const Control& menu) { return menu.CaptionText() == "-"; }

std::vector<Control*> VisibleChildren(Form& form, const Control* parent) {
    std::vector<Control*> out;
    for (Control* c : form.Controls()) {
        if (IsMenu(*c) && c->Container() == parent && c->Visible()) out.push_back(c);
    }
    return out;
}

// The open popups: their form, the chain of menus whose popups are open (the
// title first, then each submenu opened from the one before) and the pop-up's
// box.
struct OpenMenus {
    const Form* form = nullptr;
    std::vector<Control*> chain;
    Box box;
};
OpenMenus& Open() {
    static OpenMenus open;
    return open;
}

// The open chain of `form` while its pop-up is the one showing, cut at the
// first menu that no longer belongs (gone, hidden, not the child of the one
// before); empty otherwise.
std::vector<Control*> OpenChain(Form& form) {
    const OpenMenus& open = Open();
    const PopUp* pop = CurrentPopUp();
    if (open.form != &form || !pop || pop->form != &form || pop->box.x != open.box.x || pop->box.y != open.box.y ||
        pop->box.w != open.box.w || pop->box.h != open.box.h) {
        return {};
    }
    const std::vector<Control*> controls = form.Controls();
    std::vector<Control*> valid;
    for (Control* menu : open.chain) {
        if (std::find(controls.begin(), controls.end(), menu) == controls.end() || !IsMenu(*menu) ||
            !menu->Visible() || menu->Container() != (valid.empty() ? nullptr : valid.back())) {
            break;
        }
        valid.push_back(menu);
    }
    return valid;
}

struct MenuLayout {
    std::map<Control*, Box> places;   // titles' slots and open items' rows
    std::vector<Box> popups;          // one per open menu, in chain order
};

MenuLayout LayOut(Form& form, const std::vector<Control*>& chain) {
    MenuLayout layout;
    const std::vector<Control*> titles = VisibleChildren(form, nullptr);
    if (titles.empty()) return layout;
    UseFont(*titles.front());
    const int barY = metrics::kBorderPixels + metrics::kCaptionPixels;
    int x = metrics::kBorderPixels + 2;
    for (Control* title : titles) {
        const int w = TextPixels(title->CaptionText(), true) + 2 * kSlotPadding;
        layout.places[title] = {x, barY + 1, w, kMenuBarPixels - 2};
        x += w;
    }
    for (std::size_t k = 0; k < chain.size(); ++k) {
        Control* open = chain[k];
        const std::vector<Control*> items = VisibleChildren(form, open);
        auto from = layout.places.find(open);
        if (items.empty() || from == layout.places.end()) break;
        int width = 0, height = 0;
        for (Control* item : items) {
            width = std::max(width, TextPixels(item->CaptionText(), true));
            height += IsSeparator(*item) ? kSeparatorPixels : kRowPixels;
        }
        Box popup = k == 0 ? Box{from->second.x, barY + kMenuBarPixels, 0, 0}
                           : Box{from->second.x + from->second.w + kPopupFrame, from->second.y - kPopupFrame, 0, 0};
        popup.w = std::max(width + 2 * kGutter, 60) + 2 * kPopupFrame;
        popup.h = height + 2 * kPopupFrame;
        layout.popups.push_back(popup);
        int y = popup.y + kPopupFrame;
        for (Control* item : items) {
            const int h = IsSeparator(*item) ? kSeparatorPixels : kRowPixels;
            layout.places[item] = {popup.x + kPopupFrame, y, popup.w - 2 * kPopupFrame, h};
            y += h;
        }
    }
    return layout;
}

void Ink(std::int32_t vbColour) { fl_color(static_cast<Fl_Color>(ToFlColor(vbColour))); }

bool InChain(const std::vector<Control*>& chain, const Control* menu) {
    return std::find(chain.begin(), chain.end(), menu) != chain.end();
}

void DrawItem(Form& form, Control& item, const Box& row, bool open) {
    if (IsSeparator(item)) {
        const int y = row.y + row.h / 2 - 1;
        Ink(kButtonShadow);
        fl_xyline(row.x + 1, y, row.x + row.w - 2);
        Ink(kHighlight3d);
        fl_xyline(row.x + 1, y + 1, row.x + row.w - 2);
        return;
    }
    const bool enabled = item.Enabled();
    const std::int32_t ink = open && enabled ? kHighlightText : kMenuText;
    if (open) Fill(row, kHighlight);
    Ink(enabled ? ink : kGrayText);
    if (static_cast<Menu&>(item).Checked()) {
        // A tick in the left gutter.
        const int x = row.x + 5, y = row.y + row.h / 2 - 1;
        for (int i = 0; i < 2; ++i) {
            fl_line(x, y + i, x + 2, y + 2 + i);
            fl_line(x + 2, y + 2 + i, x + 7, y - 3 + i);
        }
    }
    if (!VisibleChildren(form, &item).empty()) {
        const int cx = row.x + row.w - 10, cy = row.y + row.h / 2;
        fl_polygon(cx, cy - 4, cx + 4, cy, cx, cy + 4);
    }
    UseFont(item);
    Ink(ink);
    DrawCaption(item.CaptionText(), Box{row.x + kGutter, row.y, row.w - 2 * kGutter, row.h}, FL_ALIGN_LEFT, enabled);
}

Form* LiveForm(const Form* form) {
    for (Form* f : LoadedForms()) {
        if (f == form) return f;
    }
    return nullptr;
}

void DrawPopups(const Form* which) {
    Form* form = LiveForm(which);
    if (!form) return;
    const std::vector<Control*> chain = OpenChain(*form);
    const MenuLayout layout = LayOut(*form, chain);
    for (std::size_t k = 0; k < layout.popups.size(); ++k) {
        Fill(layout.popups[k], kMenuColour);
        DrawEdge(layout.popups[k], true);
        for (Control* item : VisibleChildren(*form, chain[k])) {
            DrawItem(*form, *item, layout.places.at(item), InChain(chain, item));
        }
    }
}

std::function<void()> ItemAction(Control& menu);

// Opens the popups of `chain` (the title first) as the form's pop-up.
void OpenChainOf(Form& form, std::vector<Control*> chain) {
    const MenuLayout layout = LayOut(form, chain);
    if (layout.popups.empty()) return;
    Box all = layout.popups.front();
    for (const Box& b : layout.popups) {
        const int right = std::max(all.x + all.w, b.x + b.w), bottom = std::max(all.y + all.h, b.y + b.h);
        all.x = std::min(all.x, b.x);
        all.y = std::min(all.y, b.y);
        all.w = right - all.x;
        all.h = bottom - all.y;
    }
    Open() = {&form, chain, all};
    PopUp pop;
    pop.form = &form;
    pop.box = all;
    pop.draw = [which = &form](const Box&) { DrawPopups(which); };
    pop.press = [which = &form](const Box&, int x, int y) -> std::function<void()> {
        Form* owner = LiveForm(which);
        if (!owner) return {};
        for (const auto& [menu, place] : LayOut(*owner, OpenChain(*owner)).places) {
            if (menu->Container() != nullptr && Contains(place, x, y)) return ItemAction(*menu);
        }
        return {};
    };
    OpenPopUp(std::move(pop));
    chain.front()->Refresh();
}

// What a press on `menu` means: open its popup when it has items, else click it.
std::function<void()> ItemAction(Control& menu) {
    if (IsSeparator(menu) || !menu.Enabled()) return {};
    if (VisibleChildren(menu.Parent(), &menu).empty()) {
        return OnControl(menu, [](Control& target) { act::Click(target); });
    }
    return OnControl(menu, [](Control& target) {
        if (!target.Reachable() || !target.Parent().AcceptsInput()) return;
        std::vector<Control*> chain;
        for (Control* c = &target; c; c = c->Container()) chain.insert(chain.begin(), c);
        OpenChainOf(target.Parent(), std::move(chain));
    });
}

void DrawTitle(Control& control, const Box& box, bool focused) {
    (void)focused;
    if (control.Container() != nullptr) return;
    const std::vector<Control*> chain = OpenChain(control.Parent());
    if (!chain.empty() && chain.front() == &control) ThinEdge(box, true);
    UseFont(control);
    Ink(kMenuText);
    DrawCaption(control.CaptionText(), box, FL_ALIGN_CENTER, control.Enabled());
}

std::function<void()> PressTitle(Control& control, const Box& box, const Press& press) {
    (void)box;
    (void)press;
    return ItemAction(control);
}

// An open title lists the rows of its open popups, each by its menu's name.
void TitleParts(Control& control, const Box& box, std::vector<Part>& parts) {
    (void)box;
    Form& form = control.Parent();
    const std::vector<Control*> chain = OpenChain(form);
    if (chain.empty() || chain.front() != &control) return;
    for (const auto& [menu, place] : LayOut(form, chain).places) {
        if (menu->Container() == nullptr || IsSeparator(*menu)) continue;
        const std::string name = menu->Name() + (menu->IsArrayElement() ? "(" + std::to_string(menu->Index()) + ")" : "");
        parts.push_back({name, "menu", CaptionLabel(menu->CaptionText()), place, menu->Enabled(), InChain(chain, menu)});
    }
}

// kMenuBarPixels when `form` has a visible title in its bar, else 0.
int BarHeight(const Form& form) {
    return VisibleChildren(const_cast<Form&>(form), nullptr).empty() ? 0 : kMenuBarPixels;
}

[[maybe_unused]] const bool kRegistered = [] {
    RegisterKind("Menu", {DrawTitle, PressTitle, true});
    RegisterParts("Menu", TitleParts);
    // The core places menus and moves the client area down by the bar.
    SetMenuLayout({BarHeight, MenuPlace});
    return true;
}();

} // namespace

Box MenuPlace(const Control& menu) {
    if (!IsMenu(menu) || menu.Container() != nullptr) return {};
    for (const auto& [title, place] : LayOut(menu.Parent(), {}).places) {
        if (title == &menu) return place;
    }
    return {};
}

} // namespace vx::forms::window
