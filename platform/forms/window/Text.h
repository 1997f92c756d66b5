// Text.h - the back end's pure text, font, colour and key rules, apart from
// any display so that they can be checked on their own.
//
// Exports: ParsedCaption, ParseCaption, FontChoice, ChooseFont,
// SystemColorRgb, VbColorRgb, KeyInput, KeyInputFor.
//
// The drawing helpers of Painter.h and the windows' input handling are built
// on these; Painter.h's comment states the font mapping.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vx::forms::window {

// A caption as shown: the Windows-1252 text without its "&" marks, and the
// byte of that text to underline (-1: none). "&x" underlines x (the first
// such mark wins, later ones are only dropped), "&&" shows "&", a "&" at the
// end shows as itself.
struct ParsedCaption {
    std::string text;
    int underline = -1;
};
ParsedCaption ParseCaption(std::string_view cp1252);

// An FLTK font face (Fl_Font) and its size in pixels.
struct FontChoice {
    int face = 0;
    int pixels = 0;
};
// The face for a VB font name (case does not matter) and bold, and the
// pixel size for `points` at 96 dpi (rounded, at least 1).
FontChoice ChooseFont(std::string_view name, double points, bool bold);

// The RGB (0xRRGGBB) of system colour `index` (the xx of &H800000xx) in the
// standard Windows scheme; black for an index Windows does not define.
std::uint32_t SystemColorRgb(int index);
// The RGB (0xRRGGBB) of a VB colour: &H00BBGGRR, or a system colour.
std::uint32_t VbColorRgb(std::int32_t vbColor);

// What a key press in a window means for the operator: a key name for
// act::PressKey ("Enter", "Shift+Tab", "Ctrl+C", "F4"), or Windows-1252 text
// for act::Type into the focused control, or nothing.
struct KeyInput {
    enum class Kind { Nothing, Key, Text } kind = Kind::Nothing;
    std::string value;
};
// `flKey` is FLTK's key (Fl::event_key()), `flState` its state bits
// (Fl::event_state()), `utf8` the text the key gives (Fl::event_text()).
KeyInput KeyInputFor(int flKey, int flState, std::string_view utf8);

} // namespace vx::forms::window
