// Windows1252.cpp - the 1252 character table, letter case and UTF-8 edge.
#include "platform/vb/Windows1252.h"

namespace vx::vb {

namespace {

// Unicode of the bytes 0x80-0x9F; the rest of 1252 equals Latin-1.
constexpr std::uint16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Writes one to three bytes, which is enough for what CharToUnicode returns; there is no four-byte
// form, so a code point above 0xFFFF must not be passed. For 0x20AC the bytes are E2 82 AC.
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

} // namespace

// Byte 0x80 reads kHigh[0] and gives 0x20AC, while 0xE9 lies outside the table's range and stands
// for itself.
std::uint16_t CharToUnicode(unsigned char c) { return c >= 0x80 && c <= 0x9F ? kHigh[c - 0x80] : c; }

char UnicodeToChar(std::uint32_t unit) {
    // Units 0x80-0x9F are left to the table search: 0x81 is found there and keeps its number, but
    // 0x80 is not in the table and becomes '?'.
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return static_cast<char>(unit);
    for (int i = 0; i < 32; ++i) {
        if (kHigh[i] == unit) return static_cast<char>(0x80 + i);
    }
    return '?';
}

unsigned char Upper1252(unsigned char c) {
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
    // 0xF7 is the division sign, which lies among the small letters but has no capital. 0xDF, the
    // sharp s, lies below the range and stays as it is.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 32);
    // These pairs do not lie 32 apart, so each needs its own case: 0x9A to 0x8A is 16, 0xFF to
    // 0x9F is 96.
    switch (c) {
    case 0x9A: return 0x8A;  // s caron
    case 0x9C: return 0x8C;  // oe
    case 0x9E: return 0x8E;  // z caron
    case 0xFF: return 0x9F;  // y diaeresis
    default: return c;
    }
}

unsigned char Lower1252(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
    // 0xD7 is the multiplication sign, the counterpart of 0xF7 in Upper1252; the two exceptions
    // must stay in step, or folding would turn one sign into the other.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 32);
    switch (c) {
    case 0x8A: return 0x9A;
    case 0x8C: return 0x9C;
    case 0x8E: return 0x9E;
    case 0x9F: return 0xFF;
    default: return c;
    }
}

bool EqualNoCase1252(std::string_view a, std::string_view b) {
    // Folding maps one byte to one byte, so texts of different length can never be equal.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Upper1252(static_cast<unsigned char>(a[i])) != Upper1252(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

std::string UpperWindows1252(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // Where char is signed, an accented letter is negative and would fail the test against
        // 0x80 below; the unsigned copy avoids that.
        const auto byte = static_cast<unsigned char>(c);
        // The ASCII letters without the table's call: names and keys are
        // folded at every look-up.
        if (byte >= 'a' && byte <= 'z') c = static_cast<char>(byte - 32);
        else if (byte >= 0x80) c = static_cast<char>(Upper1252(byte));
    }
    return out;
}

namespace {

// The length of the leading run of ASCII bytes, which both encodings spell
// alike and so are copied as they are.
std::size_t AsciiPrefix(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
    return i;
}

} // namespace

std::string Utf8FromWindows1252(std::string_view text) {
    const std::size_t plain = AsciiPrefix(text);
    std::string out;
    // The reserve is an estimate, not a limit: 100 bytes with 20 leading ASCII bytes reserve 120,
    // and the string grows if the tail needs more.
    out.reserve(text.size() + (text.size() - plain) / 4);
    out.append(text.data(), plain);
    for (char c : text.substr(plain)) AppendUtf8(out, CharToUnicode(static_cast<unsigned char>(c)));
    return out;
}

std::string Windows1252FromUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = AsciiPrefix(text);
    out.append(text.data(), i);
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
            // A stray continuation byte (0x80-0xBF) or a byte from 0xF8 up cannot start a
            // sequence; it costs one '?' and one byte.
            out += '?';
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < extra; ++k, ++j) {
            // On a break j stays on the byte that did not fit, so the outer loop reads it afresh:
            // E2 41 gives "?A" and the letter is kept.
            if (j >= text.size() || (static_cast<unsigned char>(text[j]) & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (static_cast<unsigned char>(text[j]) & 0x3F);
        }
        // An overlong form would smuggle a character past the table; refuse it.
        static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        // kMin is indexed by the number of continuation bytes. C1 81 decodes to 0x41, below the
        // 0x80 that two bytes must reach, so the whole sequence becomes one '?'.
        if (!ok || cp < kMin[extra] || cp > 0x10FFFF) {
            out += '?';
            i = j;
            continue;
        }
        out += UnicodeToChar(cp);
        i = j;
    }
    return out;
}

} // namespace vx::vb
