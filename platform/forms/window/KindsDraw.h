// KindsDraw.h - what the painters of the complex kinds (grid, tabs, menus,
// common controls, user controls, report pages) share: boxes, bevels, plain
// text, a check mark and a drop button, the safe binding of a press's action
// to its control, and the parts a kind lists in the probe's tree.
//
// Exports: Inset, Contains, FontPixels, Fill, Frame, ThinEdge, PlainText, TextPixels,
// CheckMark, DropButton, OnControl, Part, PartLister, RegisterParts. The 3-D
// edges and what shows are the core's (Core.h: DrawEdge, DrawFieldEdge,
// ShownOnScreen).
//
// Every text is Windows-1252 and goes through ToUtf8; plain text (a cell, an
// item, a panel) is drawn with no character special, captions through
// DrawCaption. Colours are VB colours, system colours included (ToFlColor).
#pragma once

#include "platform/forms/window/Painter.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vx::forms {
class Form;
struct Picture;
}

namespace vx::forms::window {

// `box` shrunk by `by` pixels on every side (never below zero size).
Box Inset(const Box& box, int by);
bool Contains(const Box& box, int x, int y);
// A font size in points as pixels (points * 96 / 72 rounded, at least 1), the
// rule UseFont applies.
int FontPixels(double points);

void Fill(const Box& box, std::int32_t vbColour);
// A 1-pixel rectangle.
void Frame(const Box& box, std::int32_t vbColour);
// A 1-pixel 3-D edge: sunken (a status panel, an open menu title) or raised.
void ThinEdge(const Box& box, bool sunken);
// Text with nothing special in it, in the current font, aligned in `box`
// (an Fl_Align; vertically centred unless the align says otherwise) with a
// 2-pixel margin left and right, clipped to `box`.
void PlainText(std::string_view cp1252, const Box& box, int flAlign, std::int32_t vbColour);
// The width of `cp1252` in the current font, in pixels; captions count "&x"
// as "x" when `caption`.
int TextPixels(std::string_view cp1252, bool caption = false);
// Draws `picture` (read from the file inside the root) scaled to `box`;
// nothing for the empty picture or a file that cannot be read.
void DrawPicture(const Picture& picture, const Box& box);
// A 13x13 check box centred in `box`, ticked or not.
void CheckMark(const Box& box, bool ticked, bool enabled);
// A drop-down button (raised, with a down arrow) filling `box`.
void DropButton(const Box& box, bool enabled);

// The action `act` on `control`, run later only while the control's form is
// still loaded and holds the control (a press's action outlives nothing).
std::function<void()> OnControl(Control& control, std::function<void(Control&)> act);

// A piece of a control the probe's tree lists as a widget of its own: a
// grid's cell "cell(r,c)", a tab "tab(i)", a toolbar button "button(key)",
// a list item "item(i)", a panel "panel(i)", a report cell "cell(t,r,c)" or
// a user control's part by its name. Its path is the control's path, ".",
// and `name`.
struct Part {
    std::string name;
    std::string kind;    // "cell", "tab", ...; a user control's part: its Kind()
    std::string label;   // UTF-8, as the tree shows it
    Box box;
    bool enabled = true;
    bool focus = false;
};
// A caption as a part's label: UTF-8, without its "&" marks.
std::string CaptionLabel(std::string_view cp1252);
// Lists the parts of `control` drawn in `box`.
using PartLister = void (*)(Control& control, const Box& box, std::vector<Part>& parts);
// Registers the lister of a kind (by Control::Kind()); the tree source that
// appends every shown control's parts to its form's window is registered
// with the first lister.
void RegisterParts(std::string_view kind, PartLister lister);

} // namespace vx::forms::window
