// Keys.h - keystrokes: the key code, shift state and character that one key
// press carries, for characters typed by the operator, key names ("Enter",
// "Shift+Tab", "Ctrl+C") and SendKeys strings ("{HOME}+{END}").
//
// Exports: KeyStroke, StrokeForChar, ParseKeyName, ParseSendKeys.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vx::forms {

struct KeyStroke {
    int keyCode = 0;   // vbKey* code for KeyDown/KeyUp
    int shift = 0;     // vbShiftMask | vbCtrlMask | vbAltMask
    int keyAscii = 0;  // character for KeyPress, 0 when the key gives none
};

// The stroke that types `c` on a US keyboard (shift for capitals and the
// shifted symbols). Characters without a key get key code 0.
KeyStroke StrokeForChar(char c);

// "Enter", "Esc", "Tab", "F1".."F12", "Up", "Down", "Left", "Right", "Home",
// "End", "PgUp", "PgDn", "Delete", "Backspace", "Space", or one character,
// each optionally prefixed by "Shift+", "Ctrl+" and "Alt+" (any case).
// Returns nothing for an unknown name.
std::optional<KeyStroke> ParseKeyName(const std::string& name);

// SendKeys syntax: plain characters, "~" (Enter), "{NAME}" and "{NAME n}"
// (repeat), "+", "^", "%" applying Shift, Ctrl, Alt to the next key.
// Returns nothing when the string has a key name it does not know.
std::optional<std::vector<KeyStroke>> ParseSendKeys(const std::string& keys);

} // namespace vx::forms
