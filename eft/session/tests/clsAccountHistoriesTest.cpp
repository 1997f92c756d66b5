// clsAccountHistoriesTest.cpp - the public card payment collection, created
// by ProgID and used late-bound as the providers and the host use it.
#include <gtest/gtest.h>

#include <string>

#include "eft/data/clsEncrypt.h"
#include "eft/data/clsAccountHistories.h"
#include "eft/data/modSessionStartup.h"
#include "eft/testing/EftTest.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"

namespace vx::eft {
namespace {

using vb::Variant;

// Checks the account history collection through late-bound calls on an object created by ProgID,
// as outside callers reach it. SetUp makes a new collection for each test, and Add fills in a full
// argument list so that a test names only the values it cares about. The tests cover coding and
// masking of card data, rounding, keys and look-ups, and the shared collection.
class clsAccountHistoriesTest : public testing::EftTest {
protected:
    void SetUp() override {
        EftTest::SetUp();
        histories_ = com::CreateObject("EFT.clsAccountHistories");
    }

    // The arguments are passed by position, so their order must match the collection's Add. Only
    // the card and number1, read back as CustomNumber1, vary between tests.
    vb::ObjectRef Add(const std::string& card, double number1 = 0) {
        return com::Call(histories_, "Add", 7, 0, 100, 1, vb::CDate(Variant("2026-01-02 10:00:00")), card, "1229",
                         "12.50", "0", "0", "Main St", "12345", "00", "Y", "M", "t1", "", "", "", "", number1, 0.0,
                         0.0, 0.0, 0.0, 0, "sig")
            .GetObject();
    }

    vb::ObjectRef histories_;
};

TEST_F(clsAccountHistoriesTest, AddCodesMasksAndStampsTheRecord) {
    // Set before Add because the record takes its Tenderid from this global: 9 is not among the
    // values Add passes.
    gintCurrentTenderID = 9;
    const auto record = Add("4111111111111234");
    ASSERT_TRUE(record);
    // Sixteen characters give twelve X and the last four digits.
    EXPECT_EQ(com::Get(record, "MaskedAcNo").GetString(), "XXXXXXXXXXXX1234");
    const std::string coded = com::Get(record, "AccountNumber").GetString();
    EXPECT_NE(coded, "4111111111111234");
    clsEncrypt encrypt;
    EXPECT_EQ(encrypt.DeCode(coded), "4111111111111234");
    EXPECT_EQ(encrypt.DeCode(com::Get(record, "Street").GetString()), "Main St");
    EXPECT_EQ(encrypt.DeCode(com::Get(record, "Zip").GetString()), "12345");
    EXPECT_EQ(vb::CLng(com::Get(record, "Tenderid")), 9);
    EXPECT_FALSE(vb::CBool(com::Get(record, "SaveToDB")));
}

TEST_F(clsAccountHistoriesTest, MasksAndRoundsAsTheTableSays) {
    struct Case {
        const char* id;
        std::string card;
        double number;
        std::string mask;
        std::int32_t stored;
    } cases[] = {
        {"three characters", "123", 2.5, "123", 2},
        {"four characters", "1234", 3.5, "1234", 4},
        {"five characters", "12345", -2.5, "X2345", -2},
        {"empty", "", 1.4, "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const auto record = Add(c.card, c.number);
        ASSERT_TRUE(record);
        EXPECT_EQ(com::Get(record, "MaskedAcNo").GetString(), c.mask);
        EXPECT_EQ(vb::CLng(com::Get(record, "CustomNumber1")), c.stored);
    }
}

TEST_F(clsAccountHistoriesTest, KeysRunOnAndLookUpsMissQuietly) {
    const auto first = Add("1111");
    const auto second = Add("2222");
    EXPECT_EQ(com::Get(first, "Key").GetString(), "1");
    // A text index looks up by key and a number by position. The two differ once a record is
    // removed: after "1" is gone, position 1 holds the second record, whose key is still "2".
    EXPECT_EQ(com::Get(histories_, "Item", "2").GetObject().Get(), second.Get());
    EXPECT_EQ(com::Get(histories_, "Item", 1).GetObject().Get(), first.Get());
    EXPECT_FALSE(com::Get(histories_, "Item", 0).GetObject());
    EXPECT_FALSE(com::Get(histories_, "Item", "9").GetObject());
    EXPECT_FALSE(vb::CBool(com::Call(histories_, "Remove", "9")));
    EXPECT_EQ(vb::CLng(com::Get(histories_, "Count")), 2);
    EXPECT_TRUE(vb::CBool(com::Call(histories_, "Remove", "1")));
    EXPECT_EQ(com::Get(histories_, "Item", 1).GetObject().Get(), second.Get());
    com::Call(histories_, "ClearCollection");
    EXPECT_EQ(vb::CLng(com::Get(histories_, "Count")), 0);
    // Clearing empties the collection but does not restart the key counter, so the next record
    // after "1" and "2" gets "3".
    EXPECT_EQ(com::Get(Add("3333"), "Key").GetString(), "3");
    // A record kept by its caller outlives its removal.
    EXPECT_EQ(com::Get(first, "MaskedAcNo").GetString(), "1111");
}

// The global must still be empty when the test starts. The first AccountHistories() call gives an
// object, and the second must return that same one, not another collection.
TEST_F(clsAccountHistoriesTest, SharedCollectionIsCreatedOnFirstUse) {
    EXPECT_FALSE(gobjAccountHistories);
    const auto shared = AccountHistories();
    EXPECT_TRUE(shared);
    EXPECT_EQ(AccountHistories().Get(), shared.Get());
}

} // namespace
} // namespace vx::eft
