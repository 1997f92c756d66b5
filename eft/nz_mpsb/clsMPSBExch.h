// clsMPSBExch.h - the MPSB exchange record: the fields of one terminal
// answer (or of a referral entry), the state of the exchange, the mode flags,
// and the merchant copy of a referral sale.
//
// Exports: clsMPSBExch, kMPSBExchProgId, enMPSBTransactionType,
// enMPSBResultCode, enStatus.
//
// Model. The add-in keeps one instance in gobjMPSBExch (modSessionStartup.h),
// made again for each MPSB popup and each settlement; the popup fills and
// reads it, the account-history save calls Print_MPSBC_RctValue for a
// referral sale and the receipt hook clears blnMPSBRefralTrans. Everything
// runs on the host's GUI thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/MemberTable.h"
#include "platform/vb/Currency.h"
#include "platform/vb/Date.h"
#include "platform/vb/ObjectRef.h"

namespace vx::eft {

inline constexpr const char* kMPSBExchProgId = "EFT.clsMPSBExch";

enum enMPSBTransactionType : std::int16_t { MPSB_SALE = 1, MPSB_VOID = 2, MPSB_SETTLEMENT = 3 };
// Declared for the add-in's callers; the add-in itself decides on "00".
enum enMPSBResultCode : std::int32_t { MPSBTransactionApproved = 0, MPSBTransactionDECLINED = 1 };
// The state of an exchange: started, (unused), refused before sending,
// approved, declined / unreadable / timed out.
enum enStatus : std::int32_t { Reset = 0, Retry = 1, Cancel = 2, Sucess = 3, FAILED = 4 };

class clsMPSBExch : public com::Dispatchable<clsMPSBExch> {
public:
    static const com::MemberTable& Members();

    // The answer's sixteen fields, in answer order.
    std::string Header;
    std::int16_t MessageType = 0;
    std::string ApprovalCode;
    std::string InvoiceNo;
    std::string TerminalID = "0";
    std::string MerchantID = "0";
    std::string CardNumber;
    std::string RetrievalRefNo;
    std::string ResponseCode;
    std::string ResponseMessage;
    std::string TransDate;
    std::string TransTime;
    std::string CardHolderName;
    std::string CardIssuerName;
    std::string BatchNo = "0";
    std::string BatchDetails;

    std::int32_t Status = Reset;
    bool SaveToDB = false;
    // Settlement mode, for the duration of a settlement call.
    bool blnMPSBSettle = false;
    std::int16_t m_CashierID = 0;
    std::int16_t m_CustomerID = 0;
    std::int16_t m_TransactionNumber = 0;
    std::int16_t TransactionNumber = 0;
    vb::Currency m_dblAmount;
    // The last operation ended in referral entry (its merchant copy prints).
    bool blnMPSBRefralTrans = false;

    // The amount, kept to two decimals: let stores the value formatted
    // "######.00" and read back; get reads it back through the locale's
    // currency form.
    vb::Currency Amount() const;
    void Amount(vb::Currency value);
    // The current date and time at the moment of reading.
    vb::Date TransactionTime() const;

    // Prints the merchant copy of the account-history row `objAcctHistory`
    // on receipt printer 1 and 2 of the register, each when the register's
    // configuration enables it; a failure shows the error box with the
    // procedure's name and the tender goes on (nothing is raised).
    void Print_MPSBC_RctValue(const vb::ObjectRef& objAcctHistory);
    // The merchant copy text of the row; "" after a failure (error box).
    std::string Prepare_MPSB_ConfRct(const vb::ObjectRef& objAcctHistory);
    // Prints `strRct` on the host OPOS printer object `objPrinter`.
    void PrnMPSBRct(const std::string& strRct, vb::ObjectRef& objPrinter);
};

} // namespace vx::eft
