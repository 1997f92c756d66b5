// clsPCChargeExch.h - the add-in's record of one PC Charge payment and its
// file exchange with PC Charge: the request the tender popup fills, the
// answer PC Charge leaves, the configured processor, merchant and folder,
// the processor tables and the AVS and CVV2 texts.
//
// Exports: clsPCChargeExch, kPCChargeExchProgId, enPCChargeTransactionType,
// kPCChargeProviderId.
//
// Model. One instance per process in gobjPCChargeExch (modSessionStartup.h);
// the configuration record's Load writes the configured members after
// creation. For a payment the popup fills the request members,
// calls SetPCChargeTransactionType and CreateRequestFile, then polls
// ReadAnswerFile and GotAnswer. Files, in the exchange folder (Path with a
// "\" at its end), named by the PC Charge user name:
//   "<UserID>.inx"  the request: the markup of <XML_FILE><XML_REQUEST>
//                   fields...</XML_REQUEST></XML_FILE> and CR LF, no
//                   declaration, written under "<UserID>.inx.tmp" and renamed
//                   into place, owner-only (ExchangeFiles.h);
//   "<UserID>.oux"  the answer: any root holding XML_REQUEST.
// An answer left from an earlier request is settled (an approval voided,
// PCChargeKeptApprovals.h) and deleted before the request is written, and
// once an answer document has been parsed the request, its temporary and
// the answer are deleted, so no card data stays behind. (The
// original left both files in place.) Before they go an approval is kept,
// or the answer to a void settles its kept approval
// (PCChargeKeptApprovals.h); an approval that cannot be kept leaves the
// files for the start of the POS to take up.
//
// The approval rule (JudgeApproval, eft/shared/ApprovalRule.h): Status
// becomes 3 (Sucess) only when RESULT is exactly "APPROVED", RESULT_CODE is
// the number 0 ("0", "00"; no other code, and none at all, approves), and
// AUTH_CODE is not blank, nor REFERENCE for a sale or a return (PC Charge's
// void names it); else 4 (FAILED). The answer names no amount and no card:
// it answers this request by its file, from which an earlier answer was
// removed before the request was written. ResultNumber is RESULT_CODE's
// number (0 when it is none) and ResultDescription RESULT's text. Result
// ends with RESULT_CODE's text, as the original kept it. JudgedAnswer and
// Verdict keep how the rule read the last answer; a refused answer whose
// RESULT reads "APPROVED" in any case counts as approved by PC Charge, so
// that the till voids it.
// Everything runs on the host's GUI thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "eft/shared/ApprovalRule.h"
#include "eft/shared/clsXML.h"
#include "eft/us/USProcessorTables.h"
#include "platform/com/MemberTable.h"
#include "platform/vb/Currency.h"
#include "platform/vb/ObjectRef.h"

namespace vx::eft {

inline constexpr const char* kPCChargeExchProgId = "EFT.clsPCChargeExch";
// The PC Charge row of VxEFT_ProjectConfiguration (enProvider PCCharge).
inline constexpr std::int32_t kPCChargeProviderId = 1;

enum enPCChargeTransactionType : std::int16_t {
    PCChargeCreditSale = 1,
    PCChargeCreditReturn = 2,
    PCChargeCreditVoidSale = 3,
    PCChargeCreditVoidReturn = 6,
    PCChargeDebitSale = 41,
    PCChargeDebitReturn = 42,
    PCChargeDebitVoidSale = 43,
    PCChargeDebitVoidReturn = 46,
};

class clsPCChargeExch : public com::Dispatchable<clsPCChargeExch> {
public:
    // Makes the XML helper and the file-system object, reads and decodes
    // "PCChargeUser" (missing: ""), forms ORLScript and fills the tables.
    clsPCChargeExch();

    static const com::MemberTable& Members();

    // --- Request members (the popup writes them) ---------------------------
    std::string UserID;
    std::int32_t CardType = 0;   // enCardType: 0 credit, else debit
    std::string AccountNumber;
    std::string ExpiryDate;
    std::string TrackData;
    std::string Street;
    std::string ZipCode;
    std::string CVV2;
    std::string PIN;
    std::string CardholderName;
    std::int32_t ManualFlag = 0;
    bool Recalled = false;
    std::int32_t RecallType = 0;
    std::int32_t RecallID = 0;
    std::int16_t TransactionType = 0;
    std::string CustomerCode;
    std::string CustomText3;
    std::string CustomText4;

    // --- Answer members -----------------------------------------------------
    std::string Reference;
    std::string AuthCode;
    std::string Result;
    std::string CardIDCode;
    std::int16_t ResultNumber = 0;
    std::string ResultDescription;
    std::int32_t Status = 0;   // enStatus
    std::string AVSResultCode;
    std::string CVVResultCode;

    // --- An earlier payment (void look-up, account-history pick) ------------
    std::string OriginalAccountNumber;
    std::string OriginalExpiryDate;
    std::string OriginalTime;
    std::string OriginalAmount;
    bool AccountFromHistory = false;

    // --- Configuration (the configuration record writes them) ---------------
    std::string MSCN;
    std::string PrimaryCCProcessCoMerchantID;
    std::int16_t PrimaryDCProcessCoIndex = 0;
    std::string SecondaryDCProcessCoIndex;
    bool ORLScriptInstalled = false;

