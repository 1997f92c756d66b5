// clsICVerifyExch.h - the add-in's record of one ICVerify card transaction
// and its file exchange with ICVerify: the card data and amounts the
// ICVerify popup copies in, the configuration values, the transaction code,
// and the results analysed from ICVerify's answer.
//
// Exports: clsICVerifyExch, kICVerifyExchProgId, enICVerifyTransactionType,
// kICVerifyProviderId.
//
// Model. One instance per process in gobjICVerifyExch (modSessionStartup.h).
// Three files in one folder, named "ICVER" and the till number in at least
// three digits ("ICVER012"):
//   ".TMP"  the request line is written here first, then renamed to
//   ".REQ"  the request ICVerify takes: one line of fields, each between
//           double quotes and joined by commas, and CR LF; a debit line ends
//           with one more separator '","'. Owner-only (ExchangeFiles.h).
//   ".ANS"  ICVerify's answer: an approval letter, six result characters,
//           a message for a decline, and an AVS letter at the end when the
//           text is longer than seven characters.
// An answer approves (Status 3) only through JudgeApproval
// (eft/shared/ApprovalRule.h): its letter is exactly one of Y, P, Q, B and
// C, and it carries the six characters of its approval code ("Y" alone or
// "Y12" is refused, ErrorDescription saying why). It names no amount and no
// card: it answers this request by its file, from which an earlier answer
// was removed before the request was written.
// The folder is the merchant directory of the card scheme (when
// IndividualDirectory is on and one is stored) or Path, chosen at each
// CardScheme assignment. Nothing inside a field is escaped on the wire, so a
// field holding a double quote, CR or LF is refused before anything is
// written. An answer left from an earlier request is deleted before a request
// is written, and once an answer has been read all three files are deleted.
// The original copied the temporary file and left the request and answer in
// place. Everything runs on the host's GUI thread.
#pragma once

#include <cstdint>
#include <string>

#include "eft/shared/ApprovalRule.h"
#include "eft/shared/clsXML.h"
#include "platform/com/MemberTable.h"
#include "platform/vb/Currency.h"
#include "platform/vb/ObjectRef.h"

namespace vx::eft {

inline constexpr const char* kICVerifyExchProgId = "EFT.clsICVerifyExch";
// The ICVerify row of VxEFT_ProjectConfiguration (enProvider ICVerify).
inline constexpr std::int32_t kICVerifyProviderId = 0;

enum enICVerifyTransactionType : std::int16_t {
    SubmitSaleTx = 1,
    SubmitVoidSaleTx = 2,
    SubmitCreditReturnTx = 3,
    SubmitCreditVoidTx = 4,
};

class clsICVerifyExch : public com::Dispatchable<clsICVerifyExch> {
public:
    // Makes the XML helper and the file-system object, takes Path from
    // gobjICVerifyConfig (when there is one), forms the file names from the
    // till number and ORLScript from the add-in's folder.
    clsICVerifyExch();

    static const com::MemberTable& Members();

    std::int32_t Status = 0;      // enStatus
    std::int32_t CardType = 0;    // enCardType: 0 credit, else debit
    std::string Path;             // request folder, ending in "\"
    std::int16_t TimeOut = 0;
    std::string MerchantID;
    bool IndividualDirectory = false;
    bool ORLScriptInstalled = false;
    std::string ExpiryDate;
    std::string AccountNumber;
    std::int32_t ManualFlag = 0;
    std::string Street;
    std::string ZipCode;
    std::string TrackData;
    std::string StartSentinel;
    std::string PIN;
    std::int32_t RecallID = 0;
    std::string OriginalTime;
    std::string OriginalAmount;
    std::string OriginalAccountNumber;
    std::string OriginalExpiryDate;
    bool AccountFromHistory = false;
    std::int32_t RecallType = 0;
    bool Recalled = false;

    // Let rounds through "#######0.00".
    vb::Currency Amount() const { return amount_; }
    void Amount(vb::Currency value);
    // Let rounds through "######.00"; Get reads back the locale's number form.
    vb::Currency CashBack() const;
    void CashBack(vb::Currency value);
    vb::Currency gratuity() const;
    void gratuity(vb::Currency value);

