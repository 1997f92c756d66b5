// Transaction.cpp - the transaction's members and its local validation.
#include "sendrix/Transaction.h"

#include <array>
#include <string_view>
#include <vector>

#include "platform/com/ArgConversion.h"
#include "platform/vb/VbError.h"
#include "sendrix/Account.h"
#include "sendrix/CardNumbers.h"
#include "sendrix/Database.h"
#include "sendrix/Error.h"
#include "sendrix/IIN.h"
#include "sendrix/RecordsetFields.h"
#include "sendrix/User.h"

namespace vx::sendrix {

namespace {

// The letter code a transaction type is looked up by in the users' and the
// accounts' type lists; compared exactly, case included.
struct TypeCode {
    std::string_view type;
    std::string_view code;
};
// Numeric and letter spellings of a type lead to the same code: "03" and "CG" both give "CG". The
// match is on the whole text, so "3" or "cg" finds no row.
constexpr std::array<TypeCode, 10> kTypeCodes{{
    {"01", "P"}, {"P", "P"}, {"02", "R"}, {"R", "R"}, {"03", "CG"},
    {"CG", "CG"}, {"04", "CA"}, {"CA", "CA"}, {"05", "PC"}, {"PC", "PC"},
}};

// Returns an empty view for an unknown type, which InList then treats as a refusal. The view
// points into the constant table, so it outlives the call.
std::string_view LetterCode(std::string_view type) {
    for (const auto& row : kTypeCodes)
        if (row.type == type) return row.code;
    return {};
}

// The comma-separated items of a type or length list.
std::vector<std::string_view> Items(std::string_view list) {
    // An empty list yields one empty item, not zero items, and blanks around a comma stay in the
    // item: "P, R" gives "P" and " R". The items are views, so the list's text must outlive them.
    std::vector<std::string_view> items;
    for (std::size_t start = 0;;) {
        const std::size_t comma = list.find(',', start);
        items.push_back(list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) return items;
        start = comma + 1;
    }
}

// True when one item of `list` equals `code`; a type without a code is in
// no list.
bool InList(std::string_view list, std::string_view code) {
    // Without this test an empty code would match the empty item that Items makes of an empty
    // list, and an unknown type would pass.
    if (code.empty()) return false;
    for (std::string_view item : Items(list))
        if (item == code) return true;
    return false;
}

// The number the leading digits of an item of a length list form (blanks
// before them skipped), 0 when it has none.
long LeadingNumber(std::string_view item) {
    // For an empty or blank item this is npos, which is not below the size, so the loop is skipped
    // and 0 is returned.
    std::size_t i = item.find_first_not_of(' ');
    long value = 0;
    for (; i < item.size() && item[i] >= '0' && item[i] <= '9'; ++i) {
        value = value * 10 + (item[i] - '0');
        // Stops long digit runs before they can overflow; the value reached by then is far larger
        // than a card length, so it matches none.
        if (value > 1000000) break;
    }
    return value;
}

// With the list "13,16" a card of 16 characters passes on the second item and one of 15 is
// refused. An empty list counts as the single number 0 and so refuses a card that has any
// characters.
bool LengthAllowed(std::string_view lengths, std::size_t length) {
    for (std::string_view item : Items(lengths))
        if (LeadingNumber(item) == static_cast<long>(length)) return true;
    return false;
}

// Gives the concrete object behind a reference. A null pointer fails the cast just as an object of
// another class does, so both raise 13 and callers can use the result without a test.
template <typename T>
T& ObjectAs(const vb::ObjectRef& object) {
    auto* typed = dynamic_cast<T*>(object.Get());
    if (!typed) vb::Raise(13);
    return *typed;
}

} // namespace

// A transaction starts with its own error list, so Validate has somewhere to record refusals
// before the till has set anything.
Transaction::Transaction() : Errors(vb::MakeObject<Error>()) {}

const com::MemberTable& Transaction::Members() {
    using com::ArgType;
    // Account goes through a getter and a setter function, unlike the plain properties, because
    // setting it must run SetAccount, which also copies the account number. The method entries
    // pass their arguments on as they arrive; Validate takes variants, since its three objects are
    // optional.
    static const com::MemberTable table =
        com::MemberTableBuilder<Transaction>("Transaction")
            .Get("Account", {}, [](Transaction& self, auto) { return vb::Variant(self.account()); })
            .Returns(ArgType::Object)
            .Set("Account", {com::ByVal(ArgType::Object)},
                 [](Transaction& self, std::span<vb::Variant> a) { self.SetAccount(a[0].GetObject()); })
            .Property("Errors", &Transaction::Errors)
            .Property("User", &Transaction::user)
            .Property("Status", &Transaction::Status)
            .Property("AccountNumber", &Transaction::AccountNumber)
            .Property("TxnType", &Transaction::TxnType)
            .Property("Modifier", &Transaction::Modifier)
            .Property("PAN", &Transaction::PAN)
            .Property("Expiry", &Transaction::Expiry)
            .Property("Start", &Transaction::Start)
            .Property("Issue", &Transaction::Issue)
            .Property("AVS", &Transaction::AVS)
            .Property("CV2", &Transaction::CV2)
            .Property("TxnValue", &Transaction::TxnValue)
            .Property("Cashback", &Transaction::Cashback)
            .Property("BankAccountNumber", &Transaction::BankAccountNumber)
            .Property("BankSortCode", &Transaction::BankSortCode)
            .Property("ChequeNumber", &Transaction::ChequeNumber)
            .Property("ChequeType", &Transaction::ChequeType)
            .Property("TxnResult", &Transaction::TxnResult)
            .Property("EFTSeqNum", &Transaction::EFTSeqNum)
            .Property("MerchantNumber", &Transaction::MerchantNumber)
            .Property("TerminalID", &Transaction::TerminalID)
            .Property("SchemeName", &Transaction::SchemeName)
            .Property("AuthCode", &Transaction::AuthCode)
            .Property("DateTime", &Transaction::DateTime)
            .Property("Reference", &Transaction::Reference)
            .Property("ReferralNumber", &Transaction::ReferralNumber)
            .Property("AuthMessage", &Transaction::AuthMessage)
            .Property("Gratuity", &Transaction::Gratuity)
            .Property("FloorLimit", &Transaction::FloorLimit)
            .Property("InvoiceErrorLineNumber", &Transaction::InvoiceErrorLineNumber)
            .Property("InvoiceErrorFieldNumber", &Transaction::InvoiceErrorFieldNumber)
            .Property("IRecord", &Transaction::iRecord)
            .Property("TxnDatabaseID", &Transaction::TxnDatabaseID)
            .Method("Validate",
                    {com::Optional(ArgType::Object, "User"), com::Optional(ArgType::Object, "Account"),
                     com::Optional(ArgType::Object, "Database")},
                    [](Transaction& self, std::span<vb::Variant> a) {
                        return vb::Variant(self.Validate(a[0], a[1], a[2]));
                    })
            .Returns(ArgType::Integer)
            .Method("Execute", {com::ByVal(ArgType::Object, "Connection")},
                    [](Transaction& self, std::span<vb::Variant> a) {
                        return vb::Variant(self.Execute(a[0].GetObject()));
                    })
            .Returns(ArgType::Integer)
            .Method("Confirm", {com::ByVal(ArgType::Object, "Connection")},
                    [](Transaction& self, std::span<vb::Variant> a) {
                        return vb::Variant(self.Confirm(a[0].GetObject()));
                    })
            .Returns(ArgType::Integer)
            .Method("Abort", {com::ByVal(ArgType::Object, "Connection")},
                    [](Transaction& self, std::span<vb::Variant> a) {
                        return vb::Variant(self.Abort(a[0].GetObject()));
                    })
            .Returns(ArgType::Integer)
            .Build();
    return table;
}

void Transaction::SetAccount(const vb::ObjectRef& account) {
    if (!account) return;
    // The cast comes before either assignment, so an object of the wrong kind raises 13 and leaves
    // both the number and the current account unchanged.
    AccountNumber = ObjectAs<sendrix::Account>(account).AccountNumber;
    account_ = account;
}

// A refusal does not stop the run: the till can get a check digit entry, range entries and rights
// entries from one call. A raised error does stop it, as the checks share one recorded block. The
// account argument serves the range check alone; CheckRights compares with the transaction's
// AccountNumber, so that must be set beforehand.
std::int16_t Transaction::Validate(const vb::Variant& user, const vb::Variant& account, const vb::Variant& database) {
    const vb::ObjectRef userObject = com::ObjectOf(user);
    const vb::ObjectRef accountObject = com::ObjectOf(account);
    const vb::ObjectRef databaseObject = com::ObjectOf(database);
    RunRecorded(Errors, ",Failed To Validate Transaction: ", [&] {
        // Tells a swiped card from a keyed one. When PAN holds track text the number is taken out
        // of it; otherwise PAN itself is the number, and the !read passed to CheckRange below
        // turns on the checks for keyed cards.
        const bool read = ParseTrackPan(PAN);
        const std::string card = read ? TrackPan(PAN) : PAN;
        if (!CheckLuhn(read ? card : PAN)) RecordFailure(Errors, ",LUHN Validation Failed");
        // The database may be absent here, unlike in the rights check, because CheckRange can work
        // with the range table the account already has.
        if (accountObject) CheckRange(ObjectAs<sendrix::Account>(accountObject), databaseObject, card, !read);
        if (userObject && databaseObject) CheckRights(userObject, DatabaseOf(databaseObject));
    });
    return 0;
}

void Transaction::CheckRange(sendrix::Account& account, const vb::ObjectRef& database, const std::string& card,
                             bool keyed) {
    // With a database the account is reloaded and its range table rebuilt before the lookup. The
    // order matters, since the lookup below must see the fresh table.
    if (database) {
        // Their failures are recorded in the account's own list.
        account.GetAccountDetails(database);
        account.BuildIINTable(database);
    }
    // The lookup gets a copy, so the length check further down still measures the card as it was
    // read. Its result is picked up from account.IINRecord.
    std::string number = card;
    account.FindIINRecord(number);
    auto range = vb::Ref<IIN>::From(account.IINRecord);
    // The remaining checks read the range, so there is nothing to compare with when none was
    // found.
    if (!range) {
        RecordFailure(Errors, ",Card Number Invalid For Account: No IIN Record Found");
        return;
    }
    // From here on the checks are independent and one card can collect several entries.
    if (!LengthAllowed(range->PANLen, card.size())) RecordFailure(Errors, ",PAN Length Invalid For This Card Scheme");
    // The length must match exactly: Issue "12" against an IssueLen of 1 is refused, and with an
    // IssueLen of 0 the till must leave Issue empty. Swiped cards skip this check and the start
    // date check.
    if (keyed && static_cast<long>(Issue.size()) != range->IssueLen)
        RecordFailure(Errors, ",Issue Number Length Invalid For This Card Scheme");
    if (!range->Accept) RecordFailure(Errors, ",IIN Table Is Set To Not Accept This Card");
    if (keyed && range->StartDateType && Start.empty())
        RecordFailure(Errors, ",Start Date Not Set When Required By IIN Table");
}

// Joins the user's account links to the accounts, finds the row of this transaction's account and
// tests the type against two lists in that row: what the user may do and what the account may do.
void Transaction::CheckRights(const vb::ObjectRef& user, Database& database) {
    // The id is a number, so the text joined into the statement below is digits and perhaps a
    // sign. An object that is no User raises 13 before the database is queried.
    const std::int32_t userId = ObjectAs<sendrix::User>(user).UserID;
    const vb::Ref<ado::Recordset> rows = database.Query(
        "SELECT * FROM UserAccounts, Accounts WHERE UserID = " + std::to_string(userId) +
        " AND Accounts.AccountID = UserAccounts.AccountID;");
    if (rows->RecordCount() < 1) {
        RecordFailure(Errors, ",User Has No Accounts To Do Transactions");
        return;
    }
    while (!rows->EOF() && FieldTextOrEmpty(rows, "AccountNumber") != AccountNumber) rows->MoveNext();
    // The loop above stops on the first row with the same account number, compared as exact text.
    // Reaching the end means the user has accounts but not this one, hence an entry different from
    // the one for no rows.
    if (rows->EOF()) {
        RecordFailure(Errors, ",User Cannot Process Transactions On Specified Account");
        return;
    }
    // Both lists are copied out before the recordset is closed, because they are read from its
    // current row.
    const std::string userTypes = FieldTextOrEmpty(rows, "UserTxnTypes");
    const std::string accountTypes = FieldTextOrEmpty(rows, "AccountTxnTypes");
    rows->Close();
    // An empty user list gets its own entry and ends the check. An empty account list has no such
    // case and is refused by the last test below.
    if (userTypes.empty()) {
        RecordFailure(Errors, ",User Has No Txn Types Set. Processing Not Possible");
        return;
    }
    // For type "02" the code is "R": with user types "P,R" and account types "P" the user test
    // passes and the account test records a refusal. A type without a code, such as "06", fails
    // both and leaves two entries.
    const std::string_view code = LetterCode(TxnType);
    if (!InList(userTypes, code)) RecordFailure(Errors, ",User Cannot Do Specified Transaction Type");
    if (!InList(accountTypes, code)) RecordFailure(Errors, ",Account Selected Cannot Do Specified Transaction Type");
}

} // namespace vx::sendrix
