// clsSADrovanExch.h - the South-African provider's exchange class
// ("EFT.clsSADrovanExch"): one card transaction's parameters and results,
// the agent steps as methods over the proxy binding (DrovanApi.h), the
// receipts the agent composes, and the card-range lookup the UK popup
// borrows to show a card's scheme.
//
// Exports: clsSADrovanExch (with its enumerations enStatus, enCardType,
// enProcessingType, RecallType, enTransStatus), kSADrovanExchProgId.
//
// Model. The shared object gobjDrovanExch holds the sale's parameters and
// visible results; the popup makes a fresh object for each run and calls the
// agent steps on it. A step reads its parameters from, and writes its
// visible results to, the shared object (late bound, by member name); the
// object that runs it keeps the step's return code in lngTransRC. Every step
// writes its step line to the add-in's log, passes lngDrvTransHandle first,
// answers True on 0 and otherwise translates the code (TranslateDrovanError:
// the shared ErrorCode, ErrorDescription and drvTransStatus = Aborted, and
// the event DrovanError with the code's 512-character text) and answers
// False.
//
// Amounts are stored with two decimals (the pattern "######.00", halves away
// from zero) and read back with the regional number of decimals (currency
// format; the number format for gratuity). The agent takes them in cents.
//
// Receipts: the agent's text is lines separated by "`" (the part after the
// last one is not printed); the store's name, address and telephone go on
// top, each centred in 42 columns, and the copy goes to the register's
// receipt printers 1 and 2 as their switches ask, OPOS or Windows.
//
// GetCardDetails reads the card-range file "IINTable.txt" of the data
// directory line by line: each line is "low;high;...;description", and the
// first line whose range holds the card number (compared as texts) gives the
// text after its last ";". The file is open only while it is read.
#pragma once

#include <cstdint>
#include <string>

#include "eft/shared/ApprovalRule.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/MemberTable.h"
#include "platform/vb/Currency.h"
#include "platform/vb/Variant.h"

namespace vx::eft {

inline constexpr const char* kSADrovanExchProgId = "EFT.clsSADrovanExch";

class clsSADrovanExch : public com::Dispatchable<clsSADrovanExch>, public com::ConnectionPointContainer {
public:
    // The enumerations of the type library.
    enum enStatus : std::int32_t { Reset = 0, Retry = 1, Cancel = 2, Sucess = 3, FAILED = 4 };
    enum enCardType : std::int32_t { CreditCard = 0, DebitCard = 1 };
    enum enProcessingType : std::int32_t { ProcessSwiped = 0, ProcessManual = 1 };
    enum RecallType : std::int32_t {
        RecallNone = 0,
        RecallTransactionForReturn = 1,
        RecallTransactionForVoid = 3,
        RefundWithoutRecall = 999,
    };
    enum enTransStatus : std::int32_t { Processing = 0, Completed = 1, Aborted = 2 };

    static const com::MemberTable& Members();
    std::vector<com::ConnectionPoint*> ConnectionPoints() override { return {&events_}; }

    // --- Public variables, in declaration order ----------------------------------
    std::string AuthorisationCode;
    std::string ReferenceNumber;        // the agent's transaction handle as text
    std::int32_t ErrorCode = 0;         // 32-bit: agent codes reach 95xxx
    std::string ErrorDescription;
    std::int32_t Status = Reset;        // enStatus
    std::string ResultCode;
    std::string CardIDCode;
    std::string User;
    bool SaveToDB = true;
    std::int32_t CardType = CreditCard; // enCardType
    std::string StartSentinel;
    std::string CVV;
    std::string ExpiryDate;
    std::string ExpiryMonth;
    std::string CardScheme;
    std::string AccountNumber;
    std::string PIN;
    std::int32_t ProcessingType = ProcessSwiped; // enProcessingType
    std::string Street;
    std::string Zip;
    std::string Track2Data;
    std::int16_t m_CashierID = 0;
    std::int16_t m_CustomerID = 0;
    std::int16_t m_TransactionNumber = 0;
    std::int16_t TransactionNumber = 0;
    std::string m_strSubtenant;
    std::string m_strLineofBusiness;
    std::string m_strWorkStation;
    std::int16_t m_intDepartment = 0;
    std::int16_t m_intTill = 0;
    std::int32_t m_lngReference = 0;
    std::int32_t OrgTransactionNumber = 0;
    std::string OrgTransactionDate;
    std::string OrgAmount;
    std::string OrgAuthorizationCode;
    std::string OrgAccountNumber;
    std::string OrgExpiryDate;
    bool OrgCreditCardFound = false;
    std::int32_t TransactionRecallType = RecallNone; // RecallType
    bool Recalled = false;
    std::string strAbortmessage;
    bool blnDrvPinpad = false;
    bool blnReceivedTokenDtl = false;
    std::string strDrvTransKey;
    std::int16_t EnableBudgetPeriod = 0;
    std::int16_t EnablePreAuthCode = 0;
    std::int16_t intBudgetPeriod = 0;
    std::string strAuthCode;
    std::string strDrvReaderMsg;
    bool blnDrvManualTokenDtl = false;
    std::string strDrvSupData;
    std::string strDrvPanNo;
    std::int32_t lngAccountHistoryID = 0;
    std::int32_t drvTransStatus = Processing; // enTransStatus
    std::int16_t intTenderType = 0;
    std::int16_t intRctNo = 0;
    std::string selTransactionType;

