// FormLayout.cpp - the geometry checks of a form's visible controls.
#include "eft/testing/FormLayout.h"

#include <set>

#include "platform/forms/Control.h"
#include "platform/forms/Visibility.h"

namespace vx::eft::testing {
namespace {

// Gathers the visible controls with their rectangles, then makes two passes over them: one
// compares each rectangle with its container's area, the other compares pairs of neighbours.
// Positions count from the container's own corner, so rectangles are comparable only within one
// container. Faults of the first pass come before those of the second.
struct Box {
    int left, top, right, bottom;
};

std::string Describe(const std::string& name, const Box& b) {
    return name + " (" + std::to_string(b.left) + "," + std::to_string(b.top) + ")-(" + std::to_string(b.right) + "," +
           std::to_string(b.bottom) + ")";
}

bool HasFace(const forms::Control& c) {
    static const std::set<std::string> faceless{"Timer", "Menu", "ImageList"};
    return faceless.count(c.Kind()) == 0;
}

} // namespace

std::vector<std::string> LayoutFaults(forms::Form& form) {
    struct Placed {
        forms::Control* control;
        Box box;
    };
    std::vector<Placed> shown;
    for (forms::Control* c : form.Controls()) {
        if (!HasFace(*c) || !forms::ShownOnForm(*c)) continue;
        // Right and bottom are the first positions past the control: Left 100 and Width 200 give
        // 300.
        shown.push_back({c, {c->Left(), c->Top(), c->Left() + c->Width(), c->Top() + c->Height()}});
    }
    std::vector<std::string> faults;
    for (const Placed& p : shown) {
        // A control without a container sits directly on the form and is measured against the
        // form's scale area.
        const forms::Control* holder = p.control->Container();
        const Box area = holder ? Box{0, 0, holder->Width(), holder->Height()}
                                : Box{0, 0, form.ScaleWidth(), form.ScaleHeight()};
        if (p.box.left < area.left || p.box.top < area.top || p.box.right > area.right ||
            p.box.bottom > area.bottom) {
            faults.push_back(Describe(p.control->Path(), p.box) + " outside " +
                             Describe(holder ? holder->Path() : form.Name(), area));
        }
    }
    for (std::size_t i = 0; i < shown.size(); ++i) {
        // Starting at i + 1 takes each pair once and never a control with itself.
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            const Placed& a = shown[i];
            const Placed& b = shown[j];
            // A frame and the controls inside it have different containers, so they are not
            // reported as overlapping.
            if (a.control->Container() != b.control->Container() ||
                a.control->ContainerTab() != b.control->ContainerTab())
                continue;
            // The comparisons are strict, so controls that merely touch pass: one ending at 300
            // beside one starting at 300 is no overlap.
            if (a.box.left < b.box.right && b.box.left < a.box.right && a.box.top < b.box.bottom &&
                b.box.top < a.box.bottom) {
                faults.push_back(Describe(a.control->Path(), a.box) + " overlaps " +
                                 Describe(b.control->Path(), b.box));
            }
        }
    }
    return faults;
}

} // namespace vx::eft::testing
