// Painter.h - how the window back end draws each kind of control and what a
// person's press on it means, and the drawing helpers every kind shares.
//
// Exports: Box, Press, KindPainter, RegisterKind, FindKind, ToUtf8,
// DrawCaption, UseFont, ToFlColor, ControlBox.
//
// No FLTK widget stands for a control: each form is one FLTK window that the
// back end draws entirely with FLTK's drawing calls, so only the model holds
// state (text, selection, focus), and FLTK moves no focus and runs no
// shortcut. A pop-up such as a dropped list is view-only (Core.h).
//
// Kinds register a painter by Control::Kind(); the back end draws every
// visible control of a shown form with its kind's painter, in the form's
// control order (containers before what they hold), and draws a kind nobody
// registered as a plain rectangle with its kind's name. Drawing runs on the
// owning thread at the loop's paint step and only reads the model; a press
// returns the operator action it means, which the back end posts to the owning
// thread and runs there after the modal/disabled checks.
//
// Fonts: "Courier New", "Courier", "Lucida Console", "Fixedsys", "Terminal"
// and "Consolas" map to FLTK's Courier, "Times New Roman" and "Times" to
// Times, every other name ("MS Sans Serif", "Tahoma", "Arial", ...) to
// Helvetica; bold picks the family's bold face. A size in points becomes
// points * 96 / 72 pixels, rounded, at least 1.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vx::forms {
class Control;
}

namespace vx::forms::window {

// A rectangle in pixels, in the coordinates of the top-level window's drawing area
// (what fl_* calls use inside that window's draw()).
struct Box {
    int x = 0, y = 0, w = 0, h = 0;
};

// A person's press inside a control: position (same coordinates), button 1-3, click
// count, shift state as VB's (1 Shift, 2 Ctrl, 4 Alt).
struct Press {
    int x = 0, y = 0, button = 1, clicks = 1, shift = 0;
};

// What a kind of control looks like and what a press on it means.
struct KindPainter {
    // Draws `control` inside `box` (clip already set); `focused`: the model's focus is here.
    void (*draw)(Control& control, const Box& box, bool focused) = nullptr;
    // The operator action a press means (it calls vx::forms::act::...); empty: no action.
    // The back end runs it later on the owning thread, after the modal/disabled checks.
    std::function<void()> (*press)(Control& control, const Box& box, const Press& press) = nullptr;
    // A kind that draws its own children (a grid's cells, a tab's pages) still lets the
    // back end draw contained controls; true when children must not be drawn by the core.
    bool drawsChildren = false;
};

// Registers a kind by Control::Kind() (static registration in the library's .cpp is fine:
// the library is shared, so every object's initialisers run). A later registration of
// the same kind replaces the earlier one.
void RegisterKind(std::string_view kind, KindPainter painter);
// The painter of `kind`, null when nobody registered one.
const KindPainter* FindKind(std::string_view kind);

// Shared drawing helpers.

// Windows-1252 text as UTF-8; "?" for the bytes that have no mapping.
std::string ToUtf8(std::string_view cp1252);
// Draws a caption: "&x" underlines x, "&&" is "&", nothing else special (no "@" symbols).
// `flAlign` is an Fl_Align; a disabled caption is drawn greyed.
void DrawCaption(std::string_view cp1252, const Box& box, int flAlign, bool enabled);
// Sets fl_font from the control's FontName/FontSize/FontBold (mapping above).
void UseFont(const Control& control);
// The same for a font given by its VB name, size in points and weight.
void UseFont(std::string_view name, double points, bool bold);
// An FLTK colour for a VB colour: &H00BBGGRR as RGB, &H800000xx as the system colour xx.
unsigned ToFlColor(std::int32_t vbColor);
// The control's rectangle: its Left/Top/Width/Height twips / 15, offset by its containers'
// positions and by the form's client origin in the window (see Backend.h), which a menu
// bar moves down; a Menu's is its place in the bar (KindsMenu.h).
Box ControlBox(const Control& control);

} // namespace vx::forms::window