    // --- Property procedures -------------------------------------------------------
    void ResetVariables() {}
    std::string AVSResultCode() const { return {}; }
    std::string CVVResultCode() const { return {}; }
    vb::Currency GetCashBack() const;
    void LetCashBack(vb::Currency value);
    vb::Currency GetAmount() const;
    void LetAmount(vb::Currency value);
    vb::Currency GetcnDrvAmount() const;
    void LetcnDrvAmount(vb::Currency value);
    vb::Currency Getgratuity() const;
    void Letgratuity(vb::Currency value);
    std::string GetstrCashierName() const;
    void LetstrCashierName(const std::string& value);
    std::int16_t GetintTill() const;
    std::string CVVResultDescription();
    std::string AVSResultDescription();
    // Makes a negative amount positive, in the caller's variable too.
    vb::Currency ProcessNegativeAmount(vb::Currency& lngTransactionAmount);
    // The amount in cents; on overflow the error box and 0.
    vb::Currency AmountRemoveDecimal(vb::Currency& cnAmount);

    // --- Agent steps ----------------------------------------------------------------
    bool DrvInitlise();
    bool DrvOpenTransaction();
    bool DrvSetLineofBusiness();
    bool DrvSetSubtenant();
    bool DrvSetWorkstation();
    bool DrvSetDepartment();
    bool DrvSetTill();
    bool DrvSetCashier();
    bool DrvSetReference();
    bool DrvSetPurchaseAmount();
    bool DrvSetRefundAmount();
    bool DrvSetpayment();
    bool DrvPrintData();
    // Keyed track 2 to the agent, then the token details.
    bool DrvAuxilaryDetail();

    // --- Token details and skim validation ----------------------------------------------
    bool DrvGetTokenDetails();
    bool DrvSetSkimValidation();

    // --- Completion steps -----------------------------------------------------------------
    bool DrvManualTokenDetail();
    bool DrvGetTokenExpDate();
    bool DrvGetBudgetPeriod();
    bool DrvSetBudgetPeriod();
    bool DrvSetCashBackAmount();
    bool DrvSetGratuityAmount();
    bool DrvSetAccountType();
    bool DrvPreAuth();
    bool DrvCommitTrans();
    // The gift card's balance in rands; 0 when it could not be read.
    double DrvGetBalance();
    bool DrvGetOverrideReason();
    bool DrvConfirm();
    bool DrvGetStatusByKey();
    // Aborts the run's agent transaction and prints its slip; an abort the
    // agent let time out asks for no slip (none can come).
    bool DrvAbortTransaction();
    bool DrvReconcile();
    bool DrvGetTokenbalance();
    // Fills the shared error fields from `lngErrorCode` and raises DrovanError.
    bool TranslateDrovanError(vb::Variant& lngErrorCode);

    // The description of the card range that holds `strPANNo`, or "" when no
    // line holds it. A missing or unreadable card-range file raises its
    // run-time error (53 file not found, ...) to the caller.
    std::string GetCardDetails(const std::string& strPANNo);

