// AccountTest.cpp - an account's details, its card-range table and the
// lookup of a card's range, through the Account class on the configuration
// data source.
#include <gtest/gtest.h>

#include "platform/com/ArgConversion.h"
#include "platform/com/LateBinding.h"
#include "sendrix/testing/LibrarySeed.h"
#include "sendrix/testing/SendrixTest.h"

namespace vx::sendrix {
namespace {

using com::Call;
using com::Get;
using testing::AccountRow;
using testing::RangeRow;
using testing::SendrixTest;

// Drives the Account class by name, as a client would, against rows each test writes itself. Rows
// go in through the OLE DB connection of Info(), while the account reads them through the Database
// wrapper held in database_. A typical case adds rows, creates an account by number, loads its
// details or its range table, and then checks properties and the Errors list. The table must be
// built before a card can find a range.
class AccountTest : public SendrixTest {
protected:
    // The base class seeds the data source that Connected() opens, so it has to run first.
    void SetUp() override {
        SendrixTest::SetUp();
        database_ = Connected();
    }

    // Sets the number only; the account holds no stored details until GetAccountDetails or
    // BuildIINTable is called.
    vb::ObjectRef AccountNumbered(const std::string& number) {
        vb::ObjectRef account = Create("Account");
        com::Let(account, "AccountNumber", number);
        return account;
    }

    // The scheme of the range FindIINRecord gives `card`, "" for none.
    static std::string FoundScheme(const vb::ObjectRef& account, const std::string& card) {
        vb::Variant number = card;
        // The call is expected to return 0 even for a card that finds nothing or fails, so the
        // outcome is read from IINRecord instead.
        EXPECT_EQ(vb::CLng(Call(account, "FindIINRecord", vb::Variant::ByRef(number))), 0);
        const vb::Variant found = Get(account, "IINRecord");
        return com::IsNothing(found) ? std::string() : vb::CStr(Get(found.GetObject(), "SchemeName"));
    }

    // The scheme is named after the id, so the result of a lookup shows which range answered: id 7
    // gives "R7".
    void Range(const std::string& account, std::int32_t id, const std::string& low, const std::string& high) {
        testing::AddRange(Info(), RangeRow{.account = account, .id = id, .scheme = "R" + std::to_string(id),
                                           .low = low, .high = high});
    }

    vb::ObjectRef database_;
};

// Only the exact text "No" switches AVS and CV2 off. Other spellings, an empty text, Null and the
// number 0 all read as true.
TEST_F(AccountTest, DetailsComeFromTheAccountsRowAndItsCurrency) {
    struct Row {
        const char* id;
        ado::DbValue avs;
        bool expected;
    } rows[] = {
        {"No", std::string("No"), false},         {"NO", std::string("NO"), true},
        {"no", std::string("no"), true},          {"empty", std::string(""), true},
        {"null", std::monostate{}, true},         {"Yes", std::string("Yes"), true},
        {"zero", std::int64_t{0}, true},
    };
    std::int32_t next = 20;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // A number of its own for each row keeps earlier rows from answering. Counting starts at
        // 21, so the "No" row becomes N21, the account used again after the loop.
        const std::string number = "N" + std::to_string(++next);
        testing::AddAccount(Info(), AccountRow{.id = next, .name = "Shop", .number = number, .txnTypes = "P,R",
                                               .avs = row.avs, .cv2 = row.avs, .modifiers = "0100"});
        vb::ObjectRef account = AccountNumbered(number);
        EXPECT_EQ(vb::CLng(Call(account, "GetAccountDetails", vb::Variant(database_))), 0);
        EXPECT_EQ(Entries(account), std::vector<std::string>{});
        EXPECT_EQ(vb::CBool(Get(account, "AVS")), row.expected);
        EXPECT_EQ(vb::CBool(Get(account, "CV2")), row.expected);
        EXPECT_EQ(vb::CLng(Get(account, "AccountID")), next);
    }
    // The two tables now hold different names for N21, which shows which of them AccountName is
    // taken from. "\x80" is the euro sign in the Windows-1252 code page.
    Info()->Run("UPDATE TesselAccounts SET AccountName = 'Tessel name', AccountCurrency = 'Euro', "
                "PrecedingCharacters = ? WHERE AccountNumber = 'N21'",
                {std::string("\x80")}, nullptr, ado::adCmdText);
    vb::ObjectRef account = AccountNumbered("N21");
    Call(account, "GetAccountDetails", vb::Variant(database_));
    EXPECT_EQ(vb::CStr(Get(account, "AccountName")), "Shop") << "the Accounts column is read first";
    EXPECT_EQ(vb::CStr(Get(account, "CurrencyName")), "Euro");
    EXPECT_EQ(vb::CStr(Get(account, "CurrencySymbol")), "\x80");
    EXPECT_EQ(vb::CStr(Get(account, "CurrencyPosition")), "Start");
    EXPECT_EQ(vb::CStr(Get(account, "Modifiers")), "0100");
    EXPECT_EQ(vb::CStr(Get(account, "TransactionsAllowed")), "P,R");

