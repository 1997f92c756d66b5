// USExchangeShared.cpp - the common ground of the US exchange classes (see
// USExchangeShared.h).
#include "eft/us/USExchangeShared.h"

#include "eft/data/PreparedCommands.h"
#include "eft/data/clsDatabase.h"
#include "eft/data/clsEncrypt.h"
#include "eft/data/clsSQL.h"
#include "eft/data/modSessionStartup.h"
#include "eft/shared/ExchangeFiles.h"
#include "platform/ado/Fields.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/files/Versions.h"
#include "platform/vb/Format.h"
#include "platform/vb/VbError.h"
#include "platform/vb/Variant.h"

namespace vx::eft {

namespace {

using vb::Variant;

constexpr std::int32_t kForReading = 1;

// Stands before each use of a prepared command, so that one the start-up did not prepare raises
// error 91 instead of dereferencing an empty reference.
ado::Command& Prepared(const vb::Ref<ado::Command>& command) {
    if (!command) vb::Raise(kObjectNotSet);
    return *command;
}

// Null is decoded as an empty text, because CStr raises on Null. The decoder is made on first use
// and left in the shared gobjEncrypt, so later calls find it there.
std::string Decoded(const Variant& value) {
    const std::string text = vb::IsNull(value) ? std::string() : vb::CStr(value);
    if (!gobjEncrypt) gobjEncrypt = vb::MakeObject<clsEncrypt>();
    return gobjEncrypt->DeCode(text);
}

std::string TextOf(const Variant& value) { return vb::IsNull(value) ? std::string() : vb::CStr(value); }

// ADO raises when a closed recordset is closed again, hence the test of the state; an empty
// reference is passed over.
void CloseOpen(const vb::Ref<ado::Recordset>& rs) {
    if (rs && rs->State() == ado::adStateOpen) rs->Close();
}

} // namespace

std::string WithBackslash(const std::string& folder) {
    if (!folder.empty() && folder.back() == '\\') return folder;
    return folder + "\\";
}

std::string PeerTextForTheLog(const std::string& text) {
    std::string out = text;
    for (std::size_t i = 0; i < out.size();) {
        std::size_t end = i;
        while (end < out.size() && out[end] >= '0' && out[end] <= '9') ++end;
        // A run of 16 digits gets 12 "X" and keeps 4; the shortest masked run, 12 digits, gets 8.
        // A run of 11 stays readable, so short numbers such as approval codes or amounts survive.
        if (end - i >= 12) {
            for (std::size_t j = i; j + 4 < end; ++j) out[j] = 'X';
        }
        // On a character that is no digit, end equals i, and the step of one keeps the loop
        // moving; after a run the scan goes on behind it.
        i = end > i ? end : i + 1;
    }
    return out;
}

std::string PadScriptPath() { return WithBackslash(files::AddInAppInfo().Path) + kPadScriptFile; }

// With "######.00" a value of 2.345 is written as 2.34 and 2.355 as 2.36. Writing and reading back
// both follow the locale, so its decimal sign does no harm.
vb::Currency RoundedByPattern(vb::Currency value, const char* pattern) {
    return vb::CCur(Variant(vb::Format(Variant(value), pattern)));
}

// The text may carry grouping signs, which CCur accepts when it reads the number back.
vb::Currency RoundedByLocale(vb::Currency value) { return vb::CCur(Variant(vb::FormatNumber(Variant(value)))); }

std::string AmountText(vb::Currency value) { return vb::CStr(Variant(value)); }

std::int32_t PreviousRecallType(std::int32_t transactionNumber) {
    ado::Command& command = Prepared(gcmdGetPreviousRecallType);
    // The parameter is set by position here, so it has to stay the first one of the prepared
    // command.
    command.Parameters()->Item(Variant(0))->SetValue(Variant(transactionNumber));
    const vb::Ref<ado::Recordset> rs = command.Execute();
    std::int32_t recallType = 0;
    if (rs && rs->State() == ado::adStateOpen && !rs->EOF()) {
        const Variant value = rs->Field(Variant(0));
        // A Null in the column leaves 0, the same answer as for a missing transaction.
        if (!vb::IsNull(value)) recallType = vb::CLng(value);
    }
    CloseOpen(rs);
    return recallType;
}

OriginalPayment FindOriginalPayment(std::int32_t transactionNumber) {
    ado::Command& command = Prepared(gcmdGetAccountHistoryForTransNumber);
    command.Parameters()->Item(Variant("TransactionNumber"))->SetValue(Variant(transactionNumber));
    const vb::Ref<ado::Recordset> rs = command.Execute();
    OriginalPayment payment;
    if (rs && rs->State() == ado::adStateOpen && !rs->EOF()) {
        // Marks that a row exists, even if its columns are Null and the texts below come out
        // empty.
        payment.found = true;
        payment.accountNumber = Decoded(rs->Field(Variant("AccountNumber")));
        payment.expiryDate = Decoded(rs->Field(Variant("ExpiryDate")));
        // Amount and time are taken as stored; account number, expiry date and reference go
        // through the decoder.
        payment.amount = TextOf(rs->Field(Variant("Amount")));
        payment.time = TextOf(rs->Field(Variant("Time")));
        payment.reference = Decoded(rs->Field(Variant("CustomText2")));
    }
    CloseOpen(rs);
    return payment;
}

std::int32_t CurrentCustomerId() {
    if (!gobjSession) return 0;
    const Variant customer = com::GetPath(gobjSession, "Transaction.Customer");
    // The host may give the customer as an object, whose ID is read, or as a plain value, which is
    // converted itself. An empty object reference, Empty and Null all give 0.
    if (vb::IsObject(customer)) {
        const vb::ObjectRef object = customer.GetObject();
        return object ? vb::CLng(com::Get(object, "ID")) : 0;
    }
    if (vb::IsEmpty(customer) || vb::IsNull(customer)) return 0;
    return vb::CLng(customer);
}

bool ShowCustomerAccounts(std::int32_t customerId) {
    ado::Command& command = Prepared(gcmdGetAccountHistoryForCustomer);
    command.Parameters()->Item(Variant("CustomerID"))->SetValue(Variant(customerId));
    const vb::Ref<ado::Recordset> rs = command.Execute();
    bool shown = false;
    try {
        if (rs && rs->State() == ado::adStateOpen && !rs->EOF()) {
            const vb::ObjectRef window = com::CreateObject("EFT.frmAccountHistory");
            com::Call(window, "ShowAccountNumbers", Variant(rs));
            // The 1 asks for a modal window, so the call returns only when the window is gone. The
            // recordset given to it must stay open until then, which is why it is closed after
            // this block.
            com::Call(window, "Show", std::int32_t{1});
            shown = true;
        }
    } catch (...) {
        // An error from the window must not leave the recordset open; it is closed first and the
        // error then goes on to the caller.
        CloseOpen(rs);
        throw;
    }
    CloseOpen(rs);
    return shown;
}

bool ReadWholeExchangeFile(const vb::ObjectRef& fso, const std::string& name, std::string& text) {
    if (!vb::CBool(com::Call(fso, "FileExists", name))) return false;
    const vb::ObjectRef stream = com::Call(fso, "OpenTextFile", name, kForReading).GetObject();
    std::string read;
    try {
        // ReadAll raises an end-of-file error on an empty file, so the end is tested first and the
        // text stays empty.
        if (!vb::CBool(com::Get(stream, "AtEndOfStream"))) read = vb::CStr(com::Call(stream, "ReadAll"));
    } catch (...) {
        // The stream is closed on this path too, since an open handle could keep the exchange file
        // from being deleted.
        com::Call(stream, "Close");
        throw;
    }
    com::Call(stream, "Close");
    // The caller's text is replaced only after reading and closing have succeeded; a missing file
    // or an error leaves it untouched.
    text = std::move(read);
    return true;
}

void RemoveExchangeFiles(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        // The test lets a caller name files that may not have been written yet, without an error
        // for the absent ones.
        if (ExchangeFileExists(name)) DeleteExchangeFile(name);
    }
}

} // namespace vx::eft