    // The name of the agent's tender type of the last token details ("" for
    // a code without one).
    std::string chkTenderType();
    // The ID of the last row the account-history query returns, kept in
    // lngAccountHistoryID (unchanged when there is none).
    std::int32_t LoadAccountHistoryID();
    // Stores the provider's settings document (provider 4); always False.
    bool SaveConfiguration(const std::string& strXML);
    // The text as a currency amount; 0 for text that is none.
    vb::Currency ConvertCurrency(const std::string& Key);
    // Confirms (sale) or aborts (aborted sale) every pending gift-card load
    // and prints its receipts; printed loads are deleted, the others marked
    // with ProFlag 1. False when a confirmation fails (the rest stay pending).
    bool ConfirmLoadedGC();

    // The return code of this object's last agent call.
    std::int32_t TransRC() const { return lngTransRC_; }

    // The acceptance rule's judgement of this object's last commit of a
    // payment (a sale, refund or gift-card load; not a balance run): the
    // agent's answer as DrvCommitTrans read it and the verdict. A commit the
    // rule refuses makes DrvCommitTrans answer False; the screen reports it
    // once the run's abort has gone (frmSADrovanPopUP::AbortRun).
    bool CommitJudged() const { return commitJudged_; }
    const ApprovalAnswer& CommitAnswer() const { return commitAnswer_; }
    const ApprovalVerdict& CommitVerdict() const { return commitVerdict_; }
    // Whether the refused commit may still have been approved at the agent:
    // the agent approved it, or its answer was lost (no answer in time, the
    // link broken, an answer the proxy could not read).
    bool CommitMayBeApproved() const;
    // Whether `rc` says the agent's answer was lost: no answer within the
    // proxy's time-out, the connection refused or broken, an answer cut
    // short or one whose code was no number.
    static bool AgentAnswerLost(std::int32_t rc);
    // The card-verification and address-verification codes (nothing in the
    // provider's flows fills them).
    void SetVerificationCodes(const std::string& cvv, const std::string& avs) {
        cvvResultCode_ = cvv;
        avsResultCode_ = avs;
    }

    // Receipt steps, reachable from C++ for the layout's own checks.
    bool Print_Drovan_Rct(const std::string& strRct);
    std::string Format_Drovan_Rct(const std::string& strRct);
    std::string CenterPad_Rct(const std::string& strText);
    std::string Balance_Drovan_Rct();
    bool PrnDrovan_OPOSRct1(const std::string& strText);
    bool PrnDrovan_OPOSRct2(const std::string& strText);

private:
    // A text setter's value fitted into `width` columns, trailing blanks off.
    bool SendText(const char* stepLine, const std::string& value, std::size_t width, std::size_t keep,
                  std::int32_t (*call)(std::int32_t, const std::string&));
    // Pattern steps 3 to 5 for a return code.
    bool Finish(std::int32_t rc);
    // Judges the commit's final code `rc` and its outputs by the acceptance
    // rule; false when refused.
    bool JudgeCommit(std::int32_t rc, const std::string& a);
    // Whether a "TOTAL" line of this receipt gets the balance line.
    bool BalanceFollows();
    // One prompt for the embossed digits and the agent's check of them.
    bool SkimAttempt(const char* name, const char* number);
    // The translated code's text as the shared reader message.
    void ReaderMessage(std::int32_t rc);
    bool PrnDrovan_OPOSRct(vb::ObjectRef& printer, const std::string& strText, const char* first,
                           const char* second, const char* function, bool firstLineOnlyWhenOn);

    vb::Currency amount_;
    vb::Currency cashBack_;
    vb::Currency gratuity_;
    vb::Currency cnDrvAmount_;
    std::string customerName_;
    std::int32_t lngTransRC_ = 0;
    std::string cvvResultCode_;
    std::string avsResultCode_;
    std::string cvvResultDescription_;
    std::string avsResultDescription_;
    // The token details of the last call.
    std::string strPANNo_ = std::string(20, ' ');
    std::string holderName_ = std::string(51, ' ');
    std::int32_t enTokenType_ = 0;
    std::int32_t enTenderType_ = 0;
    std::int32_t enAcType_ = 0;
    // The last commit's transaction key, blank-filled, and the agent's
    // override reason.
    std::string strTransKey_ = std::string(33, ' ');
    std::int32_t lngOverrideReason_ = 0;
    bool commitJudged_ = false;
    ApprovalAnswer commitAnswer_;
    ApprovalVerdict commitVerdict_;
    vb::ObjectRef objRctPrinter1_;
    vb::ObjectRef objRctPrinter2_;
    com::SinkList events_;

public:
    clsSADrovanExch();
};

} // namespace vx::eft
