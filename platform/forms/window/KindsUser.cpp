// KindsUser.cpp - the user controls that keep their parts on a surface of
// their own (the lookup field `ctlLookup`, the searchable list `ctlList`):
// each is drawn as its parts, every part by its own kind's painter at its
// place inside the control, the control's focus shown on the part the control
// says holds it.
//
// A press anywhere on such a control is the operator's click on the control
// itself (its parts are no operator targets: keys the control gets reach the
// part with its focus), and a press on the lookup field's drop-down button is
// that click followed by F4, which asks for the list as the button does.
#include "platform/forms/CommonControls.h"
#include "platform/forms/Form.h"
#include "platform/forms/Hosting.h"
#include "platform/forms/Operator.h"
#include "platform/forms/window/Core.h"
#include "platform/forms/window/KindsDraw.h"

#include <FL/fl_draw.H>

#include <string>
#include <vector>

namespace vx::forms::window {

namespace {

constexpr int kDropButtonPixels = 17;

// A shown part and its box (window coordinates).
struct PlacedPart {
    Control* part;
    Box box;
};

// The shown parts inside `container` (null: the surface itself) at `origin`,
// containers before what they hold.
void PlaceParts(Form& surface, const Control* container, const Box& origin, std::vector<PlacedPart>& out) {
    for (Control* part : ChildrenOf(surface, container)) {
        if (!ShownOnScreen(*part)) continue;
        const Box box{origin.x + part->Left() / 15, origin.y + part->Top() / 15, part->Width() / 15, part->Height() / 15};
        out.push_back({part, box});
        if (!PainterOf(*part).drawsChildren) PlaceParts(surface, part, box, out);
    }
}

std::vector<PlacedPart> Parts(Control& control, const Box& box) {
    std::vector<PlacedPart> parts;
    auto* user = dynamic_cast<UserControl*>(&control);
    Form* surface = user ? user->PartsForm() : nullptr;
    if (surface) PlaceParts(*surface, nullptr, box, parts);
    return parts;
}

void DrawUserControl(Control& control, const Box& box, bool focused) {
    auto* user = dynamic_cast<UserControl*>(&control);
    if (!user) return;
    Fill(box, control.BackColor());
    Control* focus = focused ? user->FocusedPart() : nullptr;
    for (const PlacedPart& placed : Parts(control, box)) {
        const KindPainter& painter = PainterOf(*placed.part);
        if (!painter.draw) continue;
        fl_push_clip(placed.box.x, placed.box.y, placed.box.w, placed.box.h);
        painter.draw(*placed.part, placed.box, placed.part == focus);
        fl_pop_clip();
    }
}

std::function<void()> PressUserControl(Control& control, const Box& box, const Press& press) {
    bool dropDown = false;
    for (const PlacedPart& placed : Parts(control, box)) {
        if (!Contains(placed.box, press.x, press.y)) continue;
        // The last part containing the press is the one on top.
        const Box inner = Inset(placed.box, 2);
        dropDown = dynamic_cast<LookupCombo*>(placed.part) != nullptr &&
                   press.x >= inner.x + inner.w - kDropButtonPixels;
    }
    return OnControl(control, [dropDown](Control& target) {
        act::Click(target);
        if (dropDown) act::PressKey("F4");
    });
}

void UserControlParts(Control& control, const Box& box, std::vector<Part>& parts) {
    auto* user = dynamic_cast<UserControl*>(&control);
    Control* focus = user && control.Parent().ActiveControl() == &control ? user->FocusedPart() : nullptr;
    for (const PlacedPart& placed : Parts(control, box)) {
        parts.push_back({placed.part->Name(), placed.part->Kind(), LabelOf(*placed.part), placed.box,
                         EnabledOnScreen(control) && EnabledOnScreen(*placed.part), placed.part == focus});
    }
}

[[maybe_unused]] const bool kRegistered = [] {
    for (const char* kind : {"ctlLookup", "ctlList"}) {
        RegisterKind(kind, {DrawUserControl, PressUserControl, true});
        RegisterParts(kind, UserControlParts);
    }
    return true;
}();

} // namespace

} // namespace vx::forms::window
