// JsonTextTest.cpp - a text written as JSON keeps every byte and stays
// plain ASCII; the reader takes what the writer and other JSON writers
// spell, and refuses what is no whole string.
#include "platform/files/JsonText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace vx::files {
namespace {

// AppendJsonText adds to the end of its target, so starting from an empty string leaves just the
// quoted text.
std::string Written(std::string_view bytes) {
    std::string out;
    AppendJsonText(out, bytes);
    return out;
}

std::string EveryByte() {
    std::string all;
    // The counter is an int because an unsigned char could never reach 256 and the loop would not
    // end.
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    return all;
}

TEST(JsonTextTest, TextsComeBackByteForByteFromPlainAsciiLines) {
    const struct {
        const char* id;
        std::string text;
        std::string written;
    } rows[] = {
        {"empty", "", "\"\""},
        {"plain", "Sale 12.50", "\"Sale 12.50\""},
        {"quote-and-backslash", "a \"b\" c\\d", "\"a \\\"b\\\" c\\\\d\""},
        {"line-end-and-escape", "x\r\n\x1b|1C", "\"x\\u000d\\u000a\\u001b|1C\""},
        {"nul", std::string("a\0b", 3), "\"a\\u0000b\""},
        {"delete-and-high", "\x7f\x80\xe9\xff", "\"\\u007f\\u0080\\u00e9\\u00ff\""},
        // The eight-at-a-time pass: an escape in the middle of a long run.
        {"long-run", "0123456789abcdef\"0123456789abcdef", "\"0123456789abcdef\\\"0123456789abcdef\""},
        {"every-byte", EveryByte(), ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        const std::string written = Written(row.text);
        // The "every-byte" row gives no expected spelling, so it is checked only for plain ASCII
        // and for coming back unchanged.
        if (!row.written.empty()) {
            EXPECT_EQ(written, row.written);
        }
        // Holds whether char is signed or not: a high byte is either negative and fails the first
        // test, or above 0x7E and fails the second.
        EXPECT_TRUE(std::all_of(written.begin(), written.end(), [](char c) { return c >= 0x20 && c < 0x7F; }));
        std::size_t at = 0;
        std::string back;
        ASSERT_TRUE(ReadJsonText(written, at, back));
        EXPECT_EQ(back, row.text);
        // The position must end just past the closing quote, which here is the end of the text.
        EXPECT_EQ(at, written.size());
    }
}

// A byte to escape at every place of a long plain text (the long runs are
// passed over several bytes at a time), alone and next to a second one.
TEST(JsonTextTest, AnEscapeIsFoundWhereverItStandsInALongText) {
    // Forty characters make five groups of eight, so the loop tries every place within a group as
    // well as both ends of the text.
    const std::string plain(40, 'x');
    const std::pair<char, std::string> bytes[] = {
        {'"', "\\\""}, {'\\', "\\\\"}, {'\n', "\\u000a"}, {'\x7f', "\\u007f"}, {'\xe9', "\\u00e9"}};
    for (const auto& [escaped, spelled] : bytes) {
        for (std::size_t at = 0; at < plain.size(); ++at) {
            SCOPED_TRACE(testing::Message() << "byte " << int(static_cast<unsigned char>(escaped)) << " at " << at);
            std::string text = plain;
            text[at] = escaped;
            std::string expected = text;
            // Works because text and expected are still the same up to this point, so one index
            // fits both.
            expected.replace(at, 1, spelled);
            EXPECT_EQ(Written(text), "\"" + expected + "\"");
            // The last place has no neighbour for a second escape.
            if (at + 1 < text.size()) {
                text[at + 1] = '\\';
                // The first escape has already made expected longer. With a line feed at 3, its
                // six-character spelling fills 3 to 8, so the neighbour is at 9 and not at 4.
                expected.replace(at + spelled.size(), 1, "\\\\");
                EXPECT_EQ(Written(text), "\"" + expected + "\"");
            }
        }
    }
}

TEST(JsonTextTest, ReaderTakesOtherSpellingsAndRefusesBrokenStrings) {
    const struct {
        const char* id;
        std::string json;
        bool ok;
        std::string text;
    } rows[] = {
        {"upper-case-hex", "\"\\u00E9\\u001B\"", true, "\xe9\x1b"},
        {"short-escapes", "\"\\n\\r\\t\\b\\f\\/\"", true, "\n\r\t\b\f/"},
        {"beyond-one-byte", "\"\\u20ac\"", true, "?"},
        {"raw-high-bytes-kept", "\"caf\xc3\xa9\"", true, "caf\xc3\xa9"},
        {"no-opening-quote", "abc\"", false, ""},
        {"no-closing-quote", "\"abc", false, ""},
        {"escape-cut-short", "\"ab\\", false, ""},
        {"hex-cut-short", "\"\\u00e\"", false, ""},
        {"hex-not-hex", "\"\\u00g1\"", false, ""},
        {"unknown-escape", "\"\\q\"", false, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        std::size_t at = 0;
        std::string back;
        EXPECT_EQ(ReadJsonText(row.json, at, back), row.ok);
        // After a refusal the output text is left unchecked, so callers should not count on what
        // it holds.
        if (row.ok) {
            EXPECT_EQ(back, row.text);
        }
    }
}

TEST(JsonTextTest, ReadingStopsAfterTheClosingQuote) {
    const std::string line = "{\"a\":\"x\\\"y\",\"b\":1}";
    // Starts on the opening quote, past the brace. Reading "a" moves the position from 1 to 4,
    // where the colon is.
    std::size_t at = 1;
    std::string key;
    ASSERT_TRUE(ReadJsonText(line, at, key));
    EXPECT_EQ(key, "a");
    ASSERT_EQ(line[at], ':');
    ++at;
    std::string value;
    ASSERT_TRUE(ReadJsonText(line, at, value));
    // The escaped quote inside the value must not end it; reading stops at the next plain quote
    // and leaves the rest of the line for the caller.
    EXPECT_EQ(value, "x\"y");
    EXPECT_EQ(line.substr(at), ",\"b\":1}");
}

} // namespace
} // namespace vx::files