    // Repeats the check with the default row, whose symbol "\xA3" is the pound sign in
    // Windows-1252.
    testing::AddAccount(Info(), AccountRow{.id = 40, .number = "0011223"});
    vb::ObjectRef pounds = AccountNumbered("0011223");
    Call(pounds, "GetAccountDetails", vb::Variant(database_));
    EXPECT_EQ(vb::CStr(Get(pounds, "CurrencySymbol")), "\xA3");
    EXPECT_EQ(vb::CStr(Get(pounds, "CurrencyPosition")), "Start");
}

TEST_F(AccountTest, UnknownAccountKeepsItsPropertiesAndRecordsNotFound) {
    // The quotes belong to the value being looked up. Read as SQL, the OR would match the account
    // added below, so "not found" shows that the number is compared as a whole.
    vb::ObjectRef account = AccountNumbered("nope' OR '1'='1");
    com::Let(account, "AccountName", "kept");
    testing::AddAccount(Info(), AccountRow{});
    Call(account, "GetAccountDetails", vb::Variant(database_));
    EXPECT_EQ(Entries(account), std::vector<std::string>{", Account Not Found: Cannot Return Account Values"});
    EXPECT_EQ(vb::CStr(Get(account, "AccountName")), "kept");
    // Still empty, so the failed lookup did not derive a currency position either.
    EXPECT_EQ(vb::CStr(Get(account, "CurrencyPosition")), "");
}

// A card is cut to the length of each bound before comparing. For 51 to 559, card 5590... gives 55
// >= 51 and 559 <= 559, so it is inside; 5600... gives 560 > 559 and is outside.
TEST_F(AccountTest, CardNumbersFindTheFirstRangeWhosePrefixBoundsHoldThem) {
    struct Bounds {
        std::int32_t id;
        const char* low;
        const char* high;
    };
    // Where two ranges hold the card, id 7 is written first and id 3 still wins, so the order
    // comes from the id and not from insertion. In the row with leading zeros, "04" and "0499" act
    // as 4 and 499: card 4990... gives 4 >= 4 and 499 <= 499. A card shorter than the bound, such
    // as "5", finds nothing and records no failure.
    struct Row {
        const char* id;
        std::vector<Bounds> ranges;
        const char* card;
        const char* scheme;
    } rows[] = {
        {"in-both-smaller-id-wins", {{7, "5100", "5199"}, {3, "51", "559"}}, "5105105105105100", "R3"},
        {"top-of-range", {{7, "5100", "5199"}, {3, "51", "559"}}, "5590000000000005", "R3"},
        {"above-range", {{7, "5100", "5199"}, {3, "51", "559"}}, "5600000000000003", ""},
        {"below-range", {{3, "51", "559"}}, "5099999999999999", ""},
        {"second-range", {{3, "51", "519"}, {7, "5200", "5299"}}, "5250000000000000", "R7"},
        {"six-digit-range", {{1, "400000", "499999"}}, "4929000000000006", "R1"},
        {"six-digit-range-misses", {{1, "400000", "499999"}}, "5105105105105100", ""},
        {"unequal-lengths-in", {{1, "34", "379"}}, "3799000000000000", "R1"},
        {"unequal-lengths-out", {{1, "34", "379"}}, "3800000000000000", ""},
        {"leading-zeros-ignored", {{1, "04", "0499"}}, "4990000000000000", "R1"},
        {"short-card", {{1, "51", "559"}}, "5", ""},
    };
    std::int32_t next = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // Numbers A1, A2 and so on keep the ranges of one row out of the next row's table.
        const std::string number = "A" + std::to_string(++next);
        for (const auto& b : row.ranges) Range(number, b.id, b.low, b.high);
        vb::ObjectRef account = AccountNumbered(number);
        EXPECT_EQ(vb::CLng(Call(account, "BuildIINTable", vb::Variant(database_))), 0);
        EXPECT_TRUE(com::IsNothing(Get(account, "IINRecord"))) << "building leaves no range chosen";
        EXPECT_EQ(FoundScheme(account, row.card), row.scheme);
        EXPECT_EQ(Entries(account), std::vector<std::string>{});
    }
}

