// clsICVerifyExch.cpp - the ICVerify exchange record, its request and answer
// files and its registration (see clsICVerifyExch.h).
#include "eft/us/clsICVerifyExch.h"

#include "eft/EftModule.h"
#include "eft/data/ProjectConfiguration.h"
#include "eft/data/PreparedCommands.h"
#include "eft/data/modSessionStartup.h"
#include "eft/session/CardAuth.h"
#include "eft/session/PopupShared.h"
#include "eft/shared/ExchangeFiles.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/us/ICVerifyKeptApprovals.h"
#include "eft/us/USExchangeShared.h"
#include "eft/us/USProcessorTables.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/vb/Format.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"
#include "platform/vb/Variant.h"

namespace vx::eft {

namespace {

using com::ArgType;
using com::ByVal;
using vb::Variant;


// Takes one ICVerify card request from the choice of its transaction code to the judged answer, by
// way of files in an exchange folder. CardScheme settles the folder and file names, a transaction
// type call or TakeVoidOf picks the code, CreateRequestFile writes the request, and ReadAnswerFile
// can be called repeatedly until it finds an answer. The amount, card type and recall fields must
// be set before the code is chosen, because they decide it. The answer is first split into result
// fields and then judged, and that verdict settles Status. Cashier, till number and card read
// state come from module-wide globals.
com::ClassInfo Describe() {
    return com::DescribeClass<clsICVerifyExch>(
        EftRegistration(kICVerifyExchProgId, "{C41F8A62-0D3B-4E97-A5C8-2B6E9F13D7A5}"),
        {com::GuidOf("{5E92B7D0-8C4A-41F6-B3E1-D07A6C2F9B84}")});
}

// The approval letters and what they mean; any other letter is an error.
struct Approval {
    char letter;
    const char* description;
    std::int32_t status;
};
// Read twice: AnalyzeApprovalCode takes the description and first status from it, Judge the list
// of approving letters. A row added with kStatusSucess therefore counts as an approval in both
// places.
constexpr Approval kApprovals[] = {
    {'Y', "Approved", kStatusSucess},
    {'N', "Declined", kStatusFailed},
    {'P', "Approved not captured", kStatusSucess},
    {'Q', "Approved for VISA/MC Purchase Card", kStatusSucess},
    {'B', "Approved for VISA/MC Business Card", kStatusSucess},
    {'C', "Approved for VISA/MC Corporate Card", kStatusSucess},
};
// Set before the table is searched, so it remains as the description for an empty answer or an
// unlisted letter.
constexpr const char* kInvalidResult = "Error: Invalid Result";
// Characters 2-7 of an answer.
constexpr std::size_t kApprovalCodeLength = 6;

// One request field: its name for a refusal and its value.
struct Field {
    const char* name;
    std::string value;
};

// The fields quoted and joined: "a","b",...,"z" and, for a debit line, a
// closing separator '","'. A field holding a quote or a line end would
// shift the fields ICVerify reads or start a new request line.
std::string QuotedLine(const std::vector<Field>& fields, bool trailingSeparator) {
    std::string line = "\"";
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string& value = fields[i].value;
        if (value.find_first_of("\"\r\n") != std::string::npos) {
            // The message names the field but leaves out its value, which may be a card number or
            // a PIN.
            vb::Raise(kInvalidArgument, "clsICVerifyExch",
                      std::string("ICVerify request field ") + fields[i].name +
                          " holds a double quote or a line break");
        }
        // The separator stands before each field but the first, so an empty field keeps its place:
        // a, nothing, b gives "a","","b".
        if (i) line += "\",\"";
        line += value;
    }
    line += trailingSeparator ? "\",\"" : "\"";
    return line;
}

} // namespace

VX_EFT_CLASS(Describe);

clsICVerifyExch::clsICVerifyExch() {
    xml_ = vb::MakeObject<clsXML>();
    fso_ = com::CreateObject("Scripting.FileSystemObject");
    // Without a configuration record Path is left alone, and the caller has to set it.
    if (gobjICVerifyConfig) {
        const std::string path = vb::CStr(com::Get(gobjICVerifyConfig, "Path"));
        // An empty path stays empty, so the file names stay bare instead of starting with a
        // backslash.
        Path = path.empty() ? path : WithBackslash(path);
    }
    // Must run before PlaceFiles, which builds the three file names from the base name. The names
    // have no folder until CardScheme is set.
    FormBaseName();
    PlaceFiles({});
    orlScript_ = PadScriptPath();
}

