// ErrorTest.cpp - the library's classes as a caller creates them by ProgID,
// and the error list every working class carries.
#include <gtest/gtest.h>

#include "platform/com/ArgConversion.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/com/Registration.h"
#include "platform/vb/Clock.h"
#include "platform/vb/VbError.h"
#include "sendrix/SendrixModule.h"
#include "sendrix/testing/SendrixTest.h"

namespace vx::sendrix {
namespace {

using com::Call;
using com::Get;
using testing::SendrixTest;

// Exercises the library's objects through late-bound property and method calls, with no direct use
// of their C++ classes. RaisedNumber turns a raised VbError into a number that a test can compare,
// and the tests use it wherever a call must fail. The first two tests drive an Error list
// directly, and the third reads an entry that a Database wrote into its own list. The rest check
// what a newly created object holds, the order and types of its members, and how a Transaction
// treats its Account.
constexpr const char* kInvalid = "Invalid Error Number: Cannot Return Error";

class ErrorTest : public SendrixTest {};

// Returns 0 when the call completes without raising, so comparing with 9 or 13 also fails if no
// error occurs. Only VbError is caught; another exception type leaves this function and ends the
// test as an unexpected exception.
std::int32_t RaisedNumber(const std::function<void()>& call) {
    try {
        call();
    } catch (const vb::VbError& e) {
        return e.Number();
    }
    return 0;
}

TEST_F(ErrorTest, ListKeepsEntriesFromOneAndAnswersInvalidNumbersWithItsText) {
    vb::ObjectRef list = Create("Error");
    EXPECT_EQ(vb::CLng(Get(list, "NumOfErrors")), 0);
    // Entries count from 1, so even index 1 is past the end of an empty list. The answer is a text
    // and not a raised error.
    EXPECT_EQ(vb::CStr(Call(list, "GetError", 1)), kInvalid);
    // The same index -1 raises error 9 further down, once the list has entries. On an empty list
    // the fixed text is the answer for this index too.
    EXPECT_EQ(vb::CStr(Call(list, "GetError", -1)), kInvalid) << "an empty list has no index to fail on";
    EXPECT_EQ(vb::CLng(Call(list, "AddError", "a")), 0);
    EXPECT_EQ(vb::CLng(Call(list, "AddError", "b")), 0);
    // With two entries stored, 1 and 2 give their texts, 0 gives an empty string without raising,
    // and 3, being above the count, gives the fixed text. Index 0 is therefore neither an entry
    // nor an invalid number.
    struct Row {
        const char* id;
        std::int32_t number;
        const char* text;
    } rows[] = {
        {"first", 1, "a"}, {"second", 2, "b"}, {"index-0", 0, ""}, {"past-the-count", 3, kInvalid},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(vb::CStr(Call(list, "GetError", row.number)), row.text);
    }
    // 9 is the VB number for a subscript out of range. A negative index is not above the count of
    // 2, so the fixed text does not cover it.
    EXPECT_EQ(RaisedNumber([&] { Call(list, "GetError", -1); }), 9);
    EXPECT_EQ(vb::CLng(Call(list, "Reset")), 0);
    EXPECT_EQ(vb::CLng(Get(list, "NumOfErrors")), 0);
    // After Reset index 1 is invalid again, although it held "a" before.
    EXPECT_EQ(vb::CStr(Call(list, "GetError", 1)), kInvalid);
    EXPECT_EQ(vb::CLng(Call(list, "Reset")), 0) << "Reset of an empty list";
}

TEST_F(ErrorTest, CountSetByHandGovernsWhatTheListAnswers) {
    vb::ObjectRef list = Create("Error");
    Call(list, "AddError", "a");
    // The count is writable, and lowering it hides the entry without erasing it: "a" cannot be
    // read while the count is 0 and is back at index 1 once the count is 4.
    com::Let(list, "NumOfErrors", 0);
    EXPECT_EQ(vb::CStr(Call(list, "GetError", 1)), kInvalid);
    com::Let(list, "NumOfErrors", 4);
    EXPECT_EQ(vb::CStr(Call(list, "GetError", 1)), "a");
    // Index 3 is within the count of 4, so the check against the count lets it through, but only
    // one entry was stored and the read fails with error 9.
    EXPECT_EQ(RaisedNumber([&] { Call(list, "GetError", 3); }), 9) << "no entry was ever stored there";
    // The new entry goes one past the count as set by hand, not one past the last stored entry:
    // with a count of 4 it lands at 5. The list then reaches that far, so index 3, which raised a
    // moment ago, now reads as an empty string.
    Call(list, "AddError", "e");
    EXPECT_EQ(vb::CStr(Call(list, "GetError", 5)), "e");
    EXPECT_EQ(vb::CStr(Call(list, "GetError", 3)), "");
    // A negative count makes AddError itself raise, so code that writes NumOfErrors can break
    // later error recording.
    com::Let(list, "NumOfErrors", -2);
    EXPECT_EQ(RaisedNumber([&] { Call(list, "AddError", "x"); }), 9);
}

TEST_F(ErrorTest, EntryDateAndTimeComeFromOneClockRead) {
    // Each read of this clock moves it a second on, across midnight here.
    vb::FixClock(vb::MakeDate(2024, 5, 1, 23, 59, 59), 1.0);
    // If the entry took its date and its time from two reads, the second read would already be
    // 00:00:00 on 2 May and the two halves would belong to different days.
    vb::ObjectRef database = Create("Database");
    // Disconnecting a database that was never connected is a simple way to have the library write
    // an entry by itself.
    Call(database, "Disconnect");
    const std::string entry = vb::CStr(Call(Get(database, "Errors").GetObject(), "GetError", 1));
    // rfind with position 0 tests for a prefix. The rest of the entry, after the colon, is left
    // open, and the whole entry is printed on failure. The date has the day first.
    EXPECT_EQ(entry.rfind("01/05/2024,23:59:59,Error Closing Database Connection: ", 0), 0u) << entry;
}

TEST_F(ErrorTest, EveryClassIsCreatedByItsProgIdWithWhatItOwns) {
    struct Row {
        const char* name;
        bool ownsErrors;
    } rows[] = {
        {"Transaction", true}, {"User", true}, {"Error", false}, {"Account", true},
        {"IIN", false},        {"Database", true}, {"IRecord", false}, {"LRecord", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        vb::ObjectRef object = Create(row.name);
        ASSERT_TRUE(object);
        EXPECT_EQ(object->TypeName(), row.name);
        // Error, IIN, IRecord and LRecord are marked as having no list of their own, so the checks
        // below would not apply to them.
        if (!row.ownsErrors) continue;
        vb::ObjectRef errors = Get(object, "Errors").GetObject();
        ASSERT_TRUE(errors);
        EXPECT_EQ(errors->TypeName(), "Error");
        EXPECT_EQ(vb::CLng(Get(errors, "NumOfErrors")), 0);
        // Compares object identity, not content, since two empty lists would look alike. The first
        // list is still held in errors here, so the second cannot merely reuse its address.
        EXPECT_NE(errors.Get(), Get(Create(row.name), "Errors").GetObject().Get()) << "each object has its own list";
    }
    // Registered as the installed module, each class gives its dual interface.
    for (const com::ClassInfo& info : SendrixClasses()) {
        SCOPED_TRACE(info.registration.progId);
        EXPECT_EQ(com::ClsidFromProgId(info.registration.progId), info.registration.clsid);
        EXPECT_EQ(com::InprocServerPath(info.registration.clsid), std::string(kSendrixModule));
        // Must stop the test on failure, because the next line indexes the first interface.
        ASSERT_EQ(info.interfaces.size(), 1u);
        EXPECT_TRUE(com::CreateObject(info.registration.clsid, info.interfaces[0]));
    }
    // A new invoice record already has its type letter and an empty line collection, and the
    // collection hands back its first item under index 1, not 0.
    vb::ObjectRef invoice = Create("IRecord");
    EXPECT_EQ(vb::CStr(Get(invoice, "RecordType")), "I");
    vb::ObjectRef lines = Get(invoice, "LRecords").GetObject();
    EXPECT_EQ(vb::CLng(Get(lines, "Count")), 0);
    Call(lines, "Add", vb::Variant(Create("LRecord")));
    EXPECT_EQ(vb::CStr(Get(Call(lines, "Item", 1).GetObject(), "RecordType")), "L");
    // The linked records start as Nothing, unlike the Errors list, which exists from creation.
    EXPECT_TRUE(com::IsNothing(Get(Create("Account"), "IINRecord")));
    EXPECT_TRUE(com::IsNothing(Get(Create("Transaction"), "IRecord")));
    EXPECT_EQ(vb::CLng(Get(Create("User"), "UserID")), 0);
}

// The names include methods as well as properties, for example AddError and Connect. Each name's
// dispatch id must be greater than the one before it, starting above 0. Gaps are accepted, so the
// test fixes the relative order and not the id values; moving a member ahead of its neighbour
// fails it.
TEST_F(ErrorTest, PropertiesKeepTheirInterfaceOrderAndTypes) {
    struct Row {
        const char* name;
        std::vector<const char*> properties;
    } rows[] = {
        {"Transaction",
         {"Account", "Errors", "User", "Status", "AccountNumber", "TxnType", "Modifier", "PAN", "Expiry", "Start",
          "Issue", "AVS", "CV2", "TxnValue", "Cashback", "BankAccountNumber", "BankSortCode", "ChequeNumber",
          "ChequeType", "TxnResult", "EFTSeqNum", "MerchantNumber", "TerminalID", "SchemeName", "AuthCode", "DateTime",
          "Reference", "ReferralNumber", "AuthMessage", "Gratuity", "FloorLimit", "InvoiceErrorLineNumber",
          "InvoiceErrorFieldNumber", "IRecord", "TxnDatabaseID", "Validate"}},
        {"User", {"UserID", "UserName", "PassWord", "Errors", "ValidateUser", "GetUserAccountList"}},
        {"Account",
         {"AccountID", "AccountName", "AccountNumber", "CurrencyName", "CurrencySymbol", "CurrencyPosition", "CV2",
          "AVS", "Modifiers", "TransactionsAllowed", "IINRecord", "Errors", "BuildIINTable", "FindIINRecord",
          "GetAccountDetails"}},
        {"IIN",
         {"StartDateType", "IssueLen", "IINTxnTypes", "Modifiers", "PANLen", "Accept", "SchemeName", "HighRange",
          "LowRange", "SpecialHandeling"}},
        {"Error", {"NumOfErrors", "AddError", "GetError", "Reset"}},
        {"Database", {"Errors", "Connect", "Disconnect", "Execute"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        vb::ObjectRef object = Create(row.name);
        std::int32_t last = 0;
        for (const char* property : row.properties) {
            const std::int32_t id = object->GetIDOfName(property);
            EXPECT_GT(id, last) << property;
            last = id;
        }
    }
    // The types are read from new objects before anything is assigned, so they are the types of
    // the initial values. A property that started out Empty would fail here even if it later took
    // the right type.
    struct Typed {
        const char* id;
        const char* cls;
        const char* property;
        int varType;
    } types[] = {
        {"txn-value-single", "Transaction", "TxnValue", vb::vbSingle},
        {"cashback-single", "Transaction", "Cashback", vb::vbSingle},
        {"database-id-long", "Transaction", "TxnDatabaseID", vb::vbLong},
        {"pan-text", "Transaction", "PAN", vb::vbString},
        {"user-id-long", "User", "UserID", vb::vbLong},
        {"account-id-long", "Account", "AccountID", vb::vbLong},
        {"avs-boolean", "Account", "AVS", vb::vbBoolean},
        {"issue-len-integer", "IIN", "IssueLen", vb::vbInteger},
        {"accept-boolean", "IIN", "Accept", vb::vbBoolean},
        {"count-long", "Error", "NumOfErrors", vb::vbLong},
    };
    for (const auto& t : types) {
        SCOPED_TRACE(t.id);
        EXPECT_EQ(vb::VarType(Get(Create(t.cls), t.property)), t.varType);
    }
    vb::ObjectRef range = Create("IIN");
    com::Let(range, "Accept", true);
    // A Boolean true is held as -1, with all bits set, as VB and COM automation do, so comparing
    // the raw value with 1 would be wrong.
    EXPECT_EQ(Get(range, "Accept").GetBooleanRaw(), -1);
}

TEST_F(ErrorTest, AssigningAnAccountCopiesItsNumberAndNothingKeepsIt) {
    vb::ObjectRef transaction = Create("Transaction");
    vb::ObjectRef account = Create("Account");
    com::Let(account, "AccountNumber", "0011223");
    com::SetRef(transaction, "Account", account);
    // The transaction holds the same account object, not a copy, while the number is also readable
    // from the transaction's own AccountNumber.
    EXPECT_EQ(Get(transaction, "Account").GetObject().Get(), account.Get());
    EXPECT_EQ(vb::CStr(Get(transaction, "AccountNumber")), "0011223");
    // Assigning Nothing raises no error and changes nothing: the earlier account and its number
    // both stay. A caller cannot clear the account this way.
    com::SetRef(transaction, "Account", vb::Variant::Nothing());
    EXPECT_EQ(Get(transaction, "Account").GetObject().Get(), account.Get());
    EXPECT_EQ(vb::CStr(Get(transaction, "AccountNumber")), "0011223");
    vb::ObjectRef other = Create("Account");
    com::Let(other, "AccountNumber", "999");
    com::SetRef(transaction, "Account", other);
    EXPECT_EQ(vb::CStr(Get(transaction, "AccountNumber")), "999");
    // 13 is the VB number for a type mismatch. The refused User must leave the previous account in
    // place, which the next line checks against other.
    EXPECT_EQ(RaisedNumber([&] { com::SetRef(transaction, "Account", Create("User")); }), 13);
    EXPECT_EQ(Get(transaction, "Account").GetObject().Get(), other.Get());
}

} // namespace
} // namespace vx::sendrix
