// Transaction.h - one card transaction of the comms-library mode: what the
// till filled in, what the reply fills, and its local validation.
//
// Exports: Transaction.
//
// Model: the till fills the request properties (account, type, card, amounts)
// and calls Validate, which checks the card's check digit, its range in the
// account's card-range table and the operator's and account's rights to the
// type, recording every refusal in Errors. The reply properties (TxnResult,
// AuthCode, ...) are filled by the channel that sends the transaction.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/MemberTable.h"

namespace vx::sendrix {

class Account;
class Database;

class Transaction : public com::Dispatchable<Transaction> {
public:
    Transaction();

    static const com::MemberTable& Members();

    // The merchant account; setting one copies its AccountNumber, setting
    // Nothing keeps the current one. Another kind of object raises 13.
    const vb::ObjectRef& account() const { return account_; }
    void SetAccount(const vb::ObjectRef& account);

    // Checks the transaction locally; always 0. Each refusal is one entry of
    // Errors, in this order: the check digit; with an account, its card range
    // (found, card length, keyed issue length, acceptance, keyed start date);
    // with a user and a database, the user's and the account's rights to the
    // type. A run-time failure (an empty PAN) records ",Failed To Validate
    // Transaction: " + description and ends the checks.
    std::int16_t Validate(const vb::Variant& user, const vb::Variant& account, const vb::Variant& database);

    // The request to the provider's host through `connection`, any object
    // with a settable TransactionObject and a SendString(ByRef text): Execute
    // sets TransactionObject to this transaction and sends the "T" record
    // (with the invoice's lines) ended by CR LF; Confirm and Abort send the
    // "1" and "2" records without a line end and leave TransactionObject as
    // it is. Each returns 0 and records its failure in Errors.
    std::int16_t Execute(const vb::ObjectRef& connection);
    std::int16_t Confirm(const vb::ObjectRef& connection);
    std::int16_t Abort(const vb::ObjectRef& connection);

    // The "T" record as sent. A failure while building it (an invoice line
    // that is no LRecord) shows a box and raises again, so that Execute
    // records it and the host never receives a cut record.
    std::string BuildTransaction();

    vb::ObjectRef Errors;
    vb::ObjectRef user;
    std::string Status;
    std::string AccountNumber;
    std::string TxnType;
    std::string Modifier;
    std::string PAN;
    std::string Expiry;
    std::string Start;
    std::string Issue;
    std::string AVS;
    std::string CV2;
    float TxnValue = 0;
    float Cashback = 0;
    std::string BankAccountNumber;
    std::string BankSortCode;
    std::string ChequeNumber;
    std::string ChequeType;
    std::string TxnResult;
    std::string EFTSeqNum;
    std::string MerchantNumber;
    std::string TerminalID;
    std::string SchemeName;
    std::string AuthCode;
    std::string DateTime;
    std::string Reference;
    std::string ReferralNumber;
    std::string AuthMessage;
    std::string Gratuity;
    std::string FloorLimit;
    std::string InvoiceErrorLineNumber;
    std::string InvoiceErrorFieldNumber;
    vb::ObjectRef iRecord;  // the purchasing-card invoice, or Nothing
    std::int32_t TxnDatabaseID = 0;

private:
    std::int16_t SendSettlement(const vb::ObjectRef& connection, const char* recordType);
    void CheckRange(Account& account, const vb::ObjectRef& database, const std::string& card, bool keyed);
    void CheckRights(const vb::ObjectRef& user, Database& database);

    vb::ObjectRef account_;
};

} // namespace vx::sendrix