// Request fields can be read and written, result fields only read. CardScheme is write-only, and
// assigning it does work: it looks up the folder and renames the exchange files.
const com::MemberTable& clsICVerifyExch::Members() {
    using X = clsICVerifyExch;
    static const com::MemberTable table =
        com::MemberTableBuilder<X>("clsICVerifyExch")
            .Property("Status", &X::Status)
            .Property("CardType", &X::CardType)
            .Property("Path", &X::Path)
            .Property("TimeOut", &X::TimeOut)
            .Property("MerchantID", &X::MerchantID)
            .Property("IndividualDirectory", &X::IndividualDirectory)
            .Property("ORLScriptInstalled", &X::ORLScriptInstalled)
            .Property("ExpiryDate", &X::ExpiryDate)
            .Property("AccountNumber", &X::AccountNumber)
            .Property("ManualFlag", &X::ManualFlag)
            .Property("Street", &X::Street)
            .Property("ZipCode", &X::ZipCode)
            .Property("TrackData", &X::TrackData)
            .Property("StartSentinel", &X::StartSentinel)
            .Property("PIN", &X::PIN)
            .Property("RecallID", &X::RecallID)
            .Property("OriginalTime", &X::OriginalTime)
            .Property("OriginalAmount", &X::OriginalAmount)
            .Property("OriginalAccountNumber", &X::OriginalAccountNumber)
            .Property("OriginalExpiryDate", &X::OriginalExpiryDate)
            .Property("AccountFromHistory", &X::AccountFromHistory)
            .Property("RecallType", &X::RecallType)
            .Property("Recalled", &X::Recalled)
            .Apply(AddAmountMembers<X>)
            .Get("TransactionType", {}, [](X& x, auto) { return Variant(x.TransactionType()); })
            .Returns(ArgType::Integer)
            .Get("ResultCode", {}, [](X& x, auto) { return Variant(x.ResultCode()); })
            .Returns(ArgType::String)
            .Get("ErrorCode", {}, [](X& x, auto) { return Variant(x.ErrorCode()); })
            .Returns(ArgType::String)
            .Get("ResultDescription", {}, [](X& x, auto) { return Variant(x.ResultDescription()); })
            .Returns(ArgType::String)
            .Get("ErrorDescription", {}, [](X& x, auto) { return Variant(x.ErrorDescription()); })
            .Returns(ArgType::String)
            .Get("AVSResultCode", {}, [](X& x, auto) { return Variant(x.AVSResultCode()); })
            .Returns(ArgType::String)
            .Get("AVSResultDescription", {}, [](X& x, auto) { return Variant(x.AVSResultDescription()); })
            .Returns(ArgType::String)
            .Get("CVVResultCode", {}, [](X& x, auto) { return Variant(x.CVVResultCode()); })
            .Returns(ArgType::String)
            .Get("CVVResultDescription", {}, [](X& x, auto) { return Variant(x.CVVResultDescription()); })
            .Returns(ArgType::String)
            .Get("GotAnswer", {}, [](X& x, auto) { return Variant(x.GotAnswer()); })
            .Returns(ArgType::Boolean)
            .Let("CardScheme", {ByVal(ArgType::String)}, [](X& x, auto a) { x.CardScheme(vb::CStr(a[0])); })
            .Get("ORLScript", {}, [](X& x, auto) { return Variant(x.ORLScript()); })
            .Returns(ArgType::String)
            .Apply([](auto& b) {
                // These ten names hold no data. They answer 0 or an empty text, so a late-bound
                // reader finds the member instead of getting an error.
                for (const char* name : {"CustomNumber1", "CustomNumber2", "CustomNumber3", "CustomNumber4",
                                         "CustomNumber5"}) {
                    b.Get(name, {}, [](X&, auto) { return Variant(std::int32_t{0}); }).Returns(ArgType::Long);
                }
                for (const char* name : {"CustomText1", "CustomText2", "CustomText3", "CustomText4", "CustomText5"}) {
                    b.Get(name, {}, [](X&, auto) { return Variant(std::string()); }).Returns(ArgType::String);
                }
            })
            .Sub("SetICVerifyTransactionType", {}, [](X& x, auto) { x.SetICVerifyTransactionType(); })
            .Sub("SetCreditCardTransactionType", {}, [](X& x, auto) { x.SetCreditCardTransactionType(); })
            .Sub("SetDebitCardTransactionType", {}, [](X& x, auto) { x.SetDebitCardTransactionType(); })
            .Method("CreateRequestFile", {}, [](X& x, auto) { return Variant(x.CreateRequestFile()); })
            .Returns(ArgType::Boolean)
            .Method("ReadAnswerFile", {}, [](X& x, auto) { return Variant(x.ReadAnswerFile()); })
            .Returns(ArgType::Boolean)
            .Method("AnalyzeApprovalCode", {ByVal(ArgType::String)},
                    [](X& x, auto a) { return Variant(x.AnalyzeApprovalCode(vb::CStr(a[0]))); })
            .Returns(ArgType::Boolean)
            .Apply(AddAccountHistoryMembers<X>)
            .Method("AssignValuesToOutRecord", {}, [](X& x, auto) { return Variant(x.AssignValuesToOutRecord()); })
            .Returns(ArgType::Boolean)
            .Build();
    return table;
}

