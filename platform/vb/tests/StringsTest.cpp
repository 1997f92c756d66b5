/*
 * Checks the text functions on single-byte Windows-1252 strings: cutting and padding, searching,
 * splitting, character codes and refused arguments. Positions count from 1, and 0 means not found.
 * Most cases are table rows holding a callable, run under a trace that names the row.
 */
#include "platform/vb/Strings.h"

#include "platform/vb/testing/VbTesting.h"

#include <gtest/gtest.h>

#include <functional>

namespace vx::vb {
namespace {

using testing::ExpectVbError;

TEST(StringsTest, PiecesOfText) {
    struct Row {
        const char* id;
        std::function<std::string()> f;
        const char* expect;
    };
    // Cutting past the end gives what is there and raises nothing. Replace with a start returns
    // only the text from that position: from 3, "a-b-c" is "b-c" and becomes "b+c". Some literals
    // are split, as in "\xF1" "a", because the letter a would otherwise be read as a further hex
    // digit.
    const Row rows[] = {
        {"left", [] { return Left("abcdef", 2); }, "ab"},
        {"left-long", [] { return Left("ab", 9); }, "ab"},
        {"right", [] { return Right("abcdef", 2); }, "ef"},
        {"mid", [] { return Mid("abcdef", 2, 3); }, "bcd"},
        {"mid-rest", [] { return Mid("abcdef", 3); }, "cdef"},
        {"mid-past-end", [] { return Mid("abc", 9, 2); }, ""},
        {"trim-blanks-only", [] { return Trim("  a b\t "); }, "a b\t"},
        {"ltrim", [] { return LTrim("  a "); }, "a "},
        {"rtrim", [] { return RTrim("  a "); }, "  a"},
        {"ucase-1252", [] { return UCase("espa\xF1" "a \x9A\xFF"); }, "ESPA\xD1" "A \x8A\x9F"},
        {"lcase", [] { return LCase("\xC9T\xC9"); }, "\xE9t\xE9"},
        {"replace", [] { return Replace("a-b-c", "-", "+"); }, "a+b+c"},
        {"replace-count", [] { return Replace("a-b-c", "-", "", 1, 1); }, "ab-c"},
        {"replace-start-drops-head", [] { return Replace("a-b-c", "-", "+", 3); }, "b+c"},
        {"replace-text-mode", [] { return Replace("aXbx", "x", "_", 1, -1, CompareMethod::Text); }, "a_b_"},
        {"string-code", [] { return String(3, 48); }, "000"},
        {"string-text", [] { return String(2, "xy"); }, "xx"},
        {"space", [] { return Space(3); }, "   "},
        {"chr", [] { return Chr(0x80); }, "\x80"},
        {"chrw-euro", [] { return ChrW(0x20AC); }, "\x80"},
        {"chrw-outside", [] { return ChrW(0x4E00); }, "?"},
        {"reverse", [] { return StrReverse("abc"); }, "cba"},
        {"lset-pads", [] { return LSet("ab", 4); }, "ab  "},
        {"lset-cuts", [] { return LSet("abcdef", 4); }, "abcd"},
        {"rset", [] { return RSet("ab", 4); }, "  ab"},
        {"join", [] { return Join(Split("a,b,,c", ","), "|"); }, "a|b||c"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(row.f(), row.expect);
    }
    std::string field = "abcdef";
    // The count limits what is written: X and Y replace positions 2 and 3, and the rest stays.
    MidAssign(field, 2, "XYZW", 2);
    EXPECT_EQ(field, "aXYdef");
    // Only positions 5 and 6 are left, so the "3" is dropped; the assignment keeps the length of
    // the field.
    MidAssign(field, 5, "123");
    EXPECT_EQ(field, "aXYd12");
}

TEST(StringsTest, SearchAndCompare) {
    EXPECT_EQ(InStr("abcabc", "c"), 3);
    // The search starts at 4, but the result still counts from the start of the text.
    EXPECT_EQ(InStr(4, "abcabc", "c"), 6);
    EXPECT_EQ(InStr("ABC", "b"), 0);
    EXPECT_EQ(InStr("ABC", "b", CompareMethod::Text), 2);
    // An empty search text is found at the start position itself, provided that this lies within
    // the text: 2 is inside "abc", 4 is not, and an empty text has no position at all.
    EXPECT_EQ(InStr(2, "abc", ""), 2);
    EXPECT_EQ(InStr(4, "abc", ""), 0);
    EXPECT_EQ(InStr("", ""), 0);
    EXPECT_EQ(InStrRev("a\\b\\c", "\\"), 4);
    // Searching backwards from 3 sees only "a\b", so the second backslash is out of reach; the
    // result still counts from the left.
    EXPECT_EQ(InStrRev("a\\b\\c", "\\", 3), 2);
    EXPECT_EQ(StrComp("ZIVA", "ziva"), -1);
    EXPECT_EQ(StrComp("ZIVA", "ziva", CompareMethod::Text), 0);
    EXPECT_EQ(StrComp("b", "a"), 1);
    EXPECT_EQ(StrComp("\xE9", "e"), 1);  // bytes: 0xE9 sorts after 'e'
    ExpectVbError(5, [] { (void)StrComp("a", "b", CompareMethod::Database); });
}

TEST(StringsTest, SplitBounds) {
    VbArray parts = Split("a b  c");
    EXPECT_EQ(parts.LBound(), 0);
    // The two blanks in a row enclose an empty piece, which makes four pieces: "a", "b", "" and
    // "c".
    EXPECT_EQ(parts.UBound(), 3);
    EXPECT_EQ(parts.At(2).GetString(), "");
    EXPECT_EQ(VarType(Variant(parts)), vbArray + vbString);
    // Splitting an empty text gives no elements, so the upper bound lies below the lower. An empty
    // delimiter, by contrast, gives the whole text as one element.
    EXPECT_EQ(Split("").UBound(), -1);
    EXPECT_EQ(Split("abc", "").UBound(), 0);
    // With a limit of 2 the last piece keeps the remaining text, delimiters included.
    VbArray limited = Split("a;b;c", ";", 2);
    EXPECT_EQ(limited.UBound(), 1);
    EXPECT_EQ(limited.At(1).GetString(), "b;c");
    EXPECT_EQ(Split("aXbxc", "x", -1, CompareMethod::Text).UBound(), 2);
}

TEST(StringsTest, CharacterCodesOver1252) {
    EXPECT_EQ(Asc("A"), 65);
    EXPECT_EQ(Asc("\xE9"), 0xE9);
    EXPECT_EQ(AscW("\x80"), 0x20AC);
    EXPECT_EQ(AscW("\x99"), 0x2122);
    // 1252 assigns no character to 0x81; it maps to its own number, which lets the round trip
    // below hold for all 256 bytes.
    EXPECT_EQ(AscW("\x81"), 0x81);
    for (int c = 0; c < 256; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(ChrW(AscW(Chr(c))), Chr(c));  // round trip through UTF-16
    }
    EXPECT_EQ(ChrW(-1), "?");  // 0xFFFF as a signed 16-bit value
}

TEST(StringsTest, InvalidArgumentsRaise5) {
    // Each call goes just beyond a limit: lengths below 0, positions below 1, codes above 255 or
    // 65535, a limit below -1, and a MidAssign at 3 in a text of two characters.
    const std::function<void()> calls[] = {
        [] { (void)Left("a", -1); },       [] { (void)Mid("a", 0); },
        [] { (void)Mid("a", 1, -2); },     [] { (void)InStr(0, "a", "a"); },
        [] { (void)Asc(""); },             [] { (void)Chr(256); },
        [] { (void)ChrW(65536); },         [] { (void)String(-1, 65); },
        [] { (void)Replace("a", "a", "b", 0); }, [] { (void)Split("a", ",", -2); },
        [] { std::string s = "ab"; MidAssign(s, 3, "x"); },
    };
    // These calls have no names, so the trace shows their index in the table.
    int i = 0;
    for (const auto& call : calls) {
        SCOPED_TRACE(i++);
        ExpectVbError(5, call);
    }
}

} // namespace
} // namespace vx::vb
