// TransactionMessages.cpp - the texts a transaction sends to the provider's
// host: the "T" request record with its invoice, and the "1" (confirm) and
// "2" (abort) records.
#include <array>
#include <string_view>

#include "platform/com/LateBinding.h"
#include "platform/forms/MsgBox.h"
#include "platform/vb/Collection.h"
#include "platform/vb/Format.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"
#include "sendrix/Account.h"
#include "sendrix/Error.h"
#include "sendrix/IRecord.h"
#include "sendrix/LRecord.h"
#include "sendrix/Transaction.h"

namespace vx::sendrix {

namespace {

// Composes the comma-separated texts of a transaction and passes them to a connection object's
// SendString. Execute links the transaction to the connection and then sends what BuildTransaction
// returns, while Confirm and Abort share SendSettlement and differ only in the leading digit. Both
// paths run inside RunRecorded with the transaction's Errors and return a constant 0, so the
// return value tells a caller nothing about success.
constexpr const char* kExecuteFailed = ",Failed To execute Transaction: ";
// Covers "1" and "2" records alike, so a failed abort is recorded under the confirm wording.
constexpr const char* kSettlementFailed = ",Error In Sending Confirm Message:";
constexpr const char* kBuildFailedTitle = "Error In BuildTransaction: ";

struct TypeField {
    std::string_view type;
    std::string_view field;
};
// Letter codes and two-digit codes are both keys. Keys must be in capitals, because the lookup
// compares them with upper-cased text.
constexpr std::array<TypeField, 10> kTypeFields{{
    {"P", "01"}, {"01", "01"}, {"R", "02"}, {"02", "02"}, {"CG", "03"},
    {"03", "03"}, {"CA", "04"}, {"04", "04"}, {"PC", "05"}, {"05", "05"},
}};

// "cg" becomes "CG" and gives "03"; "03" gives itself. An unknown type gives an empty view, which
// leaves its field blank in the record rather than failing. The view points at a literal, so it
// outlives the call.
std::string_view TypeField(const std::string& txnType) {
    const std::string upper = vb::UCase(txnType);
    for (const auto& row : kTypeFields)
        if (row.type == upper) return row.field;
    return {};
}

std::string TwoDecimals(const vb::Variant& value) {
    return vb::Format(value, "0.00");
}

// Appends `fields` to `out`, separated by commas.
template <std::size_t N>
void AppendFields(std::string& out, const std::array<const std::string*, N>& fields) {
    for (std::size_t i = 0; i < N; ++i) {
        if (i) out += ',';
        // N must equal the number of pointers the caller lists: a shorter list still compiles, but
        // its remaining slots are null and would be dereferenced here.
        out += *fields[i];
    }
}

// Each row opens with its own line break, so the caller adds just one closing break after the last
// row.
void AppendInvoice(std::string& out, const IRecord& invoice) {
    out += "\r\n";
    AppendFields<19>(out, {&invoice.RecordType, &invoice.CustomerNumber, &invoice.CustomerName, &invoice.OrderDate,
                           &invoice.CustomerVATNumber, &invoice.PostCode, &invoice.CountryCode,
                           &invoice.CardHolderReferance, &invoice.InvoiceNetValue, &invoice.InvoiceVATAmount,
                           &invoice.InvoiceDiscountNet, &invoice.InvoiceDiscountVAT, &invoice.InvoiceNetFreight,
                           &invoice.FreightVATRate, &invoice.FreightVATAmount, &invoice.InvoiceGrossAmount,
                           &invoice.InvoiceRecords, &invoice.OriginalInvoiceNumber, &invoice.CostCentre});
    auto lines = vb::Ref<vb::Collection>::From(invoice.LRecords);
    // 424 is VB's "Object required", raised when LRecords holds no Collection.
    if (!lines) vb::Raise(424);
    // Collection positions count from 1.
    for (std::int32_t i = 1; i <= lines->Count(); ++i) {
        const vb::Variant item = lines->Item(vb::Variant(i));
        // An item that is no object becomes an empty reference, so it ends in the same type
        // mismatch (13) as an object of another class.
        auto line = vb::Ref<LRecord>::From(vb::IsObject(item.Deref()) ? item.Deref().GetObject() : vb::ObjectRef());
        if (!line) vb::Raise(13);
        out += "\r\n";
        AppendFields<12>(out, {&line->RecordType, &line->PartProductNumber, &line->PartProductDescription,
                               &line->CommodityCode, &line->UnitOfMeasure, &line->Quantity, &line->NetUnitPrice,
                               &line->NetLineDiscount, &line->LineVATRate, &line->LineNetValue, &line->LineVATValue,
                               &line->LineGross});
    }
}

void Send(const vb::ObjectRef& connection, const std::string& text) {
    // SendString takes its argument by reference, so the text needs a variable of its own; changes
    // made to it end with this call.
    vb::Variant stringToSend(text);
    com::Call(connection, "SendString", vb::Variant::ByRef(stringToSend));
}

} // namespace

std::string Transaction::BuildTransaction() {
    std::string record;
    try {
        const std::string account =
            account_ ? dynamic_cast<sendrix::Account&>(*account_.Get()).AccountNumber : AccountNumber;
        const std::string type(TypeField(TxnType));
        // Trim serves the test alone: a blank Modifier becomes "0000", but " 01" is sent with its
        // space.
        const std::string modifier = vb::Trim(Modifier).empty() ? "0000" : Modifier;
        const std::string value = TwoDecimals(vb::Variant(TxnValue));
        // No cashback is written as "0", not "0.00"; an amount of 5 becomes "5.00".
        const std::string cashback = Cashback == 0 ? "0" : TwoDecimals(vb::Variant(Cashback));
        const std::string none;
        record = "T,";
        // Position carries the meaning, so the unused fields 4, 16 and 19 are sent empty. The
        // array holds pointers, which is why the computed values are named locals that live
        // through the call.
        AppendFields<22>(record, {&account, &type, &modifier, &none, &PAN, &CV2, &Expiry, &Issue, &Start, &value,
                                  &cashback, &BankAccountNumber, &BankSortCode, &ChequeNumber, &ChequeType, &none,
                                  &AVS, &EFTSeqNum, &none, &AuthCode, &DateTime, &Reference});
        if (iRecord) {
            auto invoice = vb::Ref<IRecord>::From(iRecord);
            if (!invoice) vb::Raise(13);
            AppendInvoice(record, *invoice);
        }
        record += "\r\n";
        return record;
    } catch (const vb::VbError& e) {
        // The operator sees the message first; the rethrow then keeps Execute from sending an
        // incomplete record.
        forms::MsgBox(e.Description(), forms::vbExclamation, kBuildFailedTitle + e.Description());
        throw;
    }
}

std::int16_t Transaction::Execute(const vb::ObjectRef& connection) {
    RunRecorded(Errors, kExecuteFailed, [&] {
        // Set before sending, so that the connection already knows its transaction while
        // SendString runs.
        com::SetRef(connection, "TransactionObject", vb::ObjectRef(this));
        Send(connection, BuildTransaction());
    });
    return 0;
}

std::int16_t Transaction::Confirm(const vb::ObjectRef& connection) {
    return SendSettlement(connection, "1");
}

std::int16_t Transaction::Abort(const vb::ObjectRef& connection) {
    return SendSettlement(connection, "2");
}

std::int16_t Transaction::SendSettlement(const vb::ObjectRef& connection, const char* recordType) {
    RunRecorded(Errors, kSettlementFailed, [&] {
        // An empty Gratuity stays empty, and the record then ends in a comma.
        const std::string gratuity = Gratuity.empty() ? std::string() : TwoDecimals(vb::Variant(Gratuity));
        Send(connection, std::string(recordType) + "," + AuthCode + "," + EFTSeqNum + "," + gratuity);
    });
    return 0;
}

} // namespace vx::sendrix