// --- Amounts -------------------------------------------------------------------

void clsICVerifyExch::Amount(vb::Currency value) { amount_ = RoundedByPattern(value, "#######0.00"); }
// Cash back and gratuity are rounded when stored and again when read, so the total in RequestLine
// is made from the rounded cash back.
vb::Currency clsICVerifyExch::CashBack() const { return RoundedByLocale(cashBack_); }
void clsICVerifyExch::CashBack(vb::Currency value) { cashBack_ = RoundedByPattern(value, "######.00"); }
vb::Currency clsICVerifyExch::gratuity() const { return RoundedByLocale(gratuity_); }
void clsICVerifyExch::gratuity(vb::Currency value) { gratuity_ = RoundedByPattern(value, "######.00"); }

// --- Files ---------------------------------------------------------------------

void clsICVerifyExch::FormBaseName() {
    // Till 7 gives ICVER007. Till 0 means the number is not known yet; tillKnown_ remembers that
    // so CardScheme can form the name again.
    const std::int16_t till = gCardAuth.TillID;
    tillKnown_ = till != 0;
    baseName_ = "ICVER" + vb::Format(Variant(till), "000");
}

// Joins the parts as they are, so the folder must be empty or end with a backslash. Call it again
// after any change of baseName_, or the three names keep the old one.
void clsICVerifyExch::PlaceFiles(const std::string& folder) {
    folder_ = folder;
    tmpName_ = folder + baseName_ + ".TMP";
    reqName_ = folder + baseName_ + ".REQ";
    ansName_ = folder + baseName_ + ".ANS";
}

void clsICVerifyExch::CardScheme(const std::string& scheme) {
    scheme_ = scheme;
    // Made before the till number was known: tills must not share ICVER000.
    if (!tillKnown_) FormBaseName();
    std::string folder;
    if (IndividualDirectory) {
        // The folder per card scheme comes from a prepared database command; without that command
        // the call raises instead of quietly using the common folder.
        if (!gcmdCheckCardDirectory) vb::Raise(kObjectNotSet);
        gcmdCheckCardDirectory->Parameters()->Item(Variant(0))->SetValue(Variant(scheme));
        const vb::Ref<ado::Recordset> rs = gcmdCheckCardDirectory->Execute();
        if (rs && rs->State() == ado::adStateOpen) {
            if (!rs->EOF()) {
                // No row, a Null or an empty value leaves the folder empty, and the common Path is
                // used below.
                const Variant value = rs->Field(Variant(0));
                if (!vb::IsNull(value)) folder = vb::CStr(value);
            }
            rs->Close();
        }
        if (!folder.empty()) folder = WithBackslash(folder);
    }
    // The file names take up Path only here, so a Path assigned later has no effect until the
    // scheme is set again.
    PlaceFiles(folder.empty() ? Path : folder);
}

