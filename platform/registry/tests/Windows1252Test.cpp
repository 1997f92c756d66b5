/*
 * Checks the conversions between 1252 and UTF-8 in both directions, and the upper-casing of 1252
 * text. One test sends all 256 byte values there and back; the table tests pin exact bytes,
 * keeping pairs that convert both ways apart from input that 1252 cannot hold.
 */
#include "platform/registry/Windows1252.h"

#include <string>

#include <gtest/gtest.h>

namespace vx::registry {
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
    const Row rows[] = {
        {"ascii", "Hooks 000", "Hooks 000"},
        {"pound", "\xA3" "5", "\xC2\xA3" "5"},
        {"euro", "\x80", "\xE2\x82\xAC"},
        {"s-caron", "\x8A\x9A", "\xC5\xA0\xC5\xA1"},
        {"undefined-byte", "\x81", "\xC2\x81"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(Utf8FromWindows1252(row.cp1252), row.utf8);
        EXPECT_EQ(Windows1252FromUtf8(row.utf8), row.cp1252);
    }
    // These rows run one way only, since a "?" cannot lead back. A whole character gives one "?",
    // not one per byte: the four-byte emoji leaves "a?b".
    const Row lossy[] = {
        {"greek-omega", "?", "\xCE\xA9"},
        {"emoji", "a?b", "a\xF0\x9F\x98\x80" "b"},
        {"lone-lead-byte", "?x", "\xC3x"},
        {"overlong-slash", "?", "\xC0\xAF"},
        {"stray-continuation", "?", "\x80"},
    };
    for (const auto& row : lossy) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(Windows1252FromUtf8(row.utf8), row.cp1252);
    }
}

TEST(Windows1252Test, UpperCasesAsWindowsComparesNames) {
    EXPECT_EQ(UpperWindows1252("hooks"), "HOOKS");
    // \xFF becomes \x9F, not \xDF, so subtracting 0x20 does not work for every letter.
    EXPECT_EQ(UpperWindows1252("\xE9\xFF\x9A\x9C\x9E"), "\xC9\x9F\x8A\x8C\x8E");
    EXPECT_EQ(UpperWindows1252("\xF7\xDF" "1_"), "\xF7\xDF" "1_");  // division sign, sharp s, digits unchanged
}

} // namespace
} // namespace vx::registry
