// TransactionLog.cpp - the transaction log and the account table refresh.
#include "sendrix/TransactionLog.h"

#include <optional>

#include "platform/vb/Collection.h"
#include "platform/vb/Variant.h"
#include "platform/vb/VbError.h"
#include "sendrix/Database.h"
#include "sendrix/Error.h"
#include "sendrix/IRecord.h"
#include "sendrix/LRecord.h"
#include "sendrix/LibrarySettings.h"
#include "sendrix/Transaction.h"
#include "sendrix/User.h"

namespace vx::sendrix {

namespace {

constexpr const char* kLogFailed = ",Error Logging Transaction: ";
// The number of comma-separated fields a reply must have; CopyReply's target table has one slot
// for each.
constexpr std::size_t kReplyFields = 17;
constexpr std::size_t kAccountFields = 9;

std::string Amount(float value) {
    return vb::CStr(vb::Variant(value));
}

// Leaves by raising, so LogRequest can use a key without a further test after calling this.
// LogTransaction records the text in the transaction's Errors.
[[noreturn]] void NoKey(const char* what) {
    vb::Raise(3021, "Sendrix", std::string("the ") + what + " was not written, so it has no key");
}

// Writes from parent to child: the log row, then the invoice row carrying the log row's key, then
// the invoice lines carrying the invoice row's key. Each insert needs the key of the one before
// it, so the order cannot change.
void LogRequest(Transaction& t) {
    LibraryConnection db(kReportsSource);
    std::string columns = "AccountNumber, TxnType, Modifier, CardNumber, Expiry, Issue, TxnValue, CashBack, "
                          "Referance, Start";
    std::string markers = "?, ?, ?, ?, ?, ?, ?, ?, ?, ?";
    std::vector<ado::DbValue> values{t.AccountNumber, t.TxnType,         t.Modifier,         LoggedCardNumber(t.PAN),
                                     t.Expiry,        t.Issue,           Amount(t.TxnValue), Amount(t.Cashback),
                                     t.Reference,     t.Start};
    // Columns, markers and values must grow together: ten of each without a user, twelve with one.
    if (auto user = vb::Ref<User>::From(t.user)) {
        columns += ", UserID, UserName";
        markers += ", ?, ?";
        values.emplace_back(std::to_string(user->UserID));
        values.emplace_back(user->UserName);
    }
    const std::optional<std::int64_t> key =
        db->Insert("INSERT INTO Transactions (" + columns + ") VALUES (" + markers + ")", values);
    if (!key) NoKey("log row");
    // Set before the invoice is written, so if an invoice step fails the transaction still knows
    // its log row and a later reply can update it.
    t.TxnDatabaseID = static_cast<std::int32_t>(*key);

    auto invoice = vb::Ref<IRecord>::From(t.iRecord);
    if (!invoice) return;
    const IRecord& i = *invoice;
    // The values follow the column list by position; a new column needs its name, its marker and
    // its value at the same place. CustomerCode is filled from CardHolderReferance.
    const std::optional<std::int64_t> invoiceKey = db->Insert(
        "INSERT INTO IRecords (TransactionID, CustomerNumber, CustomerName, OrderDate, CustomerVATNumber, PostCode, "
        "CountryCode, CustomerCode, InvoiceNETValue, InvoiceVATAmount, InvoiceDiscountNET, InvoiceDiscountVAT, "
        "InvoiceNETFreight, FreightVATRate, FreightVATAmount, InvoiceGrossAmount, InvoiceRecords, "
        "OriginalInvoiceNumber, CostCentre) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {std::int64_t{t.TxnDatabaseID}, i.CustomerNumber, i.CustomerName, i.OrderDate, i.CustomerVATNumber,
         i.PostCode, i.CountryCode, i.CardHolderReferance, i.InvoiceNetValue, i.InvoiceVATAmount,
         i.InvoiceDiscountNet, i.InvoiceDiscountVAT, i.InvoiceNetFreight, i.FreightVATRate, i.FreightVATAmount,
         i.InvoiceGrossAmount, i.InvoiceRecords, i.OriginalInvoiceNumber, i.CostCentre});
    if (!invoiceKey) NoKey("invoice row");
    auto lines = vb::Ref<vb::Collection>::From(i.LRecords);
    if (!lines) return;
    // The collection counts from 1. An item that is no object becomes an empty reference and
    // raises 13 below, just as an object of another class does; by then the log row, the invoice
    // row and the earlier lines have already been inserted.
    for (std::int32_t n = 1; n <= lines->Count(); ++n) {
        const vb::Variant item = lines->Item(vb::Variant(n)).Deref();
        auto line = vb::Ref<LRecord>::From(vb::IsObject(item) ? item.GetObject() : vb::ObjectRef());
        if (!line) vb::Raise(13);
        const LRecord& l = *line;
        db->Command("INSERT INTO LRecords (IRecordID, PartNumber, PartDescription, CommodityCode, UnitOfMeasure, "
                    "Quantity, NetUnitPrice, NetLineDiscount, LineVATRate, LineNetValue, LineVATValue, LineGross) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                    {*invoiceKey, l.PartProductNumber, l.PartProductDescription, l.CommodityCode, l.UnitOfMeasure,
                     l.Quantity, l.NetUnitPrice, l.NetLineDiscount, l.LineVATRate, l.LineNetValue, l.LineVATValue,
                     l.LineGross});
    }
}

