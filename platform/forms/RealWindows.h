// RealWindows.h - real windows for the programs a person uses, with the
// window back end (platform/forms/window) loaded only when they are wanted.
//
// Exports: StartRealWindowsIfWanted.
//
// A program that linked the back end loaded it, FLTK and the X libraries
// with it, at every start, also where it runs headless (the tests, a till
// driven by a script): a third of a till's start-up. The back end is the
// module "libvx_forms_window.so" beside this library, loaded by the first
// call that may need it.
#pragma once

namespace vx::forms {

// Answers what the back end's StartIfWanted (window/Backend.h) answers: true
// when the forms and boxes of this thread now show in real windows. With
// VX_OPERATOR set (not empty) or no DISPLAY, false at once and nothing is
// loaded; false as well where the build has no back end or its module does
// not load (the reason goes to standard error), and where the display does
// not open or its server does not answer within the back end's bound (a
// line naming the display goes to standard error). Call it on the UI thread
// before the first form; a second call answers as the first did.
bool StartRealWindowsIfWanted();

} // namespace vx::forms
