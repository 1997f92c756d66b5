// StdFont.h - the standard font object.
//
// Exports: StdFont, NewStdFont, CLSID_StdFont.
//
// The system only creates a font, stores it in a property and hands it back,
// so the object keeps its properties and draws nothing: Name, Size
// (Currency, points), Bold, Italic, Underline, Strikethrough, Weight and
// Charset. Bold and Weight follow each other as the original's do (Bold is
// a weight of 700 or more; setting Bold sets 700 or 400). Creatable by its
// class identifier; New starts with "MS Sans Serif" at 8.25 points.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/Guid.h"
#include "platform/com/MemberTable.h"

namespace vx::com {

inline constexpr Guid CLSID_StdFont{0x0BE35203, 0x8F91, 0x11CE, {0x9D, 0xE3, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};

class StdFont : public Dispatchable<StdFont> {
public:
    static const MemberTable& Members();

    std::string name = "MS Sans Serif";
    vb::Variant size;          // Currency
    std::int16_t weight = 400;
    std::int16_t charset = 0;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;

    StdFont();
};

// A new font object.
vb::ObjectRef NewStdFont();

} // namespace vx::com
