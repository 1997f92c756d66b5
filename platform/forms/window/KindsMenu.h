// KindsMenu.h - where a form's menus sit: the menu bar under the caption and
// the popups a person opens from it, for the back end's geometry, drawing and
// hit tests.
//
// Exports: kMenuBarPixels, MenuPlace.
//
// Model. A Menu with no container is a title in the bar; a Menu whose
// container is another Menu is an item of that menu's popup (arrays and
// submenus alike); an item captioned "-" is a separator. Only visible menus
// take room. Which popups are open is the back end's own state, never the
// model's: a press on a title opens its popup, a press on an item with items
// of its own opens that item's popup beside it, a press on any other enabled
// item clicks it (act::Click); a press anywhere else or a key closes them.
// The open popups are the form window's one pop-up (Core.h), so they lie
// over the form's controls.
#pragma once

#include "platform/forms/Metrics.h"
#include "platform/forms/window/Painter.h"

namespace vx::forms {
class Form;
}

namespace vx::forms::window {

// The menu bar's height in pixels, when a form has one.
inline constexpr int kMenuBarPixels = metrics::kMenuBarPixels;

// A title's box in its form's window: its slot in the bar; w == 0 for a
// hidden title, for the popups' items (the pop-up draws them) and for what is
// no Menu. ControlBox (Painter.h) answers this for menus, and MenuBarHeight
// (Core.h) kMenuBarPixels for a form with a visible title in its bar: the
// menus register both as the core's MenuLayout.
Box MenuPlace(const Control& menu);

} // namespace vx::forms::window
