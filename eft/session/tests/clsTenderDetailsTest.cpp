// clsTenderDetailsTest.cpp - the tender-details collection and the
// process-wide gobjTenderDetails, through the collection's dispatch
// interface.
#include "eft/session/clsTenderDetails.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eft/testing/EftTest.h"
#include "platform/com/Enumerator.h"
#include "platform/com/LateBinding.h"

namespace vx::eft {
namespace {

using vb::Currency;
using vb::Variant;

// Drives a tender collection by member name through late-bound calls, with a new collection for
// each test. Add builds a record from a few values and hands it back, Keys walks the enumerator to
// show which records are left and in what order, and the tests compare both with Count, Item and
// Remove. The process-wide collection is reset before and after each test, because its contents
// would otherwise carry over into the next one.
class clsTenderDetailsTest : public testing::EftTest {
protected:
    void SetUp() override {
        EftTest::SetUp();
        ResetTenderDetails();
        details_ = vb::MakeObject<clsTenderDetails>();
    }
    void TearDown() override {
        ResetTenderDetails();
        EftTest::TearDown();
    }

    // Adds a tender of `in` tendered and `out` paid out, late-bound.
    vb::ObjectRef Add(const char* in, const char* out, int key, const char* description) {
        // Each amount goes in twice, once for the amount and once for its local counterpart, so an
        // `in` of "20" reads back from both AmountIn and AmountInLocal. The two rounding errors
        // are given different values, "0" and "0.01", so that a mix-up between them shows.
        return com::Call(details_, "Add", in, in, "0", key, out, out, "0.01", description).GetObject();
    }
    std::vector<std::string> Keys() {
        std::vector<std::string> keys;
        com::ForEach(details_, [&](Variant& item) {
            keys.push_back(vb::CStr(com::Get(item.GetObject(), "Key")));
            // True asks the enumerator for the next item; without it the list would end early.
            return true;
        });
        return keys;
    }

    vb::Ref<clsTenderDetails> details_;
};

TEST_F(clsTenderDetailsTest, AddSetsFieldsAndRunningKeysThatRestartAfterClear) {
    const vb::ObjectRef first = Add("20", "0", 3, "Visa");
    ASSERT_TRUE(first);
    EXPECT_EQ(vb::CStr(com::Get(first, "AmountIn")), "20");
    EXPECT_EQ(vb::CStr(com::Get(first, "AmountInLocal")), "20");
    EXPECT_EQ(vb::CStr(com::Get(first, "RoundingInError")), "0");
    EXPECT_EQ(vb::CLng(com::Get(first, "TenderKey")), 3);
    EXPECT_EQ(vb::CStr(com::Get(first, "RoundingOutError")), "0.01");
    EXPECT_EQ(vb::CStr(com::Get(first, "Description")), "Visa");
    Add("30", "0", 4, "Cash");
    Add("0", "5", 5, "Change");
    // Keys count the calls of Add and have nothing to do with TenderKey: tenders 3, 4 and 5 get
    // "1", "2" and "3".
    EXPECT_EQ(Keys(), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(vb::CLng(com::Get(details_, "Count")), 3);

    com::Call(details_, "ClearCollection");
    EXPECT_EQ(vb::CLng(com::Get(details_, "Count")), 0);
    // Numbering starts again after a clear, so a key noted before it can name another record
    // afterwards.
    EXPECT_EQ(vb::CStr(com::Get(Add("1", "0", 1, "Cash"), "Key")), "1");
}

TEST_F(clsTenderDetailsTest, PaidOutOnlyTenderIsRecordedWithNothingTendered) {
    const vb::ObjectRef change = Add("0", "12.5", 9, "Cash back");
    EXPECT_EQ(vb::CStr(com::Get(change, "AmountIn")), "0");
    EXPECT_EQ(vb::CStr(com::Get(change, "AmountOut")), "12.5");
    EXPECT_EQ(vb::CStr(com::Get(change, "AmountOutLocal")), "12.5");
}

TEST_F(clsTenderDetailsTest, ItemByPositionOrKeyAndNullForNone) {
    Add("1", "0", 1, "first");
    Add("2", "0", 2, "second");
    Add("3", "0", 3, "third");
    struct Row {
        const char* id;
        Variant index;
        const char* description;  // nullptr: null expected
    };
    // The kind of the index decides the lookup: a number is a position counted from 1, a text is a
    // key. Position 0, position 4 of three, an unknown key and an empty Variant give null without
    // raising.
    const Row rows[] = {
        {"position-1", Variant(1), "first"},  {"key-2", Variant("2"), "second"}, {"position-3", Variant(3), "third"},
        {"position-0", Variant(0), nullptr},  {"past-end", Variant(4), nullptr}, {"unknown-key", Variant("9"), nullptr},
        {"no-usable-kind", Variant(), nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        const vb::ObjectRef item = com::Get(details_, "Item", row.index).GetObject();
        if (row.description) {
            ASSERT_TRUE(item);
            EXPECT_EQ(vb::CStr(com::Get(item, "Description")), row.description);
        } else {
            EXPECT_FALSE(item);
        }
    }
    EXPECT_EQ(vb::CStr(com::Get(com::Get(details_, "Item", 2).GetObject(), "Key")), "2");
}

TEST_F(clsTenderDetailsTest, RemoveTakesTheRecordWithThatKeyOnly) {
    Add("1", "0", 1, "first");
    const vb::ObjectRef second = Add("2", "0", 2, "second");
    Add("3", "0", 3, "third");
    EXPECT_TRUE(vb::CBool(com::Call(details_, "Remove", "2")));
    EXPECT_EQ(Keys(), (std::vector<std::string>{"1", "3"}));
    // Removing a key that is already gone answers False and leaves the other records alone.
    EXPECT_FALSE(vb::CBool(com::Call(details_, "Remove", "2")));
    EXPECT_FALSE(vb::CBool(com::Call(details_, "Remove", "7")));
    EXPECT_EQ(Keys(), (std::vector<std::string>{"1", "3"}));
    // A caller that kept the record keeps it alive.
    EXPECT_EQ(vb::CStr(com::Get(second, "Description")), "second");
}

TEST_F(clsTenderDetailsTest, ProcessCollectionIsMadeOnFirstUseAndKeptUntilReset) {
    // Testing the global does not create the collection; the call of TenderDetails() below does.
    EXPECT_FALSE(gobjTenderDetails);
    clsTenderDetails& details = TenderDetails();
    details.Add(Currency::FromWhole(10), Currency::FromWhole(10), {}, 1, {}, {}, {}, "Cash");
    EXPECT_EQ(&TenderDetails(), &details);
    EXPECT_EQ(TenderDetails().Count(), 1);
    ResetTenderDetails();
    // The reference taken above is not used past the reset; the collection is asked for again.
    EXPECT_EQ(TenderDetails().Count(), 0);
}

} // namespace
} // namespace vx::eft
