/*
 * Checks the conversions between Windows-1252 and UTF-8, the mapping of single bytes to Unicode
 * and the pairing of capital and small letters. Loops over all 256 byte values test rules that
 * must hold everywhere, and tables give exact results for chosen characters. Whatever 1252 cannot
 * express, malformed UTF-8 included, becomes a question mark.
 */
#include "platform/vb/Windows1252.h"

#include <string>

#include <gtest/gtest.h>

namespace vx::vb {
namespace {

TEST(Windows1252Test, EveryByteSurvivesTheRoundTripThroughUtf8) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(Windows1252FromUtf8(Utf8FromWindows1252(all)), all);
}

TEST(Windows1252Test, ConvertsBothWaysAndReplacesWhat1252Lacks) {
    struct Row {
        const char* id;
        std::string cp1252;
        std::string utf8;
    };
    // These rows must convert in both directions. The byte 0x81, which 1252 leaves undefined, maps
    // to U+0081 so that no byte is lost.
    const Row rows[] = {
        {"ascii", "Hooks 000", "Hooks 000"},
        {"pound", "\xA3" "5", "\xC2\xA3" "5"},
        {"n-tilde", "\xF1", "\xC3\xB1"},
        {"euro", "\x80", "\xE2\x82\xAC"},
        {"trade-mark", "\x99", "\xE2\x84\xA2"},
        {"s-caron", "\x8A\x9A", "\xC5\xA0\xC5\xA1"},
        {"undefined-byte", "\x81", "\xC2\x81"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(Utf8FromWindows1252(row.cp1252), row.utf8);
        EXPECT_EQ(Windows1252FromUtf8(row.utf8), row.cp1252);
    }
    // These rows run only from UTF-8, since a question mark cannot be turned back. A malformed
    // sequence gives one mark however many bytes it has, so F4 90 80 80 becomes a single "?". A
    // broken sequence does not swallow the byte after it: E2 82 followed by x gives "?x".
    const Row lossy[] = {
        {"greek-omega", "?", "\xCE\xA9"},
        {"cyrillic", "?x", "\xD0\x96x"},
        {"emoji", "a?b", "a\xF0\x9F\x98\x80" "b"},
        {"lone-lead-byte", "?x", "\xC3x"},
        {"cut-at-end", "a?", "a\xC3"},
        {"cut-three-byte", "?x", "\xE2\x82x"},
        {"overlong-slash", "?", "\xC0\xAF"},
        {"beyond-unicode", "?", "\xF4\x90\x80\x80"},
        {"stray-continuation", "?z", "\x80z"},
        {"invalid-lead", "?", "\xFF"},
    };
    for (const auto& row : lossy) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(Windows1252FromUtf8(row.utf8), row.cp1252);
    }
}

TEST(Windows1252Test, UnicodeCharactersOfTheBytes) {
    EXPECT_EQ(CharToUnicode(0x80), 0x20AC);
    EXPECT_EQ(CharToUnicode(0x9F), 0x0178);
    EXPECT_EQ(CharToUnicode(0x8D), 0x008D);
    EXPECT_EQ(CharToUnicode(0xE9), 0x00E9);
    EXPECT_EQ(UnicodeToChar(0x0178), '\x9F');
    // U+0100 has no place in 1252, unlike U+0178, which is the byte 0x9F.
    EXPECT_EQ(UnicodeToChar(0x0100), '?');
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(UnicodeToChar(CharToUnicode(static_cast<unsigned char>(b))), static_cast<char>(b));
    }
}

TEST(Windows1252Test, LettersPairWithTheirCapitalsAsWindowsComparesNames) {
    EXPECT_EQ(UpperWindows1252("hooks"), "HOOKS");
    // The capital of 0xFF is 0x9F, not 0xDF as the usual distance of 0x20 would give; 0xDF is the
    // sharp s.
    EXPECT_EQ(UpperWindows1252("\xE9\xFF\x9A\x9C\x9E"), "\xC9\x9F\x8A\x8C\x8E");
    EXPECT_EQ(UpperWindows1252("\xF7\xDF" "1_"), "\xF7\xDF" "1_");  // division sign, sharp s, digits unchanged
    EXPECT_TRUE(EqualNoCase1252("a\xF1o\x9A\xFF", "A\xD1O\x8A\x9F"));
    EXPECT_FALSE(EqualNoCase1252("\xF7", "\xD7"));   // division and multiplication signs are no pair
    EXPECT_FALSE(EqualNoCase1252("ab", "abc"));
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        const auto c = static_cast<unsigned char>(b);
        // Bytes without a partner map to themselves and are skipped. For the others, going to the
        // other case and back must return the same byte, so no two letters share a partner.
        if (Upper1252(c) != c) {
            EXPECT_EQ(Lower1252(Upper1252(c)), c);
        }
        if (Lower1252(c) != c) {
            EXPECT_EQ(Upper1252(Lower1252(c)), c);
        }
    }
}

// Every byte, alone and after a run of ASCII, converts and upper-cases as
// it does on its own: the ASCII runs are copied as they are.
TEST(Windows1252Test, TextsWithAsciiRunsConvertAsTheirBytesDo) {
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        const std::string one(1, static_cast<char>(b));
        std::string utf8One;
        // For ASCII the expected text is the byte itself, so the check does not rest on the
        // function under test.
        if (b < 0x80) utf8One = one;
        else utf8One = Utf8FromWindows1252(one);
        // The byte has ASCII on both sides, so the switch out of a run and back into one is
        // covered.
        const std::string text = "Receipt line " + one + " total";
        EXPECT_EQ(Utf8FromWindows1252(text), "Receipt line " + utf8One + " total");
        EXPECT_EQ(Windows1252FromUtf8("Receipt line " + utf8One + " total"), text);
        EXPECT_EQ(UpperWindows1252(text),
                  "RECEIPT LINE " + std::string(1, static_cast<char>(Upper1252(static_cast<unsigned char>(b)))) + " TOTAL");
    }
    // The faulty sequence stands at the very end after a run of ASCII, where a lead byte has
    // nothing following it.
    EXPECT_EQ(Windows1252FromUtf8("cut \xC3"), "cut ?");
    EXPECT_EQ(Windows1252FromUtf8("long \xC0\xAF"), "long ?");
    EXPECT_EQ(Utf8FromWindows1252(""), "");
    EXPECT_EQ(Windows1252FromUtf8(""), "");
}

} // namespace
} // namespace vx::vb
