// Account.cpp - the merchant account and its card ranges.
#include "sendrix/Account.h"

#include "sendrix/Database.h"
#include "sendrix/Error.h"
#include "sendrix/RecordsetFields.h"

namespace vx::sendrix {

namespace {

// The Accounts columns come first, so a name both tables have (AccountName)
// reads from Accounts.
constexpr const char* kAccountQuery =
    "SELECT * FROM Accounts, TesselAccounts WHERE Accounts.AccountNumber = ? AND TesselAccounts.AccountNumber = ?;";
// The order matters beyond tidiness: BuildIINTable appends in this order and FindIINRecord stops
// at the first match, so where two ranges overlap the row with the lower IINID wins.
constexpr const char* kRangeQuery = "SELECT * FROM IINTable WHERE AccountNumber = ? ORDER BY IINID;";

// The number of the leading `count` characters of `text` (all of them when it
// is shorter), converted as the runtime converts a text to a Long.
std::int32_t PrefixNumber(const std::string& text, std::size_t count) {
    return vb::CLng(vb::Variant(text.substr(0, count)));
}

// Each bound is compared with as many leading card digits as it has itself, so the two may differ
// in length. With LowRange "51" and HighRange "559999", card 5412750000000000 gives 541275 <=
// 559999 and 54 >= 51, a match. Both ends are inclusive.
bool Matches(const IIN& range, const std::string& card) {
    const std::int32_t high = vb::CLng(vb::Variant(range.HighRange));
    const std::int32_t low = vb::CLng(vb::Variant(range.LowRange));
    // The bounds' own digits, without the leading zeros of the column text.
    const std::size_t highDigits = vb::CStr(vb::Variant(static_cast<int>(high))).size();
    const std::size_t lowDigits = vb::CStr(vb::Variant(static_cast<int>(low))).size();
    return PrefixNumber(card, highDigits) <= high && PrefixNumber(card, lowDigits) >= low;
}

} // namespace

// Errors exists from construction on, because each operation hands it to RunRecorded and
// RecordFailure to collect its messages.
Account::Account() : Errors(vb::MakeObject<Error>()) {}

const com::MemberTable& Account::Members() {
    // Built once, on the first call, and shared by every Account. The card ranges are not listed,
    // so through this table they are reached only by way of BuildIINTable and FindIINRecord.
    static const com::MemberTable table = com::MemberTableBuilder<Account>("Account")
                                              .Property("AccountID", &Account::AccountID)
                                              .Property("AccountName", &Account::AccountName)
                                              .Property("AccountNumber", &Account::AccountNumber)
                                              .Property("CurrencyName", &Account::CurrencyName)
                                              .Property("CurrencySymbol", &Account::CurrencySymbol)
                                              .Property("CurrencyPosition", &Account::CurrencyPosition)
                                              .Property("CV2", &Account::CV2)
                                              .Property("AVS", &Account::AVS)
                                              .Property("Modifiers", &Account::Modifiers)
                                              .Property("TransactionsAllowed", &Account::TransactionsAllowed)
                                              .Property("IINRecord", &Account::IINRecord)
                                              .Property("Errors", &Account::Errors)
                                              .Method("BuildIINTable", &Account::BuildIINTable)
                                              .Method("FindIINRecord", &Account::FindIINRecord)
                                              .Method("GetAccountDetails", &Account::GetAccountDetails)
                                              .Build();
    return table;
}

// AccountNumber must be set first, as it selects the rows. The result is 0 on failure too, so a
// caller learns of one only from Errors.
std::int16_t Account::BuildIINTable(const vb::ObjectRef& databaseConnection) {
    RunRecorded(Errors, ",Error Building Accounts IIN Table: ", [&] {
        const vb::Ref<ado::Recordset> rows = DatabaseOf(databaseConnection).Query(kRangeQuery, {AccountNumber});
        // Recorded directly instead of raised, so the message goes in without the "Error Building"
        // prefix. The return leaves only the lambda, and IINRecord is still reset below.
        if (rows->RecordCount() < 1) {
            RecordFailure(Errors, ",Failed To Get IIN Table For Account " + AccountNumber);
            return;
        }
        for (; !rows->EOF(); rows->MoveNext()) {
            // A new object for each row, since the table keeps references: one object reused would
            // leave every entry showing the last row.
            auto range = vb::MakeObject<IIN>();
            IINRecord = range;
            range->Accept = vb::CBool(FieldValue(rows, "Accept"));
            range->IINTxnTypes = FieldText(rows, "AllowedTransactionTypes");
            range->IssueLen = vb::CInt(FieldValue(rows, "IssueNumberLength"));
            range->Modifiers = FieldText(rows, "AllowedModifiers");
            range->PANLen = FieldText(rows, "PANLength");
            range->SchemeName = FieldText(rows, "SchemeName");
            range->StartDateType = vb::CBool(FieldValue(rows, "StartDateType"));
            // The bounds stay text here and are converted at each search, so a bound that is not a
            // number goes unnoticed by the build and fails in FindIINRecord.
            range->LowRange = FieldText(rows, "LowRange");
            range->HighRange = FieldText(rows, "HighRange");
            range->SpecialHandeling = FieldText(rows, "SpecialHandeling");
            // Appended only after every field has been read, so a row that fails midway never
            // enters the table.
            ranges_.push_back(range);
        }
        rows->Close();
    });
    // No range is chosen after a build, also when a row failed half-read.
    IINRecord = vb::ObjectRef();
    return 0;
}

// The card number is only read, although it is passed by reference. A conversion failure ends the
// whole search: later ranges are not tried. An empty table gives Nothing and records no failure.
std::int16_t Account::FindIINRecord(std::string& cardNumber) {
    // Cleared before the search, so that neither a miss nor a failure leaves the previous card's
    // range in place.
    IINRecord = vb::ObjectRef();
    RunRecorded(Errors, ",Error Finding IIN Record: ", [&] {
        for (const auto& range : ranges_) {
            if (Matches(*range, cardNumber)) {
                IINRecord = range;
                return;
            }
        }
    });
    return 0;
}

std::int16_t Account::GetAccountDetails(const vb::ObjectRef& databaseConnection) {
    RunRecorded(Errors, ",Error Getting Account Details: ", [&] {
        // The account number is passed twice because the query has two placeholders, one for each
        // table.
        const vb::Ref<ado::Recordset> rows =
            DatabaseOf(databaseConnection).Query(kAccountQuery, {AccountNumber, AccountNumber});
        if (rows->RecordCount() < 1) {
            RecordFailure(Errors, ", Account Not Found: Cannot Return Account Values");
            rows->Close();
            return;
        }
        // The number is converted before anything is assigned, so if this fails all the details
        // keep their earlier values.
        AccountID = vb::CLng(FieldValue(rows, "AccountID"));
        AccountName = FieldTextOrEmpty(rows, "AccountName");
        // Only the exact text "No" switches the check off; "Yes", "no" and an empty text all give
        // True. CV2 follows the same rule.
        AVS = FieldTextOrEmpty(rows, "AVS") != "No";
        CV2 = FieldTextOrEmpty(rows, "CV2") != "No";
        CurrencyName = FieldTextOrEmpty(rows, "AccountCurrency");
        // Not read from the row: the symbol comes from PrecedingCharacters, so its position is
        // fixed at the start.
        CurrencyPosition = "Start";
        CurrencySymbol = FieldTextOrEmpty(rows, "PrecedingCharacters");
        Modifiers = FieldTextOrEmpty(rows, "Modifiers");
        TransactionsAllowed = FieldTextOrEmpty(rows, "AccountTxnTypes");
        rows->Close();
    });
    return 0;
}

} // namespace vx::sendrix