TEST_F(AccountTest, LookupFollowsTheLastCardAndFailsOnPrefixesThatAreNoNumber) {
    Range("0011223", 3, "51", "559");
    Range("0011223", 4, "4", "4");
    vb::ObjectRef account = AccountNumbered("0011223");
    Call(account, "BuildIINTable", vb::Variant(database_));
    EXPECT_EQ(FoundScheme(account, "5105105105105100"), "R3");
    EXPECT_EQ(FoundScheme(account, "4111111111111111"), "R4");
    // A card outside both ranges clears the previous choice and is not a failure.
    EXPECT_EQ(FoundScheme(account, "6011000000000004"), "");
    EXPECT_EQ(Entries(account), std::vector<std::string>{});
    struct Row {
        const char* id;
        const char* card;
    } rows[] = {{"letter", "5X05105105105100"}, {"empty", ""}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // OneFailure accepts exactly one entry, so the failure of the previous row has to be
        // cleared.
        Call(Get(account, "Errors").GetObject(), "Reset");
        // Choosing a range first proves that the failing lookup below clears it, rather than
        // finding it already empty.
        EXPECT_EQ(FoundScheme(account, "5105105105105100"), "R3");
        // "5X" and an empty text cannot be read as numbers, which is recorded as a failure, unlike
        // a valid card that no range holds.
        EXPECT_EQ(FoundScheme(account, row.card), "");
        EXPECT_TRUE(testing::OneFailure(account, ",Error Finding IIN Record: "));
    }
}

// A second build adds to the table instead of replacing it. The copies are equal in content, so
// the test tells them apart by object identity.
TEST_F(AccountTest, BuildingTwiceHoldsEveryRangeTwiceAndTheFirstCopyWins) {
    Range("0011223", 3, "51", "559");
    vb::ObjectRef account = AccountNumbered("0011223");
    Call(account, "BuildIINTable", vb::Variant(database_));
    Call(account, "BuildIINTable", vb::Variant(database_));
    EXPECT_EQ(FoundScheme(account, "5105105105105100"), "R3");
    // Keeps a reference to the first copy, because later lookups replace IINRecord.
    vb::ObjectRef first = Get(account, "IINRecord").GetObject();
    EXPECT_EQ(FoundScheme(account, "5105105105105100"), "R3");
    EXPECT_EQ(Get(account, "IINRecord").GetObject().Get(), first.Get());
    // With the first copy moved away the second one answers.
    com::Let(first, "HighRange", "50");
    EXPECT_EQ(FoundScheme(account, "5105105105105100"), "R3");
    vb::ObjectRef second = Get(account, "IINRecord").GetObject();
    EXPECT_NE(second.Get(), first.Get());
    EXPECT_EQ(vb::CStr(Get(second, "HighRange")), "559");
    com::Let(second, "HighRange", "50");
    // Both copies now end at 50, so a match here would mean that the table held more than two.
    EXPECT_EQ(FoundScheme(account, "5105105105105100"), "") << "two copies, no third";
}

