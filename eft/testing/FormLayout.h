// FormLayout.h - what a cashier would see wrong in a form's geometry: a
// visible control reaching outside its container's client area (the form's
// scale area, or a frame's own rectangle), or two visible controls of the
// same container (and tab) covering each other.
//
// Exports: LayoutFaults.
#pragma once

#include <string>
#include <vector>

#include "platform/forms/Form.h"

namespace vx::eft::testing {

// One line per fault, naming the controls and their rectangles in twips;
// empty for a usable layout. Controls without a face of their own (timers,
// menus, image lists) are left out.
std::vector<std::string> LayoutFaults(forms::Form& form);

} // namespace vx::eft::testing