    std::int16_t TransactionType() const { return transactionType_; }
    // "C1", "CR", "C2", "C3", "D1", "D2", "D3"; "" before a choice or after a
    // refused one.
    const std::string& TransactionCode() const { return transactionCode_; }
    const std::string& ResultCode() const { return resultCode_; }
    const std::string& ErrorCode() const { return resultCode_; }
    const std::string& ResultDescription() const { return resultDescription_; }
    const std::string& ErrorDescription() const { return errorDescription_; }
    const std::string& AVSResultCode() const { return avsResultCode_; }
    const std::string& AVSResultDescription() const { return avsResultDescription_; }
    const std::string& CVVResultCode() const { return cvvResultCode_; }
    const std::string& CVVResultDescription() const { return cvvResultDescription_; }
    bool GotAnswer() const { return gotAnswer_; }
    const std::string& ORLScript() const { return orlScript_; }
    // The last answer as the approval rule read it (code its letter, text
    // the whole answer) and the rule's verdict.
    const ApprovalAnswer& JudgedAnswer() const { return judged_; }
    const ApprovalVerdict& Verdict() const { return verdict_; }

    // Keeps the scheme and chooses the folder of the three files. Raises the
    // database error of the merchant-directory look-up.
    void CardScheme(const std::string& scheme);

    // Chooses the transaction type and code (credit or debit by CardType).
    // A debit void of a return is refused with a message and leaves no code.
    void SetICVerifyTransactionType();
    void SetCreditCardTransactionType();
    void SetDebitCardTransactionType();

    // Makes this exchange the void of `sale`'s payment: its card, amounts and
    // files, and the void code of its transaction code (C1 CR, C3 C2, D1
    // D2). False, leaving no code, when that payment has no void (a debit
    // return, or no payment at all).
    bool TakeVoidOf(const clsICVerifyExch& sale);

    // Writes the request of the chosen code. False, writing nothing, when no
    // code was chosen; raises 5 naming a field that holds a double quote, CR
    // or LF (nothing written), or the file error.
    bool CreateRequestFile();
    // Looks for the answer once; True. GotAnswer tells whether one was read.
    bool ReadAnswerFile();
    // Analyses an answer text into the results; True.
    bool AnalyzeApprovalCode(const std::string& strAnswer);

    void SaveConfiguration(const std::string& strOptions);
    bool ProcessNegativeAmountTransaction(bool blnRecalled, std::int32_t lngRecallID);
    bool LoadTransactionDetailsForVoid();
    bool AssignValuesToOutRecord();

    // The full names of the three files.
    const std::string& TemporaryFileName() const { return tmpName_; }
    const std::string& RequestFileName() const { return reqName_; }
    const std::string& AnswerFileName() const { return ansName_; }

private:
    void FormBaseName();
    void PlaceFiles(const std::string& folder);
    void ChooseCode(char prefix);
    std::string RequestLine() const;
    // Sets judged_, verdict_ and Status for the answer just analysed.
    void Judge(const std::string& strAnswer);

    vb::Currency amount_;
    vb::Currency cashBack_;
    vb::Currency gratuity_;
    std::int16_t transactionType_ = 0;
    std::string transactionCode_;
    std::string resultCode_;
    std::string resultDescription_;
    std::string errorDescription_;
    std::string avsResultCode_;
    std::string avsResultDescription_;
    std::string cvvResultCode_;
    std::string cvvResultDescription_;
    bool gotAnswer_ = false;
    ApprovalAnswer judged_;
    ApprovalVerdict verdict_;
    std::string orlScript_;
    std::string scheme_;
    std::string baseName_;
    bool tillKnown_ = false;
    std::string folder_;
    std::string tmpName_;
    std::string reqName_;
    std::string ansName_;
    vb::ObjectRef fso_;
    vb::Ref<clsXML> xml_;
};

} // namespace vx::eft
