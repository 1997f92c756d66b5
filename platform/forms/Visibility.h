// Visibility.h - what of a form shows: the one answer the operator, the
// window back end and the layout checks give.
//
// Exports: ShownOnForm.
#pragma once

namespace vx::forms {

class Control;

// Whether `control` shows on its form: visible itself and in every container
// up to the form, and on the current tab of a tab control it sits on. Of
// frames laid over each other only the visible one's controls show.
bool ShownOnForm(const Control& control);

} // namespace vx::forms
