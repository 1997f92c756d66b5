// Windows1252.cpp - 1252 <-> UTF-8 conversion and 1252 upper-casing.
#include "platform/registry/Windows1252.h"

#include <array>
#include <cstdint>

namespace vx::registry {

namespace {

// Code points of the bytes 0x80-0x9F; the rest of 1252 equals Latin-1.
constexpr std::array<char32_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Gives the code point of one 1252 byte: 0x80 is entry 0 of kHigh, 0x20AC, while 0xA3 falls
// outside the table and is its own code point. The byte is unsigned because a plain char may be
// negative from 0x80 up and would miss both comparisons.
char32_t CodePoint(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F) return kHigh[byte - 0x80];
    return byte;
}

// Three bytes are enough here: the largest code point CodePoint gives is 0x2122. 0x20AC takes the
// last branch and becomes E2 82 AC.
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

// The inverse of CodePoint. A code point from 0x80 to 0x9F must be found in kHigh: 0x81 is entry 1
// and comes back as byte 0x81, but 0x80 has no entry and gives "?".
char ByteOf(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
    for (std::size_t i = 0; i < kHigh.size(); ++i) {
        if (kHigh[i] == cp) return static_cast<char>(0x80 + i);
    }
    return '?';
}

} // namespace

std::string Utf8FromWindows1252(std::string_view text) {
    std::string out;
    // The extra quarter only spares reallocations; text with many high bytes still grows past it.
    out.reserve(text.size() + text.size() / 4);
    for (char c : text) AppendUtf8(out, CodePoint(static_cast<unsigned char>(c)));
    return out;
}

std::string Windows1252FromUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int extra = 0;
        char32_t cp = 0;
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            cp = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            cp = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            cp = lead & 0x07;
        } else {
            // A continuation byte without its lead, or a lead from 0xF8 up, costs one "?" and one
            // byte.
            out += '?';
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool ok = true;
        // On a failure j stays on the byte that broke the sequence, so E2 82 41 gives "?A" and the
        // letter is not swallowed.
        for (int k = 0; k < extra; ++k, ++j) {
            if (j >= text.size() || (static_cast<unsigned char>(text[j]) & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (static_cast<unsigned char>(text[j]) & 0x3F);
        }
        // An overlong form would smuggle a character past the table; refuse it.
        static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        // C1 81 decodes to 0x41, below kMin[1], and becomes one "?" for its two bytes.
        if (!ok || cp < kMin[extra] || cp > 0x10FFFF) {
            out += '?';
            i = j;  // resume at the first byte that did not belong
            continue;
        }
        out += ByteOf(cp);
        i = j;
    }
    return out;
}

std::string UpperWindows1252(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 'a' && b <= 'z') {
            c = static_cast<char>(b - 0x20);
        } else if (b >= 0xE0 && b <= 0xFE && b != 0xF7) {
            // 0xF7 is the division sign; taking 0x20 from it would turn it into the multiplication
            // sign 0xD7.
            c = static_cast<char>(b - 0x20);
        } else if (b == 0x9A || b == 0x9C || b == 0x9E) {
            c = static_cast<char>(b - 0x10);
        } else if (b == 0xFF) {
            // The capital of 0xFF lies in the high block; the usual step of 0x20 would give 0xDF,
            // the sharp s.
            c = static_cast<char>(0x9F);
        }
    }
    return out;
}

} // namespace vx::registry
