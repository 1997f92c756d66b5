// The transcript of a process that runs all day: a bounded record of the
// newest entries and boxes, a reader that still gets every entry in order
// however many came between its reads, and positions that count them all.
#include "platform/forms/Transcript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vx::forms {
namespace {

using namespace transcript;

// Fills the process-wide transcript with numbered notes and boxes past its limits and checks what
// is kept, what a Reader gets and how positions go on counting. Texts and Numbered turn both sides
// into plain string lists, so a run of entries is compared in one step, order included.
std::vector<std::string> Texts(const std::vector<TranscriptEntry>& entries) {
    std::vector<std::string> texts;
    for (const auto& e : entries) texts.push_back(e.text);
    return texts;
}

// The range is half open: Numbered(2, 5) gives 2, 3 and 4, so Numbered(n, n) is empty.
std::vector<std::string> Numbered(std::size_t from, std::size_t to) {
    std::vector<std::string> texts;
    for (std::size_t i = from; i < to; ++i) texts.push_back(std::to_string(i));
    return texts;
}

// The transcript outlives a test, so it is cleared before, to keep earlier entries out of the
// counts, and after, to leave none behind.
class TranscriptTest : public ::testing::Test {
protected:
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }
};

TEST_F(TranscriptTest, KeepsTheNewestEntriesAndCountsThemAll) {
    // Positions are taken relative to this one, so the test does not depend on where counting
    // starts after a clear.
    const std::size_t first = End();
    const std::size_t total = 3 * kKeptEntries;
    for (std::size_t i = 0; i < total; ++i) Add("note", std::to_string(i));
    EXPECT_EQ(End(), first + total);
    // Three times the limit was added, so the oldest two thirds are gone and the list starts at 2
    // * kKeptEntries.
    EXPECT_EQ(Texts(Entries()), Numbered(total - kKeptEntries, total));
    // From a position no longer kept: what is kept from there on.
    EXPECT_EQ(Texts(EntriesFrom(first)), Numbered(total - kKeptEntries, total));
    EXPECT_EQ(Texts(EntriesFrom(first + total - 2)), Numbered(total - 2, total));
    EXPECT_TRUE(EntriesFrom(End()).empty());
}

TEST_F(TranscriptTest, ReaderGetsEveryEntryInOrderHoweverManyCameBetween) {
    Reader reader;
    Add("note", "before");
    // Peek leaves the entry in place; the Take after it returns the same one and moves on.
    EXPECT_EQ(Texts(reader.Peek()), std::vector<std::string>{"before"});
    EXPECT_EQ(Texts(reader.Take()), std::vector<std::string>{"before"});
    EXPECT_TRUE(reader.Take().empty());
    const std::size_t total = 3 * kKeptEntries;
    for (std::size_t i = 0; i < total; ++i) Add("note", std::to_string(i));
    EXPECT_EQ(Entries().size(), total) << "nothing the reader has not taken goes";
    EXPECT_EQ(Texts(reader.Take()), Numbered(0, total));
    Add("note", "after");
    // Adding "after" is what trims the record: the untaken entry is among the newest, so nothing
    // holds the older ones back.
    EXPECT_EQ(Entries().size(), kKeptEntries) << "what it took goes once past the newest";
    EXPECT_EQ(Texts(reader.Take()), std::vector<std::string>{"after"});
}

TEST_F(TranscriptTest, ReaderMadeLaterStartsAtTheFirstKeptEntry) {
    Add("note", "kept");
    Reader reader;
    Add("note", "next");
    EXPECT_EQ(Texts(reader.Take()), (std::vector<std::string>{"kept", "next"}));
}

TEST_F(TranscriptTest, KeepsTheNewestBoxesAndAnswersOnlyAKeptOne) {
    // One box more than the limit is added in total, which pushes out just box 0.
    const int first = AddBox({"box 0", "T", 0, "", 0, 0});
    for (std::size_t i = 1; i <= kKeptBoxes; ++i) AddBox({"box " + std::to_string(i), "T", 0, "", 0, 0});
    const std::vector<BoxRecord> boxes = Boxes();
    ASSERT_EQ(boxes.size(), kKeptBoxes);
    EXPECT_EQ(boxes.front().prompt, "box 1");
    // Boxes are numbered consecutively, so box i has the number first + i.
    const int newest = first + static_cast<int>(kKeptBoxes);
    AnswerBox(newest, 6);
    EXPECT_EQ(Boxes().back().answer, 6);
    // Answering also adds an entry made of the answer and the box's prompt.
    EXPECT_EQ(Entries().back().text, "6 to: box " + std::to_string(kKeptBoxes));
    const std::size_t end = End();
    AnswerBox(first, 7);
    EXPECT_EQ(End(), end) << "the answer of a box no longer kept records nothing";
    Clear();
    EXPECT_TRUE(Boxes().empty());
    // Since numbers are not reused, a number held from before the clear cannot match a newer box.
    EXPECT_GT(AddBox({"after", "T", 0, "", 0, 0}), newest) << "numbers go on after a clear";
    EXPECT_EQ(Boxes().size(), 1u);
}

} // namespace
} // namespace vx::forms
