/*
 * Checks the conversions between code page 1252 and UTF-8 and the caseless comparison on literal
 * bytes, so no files or fixture are needed.
 */
#include "platform/files/Cp1252.h"

#include <string>

#include <gtest/gtest.h>

namespace vx::files {
namespace {

TEST(Cp1252Test, EveryByteSurvivesTheRoundTripThroughUtf8) {
    std::string all;
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(Cp1252FromUtf8(Utf8FromCp1252(all)), all);
    EXPECT_EQ(Utf8FromCp1252("\x80"), "\xE2\x82\xAC");   // the euro sign
    EXPECT_EQ(Utf8FromCp1252("\xF1"), "\xC3\xB1");
}

TEST(Cp1252Test, CharactersOutside1252AndBrokenUtf8BecomeQuestionMarks) {
    struct Row {
        const char* id;
        const char* utf8;
        const char* cp1252;
    };
    // A whole four-byte emoji gives one question mark, not four, and the text after it is kept.
    const Row rows[] = {
        {"cyrillic", "\xD0\x96x", "?x"},
        {"emoji", "a\xF0\x9F\x98\x80" "b", "a?b"},
        {"lone-continuation", "\x80z", "?z"},
        {"cut-sequence", "a\xC3", "a?"},
        {"euro", "\xE2\x82\xAC", "\x80"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(Cp1252FromUtf8(row.utf8), row.cp1252);
    }
}

TEST(Cp1252Test, LettersCompareWithTheirCapitals) {
    // The three pairs lie 0x20, 0x10 and 0x60 apart, so no single offset or cleared bit gives the
    // capital.
    EXPECT_TRUE(EqualNoCase1252("a\xF1o\x9A\xFF", "A\xD1O\x8A\x9F"));
    EXPECT_FALSE(EqualNoCase1252("\xF7", "\xD7"));   // division and multiplication signs are no pair
    EXPECT_FALSE(EqualNoCase1252("ab", "abc"));
}

} // namespace
} // namespace vx::files