std::string clsICVerifyExch::RequestLine() const {
    const std::string cashier = gCardAuth.CashierName;
    // Card type 0 uses the credit layout, any other value the debit layout. Fields are known by
    // position alone, so the entries named "Empty" must stay where they are.
    if (CardType == 0) {
        return QuotedLine({{"TransactionCode", transactionCode_},
                           {"CashierName", cashier},
                           {"Empty", ""},
                           {"AccountNumber", AccountNumber},
                           {"ExpiryDate", ExpiryDate},
                           {"Amount", AmountText(Amount())},
                           {"TrackData", gCardReadState == ManualRead ? TrackData : std::string()},
                           {"ZipCode", ZipCode},
                           {"Street", Street}},
                          false);
    }
    // Debit lines carry the sum as well as its parts: amount 20 and cash back 5 give a total of
    // 25. For code D2, the void of a debit sale, that total gets "REF" in front.
    std::string total = AmountText(Amount() + CashBack());
    if (vb::UCase(transactionCode_) == "D2") total = "REF" + total;
    std::string track = TrackData;
    if (!track.empty() && !StartSentinel.empty() && track.back() == StartSentinel.front()) track.erase(0, 1);
    return QuotedLine({{"TransactionCode", transactionCode_},
                       {"CashierName", cashier},
                       {"Amount", AmountText(Amount())},
                       {"CashBack", AmountText(CashBack())},
                       {"Total", total},
                       {"AccountNumber", AccountNumber},
                       {"Empty", ""},
                       {"TrackData", track},
                       {"PIN", PIN}},
                      true);
}

bool clsICVerifyExch::CreateRequestFile() {
    // The previous answer and verdict are dropped first, even if no request gets written, so an
    // old approval cannot be taken for this one.
    gotAnswer_ = false;
    judged_ = ApprovalAnswer();
    verdict_ = ApprovalVerdict();
    // The code is empty when ChooseCode or TakeVoidOf found no valid transaction; False tells the
    // caller that nothing was sent.
    if (transactionCode_.empty()) return false;
    // Built before any file is touched: a refused field raises here and leaves the exchange folder
    // as it was.
    const std::string line = RequestLine();
    // An answer still there belongs to an earlier request.
    RemoveExchangeFiles({ansName_});
    // Has to follow the removal above. The other way round, a quick reply to this request could be
    // deleted as a leftover.
    WriteExchangeFile(tmpName_, reqName_, line, ExchangeShareGroup());
    return true;
}

bool clsICVerifyExch::ReadAnswerFile() {
    // Reset on each call. After an answer has been handled its file is gone, so one more call
    // finds nothing and leaves this False; act on the answer before calling again.
    gotAnswer_ = false;
    std::string text;
    // True here means only that there is nothing to report yet. The caller tells waiting from
    // answered by gotAnswer_, not by the return value.
    if (!ReadWholeExchangeFile(fso_, ansName_, text)) return true;
    // A line end is never the AVS letter.
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    AnalyzeApprovalCode(text);
    // Set for a decline or an unreadable answer too: it says that an answer came, not that it was
    // good.
    gotAnswer_ = true;
    // Kept before the files go: a till stopped after this still knows it.
    KeepICVerifyApproval(*this);
    RemoveExchangeFiles({ansName_, reqName_, tmpName_});
    return true;
}

void clsICVerifyExch::Judge(const std::string& strAnswer) {
    // Starts from an empty record so nothing of an earlier answer is left. Relies on resultCode_,
    // which AnalyzeApprovalCode must have filled before.
    judged_ = ApprovalAnswer();
    judged_.peer = "ICVerify";
    // An empty answer gives an empty result here, as substr at position 0 is valid on an empty
    // string.
    judged_.result = strAnswer.substr(0, 1);
    // The whole answer, as received but for a card number it echoes.
    judged_.text = PeerTextForTheLog(strAnswer);
    judged_.form = ResultForm::Text;
    // Yields Y, P, Q, B and C; N is left out because its status is kStatusFailed.
    for (const Approval& approval : kApprovals) {
        if (approval.status == kStatusSucess) judged_.approving.emplace_back(1, approval.letter);
    }
    judged_.askedAmount = Amount();
    // The slip and the kept approval carry the six result characters as the
    // approval code: fewer is no code of the layout.
    judged_.needed = {{"six-character approval code",
                       resultCode_.size() == kApprovalCodeLength ? resultCode_ : std::string()}};
    verdict_ = JudgeApproval(judged_);
    // Replaces the status taken from the letter, so an approving letter alone does not make the
    // payment a success.
    Status = verdict_.accepted ? kStatusSucess : kStatusFailed;
    // Only for an approval that the verdict turned down. After a plain decline, the text sent by
    // ICVerify stays in place.
    if (verdict_.peerApproved && !verdict_.accepted) errorDescription_ = verdict_.refusal;
}

