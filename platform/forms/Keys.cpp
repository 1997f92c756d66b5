// Keys.cpp - key names, characters and SendKeys strings as keystrokes.
#include "platform/forms/Keys.h"

#include "platform/forms/Control.h"

#include <cctype>
#include <cstring>
#include <map>

namespace vx::forms {

namespace {

// Turns text into keystrokes that carry a key code, modifier bits and the character KeyPress gets.
// Single characters go through one US-layout mapping and longer names through one upper-cased
// table, and both parsers, for a single key name and for a SendKeys string, draw on these. Each
// parser then merges its own modifiers into the stroke and adjusts the character. Unknown names
// yield an empty optional instead of an exception.
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Named keys: code and the character KeyPress gets (0: none).
const std::map<std::string, KeyStroke>& NamedKeys() {
    // Built once, on the first call, and shared read-only afterwards. Keys are upper case, so
    // callers must pass names through Upper first.
    static const std::map<std::string, KeyStroke> keys = [] {
        std::map<std::string, KeyStroke> m{
            {"ENTER", {vbKeyReturn, 0, 13}}, {"RETURN", {vbKeyReturn, 0, 13}},
            {"ESC", {vbKeyEscape, 0, 27}}, {"ESCAPE", {vbKeyEscape, 0, 27}},
            {"TAB", {vbKeyTab, 0, 0}}, {"UP", {vbKeyUp, 0, 0}}, {"DOWN", {vbKeyDown, 0, 0}},
            {"LEFT", {vbKeyLeft, 0, 0}}, {"RIGHT", {vbKeyRight, 0, 0}},
            {"HOME", {vbKeyHome, 0, 0}}, {"END", {vbKeyEnd, 0, 0}},
            {"PGUP", {vbKeyPageUp, 0, 0}}, {"PGDN", {vbKeyPageDown, 0, 0}},
            {"DEL", {vbKeyDelete, 0, 0}}, {"DELETE", {vbKeyDelete, 0, 0}},
            {"BS", {vbKeyBack, 0, 8}}, {"BKSP", {vbKeyBack, 0, 8}}, {"BACKSPACE", {vbKeyBack, 0, 8}},
            {"SPACE", {vbKeySpace, 0, 32}},
        };
        // Relies on consecutive function key codes: F12 becomes vbKeyF1 + 11.
        for (int i = 1; i <= 12; ++i) m["F" + std::to_string(i)] = KeyStroke{vbKeyF1 + i - 1, 0, 0};
        return m;
    }();
    return keys;
}

// Characters typed with Shift on a US keyboard, and the key they sit on.
constexpr const char* kShifted = "!@#$%^&*()_+:?\"{}|~<>";
// Parallel to kShifted: entry n is the key for character n, so both must change together. '?' is
// at index 13, giving 191, the same key that kPlainKeys gives '/'.
constexpr int kShiftedKeys[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0', 189, 187,
                                186, 191, 222, 219, 221, 220, 192, 188, 190};
constexpr const char* kPlain = "-=;/'[]\\`,.";
constexpr int kPlainKeys[] = {189, 187, 186, 191, 222, 219, 221, 220, 192, 188, 190};

} // namespace

KeyStroke StrokeForChar(char ch) {
    unsigned char c = static_cast<unsigned char>(ch);
    // The character is kept even if no branch below finds a key, leaving key code 0.
    KeyStroke k{0, 0, c};
    // The limit of 128 keeps letters of a wider locale from getting a key code.
    if (std::isalpha(c) && c < 128) {
        k.keyCode = std::toupper(c);
        if (std::isupper(c)) k.shift = vbShiftMask;
    } else if (std::isdigit(c) || c == ' ') {
        k.keyCode = c;
    } else if (c == '\r' || c == '\n') {
        k = KeyStroke{vbKeyReturn, 0, 13};
    } else if (c == '\t') {
        // Tab carries no character, matching its entry in NamedKeys.
        k = KeyStroke{vbKeyTab, 0, 0};
    } else if (c != 0 && std::strchr(kShifted, c)) {
        k.keyCode = kShiftedKeys[std::strchr(kShifted, c) - kShifted];
        k.shift = vbShiftMask;
    } else if (c != 0 && std::strchr(kPlain, c)) {
        k.keyCode = kPlainKeys[std::strchr(kPlain, c) - kPlain];
    }
    return k;
}

std::optional<KeyStroke> ParseKeyName(const std::string& name) {
    std::string rest = name;
    int shift = 0;
    // Prefixes are stripped in any order. The length tests demand something after the prefix, so
    // "Ctrl++" leaves "+" as the key, while a bare "Ctrl+" fails the name lookup.
    for (;;) {
        std::string u = Upper(rest);
        if (u.rfind("SHIFT+", 0) == 0 && rest.size() > 6) {
            shift |= vbShiftMask;
            rest = rest.substr(6);
        } else if (u.rfind("CTRL+", 0) == 0 && rest.size() > 5) {
            shift |= vbCtrlMask;
            rest = rest.substr(5);
        } else if (u.rfind("ALT+", 0) == 0 && rest.size() > 4) {
            shift |= vbAltMask;
            rest = rest.substr(4);
        } else {
            break;
        }
    }
    KeyStroke k;
    if (rest.size() == 1) {
        k = StrokeForChar(rest[0]);
        if ((shift & vbShiftMask) && std::isalpha(static_cast<unsigned char>(rest[0]))) {
            k.keyAscii = std::toupper(static_cast<unsigned char>(rest[0]));
        }
    } else {
        auto it = NamedKeys().find(Upper(rest));
        if (it == NamedKeys().end()) return std::nullopt;
        k = it->second;
    }
    // Merged, not assigned, so the Shift that a character such as '?' needs survives "Ctrl+?".
    k.shift |= shift;
    // Ctrl with a letter gives the control character, as the keyboard does.
    if ((k.shift & vbCtrlMask) && k.keyCode >= 'A' && k.keyCode <= 'Z') k.keyAscii = k.keyCode - 64;
    // Comes after the Ctrl step, so "Ctrl+Alt+c" ends with no character rather than 3.
    if (k.shift & vbAltMask) k.keyAscii = 0;
    return k;
}

std::optional<std::vector<KeyStroke>> ParseSendKeys(const std::string& keys) {
    std::vector<KeyStroke> out;
    int shift = 0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        char c = keys[i];
        // Modifiers pile up until the next key takes them; at the end of the string they are
        // dropped. A literal plus is written "{+}".
        if (c == '+' || c == '^' || c == '%') {
            shift |= c == '+' ? vbShiftMask : c == '^' ? vbCtrlMask : vbAltMask;
            continue;
        }
        KeyStroke k;
        int repeat = 1;
        if (c == '~') {
            k = KeyStroke{vbKeyReturn, 0, 13};
        } else if (c == '{') {
            // "{}}" and "{{}" name the braces themselves.
            std::size_t close = keys.find('}', i + 2);
            if (close == std::string::npos) return std::nullopt;
            std::string name = keys.substr(i + 1, close - i - 1);
            i = close;
            std::size_t space = name.find(' ');
            // A space in first position is the key itself, as in "{ }", not a separator before a
            // count.
            if (space != std::string::npos && space > 0) {
                try {
                    // "{TAB 3}" gives three strokes; a zero or negative count gives none, and text
                    // that is no number rejects the whole string.
                    repeat = std::stoi(name.substr(space + 1));
                } catch (...) {
                    return std::nullopt;
                }
                name = name.substr(0, space);
            }
            if (name.size() == 1) {
                k = StrokeForChar(name[0]);
            } else {
                auto it = NamedKeys().find(Upper(name));
                if (it == NamedKeys().end()) return std::nullopt;
                k = it->second;
            }
        } else if (c == '(' || c == ')' || c == '}') {
            return std::nullopt;
        } else {
            k = StrokeForChar(c);
        }
        k.shift |= shift;
        if ((k.shift & vbCtrlMask) && k.keyCode >= 'A' && k.keyCode <= 'Z') k.keyAscii = k.keyCode - 64;
        // Tests only the prefix Shift: "+a" turns 97 into 65. With Ctrl too, the character is
        // already 1 and stays so.
        if ((shift & vbShiftMask) && k.keyAscii >= 'a' && k.keyAscii <= 'z') k.keyAscii -= 32;
        shift = 0;
        for (int r = 0; r < repeat; ++r) out.push_back(k);
    }
    return out;
}

} // namespace vx::forms