    // --- Properties with their own storage ----------------------------------
    // Kept to two decimals ("######.00") on write and on read.
    vb::Currency Amount() const;
    void Amount(vb::Currency value);
    // Kept to two decimals on write; read through the locale's number form.
    vb::Currency CashBack() const;
    void CashBack(vb::Currency value);
    vb::Currency gratuity() const;
    void gratuity(vb::Currency value);

    // Writing stores the index and sets CCPrimaryProcessor to that credit
    // row's code; an index outside the table raises 9 (subscript out of
    // range) with the index stored and the code as it was.
    std::int16_t PrimaryCCProcessCoIndex() const { return primaryCCIndex_; }
    void PrimaryCCProcessCoIndex(std::int16_t index);
    const std::string& CCPrimaryProcessor() const { return ccPrimaryProcessor_; }

    // The configured folder; writing it also sets the exchange folder text
    // (Path with a "\" at its end).
    const std::string& Path() const { return path_; }
    void Path(const std::string& path);
    const std::string& ExchangeFolder() const { return folder_; }

    const std::string& ORLScript() const { return orlScript_; }
    std::string AVSResultDescription() const { return PCChargeAVSText(AVSResultCode); }
    std::string CVVResultDescription() const { return PCChargeCVV2Text(CVVResultCode); }
    std::string GetAVSDescription(const std::string& code) const { return PCChargeAVSText(code); }
    bool GotAnswer() const { return gotAnswer_; }
    bool ResponseRead() const { return responseRead_; }
    // The last ReadAnswerFile found an answer file it could not read as a
    // document (it stays, in case PC Charge is still writing it).
    bool AnswerUnread() const { return answerUnread_; }
    // The last answer as the approval rule read it (code RESULT_CODE, text
    // RESULT) and the rule's verdict; both empty until an answer was read
    // after the last CreateRequestFile.
    const ApprovalAnswer& JudgedAnswer() const { return judged_; }
    const ApprovalVerdict& Verdict() const { return verdict_; }
    const vb::ObjectRef& FileSystemObject() const { return fso_; }

    // --- Tables --------------------------------------------------------------
    void PopulateCreditCardProcessingCompanyType();
    void PopulateDebitCardProcessingCompanyType();
    // Fill a combo box with the credit or debit rows and select the
    // configured one (FillProcessorCombo).
    void PopulateCreditCardProcessingCompany(const vb::ObjectRef& combo) const;
    void PopulateDebitCardProcessingCompany(const vb::ObjectRef& combo) const;

    // --- Transaction type and requests ---------------------------------------
    // Sets TransactionType from CardType, Amount, Recalled, RecallType and
    // the recalled transaction's own recall type; for a void also loads the
    // voided payment (LoadTransactionDetailsForVoid). Database errors raise.
    void SetPCChargeTransactionType();
    void SetCreditCardTransactionType();
    void SetDebitCardTransactionType();
    // The request markup for the current card kind; "" when building failed.
    std::string GetOutputXML();
    std::string LoadCreditXML();
    std::string LoadDebitXML();

    // Clears both answer flags, settles and deletes a left-over answer and
    // writes the request. True; raises the file error (76 no folder, 70 locked) or 5
    // when no request could be built, and then no request is written.
    bool CreateRequestFile();
    // Reads and parses the answer when there is one; True in every case.
    // An answer present but unreadable raises its file error.
    bool ReadAnswerFile();

    // --- Configuration and account history ------------------------------------
    // Stores the configuration text for provider 1 (update, else insert).
    void SaveConfiguration(const std::string& options);
    // Loads the payment of host transaction RecallID from the account
    // history into Original..., and Reference; a missing row changes nothing.
    bool LoadTransactionDetailsForVoid();
    // The recalled payment when `recalled` and `recallId` > 0, else a pick of
    // an earlier card of the customer; True.
    bool ProcessNegativeAmountTransaction(bool recalled, std::int32_t recallId);
    void ResetVariables();

    // The exchange file names.
    std::string RequestFileName() const;
    std::string AnswerFileName() const;
    std::string TemporaryFileName() const;

private:
    void SetTransactionType(std::int16_t sale, std::int16_t refund, std::int16_t voidSale,
                            std::int16_t voidReturn);
    std::string BuildRequest(bool debit);
    void ParseAnswerXml(const std::string& text);
    // Sets judged_ and verdict_ for the answer just read.
    void Judge(const std::string& result, const std::string& resultCode);
    bool SelectAccountFromHistory();

    vb::Currency amount_;
    vb::Currency cashBack_;
    vb::Currency gratuity_;
    std::int16_t primaryCCIndex_ = 0;
    std::string ccPrimaryProcessor_;
    std::string path_;
    std::string folder_;
    std::string orlScript_;
    bool gotAnswer_ = false;
    bool responseRead_ = false;
    bool answerUnread_ = false;
    ApprovalAnswer judged_;
    ApprovalVerdict verdict_;
    vb::ObjectRef fso_;
    vb::Ref<clsXML> xml_;
    std::vector<ProcessorRow> credit_;
    std::vector<ProcessorRow> debit_;
};

} // namespace vx::eft
