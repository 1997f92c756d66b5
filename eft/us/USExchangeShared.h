// USExchangeShared.h - what the two US exchange classes (PC Charge and
// ICVerify) do alike: the amount rounding, the folder and pad-script texts,
// the stored configuration, the look-ups in the host database and the
// add-in's account history, and reading and removing exchange files.
//
// Exports: kPadScriptFile, the recall and status values, WithBackslash, PadScriptPath, RoundedByPattern,
// PeerTextForTheLog,
// RoundedByLocale, AmountText, PreviousRecallType,
// OriginalPayment, FindOriginalPayment, CurrentCustomerId,
// ShowCustomerAccounts, ReadWholeExchangeFile, RemoveExchangeFiles,
// AddAmountMembers, AddAccountHistoryMembers.
//
// Model. Everything runs on the host's GUI thread. The database look-ups
// use the start-up's prepared commands (PreparedCommands.h) on gobjDatabase
// and raise the provider's error (91 when the command was never prepared).
// Exchange file names are Windows path texts, mapped into the system root
// when a file is opened.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/MemberTable.h"
#include "platform/vb/Currency.h"
#include "platform/vb/ObjectRef.h"
#include "platform/vb/Variant.h"

namespace vx::eft {

inline constexpr const char* kPadScriptFile = "ORLSignatureCapture.BIN";

// The type library's RecallType and enStatus values the exchanges use, and
// the run-time errors they raise.
inline constexpr std::int32_t kRecallTransactionForReturn = 1;
inline constexpr std::int32_t kRecallTransactionForVoid = 3;
inline constexpr std::int32_t kStatusSucess = 3;
inline constexpr std::int32_t kStatusFailed = 4;
inline constexpr std::int32_t kInvalidArgument = 5;
inline constexpr std::int32_t kObjectNotSet = 91;

// `folder` with a "\" at its end (added when missing; "" gives "\").
std::string WithBackslash(const std::string& folder);

// A peer's text as the cashier's box and the add-in's log show it: every
// run of 12 or more digits (a card number a peer echoed) masked with "X"
// but its last four, everything else as received.
std::string PeerTextForTheLog(const std::string& text);

// The pad script in the add-in's own folder, one "\" between them.
std::string PadScriptPath();

// `value` written with the Format pattern `pattern` ("######.00") and read
// back, so it keeps at most two decimals; halves go to the even neighbour
// as Format rounds them.
vb::Currency RoundedByPattern(vb::Currency value, const char* pattern);
// `value` written as a number with the locale's default decimals and read
// back.
vb::Currency RoundedByLocale(vb::Currency value);
// An amount as the locale writes it plainly: no grouping, no trailing
// zeros, "-" for negative values (12.50 -> "12.5", 10 -> "10").
std::string AmountText(vb::Currency value);

// The RecallType of the host transaction numbered `transactionNumber`; 0 when
// there is no such transaction.
std::int32_t PreviousRecallType(std::int32_t transactionNumber);

// The first account-history row of a paid transaction, decoded.
struct OriginalPayment {
    bool found = false;
    std::string accountNumber;
    std::string expiryDate;
    std::string amount;
    std::string time;
    std::string reference;   // CustomText2
};
OriginalPayment FindOriginalPayment(std::int32_t transactionNumber);

// The identifier of the current host transaction's customer; 0 when there is
// no session or no customer.
std::int32_t CurrentCustomerId();

// Lists the earlier cards of `customerId` in the account-history window
// ("EFT.frmAccountHistory") and shows it modally; its buttons write into the
// exchange object. False, without a window, when the customer has no rows.
bool ShowCustomerAccounts(std::int32_t customerId);

// Reads the whole of the exchange file `name` through the file-system
// object `fso` into `text` ("" for an empty file). False when there is no
// such file; other failures raise the file error.
bool ReadWholeExchangeFile(const vb::ObjectRef& fso, const std::string& name, std::string& text);

// Deletes each of `names` that is present.
void RemoveExchangeFiles(const std::vector<std::string>& names);

// The dispatch members both exchanges declare alike: the currency
// properties Amount, CashBack and gratuity (Get and Let of X's accessors).
template <typename X>
void AddAmountMembers(com::MemberTableBuilder<X>& b) {
    using com::ArgType;
    using com::ByVal;
    b.Get("Amount", {}, [](X& x, auto) { return vb::Variant(x.Amount()); })
        .Returns(ArgType::Currency)
        .Let("Amount", {ByVal(ArgType::Currency)}, [](X& x, auto a) { x.Amount(vb::CCur(a[0])); })
        .Get("CashBack", {}, [](X& x, auto) { return vb::Variant(x.CashBack()); })
        .Returns(ArgType::Currency)
        .Let("CashBack", {ByVal(ArgType::Currency)}, [](X& x, auto a) { x.CashBack(vb::CCur(a[0])); })
        .Get("gratuity", {}, [](X& x, auto) { return vb::Variant(x.gratuity()); })
        .Returns(ArgType::Currency)
        .Let("gratuity", {ByVal(ArgType::Currency)}, [](X& x, auto a) { x.gratuity(vb::CCur(a[0])); });
}

// SaveConfiguration, LoadTransactionDetailsForVoid and
// ProcessNegativeAmountTransaction.
template <typename X>
void AddAccountHistoryMembers(com::MemberTableBuilder<X>& b) {
    using com::ArgType;
    using com::ByVal;
    b.Sub("SaveConfiguration", {ByVal(ArgType::String)}, [](X& x, auto a) { x.SaveConfiguration(vb::CStr(a[0])); })
        .Method("LoadTransactionDetailsForVoid", {},
                [](X& x, auto) { return vb::Variant(x.LoadTransactionDetailsForVoid()); })
        .Returns(ArgType::Boolean)
        .Method("ProcessNegativeAmountTransaction", {ByVal(ArgType::Boolean), ByVal(ArgType::Long)},
                [](X& x, auto a) {
                    return vb::Variant(x.ProcessNegativeAmountTransaction(vb::CBool(a[0]), vb::CLng(a[1])));
                })
        .Returns(ArgType::Boolean);
}

} // namespace vx::eft
