// TransactionTest.cpp - Transaction.Validate through the dispatch interface:
// the check digit, the card range and the rights to the type, each case a
// row with its card, range columns, types and the entries it records.
#include <gtest/gtest.h>

#include "platform/com/LateBinding.h"
#include "sendrix/testing/LibrarySeed.h"
#include "sendrix/testing/SendrixTest.h"

namespace vx::sendrix {
namespace {

using com::Call;
using com::Get;
using Entries_ = std::vector<std::string>;
using testing::AccountRow;
using testing::RangeRow;
using testing::SendrixTest;

// The texts are matched whole and in order against the transaction's entries, leading comma
// included. A row therefore also fails when a step records one entry more than it lists.
constexpr const char* kLuhn = ",LUHN Validation Failed";
constexpr const char* kNoRange = ",Card Number Invalid For Account: No IIN Record Found";
constexpr const char* kPanLength = ",PAN Length Invalid For This Card Scheme";
constexpr const char* kIssue = ",Issue Number Length Invalid For This Card Scheme";
constexpr const char* kRefused = ",IIN Table Is Set To Not Accept This Card";
constexpr const char* kStart = ",Start Date Not Set When Required By IIN Table";
constexpr const char* kUserType = ",User Cannot Do Specified Transaction Type";
constexpr const char* kAccountType = ",Account Selected Cannot Do Specified Transaction Type";
// Only the start of an entry: what follows the blank depends on the failure, so the test that uses
// it compares the beginning and the length, not the whole text.
constexpr const char* kFailed = ",Failed To Validate Transaction: ";

// The track-2 text of a card number: ";", the number, "=", expiry 2812,
// further data, "?" and the check character "0".
std::string Track(const std::string& card) {
    return ";" + card + "=2812101?0";
}

class TransactionTest : public SendrixTest {
protected:
    // User 7 is the one that Merchant links and ValidatedUser logs in, so id, name and password
    // have to agree in all three places. No account is written here; a test that needs one calls
    // Merchant or AddAccount itself.
    void SetUp() override {
        SendrixTest::SetUp();
        database_ = Connected();
        testing::AddUser(Info(), 7, "clerk", "pw");
    }

    // The account "0011223" with `types`, linked to user 7 with `userTypes`.
    void Merchant(const std::string& types, const ado::DbValue& userTypes) {
        // The id 1 ties the account row to the link row. `userTypes` is a DbValue so that a case
        // can store Null (std::monostate) as well as an empty text.
        testing::AddAccount(Info(), AccountRow{.id = 1, .number = "0011223", .txnTypes = types});
        testing::LinkUserAccount(Info(), 7, 1, userTypes);
    }

    // Sets only the number and reads nothing. What Validate needs beyond it has to come from the
    // database argument, which is why a case without that argument finds no range.
    vb::ObjectRef Account() {
        vb::ObjectRef account = Create("Account");
        com::Let(account, "AccountNumber", "0011223");
        return account;
    }

    // The result of the log-in is not tested here. If it failed, the tests would show it only as
    // other entries than those expected.
    vb::ObjectRef ValidatedUser() {
        vb::ObjectRef user = Create("User");
        Call(user, "ValidateUser", vb::Variant(database_), "clerk", "pw");
        return user;
    }

    // Rows fill this by position and may stop early: {"4111111111111111", "", "0124"} sets pan,
    // issue and start and leaves type at "01". A new field belongs at the end, or the values in
    // the rows shift.
    struct Fields {
        std::string pan;
        std::string issue = "";
        std::string start = "";
        std::string type = "01";
    };

