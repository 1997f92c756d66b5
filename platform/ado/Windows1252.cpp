// Windows1252.cpp - Windows-1252 <-> UTF-8 (see Windows1252.h).
#include "platform/ado/Windows1252.h"

#include <cstdint>

namespace vx::ado {

namespace {

// Code points of 0x80..0x9F; the undefined ones keep their C1 value.
constexpr char32_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Writes at most three bytes, so cp must stay below 0x10000; the callers pass table entries and
// single byte values, which do. 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Reverses the table lookup of ToUtf8 by a linear search. 0x81 is found at index 1 and comes back
// as itself, while 0x80 stands in no slot and becomes a question mark.
char ToByte(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == cp) return static_cast<char>(0x80 + i);
    return '?';
}

} // namespace

std::string ToUtf8(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    for (char ch : in) {
        auto b = static_cast<unsigned char>(ch);
        if (b < 0x80) out += ch;
        else if (b < 0xA0) AppendUtf8(out, kHigh[b - 0x80]);
        else AppendUtf8(out, b);
    }
    return out;
}

std::string FromUtf8(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    size_t i = 0;
    while (i < in.size()) {
        auto b = static_cast<unsigned char>(in[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        // A continuation byte (0x80 to 0xBF) cannot start a character and gives -1.
        int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
        if (extra < 0) {
            out += '?';
            ++i;
            continue;
        }
        // Keeps the payload bits of the lead byte: the mask is 0x1F, 0x0F or 0x07 for one, two or
        // three continuation bytes.
        char32_t cp = b & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            if (i + static_cast<size_t>(k) >= in.size()) { ok = false; break; }
            auto c = static_cast<unsigned char>(in[i + static_cast<size_t>(k)]);
            if ((c & 0xC0) != 0x80) { ok = false; break; }
            cp = (cp << 6) | (c & 0x3F);
        }
        if (!ok) {
            out += '?';
            // Steps over the lead byte alone, so readable text after a broken sequence survives:
            // E2 82 41 gives two question marks and then A.
            ++i;
            continue;
        }
        out += ToByte(cp);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

} // namespace vx::ado