bool clsICVerifyExch::AnalyzeApprovalCode(const std::string& strAnswer) {
    try {
        // In "Y123456X" the letter is Y, the code 123456 and the AVS letter X. An answer of one
        // character has no code.
        resultCode_ = strAnswer.size() > 1 ? strAnswer.substr(1, 6) : std::string();
        // Needs at least eight characters, because in a seven-character answer such as "Y123456"
        // the last one still belongs to the code.
        avsResultCode_ = strAnswer.size() > 7 ? strAnswer.substr(strAnswer.size() - 1) : std::string();
        errorDescription_.clear();
        cvvResultCode_.clear();
        cvvResultDescription_.clear();
        // A starting value only: a listed letter replaces it with its own status, any other with
        // kStatusFailed.
        Status = kStatusSucess;
        resultDescription_ = kInvalidResult;
        // The null character stands for an empty answer and matches no row, so that case ends as
        // an invalid result.
        const char letter = strAnswer.empty() ? '\0' : strAnswer.front();
        bool known = false;
        for (const Approval& approval : kApprovals) {
            if (approval.letter != letter) continue;
            known = true;
            resultDescription_ = approval.description;
            Status = approval.status;
            // A decline carries its reason after the letter: "NEXPIRED" gives "EXPIRED". The match
            // on N proves there is a first character, so substr(1) is in range.
            if (letter == 'N') errorDescription_ = strAnswer.substr(1);
        }
        if (!known) Status = kStatusFailed;
        avsResultDescription_ = avsResultCode_.empty() ? std::string() : ICVerifyAVSText(avsResultCode_);
        // Comes last because it reads resultCode_ and may overwrite Status and errorDescription_
        // set above.
        Judge(strAnswer);
    } catch (const vb::VbError& e) {
        msgResponse(e.Description(), 0);
    }
    // True even after a caught error, so the return value says nothing about approval; Status
    // does.
    return true;
}

// --- Transaction code ----------------------------------------------------------

void clsICVerifyExch::ChooseCode(char prefix) {
    const std::string p(1, prefix);
    // A sale is the default, C1 or D1. It also stays for a recalled payment whose RecallType is
    // not a void, whatever the sign of its amount.
    transactionType_ = SubmitSaleTx;
    transactionCode_ = p + "1";
    // A new payment of -12.50 by credit card becomes C3, a return. For a recalled one the sign
    // does not count.
    if (Amount() < vb::Currency() && !Recalled) {
        transactionType_ = SubmitCreditReturnTx;
        transactionCode_ = p + "3";
    } else if (Recalled && RecallType == kRecallTransactionForVoid) {
        // What is being voided decides the code: a sale gives CR or D2, an earlier return gives
        // C2, which exists for credit only.
        if (PreviousRecallType(RecallID) != kRecallTransactionForReturn) {
            transactionType_ = SubmitVoidSaleTx;
            transactionCode_ = prefix == 'C' ? "CR" : "D2";
        } else if (prefix == 'C') {
            transactionType_ = SubmitCreditVoidTx;
            transactionCode_ = "C2";
        } else {
            // Sent as a debit sale this would charge the customer: no code,
            // so no request is written.
            msgResponse("Credit given to customer cannot be made void using a debit card", 0);
            transactionType_ = 0;
            transactionCode_.clear();
        }
    }
}

