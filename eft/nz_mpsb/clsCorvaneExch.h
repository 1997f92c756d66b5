// clsCorvaneExch.h - the New Zealand exchange record: the state and result of
// the current EFTPOS engine transaction, the amount rules of the engine, and
// the engine's receipts on the register's host receipt printers.
//
// Exports: clsCorvaneExch, kCorvaneExchProgId.
//
// Model. The add-in keeps one instance in gobjCorvaneExch
// (modSessionStartup.h); the popup and the admin window write it, the start
// of the POS prints the pending receipts through Print_Rct. Everything runs
// on the host's GUI thread; the prints pump messages, so the calling window's
// timers and events can run during a print.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/MemberTable.h"
#include "platform/vb/Currency.h"
#include "platform/vb/Date.h"
#include "platform/vb/ObjectRef.h"

namespace vx::eft {

inline constexpr const char* kCorvaneExchProgId = "EFT.clsCorvaneExch";

class clsCorvaneExch : public com::Dispatchable<clsCorvaneExch> {
public:
    enum enStatus : std::int32_t { Reset = 0, Retry = 1, Cancel = 2, Sucess = 3, FAILED = 4 };
    // The engine's financial transaction types.
    enum enCorvaneCreditCardAC : std::int32_t {
        CorvaneCCACPurchase = 1,
        CorvaneCCACCashAdvance = 2,
        CorvaneCCACPurchasePlusCash = 3,
        CorvaneCCACRefund = 4
    };
    // The engine's result codes.
    enum enCorvaneResultCode : std::int32_t {
        CorvaneResultACCEPTED = 0,
        CorvaneResultDECLINED = 1,
        CorvaneResultIN_PROGRESS = 2,
        CorvaneResultFAILED = 3,
        CorvaneResultEFTPOS_UNAVAILABLE = 4,
        CorvaneResultSPECIAL = 5
    };
    enum enCardType : std::int32_t { CreditCard = 0, DebitCard = 1 };
    enum enProcessingType : std::int32_t { ProcessSwiped = 0, ProcessManual = 1 };

    static const com::MemberTable& Members();

    std::string AuthorisationCode;
    std::string ReferenceNumber;
    std::int16_t ErrorCode = 0;
    std::string ErrorDescription;
    std::int32_t Status = Reset;
    std::string ResultCode;
    std::string CardIDCode;
    std::int32_t lngCorvaneUniqueId = 0;
    std::int16_t intCorvaneResultCode = 0;
    std::int32_t TransactionType = 0;
    std::string User;
    bool SaveToDB = false;
    std::int32_t CardType = CreditCard;
    std::int32_t m_intTransactionType = 0;
    std::string ExpiryDate;
    std::string ExpiryMonth;
    std::string AccountNumber;
    std::int32_t ProcessingType = ProcessSwiped;
    std::string Street;
    std::string Zip;
    // 32-bit: host customer numbers run past 32767.
    std::int32_t m_CashierID = 0;
    std::int32_t m_CustomerID = 0;
    std::int16_t m_TransactionNumber = 0;
    std::int16_t TransactionNumber = 0;
    // A receipt was handed over without a host session (back office).
    bool blnIsBackOffice = false;
    // The admin function being run (1 to 5), 0 during a tender.
    std::int16_t intAdminType = 0;

    void ResetVariables();
    // Replaces a negative value by its absolute value in place.
    static std::int32_t ProcessNegativeAmount(std::int32_t& lngTransactionAmount);

    // Amount and cash-back kept to cents: let stores the value formatted
    // "######.00" and read back; get reads it back through the locale's
    // currency form.
    vb::Currency Amount() const;
    void Amount(vb::Currency value);
    vb::Currency CashBack() const;
    void CashBack(vb::Currency value);
    vb::Currency gratuity() const;
    vb::Date TransactionTime() const;

    // The amount in whole cents (halves to even); 0 after the error box for
    // an amount beyond the 32-bit range.
    static std::int32_t AmountRemoveDecimal(vb::Currency cnAmount);
    // True for a cash amount in whole 5 cents; else the message and False.
    static bool Roundedto5Cents(vb::Currency cAmount);
    // True (after the message) for an amount above 99999.99.
    static bool CheackAmountCrossed(vb::Currency cAmount);

    // Prints `strRct` on the register's enabled host receipt printers of
    // type 0; without a host session sets blnIsBackOffice and prints nothing.
    void Print_Rct(const std::string& strRct);
    void Prn_OPOSRct1(const std::string& text);
    void Prn_OPOSRct2(const std::string& text);
    // The receipt laid out for the host printers (seven blanks, twelve for
    // the terminal totals) and for the back-office printer (thirteen or
    // eighteen); each line led by CR LF.
    std::string SplitRctPOS(const std::string& strRct) const;
    std::string SplitRctBackOff(const std::string& strRct) const;

private:
    std::string Split(const std::string& strRct, std::size_t indent) const;

    vb::ObjectRef kestrel_;
    vb::ObjectRef printer1_;
    vb::ObjectRef printer2_;
    vb::Currency amount_;
    vb::Currency cashBack_;
    vb::Currency gratuity_;
    std::string signature_;
};

} // namespace vx::eft
