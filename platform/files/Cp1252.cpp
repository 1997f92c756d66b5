// Cp1252.cpp - Windows-1252 <-> UTF-8 for host file names, and letter case.
#include "platform/files/Cp1252.h"

#include <cstdint>

namespace vx::files {

namespace {

// The characters of the bytes 0x80..0x9F; the undefined ones keep their value.
constexpr char32_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The offset b - 0x80 turns the 32 special bytes into table indices 0 to 31. The other bytes equal
// their Unicode value, so 0xE9 gives U+00E9.
char32_t CharOf(unsigned char b) {
    return (b >= 0x80 && b < 0xA0) ? kHigh[b - 0x80] : b;
}

// Characters whose value is also their byte pass straight through. The rest are searched for in
// the table, where the index gives the byte: U+0153 stands at index 28 and gives 0x9C.
char ByteOf(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
    for (int i = 0; i < 32; ++i) {
        if (kHigh[i] == c) return static_cast<char>(0x80 + i);
    }
    return '?';
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        // Three bytes are enough because the largest value CharOf returns is U+2122. For example,
        // U+20AC becomes E2 82 AC.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

std::string Utf8FromCp1252(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Reading each char as unsigned keeps bytes from 0x80 up positive, which the table index in
    // CharOf depends on.
    for (unsigned char b : text) AppendUtf8(out, CharOf(b));
    return out;
}

std::string Cp1252FromUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    // Each pass consumes at least one byte and appends exactly one, so the reserved size is an
    // upper bound.
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        int extra = 0;
        char32_t c = 0;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            extra = 1;
            c = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2;
            c = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3;
            c = b & 0x07;
        } else {
            // A continuation byte without a lead, or a byte from 0xF8 up, cannot start a sequence.
            out += '?';
            ++i;
            continue;
        }
        // The whole sequence must lie inside the text before its continuation bytes are read.
        bool valid = i + static_cast<std::size_t>(extra) < text.size();
        for (int k = 1; valid && k <= extra; ++k) {
            const auto t = static_cast<unsigned char>(text[i + k]);
            if ((t & 0xC0) != 0x80) {
                valid = false;
            } else {
                // Each continuation byte adds six bits: E2 82 AC goes 0x02, 0x82, 0x20AC, which
                // ByteOf turns into 0x80.
                c = (c << 6) | (t & 0x3F);
            }
        }
        if (!valid) {
            out += '?';
            ++i;
            continue;
        }
        out += ByteOf(c);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

unsigned char FoldCase1252(unsigned char c) {
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 0x20);
    // 0xF7 is the division sign and has no case; without the exception it would fold to the
    // multiplication sign 0xD7.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 0x20);
    switch (c) {
    case 0x9A: return 0x8A;
    case 0x9C: return 0x8C;
    case 0x9E: return 0x8E;
    case 0xFF: return 0x9F;
    default: return c;
    }
}

bool EqualNoCase1252(std::string_view a, std::string_view b) {
    // Folding maps one byte to one byte, so texts of different length cannot be equal.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldCase1252(static_cast<unsigned char>(a[i])) != FoldCase1252(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

} // namespace vx::files