bool clsICVerifyExch::TakeVoidOf(const clsICVerifyExch& sale) {
    CardType = sale.CardType;
    AccountNumber = sale.AccountNumber;
    ExpiryDate = sale.ExpiryDate;
    ManualFlag = sale.ManualFlag;
    Street = sale.Street;
    ZipCode = sale.ZipCode;
    TrackData = sale.TrackData;
    StartSentinel = sale.StartSentinel;
    PIN = sale.PIN;
    // Goes through the setters, so the copied amounts are rounded like any others.
    Amount(sale.Amount());
    CashBack(sale.CashBack());
    scheme_ = sale.scheme_;
    // The void uses the same folder and file names as the sale, so the sale's exchange must be
    // finished before this request is written.
    baseName_ = sale.baseName_;
    tillKnown_ = sale.tillKnown_;
    PlaceFiles(sale.folder_);
    // Picks the void from the code the sale was sent with: C1 gives CR, C3 gives C2, D1 gives D2.
    // Running ChooseCode afterwards would replace this choice.
    const std::string& code = sale.transactionCode_;
    if (code == "C1") {
        transactionType_ = SubmitVoidSaleTx;
        transactionCode_ = "CR";
    } else if (code == "C3") {
        transactionType_ = SubmitCreditVoidTx;
        transactionCode_ = "C2";
    } else if (code == "D1") {
        transactionType_ = SubmitVoidSaleTx;
        transactionCode_ = "D2";
    } else {
        // A debit return has no void on ICVerify's wire.
        transactionType_ = 0;
        // Voids and records without a code end here too. The card data is already copied by then,
        // but the empty code keeps CreateRequestFile from writing anything.
        transactionCode_.clear();
        return false;
    }
    return true;
}

void clsICVerifyExch::SetCreditCardTransactionType() { ChooseCode('C'); }
void clsICVerifyExch::SetDebitCardTransactionType() { ChooseCode('D'); }

void clsICVerifyExch::SetICVerifyTransactionType() {
    // Must split the card types as RequestLine does, or a debit code would go out in the credit
    // layout.
    if (CardType != 0) SetDebitCardTransactionType();
    else SetCreditCardTransactionType();
}

// --- Configuration, account history, result record --------------------------------

void clsICVerifyExch::SaveConfiguration(const std::string& strOptions) {
    // Stored under the provider id that clsICVerifyConfig::Load reads, so the text should have the
    // form LoadXML builds.
    SaveProjectOptions(kICVerifyProviderId, strOptions);
}

bool clsICVerifyExch::LoadTransactionDetailsForVoid() {
    const OriginalPayment payment = FindOriginalPayment(RecallID);
    // When no payment is found the Original fields keep their former values and the result is
    // still True.
    if (payment.found) {
        OriginalAccountNumber = payment.accountNumber;
        OriginalExpiryDate = payment.expiryDate;
        OriginalAmount = payment.amount;
        OriginalTime = payment.time;
    }
    return true;
}

bool clsICVerifyExch::ProcessNegativeAmountTransaction(bool blnRecalled, std::int32_t lngRecallID) {
    if (blnRecalled && lngRecallID >= 1) {
        // Set before the lookup, which searches by RecallID and not by the argument.
        RecallID = lngRecallID;
        return LoadTransactionDetailsForVoid();
    }
    const std::int32_t customer = CurrentCustomerId();
    // Evaluated from left to right: without a customer ShowCustomerAccounts is not called, and
    // AccountNumber is tested only after it has returned true.
    if (customer > 0 && ShowCustomerAccounts(customer) && !AccountNumber.empty()) AccountFromHistory = true;
    return true;
}

bool clsICVerifyExch::AssignValuesToOutRecord() {
    OutRecord& out = WorkingOutRecord();
    // For any other read state the record's card number and expiry stay as they are, and
    // gobjTrackData is not needed.
    if (gCardReadState == DataRead || gCardReadState == ManualRead) {
        if (!gobjTrackData) vb::Raise(kObjectNotSet);
        out.Pan = vb::CStr(com::Get(gobjTrackData, "Card"));
        out.Expiry = vb::CStr(com::Get(gobjTrackData, "ExpiryDate"));
        // Issue and start are blanked only for DataRead; after ManualRead the values already in
        // the record are kept.
        if (gCardReadState == DataRead) {
            out.Issue.clear();
            out.Start.clear();
        }
    }
    // Blanked whatever the read state, so values from an earlier payment do not remain in the
    // shared record. The ICVerify approval code is not copied into AuthorisationCode here.
    for (std::string* field : {&out.DateTime, &out.Merchant, &out.TerminalID, &out.Scheme, &out.FloorLimit,
                               &out.EFTSequence, &out.AuthorisationCode, &out.Referral, &out.Message}) {
        field->clear();
    }
    return true;
}

} // namespace vx::eft