void CopyReply(Transaction& t, const std::vector<std::string>& fields, bool writeReply) {
    // The position in this table is the field's position in the reply. The null slot means that
    // field 1 is not copied anywhere.
    std::string* const targets[kReplyFields] = {
        &t.TxnResult,  nullptr,          &t.InvoiceErrorLineNumber, &t.InvoiceErrorFieldNumber,
        &t.PAN,        &t.Expiry,        &t.Issue,                  &t.Start,
        &t.DateTime,   &t.MerchantNumber, &t.TerminalID,            &t.SchemeName,
        &t.FloorLimit, &t.EFTSeqNum,     &t.AuthCode,               &t.ReferralNumber,
        &t.AuthMessage};
    for (std::size_t i = 0; i < kReplyFields; ++i) {
        if (!targets[i]) continue;
        // Checked as the copy goes along, so a short reply leaves the transaction partly filled:
        // with 10 fields, fields 0 and 2 to 9 are copied, then 9 is raised, and Status and the log
        // row stay untouched.
        if (i >= fields.size()) vb::Raise(9);
        *targets[i] = fields[i];
    }
    // The loop has proved that field 16 exists, so the indexes from here on are in range. Status
    // gets the same text as AuthMessage.
    t.Status = fields[16];
    if (!writeReply) return;
    LibraryConnection db(kReportsSource);
    // Finds the row by TxnDatabaseID, so the request must have been logged through this
    // transaction first. The parameters follow the SET list, not the reply: Start is field 7 and
    // comes before Expiry, field 5. The card number is masked again because the reply has just
    // replaced PAN.
    db->Command("UPDATE Transactions SET TxnResult = ?, CardNumber = ?, Start = ?, Expiry = ?, Issue = ?, "
                "[DateTime] = ?, SchemeName = ?, EFTSeqNum = ?, AuthCode = ?, AuthMessage = ? "
                "WHERE TransactionID = ?",
                {fields[0], LoggedCardNumber(fields[4]), fields[7], fields[5], fields[6], fields[8], fields[11],
                 fields[13], fields[14], fields[16], std::int64_t{t.TxnDatabaseID}});
}

} // namespace

// Empty pieces are kept, so "a,,b" gives "a", "" and "b" and later fields hold their positions.
// The separator must not be empty: the search would then match at the same place without end.
std::vector<std::string> SplitText(std::string_view text, std::string_view separator) {
    std::vector<std::string> pieces;
    for (std::size_t start = 0;;) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            pieces.emplace_back(text.substr(start));
            return pieces;
        }
        pieces.emplace_back(text.substr(start, at - start));
        start = at + separator.size();
    }
}

std::string LoggedCardNumber(const std::string& pan) {
    std::string card = pan;
    // Cuts track text at the "=" first, then drops a leading ";", so that what remains to be
    // masked is the card number alone.
    if (const std::size_t separator = card.find('='); separator != std::string::npos) card.resize(separator);
    if (!card.empty() && card[0] == ';') card.erase(0, 1);
    // For 16 characters, positions 6 to 11 are masked: "1234567890123456" becomes
    // "123456XXXXXX3456". The 4 is added to i rather than taken from the size, which is unsigned
    // and would wrap round for a shorter text.
    for (std::size_t i = 6; i + 4 < card.size(); ++i) card[i] = 'X';
    return card;
}

void LogTransaction(Transaction& transaction, const std::string& data, bool writeReply) {
    RunRecorded(transaction.Errors, kLogFailed, [&] {
        if (data.empty()) {
            LogRequest(transaction);
        } else {
            CopyReply(transaction, SplitText(data, ","), writeReply);
        }
    });
}

void UpdateDatabaseAccounts(const std::string& data) {
    LibraryConnection db(kConfigurationSource);
    // The old rows go first, and nothing is inserted unless that delete succeeded. Empty data
    // therefore leaves the table empty.
    if (!db->IsOpen() || !db->Command("DELETE FROM TesselAccounts")) return;
    std::vector<std::string> lines = SplitText(data, "\r\n");
    // The last piece is what follows the final CR LF: empty for a complete list, a cut line
    // otherwise. SplitText returns at least one piece, so there is one to remove.
    lines.pop_back();
    for (const std::string& line : lines) {
        const std::vector<std::string> fields = SplitText(line, ";");
        if (fields.size() < kAccountFields) return;
        // Fields 0 and 1 are the line's prefix; 2 to 8 fill the seven columns. The statement names
        // no columns, so it depends on their order in the table.
        if (!db->Command("INSERT INTO TesselAccounts VALUES (?, ?, ?, ?, ?, ?, ?)",
                         {fields[2], fields[3], fields[4], fields[5], fields[6], fields[7], fields[8]}))
            return;
    }
}

} // namespace vx::sendrix