TEST_F(AccountTest, RangeColumnsMapToTheRecordAndANullStopsTheBuild) {
    testing::AddRange(Info(), RangeRow{.id = 1, .accept = std::int64_t{-1}, .txnTypes = "P,CA",
                                       .issueLength = std::int64_t{2}, .modifiers = "0001", .panLength = "13,16",
                                       .scheme = "VISA", .startDateType = std::int64_t{-1}, .low = "4", .high = "4",
                                       .special = "S"});
    // The Null stands in the middle row, so the ranges before and after it show where reading
    // stopped.
    testing::AddRange(Info(),
                      RangeRow{.id = 2, .accept = std::monostate{}, .scheme = "NULL", .low = "51", .high = "55"});
    testing::AddRange(Info(), RangeRow{.id = 3, .scheme = "LATER", .low = "6", .high = "6"});
    vb::ObjectRef account = AccountNumbered("0011223");
    Call(account, "BuildIINTable", vb::Variant(database_));
    EXPECT_TRUE(testing::OneFailure(account, ",Error Building Accounts IIN Table: "));

    EXPECT_EQ(FoundScheme(account, "4111111111111111"), "VISA") << "the range read before the Null stays";
    EXPECT_EQ(FoundScheme(account, "5105105105105100"), "");
    EXPECT_EQ(FoundScheme(account, "6011000000000004"), "") << "no range after the Null is read";
    // The lookups above ended without a match and left IINRecord empty, so the range is chosen
    // again before its fields are read.
    FoundScheme(account, "4111111111111111");
    vb::ObjectRef range = Get(account, "IINRecord").GetObject();
    // VB stores True as -1, so the raw value is checked and not just its truth.
    EXPECT_EQ(Get(range, "Accept").GetBooleanRaw(), -1);
    EXPECT_EQ(vb::CStr(Get(range, "IINTxnTypes")), "P,CA");
    EXPECT_EQ(Get(range, "IssueLen").GetInteger(), 2);
    EXPECT_EQ(vb::CStr(Get(range, "Modifiers")), "0001");
    EXPECT_EQ(vb::CStr(Get(range, "PANLen")), "13,16");
    EXPECT_EQ(Get(range, "StartDateType").GetBooleanRaw(), -1);
    EXPECT_EQ(vb::CStr(Get(range, "LowRange")), "4");
    EXPECT_EQ(vb::CStr(Get(range, "HighRange")), "4");
    EXPECT_EQ(vb::CStr(Get(range, "SpecialHandeling")), "S");

    // An account without ranges gets a message that names its number and carries no error
    // description, hence the exact comparison in place of OneFailure.
    vb::ObjectRef empty = AccountNumbered("0099999");
    Call(empty, "BuildIINTable", vb::Variant(database_));
    EXPECT_EQ(Entries(empty), std::vector<std::string>{",Failed To Get IIN Table For Account 0099999"});
}

TEST_F(AccountTest, FailedBuildLeavesNoHalfReadRangeChosen) {
    // The range keeps the default bounds "4" to "4", so card 4111... would find it if the partly
    // read record had stayed in the table.
    testing::AddRange(Info(), RangeRow{.id = 1, .issueLength = std::monostate{}, .scheme = "HALF"});
    vb::ObjectRef account = AccountNumbered("0011223");
    Call(account, "BuildIINTable", vb::Variant(database_));
    EXPECT_TRUE(testing::OneFailure(account, ",Error Building Accounts IIN Table: "));
    // Checked before any lookup, since FindIINRecord would itself clear the choice.
    EXPECT_TRUE(com::IsNothing(Get(account, "IINRecord")));
    EXPECT_EQ(FoundScheme(account, "4111111111111111"), "");
}

} // namespace
} // namespace vx::sendrix
