// clsTenderHistoriesTest.cpp - the public tender-history classes, created by
// ProgID and used late-bound as the host uses them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eft/testing/EftTest.h"
#include "platform/com/Creation.h"
#include "platform/com/Enumerator.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Transcript.h"

namespace vx::eft {
namespace {

using vb::Variant;

// Exercises the tender-history collection purely by name, starting from a collection created by
// ProgID for each test. Add passes a record's values and returns the new record or null, and Keys
// lists the numeric keys in enumeration order. The tests use the two to follow the key counter,
// which runs on through a clear and ends at the 16-bit limit, and to tell failures that return
// quietly from those that show a box.
class clsTenderHistoriesTest : public testing::EftTest {
protected:
    void SetUp() override {
        EftTest::SetUp();
        histories_ = com::CreateObject("EFT.clsTenderHistories");
    }

    vb::ObjectRef Add(const char* tenderKey, const char* description, int type, const char* amount) {
        return com::Call(histories_, "Add", tenderKey, description, type, amount).GetObject();
    }
    std::vector<std::int32_t> Keys() {
        std::vector<std::int32_t> keys;
        com::ForEach(histories_, [&](Variant& item) {
            keys.push_back(vb::CLng(com::Get(item.GetObject(), "Key")));
            return true;
        });
        return keys;
    }

    vb::ObjectRef histories_;
};

TEST_F(clsTenderHistoriesTest, FreshRecordHoldsEmptyTextsAndZeros) {
    const vb::ObjectRef record = com::CreateObject("EFT.clsTenderHistory");
    // Members are found by their exact spelling at run time, so Descriptiion has to be written
    // this way here and in the tests below.
    for (const char* name : {"TenderKey", "Descriptiion"}) EXPECT_EQ(vb::CStr(com::Get(record, name)), "") << name;
    for (const char* name : {"TenderType", "Amount", "Key"}) EXPECT_EQ(vb::CStr(com::Get(record, name)), "0") << name;
}

TEST_F(clsTenderHistoriesTest, AddSetsFieldsAndNumericKeysThatClearDoesNotReset) {
    const vb::ObjectRef first = Add("12", "Visa", 3, "25.10");
    ASSERT_TRUE(first);
    EXPECT_EQ(vb::CStr(com::Get(first, "TenderKey")), "12");
    EXPECT_EQ(vb::CStr(com::Get(first, "Descriptiion")), "Visa");
    EXPECT_EQ(vb::CInt(com::Get(first, "TenderType")), 3);
    // The amount is held as a number, not as the text given, so "25.10" comes back without its
    // trailing zero.
    EXPECT_EQ(vb::CStr(com::Get(first, "Amount")), "25.1");
    EXPECT_EQ(com::Get(first, "Key").Kind(), vb::VarKind::Integer);
    Add("13", "Cash", 1, "5");
    EXPECT_EQ(Keys(), (std::vector<std::int32_t>{1, 2}));

    com::Call(histories_, "ClearCollection");
    EXPECT_EQ(vb::CLng(com::Get(histories_, "Count")), 0);
    Add("14", "Cash", 1, "5");
    // Two records were added before the clear, so the next one gets 3: the counter outlives the
    // records it numbered.
    EXPECT_EQ(Keys(), (std::vector<std::int32_t>{3}));
    // The collection key is the number's text.
    EXPECT_EQ(vb::CStr(com::Get(com::Get(histories_, "Item", "3").GetObject(), "Descriptiion")), "Cash");
}

TEST_F(clsTenderHistoriesTest, AddPastTheSixteenBitCounterReturnsNull) {
    // 32767 is the largest signed 16-bit number, so each of these calls still gets a key. The
    // first null ends the test with the number of the call that gave it.
    for (int i = 1; i <= 32767; ++i) {
        if (!Add("1", "Cash", 1, "1")) FAIL() << "Add " << i << " returned null";
    }
    // The call after the last free key adds nothing: the result is null, Count stays at 32767 and
    // no box appears.
    EXPECT_FALSE(Add("1", "Cash", 1, "1"));
    EXPECT_EQ(vb::CLng(com::Get(histories_, "Count")), 32767);
    EXPECT_TRUE(forms::transcript::Boxes().empty());
}

TEST_F(clsTenderHistoriesTest, RemoveMatchesTheNumericKey) {
    for (int i = 0; i < 6; ++i) Add("1", "Cash", 1, "1");
    EXPECT_TRUE(vb::CBool(com::Call(histories_, "Remove", "5")));
    // The remaining records keep their keys and are not renumbered, so after removing 5 the sixth
    // record is still 6.
    EXPECT_EQ(Keys(), (std::vector<std::int32_t>{1, 2, 3, 4, 6}));
    EXPECT_FALSE(vb::CBool(com::Call(histories_, "Remove", "5")));
    EXPECT_FALSE(vb::CBool(com::Call(histories_, "Remove", "05")));
}

TEST_F(clsTenderHistoriesTest, ItemOfNoRecordShowsTheErrorAndGivesNull) {
    Add("1", "Cash", 1, "1");
    Add("2", "Visa", 3, "2");
    EXPECT_EQ(vb::CStr(com::Get(com::Get(histories_, "Item", 2).GetObject(), "Descriptiion")), "Visa");
    EXPECT_TRUE(forms::transcript::Boxes().empty());

    // Both answers must be queued before the calls that show the boxes. A position past the end
    // gives the first message, an unknown key the second, and each call still returns null.
    Script({forms::step::Answer(forms::vbOK, "Subscript out of range"),
            forms::step::Answer(forms::vbOK, "Invalid procedure call or argument")});
    EXPECT_FALSE(com::Get(histories_, "Item", 99).GetObject());
    EXPECT_FALSE(com::Get(histories_, "Item", "7").GetObject());
    EXPECT_EQ(forms::transcript::Boxes().size(), 2u);
}

} // namespace
} // namespace vx::eft
