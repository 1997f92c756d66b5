// Text.cpp - captions, fonts, colours and keys as the window back end uses them.
#include "platform/forms/window/Text.h"

#include "platform/vb/Windows1252.h"

#include <FL/Enumerations.H>

#include <array>
#include <cctype>
#include <cmath>

namespace vx::forms::window {

namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Fixed-pitch and serif families; every other name is drawn sans-serif.
constexpr std::array<std::string_view, 6> kFixedFonts = {"courier new", "courier", "lucida console",
                                                         "fixedsys",    "terminal", "consolas"};
constexpr std::array<std::string_view, 2> kSerifFonts = {"times new roman", "times"};

// The classic Windows scheme, by system colour index (0xRRGGBB).
constexpr std::array<std::uint32_t, 25> kSystemColors = {
    0xC0C0C0,  // 0 scroll bar
    0x008080,  // 1 desktop
    0x000080,  // 2 active caption
    0x808080,  // 3 inactive caption
    0xC0C0C0,  // 4 menu
    0xFFFFFF,  // 5 window background
    0x000000,  // 6 window frame
    0x000000,  // 7 menu text
    0x000000,  // 8 window text
    0xFFFFFF,  // 9 caption text
    0xC0C0C0,  // 10 active border
    0xC0C0C0,  // 11 inactive border
    0x808080,  // 12 application workspace
    0x000080,  // 13 highlight
    0xFFFFFF,  // 14 highlight text
    0xC0C0C0,  // 15 button face
    0x808080,  // 16 button shadow
    0x808080,  // 17 grey text
    0x000000,  // 18 button text
    0xC0C0C0,  // 19 inactive caption text
    0xFFFFFF,  // 20 button highlight
    0x000000,  // 21 3-D dark shadow
    0xDFDFDF,  // 22 3-D light
    0x000000,  // 23 tool-tip text
    0xFFFFE1,  // 24 tool-tip background
};

struct NamedKey {
    int flKey;
    const char* name;
};
constexpr NamedKey kNamedKeys[] = {
    {FL_Enter, "Enter"},     {FL_KP_Enter, "Enter"}, {FL_Escape, "Esc"},    {FL_Tab, "Tab"},
    {FL_BackSpace, "Backspace"}, {FL_Delete, "Delete"}, {FL_Home, "Home"},  {FL_End, "End"},
    {FL_Page_Up, "PgUp"},    {FL_Page_Down, "PgDn"}, {FL_Up, "Up"},         {FL_Down, "Down"},
    {FL_Left, "Left"},       {FL_Right, "Right"},
};

std::string Modifiers(int flState) {
    std::string m;
    if (flState & FL_SHIFT) m += "Shift+";
    if (flState & FL_CTRL) m += "Ctrl+";
    if (flState & FL_ALT) m += "Alt+";
    return m;
}

} // namespace

ParsedCaption ParseCaption(std::string_view cp1252) {
    ParsedCaption out;
    out.text.reserve(cp1252.size());
    for (std::size_t i = 0; i < cp1252.size(); ++i) {
        char c = cp1252[i];
        if (c == '&' && i + 1 < cp1252.size()) {
            ++i;
            if (cp1252[i] != '&' && out.underline < 0) out.underline = static_cast<int>(out.text.size());
            out.text += cp1252[i];
            continue;
        }
        out.text += c;
    }
    return out;
}

FontChoice ChooseFont(std::string_view name, double points, bool bold) {
    const std::string key = Lower(name);
    int face = FL_HELVETICA;
    for (auto f : kFixedFonts) {
        if (key == f) face = FL_COURIER;
    }
    for (auto f : kSerifFonts) {
        if (key == f) face = FL_TIMES;
    }
    if (bold) face += FL_BOLD;
    const long pixels = std::lround(points * 96.0 / 72.0);
    return FontChoice{face, pixels < 1 ? 1 : static_cast<int>(pixels)};
}

std::uint32_t SystemColorRgb(int index) {
    if (index < 0 || index >= static_cast<int>(kSystemColors.size())) return 0x000000;
    return kSystemColors[static_cast<std::size_t>(index)];
}

std::uint32_t VbColorRgb(std::int32_t vbColor) {
    const auto v = static_cast<std::uint32_t>(vbColor);
    if ((v & 0xFF000000u) == 0x80000000u) return SystemColorRgb(static_cast<int>(v & 0x00FFFFFFu));
    const std::uint32_t r = v & 0xFF, g = (v >> 8) & 0xFF, b = (v >> 16) & 0xFF;
    return (r << 16) | (g << 8) | b;
}

KeyInput KeyInputFor(int flKey, int flState, std::string_view utf8) {
    for (const NamedKey& k : kNamedKeys) {
        if (k.flKey == flKey) return {KeyInput::Kind::Key, Modifiers(flState) + k.name};
    }
    if (flKey >= FL_F + 1 && flKey <= FL_F + 12) {
        return {KeyInput::Kind::Key, Modifiers(flState) + "F" + std::to_string(flKey - FL_F)};
    }
    // A letter or digit with Ctrl or Alt is a key for the form (Ctrl+C), not text.
    if ((flState & (FL_CTRL | FL_ALT)) && flKey < 128 && std::isalnum(flKey)) {
        const char c = static_cast<char>(std::toupper(flKey));
        return {KeyInput::Kind::Key, Modifiers(flState & (FL_CTRL | FL_ALT)) + std::string(1, c)};
    }
    if (utf8.empty() || static_cast<unsigned char>(utf8.front()) < 0x20 || utf8.front() == 0x7F) return {};
    return {KeyInput::Kind::Text, vb::Windows1252FromUtf8(utf8)};
}

} // namespace vx::forms::window
