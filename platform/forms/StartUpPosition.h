// StartUpPosition.h - where a form opens: the form's StartUpPosition.
//
// Exports: vbStartUp* constants, StartUpPosition, SetStartUpPosition.
//
// A form opens at the first Show after its load. vbStartUpOwner, every
// form's default, centres it on its owner as a Windows dialog opens: the
// owner given to Show, else the form active when it is shown; with neither
// it stays at its Left and Top. vbStartUpScreen centres it on the screen;
// vbStartUpManual and vbStartUpWindowsDefault leave it where it was put. A
// centred form is kept wholly on the screen where it fits. The setting is
// kept across loads, as a design-time property is.
#pragma once

namespace vx::forms {

class Form;

inline constexpr int vbStartUpManual = 0;
inline constexpr int vbStartUpOwner = 1;
inline constexpr int vbStartUpScreen = 2;
inline constexpr int vbStartUpWindowsDefault = 3;

int StartUpPosition(const Form& form);
// Raises 380 for a value outside 0..3.
void SetStartUpPosition(Form& form, int position);

} // namespace vx::forms
