// Backend.h - the real-window back end of the forms: starts it, lets other
// faces of the window core join it, and reports and shoots its windows.
//
// Exports: StartIfWanted, RegisterFace, WidgetInfo, WindowInfo,
// RegisterTreeSource, Screenshot.
//
// Geometry. The screen is 1024x768 pixels. A form at Left/Top/Width/Height
// twips is an X window covering its outer rectangle at (Left/15, Top/15),
// Width/15 x Height/15 pixels; the back end draws the frame and the caption
// bar itself (no window manager is needed, and screenshots show them): a
// 4-pixel border all round (metrics::kBorderPixels) and a 23-pixel caption
// bar (metrics::kCaptionPixels) under the top border. The client area, where
// the form's controls sit, starts at (4, 27) inside the window, so a control
// at Left/Top twips on the form is at (Left/15 + 4, Top/15 + 27) in the
// window's drawing area and at the form's Left/15 + Left/15 + 4 (and likewise
// down) on the screen. A message box is a window of its own centred over its
// form (over the screen when it has none), drawn with the same frame.
//
// Threads. Everything here runs on the UI thread StartIfWanted was called on:
// the X connection is watched by that thread's ThreadQueue, the windows are
// painted at its paint step, and a person's input becomes operator actions
// posted to it. The forms and boxes of that thread are shown; another
// thread's are its own to read, and are not.
//
// Screenshots are read back from the X server (the root window's pixels, so a
// window shows as it does on the screen) and written with libpng, owner-only.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vx::forms::window {

// True when this process should show real windows: VX_OPERATOR unset and a display that
// opens. Programs call it through forms::StartRealWindowsIfWanted (platform/forms/
// RealWindows.h), which loads this module first, on their UI thread before their first form; it
// opens the display, registers the X connection's descriptor with that thread's
// ThreadQueue (WatchFd), installs the ViewListener, starts the probe (VX_WINDOW_PROBE),
// starts every registered face, and answers whether it did. Without a display, or with
// VX_OPERATOR set (not empty), it changes nothing and answers false. A display whose
// server does not answer the connection within 5 s (VX_DISPLAY_WAIT milliseconds when
// set) counts as none: one line naming it goes to standard error. A second call
// answers as the first did. Throws OperatorError when VX_WINDOW_PROBE names a path
// the probe refuses (Probe.h).
bool StartIfWanted();

// Another face of the window core (the Win32 windows) is started by the back end
// after the forms face; `start` runs on the UI thread once the display is open.
void RegisterFace(std::string_view name, std::function<void()> start);

// For the probe's "tree": every face reports its top-level windows and widgets.
// Coordinates are the screen's; `stack` counts from 0 at the bottom.
struct WidgetInfo {
    std::string path, kind, label;
    int x, y, w, h;
    bool enabled, visible, focus;
};
struct WindowInfo {
    std::string name, kind;
    int x, y, w, h;
    int stack;
    bool active, modal;
    std::vector<WidgetInfo> widgets;
};  // kind "form", "msgbox", "win32"
void RegisterTreeSource(std::function<void(std::vector<WindowInfo>&)> source);

// Writes a PNG of the whole screen (name empty) or of one top-level window; false on error.
bool Screenshot(const std::filesystem::path& png, const std::string& windowName = {});

} // namespace vx::forms::window