    // A transaction on `account` (or none) with the fields, validated with the
    // arguments given (Missing for those left out); its entries.
    Entries_ Validate(const Fields& f, const vb::Variant& user, const vb::ObjectRef& account,
                      const vb::Variant& database) {
        // A new object for each call, so the entries of one row cannot appear in the next.
        vb::ObjectRef transaction = Create("Transaction");
        // The account reaches the transaction twice, as its property and as an argument of
        // Validate. With a null `account` both are left out together.
        if (account) com::SetRef(transaction, "Account", account);
        com::Let(transaction, "PAN", f.pan);
        com::Let(transaction, "Issue", f.issue);
        com::Let(transaction, "Start", f.start);
        com::Let(transaction, "TxnType", f.type);
        const vb::Variant accountArgument = account ? vb::Variant(account) : vb::Variant::Missing();
        // The result is 0 for an accepted card and for a refused one, so the verdict can be read
        // only from the entries. EXPECT lets the entries be compared even when the number differs.
        EXPECT_EQ(vb::CLng(Call(transaction, "Validate", user, accountArgument, database)), 0);
        return Entries(transaction);
    }

    vb::ObjectRef database_;
};

// The rows fix the order of the checks: check digit, range, length, issue number, acceptance,
// start date. With no range found the later ones have nothing to test, so 6011000000000005 gives
// kLuhn and kNoRange alone. 4111111111111111 adds up to 30 under the Luhn rule and passes; ending
// in 2 it adds up to 31 and fails. For a read card the issue and start checks are skipped, while
// length, check digit and acceptance still count.
TEST_F(TransactionTest, CardRangeChecksRecordEachRefusalInOrder) {
    struct Row {
        const char* id;
        Fields fields;
        RangeRow range;
        Entries_ entries;
    } rows[] = {
        {"all-pass", {"4111111111111111", "", "", "01"}, {}, {}},
        {"pan-length-not-listed",
         {"510510510510515"},
         {.panLength = "13,16", .low = "51", .high = "559"},
         {kPanLength}},
        {"pan-length-16-of-16-19", {"4111111111111111"}, {.panLength = "16,19"}, {}},
        {"pan-length-19-of-16-19", {"4000000000000000006"}, {.panLength = "16,19"}, {}},
        {"pan-length-18-of-16-19", {"400000000000000002"}, {.panLength = "16,19"}, {kPanLength}},
        {"pan-length-items-with-blanks", {"4000000000000000006"}, {.panLength = "16, 19"}, {}},
        {"pan-length-item-without-digits", {"4111111111111111"}, {.panLength = "x,y"}, {kPanLength}},
        {"issue-length-0-none", {"4111111111111111"}, {.issueLength = std::int64_t{0}}, {}},
        {"issue-length-0-given", {"4111111111111111", "1"}, {.issueLength = std::int64_t{0}}, {kIssue}},
        {"issue-length-2-short", {"4111111111111111", "1"}, {.issueLength = std::int64_t{2}}, {kIssue}},
        {"issue-length-2-given", {"4111111111111111", "01"}, {.issueLength = std::int64_t{2}}, {}},
        {"not-accepted", {"4111111111111111"}, {.accept = std::int64_t{0}}, {kRefused}},
        {"start-required-missing", {"4111111111111111"}, {.startDateType = std::int64_t{-1}}, {kStart}},
        {"start-required-given", {"4111111111111111", "", "0124"}, {.startDateType = std::int64_t{-1}}, {}},
        {"read-card-skips-issue-and-start",
         {Track("4111111111111111")},
         {.issueLength = std::int64_t{2}, .startDateType = std::int64_t{-1}},
         {}},
        {"read-card-length-of-its-number", {Track("4111111111111111")}, {.panLength = "19"}, {kPanLength}},
        {"read-card-check-digit", {Track("4111111111111112")}, {}, {kLuhn}},
        {"read-card-refused", {Track("4111111111111111")}, {.accept = std::int64_t{0}}, {kRefused}},
        {"check-digit-and-no-range", {"6011000000000005"}, {}, {kLuhn, kNoRange}},
        {"no-range", {"6011000000000004"}, {}, {kNoRange}},
        {"several-in-order",
         {"510510510510515", "1"},
         {.accept = std::int64_t{0}, .issueLength = std::int64_t{2}, .panLength = "13,16",
          .startDateType = std::int64_t{-1}, .low = "51", .high = "559"},
         {kPanLength, kIssue, kRefused, kStart}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // Each row needs its range to be the only one: a range left from the row before could
        // match the same card and hide the refusal under test.
        Info()->Execute("DELETE FROM IINTable");
        testing::AddRange(Info(), row.range);
        // With the user Missing no rights are checked, so the list holds card checks only.
        // Merchant is not called either: the range is found by the account number alone.
        EXPECT_EQ(Validate(row.fields, vb::Variant::Missing(), Account(), vb::Variant(database_)), row.entries);
    }
}

// User and account are tested independently, the user's entry first, and one refusal does not stop
// the other. The rows show "01" allowed by P and "04" by CA; a letter code works too, but only in
// its exact case. List items are compared whole, so "PC" does not allow "P". A user with empty or
// Null types ends the rights check: "no-user-types" has no account types either, yet records one
// entry.
TEST_F(TransactionTest, RightsOfTheUserAndTheAccountAreCheckedApart) {
    // Written once before the loop because the rows differ only in rights; the card passes its
    // range in all of them.
    testing::AddRange(Info(), RangeRow{});
    struct Row {
        const char* id;
        const char* accountTypes;
        ado::DbValue userTypes;
        const char* type;
        Entries_ entries;
    } rows[] = {
        {"code-of-04", "P,CA,PC", std::string("P,CA"), "04", {}},
        {"letter-P", "P,CA,PC", std::string("P,CA"), "P", {}},
        {"refund-neither", "P,CA,PC", std::string("P,CA"), "R", {kUserType, kAccountType}},
        {"PC-account-only", "P,CA,PC", std::string("P,CA"), "PC", {kUserType}},
        {"lower-case-p", "P,CA,PC", std::string("P,CA"), "p", {kUserType, kAccountType}},
        {"unknown-type", "P,CA,PC", std::string("P,CA"), "06", {kUserType, kAccountType}},
        {"items-compared-whole", "PC", std::string("PC"), "P", {kUserType, kAccountType}},
        {"user-P-R-01", "P,R", std::string("P,R"), "01", {}},
        {"user-P-R-04", "P,R,CA", std::string("P,R"), "04", {kUserType}},
        {"no-account-types", "", std::string("P"), "01", {kAccountType}},
        {"no-user-types", "", std::string(""), "R", {",User Has No Txn Types Set. Processing Not Possible"}},
        {"null-user-types", "P", std::monostate{}, "01", {",User Has No Txn Types Set. Processing Not Possible"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // Merchant writes account 1 and its link again for each row, so the previous ones must go
        // first, or the earlier types would still be there. The user row stays, as SetUp adds it
        // once.
        Info()->Execute("DELETE FROM Accounts");
        Info()->Execute("DELETE FROM TesselAccounts");
        Info()->Execute("DELETE FROM UserAccounts");
        Merchant(row.accountTypes, row.userTypes);
        Fields fields{"4111111111111111"};
        fields.type = row.type;
        // The user logs in anew for each row, after Merchant has written that row's types.
        EXPECT_EQ(Validate(fields, vb::Variant(ValidatedUser()), Account(), vb::Variant(database_)), row.entries);
    }
}

// Two refusals that are easily confused: a user with no account at all, and a user who has
// accounts but not the transaction's. In both the range accepts the card, so the one entry comes
// from the rights step.
TEST_F(TransactionTest, RightsNeedAnAccountOfTheUser) {
    testing::AddRange(Info(), RangeRow{});
    Merchant("P", std::string("P"));
    Fields fields{"4111111111111111"};
    const vb::Variant db = vb::Variant(database_);

    // Another user with no account at all.
    testing::AddUser(Info(), 9, "nobody", "pw");
    // User 9 logs in with a valid name and password but has no link row; that alone separates this
    // case from clerk's.
    vb::ObjectRef stranger = Create("User");
    Call(stranger, "ValidateUser", db, "nobody", "pw");
    EXPECT_EQ(Validate(fields, vb::Variant(stranger), Account(), db),
              Entries_{",User Has No Accounts To Do Transactions"});

    // The transaction's account is not one of the user's.
    testing::AddAccount(Info(), AccountRow{.id = 2, .number = "0099999", .txnTypes = "P"});
    // The second account gets a range of its own. Without it the list would also hold kNoRange,
    // and the missing link would not be the only cause.
    testing::AddRange(Info(), RangeRow{.account = "0099999"});
    vb::ObjectRef other = Create("Account");
    com::Let(other, "AccountNumber", "0099999");
    EXPECT_EQ(Validate(fields, vb::Variant(ValidatedUser()), other, db),
              Entries_{",User Cannot Process Transactions On Specified Account"});
}

// The transaction is built to fail every step: a wrong check digit, a range that does not accept
// the card, and type R, which neither user nor account has. A step that runs thus leaves an entry,
// and a missing entry shows that it was skipped. The check digit needs no argument, so kLuhn is in
// every row.
TEST_F(TransactionTest, MissingArgumentsSkipTheirSteps) {
    testing::AddRange(Info(), RangeRow{.accept = std::int64_t{0}});
    Merchant("P", std::string("P"));
    const vb::Variant db = vb::Variant(database_);
    const vb::Variant missing = vb::Variant::Missing();
    Fields refund{"4111111111111112"};
    refund.type = "R";
    struct Row {
        const char* id;
        bool user;
        bool account;
        bool database;
        Entries_ entries;
    } rows[] = {
        {"all", true, true, true, {kLuhn, kRefused, kUserType, kAccountType}},
        {"no-user", false, true, true, {kLuhn, kRefused}},
        // Without an account the transaction's number is empty, so none of the user's.
        {"no-account", true, false, true, {kLuhn, ",User Cannot Process Transactions On Specified Account"}},
        {"no-database-uses-the-ranges-held", true, true, false, {kLuhn, kNoRange}},
        {"neither", false, false, true, {kLuhn}},
        {"nothing-at-all", false, false, false, {kLuhn}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // A null ObjectRef makes Validate leave the account out altogether, property and argument;
        // `missing` does the same for user and database.
        EXPECT_EQ(Validate(refund, row.user ? vb::Variant(ValidatedUser()) : missing,
                           row.account ? Account() : vb::ObjectRef(), row.database ? db : missing),
                  row.entries);
    }
    // Nothing given in place of an object counts as no object.
    EXPECT_EQ(Validate(refund, vb::Variant::Nothing(), Account(), db), (Entries_{kLuhn, kRefused}));
}

// An empty number does not count as a failed check digit: it gives one entry of the general kind
// and none from the range or the rights, though all three arguments are given.
TEST_F(TransactionTest, EmptyCardNumberRecordsOneFailureAndStops) {
    testing::AddRange(Info(), RangeRow{});
    Merchant("P", std::string("P"));
    const Entries_ entries = Validate(Fields{""}, vb::Variant(ValidatedUser()), Account(), vb::Variant(database_));
    // ASSERT, because the next lines index entries[0], which must not be reached with an empty
    // list.
    ASSERT_EQ(entries.size(), 1u);
    // rfind with position 0 can match only at the start, so this tests the prefix. The size test
    // after it requires some text behind the prefix without fixing its wording.
    EXPECT_EQ(entries[0].rfind(kFailed, 0), 0u) << entries[0];
    EXPECT_GT(entries[0].size(), std::string(kFailed).size());
}

// The only range is for another account, and "0055555" has no row. The transaction reports just
// the result, no range, while the two causes are recorded on the account object.
TEST_F(TransactionTest, FailuresOfTheAccountStayInTheAccountsList) {
    testing::AddRange(Info(), RangeRow{});
    vb::ObjectRef account = Create("Account");
    com::Let(account, "AccountNumber", "0055555");
    EXPECT_EQ(Validate(Fields{"4111111111111111"}, vb::Variant::Missing(), account, vb::Variant(database_)),
              Entries_{kNoRange});
    // The first text has a blank after its comma and the second has none; both are compared
    // exactly. The second ends with the account number asked for.
    EXPECT_EQ(Entries(account), (Entries_{", Account Not Found: Cannot Return Account Values",
                                          ",Failed To Get IIN Table For Account 0055555"}));
}

} // namespace
} // namespace vx::sendrix
