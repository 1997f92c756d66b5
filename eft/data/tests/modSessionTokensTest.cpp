// modSessionTokensTest.cpp - the shared token buffer: fields, empty fields,
// delimiters of two characters, the name-and-value reader and long texts.
#include "eft/data/modSessionTokens.h"

#include <gtest/gtest.h>

#include "eft/testing/EftTest.h"
#include "platform/forms/Transcript.h"

#include <vector>

namespace vx::eft {
namespace {

// Exercises a tokenizer that keeps its text in a buffer shared by all callers. A call with text
// fills the buffer and returns the first field, and a call with Null returns the next field of
// what is left. GetLastCharBeforeEquals uses the same buffer, so the value after the equals sign
// can be read on with GetNextToken. Since the buffer outlives a test, it is reset before and after
// each one.
class modSessionTokensTest : public testing::EftTest {
protected:
    void SetUp() override {
        EftTest::SetUp();
        ResetTokenBuffer();
    }
    void TearDown() override {
        ResetTokenBuffer();
        EftTest::TearDown();
    }

    // The first token of `text`, then `more` further tokens read with Null.
    static std::vector<std::string> Read(const std::string& text, const std::string& delim, int more) {
        std::vector<std::string> tokens{GetNextToken(vb::Variant(text), delim)};
        for (int i = 0; i < more; ++i) tokens.push_back(GetNextToken(vb::Variant::Null(), delim));
        return tokens;
    }
};

TEST_F(modSessionTokensTest, ReadsEachFieldThenEmptyText) {
    struct Row {
        const char* id;
        std::string text;
        std::string delim;
        std::vector<std::string> tokens;
    };
    // Text that is used up keeps giving empty tokens, so a caller can't tell an empty field from
    // the end: "A,,C" gives an empty token in the middle and more after C. In the two-character
    // case a single semicolon is ordinary text, which keeps "B;C" whole.
    const Row rows[] = {
        {"three-fields", "A,B,C", ",", {"A", "B", "C", "", ""}},
        {"empty-field", "A,,C", ",", {"A", "", "C", "", ""}},
        {"trailing-delimiter", "A,B,", ",", {"A", "B", "", ""}},
        {"no-delimiter", "ABC", ",", {"ABC", "", ""}},
        {"two-character-delimiter", "A;;B;C;;D", ";;", {"A", "B;C", "D", ""}},
        {"delimiter-first", ",A", ",", {"", "A", ""}},
        {"case-sensitive", "aXbxc", "x", {"aXb", "c", ""}},
        {"empty-text", "", ",", {"", ""}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // The first token comes from the text itself, so one fewer is read with Null.
        EXPECT_EQ(Read(row.text, row.delim, static_cast<int>(row.tokens.size()) - 1), row.tokens);
    }
    EXPECT_TRUE(forms::transcript::Boxes().empty());
}

TEST_F(modSessionTokensTest, NewTextRestartsForEveryCaller) {
    EXPECT_EQ(GetNextToken(vb::Variant("A,B,C"), ","), "A");
    EXPECT_EQ(GetNextToken(vb::Variant("X;Y"), ";"), "X");
    // The new text has replaced the unread "B,C". The delimiter belongs to the call and not to the
    // buffer, so the rest "Y" is read whole with a comma.
    EXPECT_EQ(GetNextToken(vb::Variant::Null(), ","), "Y");
    EXPECT_EQ(GetNextToken(vb::Variant::Null(), ","), "");
}

TEST_F(modSessionTokensTest, LastCharBeforeEqualsLeavesTheValueToRead) {
    EXPECT_EQ(GetLastCharBeforeEquals("AMOUNT=12.50"), "T");
    EXPECT_EQ(GetNextToken(vb::Variant::Null(), ","), "12.50");
    EXPECT_EQ(GetNextToken(vb::Variant::Null(), ","), "");

    // Without an equals sign the whole text counts as the name, and nothing is left to read as a
    // value.
    EXPECT_EQ(GetLastCharBeforeEquals("ABC"), "C");
    EXPECT_EQ(GetNextToken(vb::Variant::Null(), ","), "");
    EXPECT_EQ(GetLastCharBeforeEquals("=5"), "");
    EXPECT_EQ(GetNextToken(vb::Variant::Null(), ","), "5");
}

TEST_F(modSessionTokensTest, TextBeyondSixteenBitPositionsReadsToItsEnd) {
    // 8,000 fields of four digits: 40,000 characters with the commas.
    std::string text;
    std::vector<std::string> fields;
    for (int i = 0; i < 8000; ++i) {
        // The index stays below 8000, so the values run from 1000 to 8999. Each has four digits
        // and none is empty.
        fields.push_back(std::to_string(1000 + i % 9000));
        text += fields.back() + ",";
    }
    ASSERT_EQ(text.size(), 40000u);
    std::vector<std::string> read{GetNextToken(vb::Variant(text), ",")};
    // An empty token ends the loop, which works here because no field is empty. The last fields
    // start beyond position 32767, so a 16-bit position would overflow before reaching them.
    for (std::string token = GetNextToken(vb::Variant::Null(), ","); !token.empty();
         token = GetNextToken(vb::Variant::Null(), ","))
        read.push_back(token);
    EXPECT_EQ(read, fields);
    EXPECT_TRUE(forms::transcript::Boxes().empty()) << forms::transcript::Text();
}

} // namespace
} // namespace vx::eft
