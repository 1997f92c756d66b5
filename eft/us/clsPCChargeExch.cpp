// clsPCChargeExch.cpp - the PC Charge exchange record, its request and
// answer files and its registration (see clsPCChargeExch.h).
#include "eft/us/clsPCChargeExch.h"

#include "eft/EftModule.h"
#include "eft/data/ProjectConfiguration.h"
#include "eft/data/clsEncrypt.h"
#include "eft/shared/ExchangeFiles.h"
#include "eft/shared/SessionObjects.h"
#include "eft/us/PCChargeKeptApprovals.h"
#include "eft/us/USExchangeShared.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"
#include "platform/vb/Variant.h"
#include "platform/xml/DOMDocument.h"

namespace vx::eft {

namespace {

using com::ArgType;
using com::ByVal;
using vb::Variant;

constexpr const char* kAddInKey = "SOFTWARE\\Zarezuzedu\\Vx Tender";
constexpr std::int32_t kLocalMachine = 2;
constexpr std::int32_t kSubscriptOutOfRange = 9;
constexpr const char* kTwoDecimals = "######.00";

com::ClassInfo Describe() {
    return com::DescribeClass<clsPCChargeExch>(
        EftRegistration(kPCChargeExchProgId, "{6B0E2C1A-52D4-4F0B-9E61-3A8C7D5F1B20}"),
        {com::GuidOf("{A3D7F4E2-9B16-4C85-8E0A-71F2C6B9D403}")});
}

std::string NumberText(std::int32_t value) { return std::to_string(value); }

// RESULT_CODE as a 16-bit number; 0 when it is none or does not fit.
std::int16_t ResultNumberOf(const std::string& text) {
    const std::string trimmed = vb::Trim(text);
    // Blank or non-numeric text gives 0, the same number as an approving code: both "" and "0" end
    // as ResultNumber 0. ResultNumber alone therefore does not show an approval, and Judge works
    // on the text instead.
    if (trimmed.empty() || !vb::IsNumeric(Variant(trimmed))) return 0;
    const double value = vb::CDbl(Variant(trimmed));
    if (value < -32768.5 || value > 32767.5) return 0;
    return vb::CInt(Variant(value));
}

// Drops the line when there is no log object, so tracing needs no check by its callers.
void Trace(const std::string& line) {
    if (gobjLog) gobjLog->AppendNL(line);
}

// What PC Charge's answer approves with: RESULT, compared byte for byte,
// and RESULT_CODE, a number.
constexpr const char* kApprovedResult = "APPROVED";
constexpr const char* kApprovedCode = "0";

// Sales and returns count as payments and the four void types do not. Judge uses this to ask for a
// REFERENCE only where a later void would have to name it.
bool IsPayment(std::int16_t command) {
    return command == PCChargeCreditSale || command == PCChargeCreditReturn || command == PCChargeDebitSale ||
           command == PCChargeDebitReturn;
}

} // namespace

VX_EFT_CLASS(Describe);

// The user name read here names the exchange files and is sent as UserID, so it must be in place
// before the first request. The credit table must also be filled before PrimaryCCProcessCoIndex is
// written, since that setter looks its row up there.
clsPCChargeExch::clsPCChargeExch() {
    xml_ = vb::MakeObject<clsXML>();
    fso_ = com::CreateObject("Scripting.FileSystemObject");
    if (!gobjRegistry) gobjRegistry = vb::MakeObject<clsRegistry>();
    std::string coded;
    gobjRegistry->GetData(kLocalMachine, kAddInKey, "PCChargeUser", coded);
    // The decoder is made only when there is something to decode. Without a stored value UserID
    // stays empty.
    if (!coded.empty()) {
        if (!gobjEncrypt) gobjEncrypt = vb::MakeObject<clsEncrypt>();
        UserID = gobjEncrypt->DeCode(coded);
    }
    orlScript_ = PadScriptPath();
    PopulateDebitCardProcessingCompanyType();
    PopulateCreditCardProcessingCompanyType();
}

const com::MemberTable& clsPCChargeExch::Members() {
    using X = clsPCChargeExch;
    // Built once, on the first call, and shared by all instances. Path and PrimaryCCProcessCoIndex
    // are bound through their setters rather than as plain fields, so that a late-bound write also
    // updates the exchange folder and the processor code.
    static const com::MemberTable table =
        com::MemberTableBuilder<X>("clsPCChargeExch")
            .Property("UserID", &X::UserID)
            .Property("CardType", &X::CardType)
            .Property("AccountNumber", &X::AccountNumber)
            .Property("ExpiryDate", &X::ExpiryDate)
            .Property("TrackData", &X::TrackData)
            .Property("Street", &X::Street)
            .Property("ZipCode", &X::ZipCode)
            .Property("CVV2", &X::CVV2)
            .Property("PIN", &X::PIN)
            .Property("CardholderName", &X::CardholderName)
            .Property("ManualFlag", &X::ManualFlag)
            .Property("Recalled", &X::Recalled)
            .Property("RecallType", &X::RecallType)
            .Property("RecallID", &X::RecallID)
            .ReadOnly("TransactionType", &X::TransactionType)
            .Property("Reference", &X::Reference)
            .Property("AuthCode", &X::AuthCode)
            .Property("Result", &X::Result)
            .Property("CardIDCode", &X::CardIDCode)
            .Property("ResultNumber", &X::ResultNumber)
            .Property("ResultDescription", &X::ResultDescription)
            .Property("Status", &X::Status)
            .Property("OriginalAccountNumber", &X::OriginalAccountNumber)
            .Property("OriginalExpiryDate", &X::OriginalExpiryDate)
            .Property("OriginalTime", &X::OriginalTime)
            .Property("OriginalAmount", &X::OriginalAmount)
            .Property("AccountFromHistory", &X::AccountFromHistory)
            .Property("CustomerCode", &X::CustomerCode)
            .Property("CustomText3", &X::CustomText3)
            .Property("CustomText4", &X::CustomText4)
            .Property("MSCN", &X::MSCN)
            .Property("PrimaryCCProcessCoMerchantID", &X::PrimaryCCProcessCoMerchantID)
            .Property("PrimaryDCProcessCoIndex", &X::PrimaryDCProcessCoIndex)
            .Property("SecondaryDCProcessCoIndex", &X::SecondaryDCProcessCoIndex)
            .Property("ORLScriptInstalled", &X::ORLScriptInstalled)
            .Property("AVSResultCode", &X::AVSResultCode)
            .Property("CVVResultCode", &X::CVVResultCode)
            .Apply(AddAmountMembers<X>)
            .Get("PrimaryCCProcessCoIndex", {}, [](X& x, auto) { return Variant(x.PrimaryCCProcessCoIndex()); })
            .Returns(ArgType::Integer)
            .Let("PrimaryCCProcessCoIndex", {ByVal(ArgType::Integer)},
                 [](X& x, auto a) { x.PrimaryCCProcessCoIndex(vb::CInt(a[0])); })
            .Get("CCPrimaryProcessor", {}, [](X& x, auto) { return Variant(x.CCPrimaryProcessor()); })
            .Returns(ArgType::String)
            .Get("Path", {}, [](X& x, auto) { return Variant(x.Path()); })
            .Returns(ArgType::String)
            .Let("Path", {ByVal(ArgType::String)}, [](X& x, auto a) { x.Path(vb::CStr(a[0])); })
            .Get("ORLScript", {}, [](X& x, auto) { return Variant(x.ORLScript()); })
            .Returns(ArgType::String)
            .Get("AVSResultDescription", {}, [](X& x, auto) { return Variant(x.AVSResultDescription()); })
            .Returns(ArgType::String)
            .Get("CVVResultDescription", {}, [](X& x, auto) { return Variant(x.CVVResultDescription()); })
            .Returns(ArgType::String)
            .Method("GetAVSDescription", {ByVal(ArgType::String)},
                    [](X& x, auto a) { return Variant(x.GetAVSDescription(vb::CStr(a[0]))); })
            .Returns(ArgType::String)
            .Get("GotAnswer", {}, [](X& x, auto) { return Variant(x.GotAnswer()); })
            .Returns(ArgType::Boolean)
            .Get("ResponseRead", {}, [](X& x, auto) { return Variant(x.ResponseRead()); })
            .Returns(ArgType::Boolean)
            .Get("FileSystemObject", {}, [](X& x, auto) { return Variant(x.FileSystemObject()); })
            .Returns(ArgType::Object)
            .Sub("PopulateCreditCardProcessingCompanyType", {},
                 [](X& x, auto) { x.PopulateCreditCardProcessingCompanyType(); })
            .Sub("PopulateDebitCardProcessingCompanyType", {},
                 [](X& x, auto) { x.PopulateDebitCardProcessingCompanyType(); })
            .Sub("PopulateCreditCardProcessingCompany", {ByVal(ArgType::Object)},
                 [](X& x, auto a) { x.PopulateCreditCardProcessingCompany(a[0].GetObject()); })
            .Sub("PopulateDebitCardProcessingCompany", {ByVal(ArgType::Object)},
                 [](X& x, auto a) { x.PopulateDebitCardProcessingCompany(a[0].GetObject()); })
            .Sub("SetPCChargeTransactionType", {}, [](X& x, auto) { x.SetPCChargeTransactionType(); })
            .Sub("SetCreditCardTransactionType", {}, [](X& x, auto) { x.SetCreditCardTransactionType(); })
            .Sub("SetDebitCardTransactionType", {}, [](X& x, auto) { x.SetDebitCardTransactionType(); })
            .Method("GetOutputXML", {}, [](X& x, auto) { return Variant(x.GetOutputXML()); })
            .Returns(ArgType::String)
            .Method("LoadCreditXML", {}, [](X& x, auto) { return Variant(x.LoadCreditXML()); })
            .Returns(ArgType::String)
            .Method("LoadDebitXML", {}, [](X& x, auto) { return Variant(x.LoadDebitXML()); })
            .Returns(ArgType::String)
            .Method("CreateRequestFile", {}, [](X& x, auto) { return Variant(x.CreateRequestFile()); })
            .Returns(ArgType::Boolean)
            .Method("ReadAnswerFile", {}, [](X& x, auto) { return Variant(x.ReadAnswerFile()); })
            .Returns(ArgType::Boolean)
            .Apply(AddAccountHistoryMembers<X>)
            .Sub("ResetVariables", {}, [](X& x, auto) { x.ResetVariables(); })
            .Build();
    return table;
}

// --- Amounts and configuration ---------------------------------------------------

vb::Currency clsPCChargeExch::Amount() const { return RoundedByPattern(amount_, kTwoDecimals); }
// Rounding on write means that the sign test in SetTransactionType and the TRANS_AMOUNT text both
// work from the rounded value.
void clsPCChargeExch::Amount(vb::Currency value) { amount_ = RoundedByPattern(value, kTwoDecimals); }
vb::Currency clsPCChargeExch::CashBack() const { return RoundedByLocale(cashBack_); }
void clsPCChargeExch::CashBack(vb::Currency value) { cashBack_ = RoundedByPattern(value, kTwoDecimals); }
vb::Currency clsPCChargeExch::gratuity() const { return RoundedByLocale(gratuity_); }
void clsPCChargeExch::gratuity(vb::Currency value) { gratuity_ = RoundedByPattern(value, kTwoDecimals); }

void clsPCChargeExch::PrimaryCCProcessCoIndex(std::int16_t index) {
    primaryCCIndex_ = index;
    // Valid indexes run from 0 to the row count less one: with five rows, 4 is accepted and 5
    // raises. The code found here, not the index, is what BuildRequest sends as PROCESSOR_ID.
    if (index < 0 || static_cast<std::size_t>(index) >= credit_.size()) {
        vb::Raise(kSubscriptOutOfRange, "clsPCChargeExch",
                  "Subscript out of range: credit processor " + std::to_string(index));
    }
    ccPrimaryProcessor_ = credit_[static_cast<std::size_t>(index)].Code;
}

void clsPCChargeExch::Path(const std::string& path) {
    path_ = path;
    // The file name methods join folder_ and the user name with nothing between them, so they rely
    // on the backslash added here.
    folder_ = WithBackslash(path);
}

void clsPCChargeExch::PopulateCreditCardProcessingCompanyType() { credit_ = CreditProcessorRows(); }
void clsPCChargeExch::PopulateDebitCardProcessingCompanyType() { debit_ = DebitProcessorRows(); }

void clsPCChargeExch::PopulateCreditCardProcessingCompany(const vb::ObjectRef& combo) const {
    FillProcessorCombo(combo, credit_, primaryCCIndex_);
}

void clsPCChargeExch::PopulateDebitCardProcessingCompany(const vb::ObjectRef& combo) const {
    FillProcessorCombo(combo, debit_, PrimaryDCProcessCoIndex);
}

// Stores the text only. The members of this object are not changed by it.
void clsPCChargeExch::SaveConfiguration(const std::string& options) {
    SaveProjectOptions(kPCChargeProviderId, options);
}

// Clears the amount alone. Card data, cash back, gratuity, recall members and the last answer keep
// their values, so a caller starting a new payment must set those itself.
void clsPCChargeExch::ResetVariables() { Amount(vb::Currency()); }

// --- Transaction type --------------------------------------------------------

void clsPCChargeExch::SetTransactionType(std::int16_t sale, std::int16_t refund, std::int16_t voidSale,
                                         std::int16_t voidReturn) {
    TransactionType = sale;
    // The type starts as a sale and is changed in two cases. For a credit card, -5.00 that is not
    // recalled gives 2, a return. A payment recalled for a void gives 3, or 6 when the recalled
    // transaction was itself a return. A recalled payment with another recall type stays a sale,
    // even with a negative amount.
    if (Amount() < vb::Currency() && !Recalled) {
        TransactionType = refund;
    } else if (Recalled && RecallType == kRecallTransactionForVoid) {
        TransactionType = PreviousRecallType(RecallID) == kRecallTransactionForReturn ? voidReturn : voidSale;
    }
}

void clsPCChargeExch::SetCreditCardTransactionType() {
    SetTransactionType(PCChargeCreditSale, PCChargeCreditReturn, PCChargeCreditVoidSale, PCChargeCreditVoidReturn);
}

void clsPCChargeExch::SetDebitCardTransactionType() {
    SetTransactionType(PCChargeDebitSale, PCChargeDebitReturn, PCChargeDebitVoidSale, PCChargeDebitVoidReturn);
}

void clsPCChargeExch::SetPCChargeTransactionType() {
    // GetOutputXML makes the same test on CardType. CardType must not change between the two
    // calls, or a credit command would go out with debit fields.
    if (CardType != 0) SetDebitCardTransactionType();
    else SetCreditCardTransactionType();
    // The four void types need the voided payment's reference, which the look-up puts into
    // Reference. This must happen before the request is built, because BuildRequest sends whatever
    // Reference holds at that time.
    switch (TransactionType) {
    case PCChargeCreditVoidSale:
    case PCChargeCreditVoidReturn:
    case PCChargeDebitVoidSale:
    case PCChargeDebitVoidReturn: LoadTransactionDetailsForVoid(); break;
    default: break;
    }
}

// --- Requests ----------------------------------------------------------------

std::string clsPCChargeExch::BuildRequest(bool debit) {
    try {
        const xml::DocumentPtr document = xml::DOMDocument::Create();
        // The shared helper is pointed at this new document first, so that the nodes made below
        // belong to it and not to one used earlier.
        xml_->xmlDocument = document;
        const xml::NodePtr file = document->appendChild(xml_->Node("XML_FILE"));
        const xml::NodePtr request = file->appendChild(xml_->Node("XML_REQUEST"));
        const auto add = [&](const char* name, const std::string& value) {
            request->appendChild(xml_->Element(name, value));
        };
        const std::string manual = NumberText(ManualFlag);
        add("UserID", UserID);
        add("Command", NumberText(TransactionType));
        add("PROCESSOR_ID", ccPrimaryProcessor_);
        add("MERCHANT_NUM", PrimaryCCProcessCoMerchantID);
        add("ACCT_NUM", AccountNumber);
        add("EXP_DATE", ExpiryDate);
        add("MANUAL_FLAG", manual);
        add("TRANS_AMOUNT", AmountText(Amount()));
        add("REFERENCE", Reference);
        add("TRACK_DATA", TrackData);
        if (debit) {
            add("CUSTOMER_CODE", CustomerCode);
            // A debit request carries the cash back in TAX_AMOUNT and the PIN in STREET on the
            // next line. STREET is thus sensitive here and must not be logged or shown as an
            // address.
            add("TAX_AMOUNT", AmountText(CashBack()));
            add("STREET", PIN);
            add("CARDHOLDER", CardholderName);
        } else {
            // The one gratuity text fills both the actual and the estimated field, so the two
            // cannot differ.
            const std::string tip = AmountText(gratuity());
            add("ZIP_CODE", ZipCode);
            add("STREET", Street);
            add("CVV2", CVV2);
            add("CARD_PRESENT", manual);
            add("GRATUITY_AMNT", tip);
            add("GRATUITY_AMNT_EST", tip);
            add("MSCN", MSCN);
        }
        return file->xml();
    } catch (const vb::VbError& e) {
        // Only the error text is logged, not the request, which holds card data. The empty result
        // becomes an error in CreateRequestFile.
        Trace("PC Charge request not built: " + e.Description());
        return {};
    }
}

std::string clsPCChargeExch::LoadCreditXML() { return BuildRequest(false); }
std::string clsPCChargeExch::LoadDebitXML() { return BuildRequest(true); }
std::string clsPCChargeExch::GetOutputXML() { return CardType != 0 ? LoadDebitXML() : LoadCreditXML(); }

std::string clsPCChargeExch::RequestFileName() const { return folder_ + UserID + ".inx"; }
std::string clsPCChargeExch::AnswerFileName() const { return folder_ + UserID + ".oux"; }
// The temporary file lies in the same folder as the request, so putting it in place is a plain
// rename and not a copy that PC Charge could find half done.
std::string clsPCChargeExch::TemporaryFileName() const { return RequestFileName() + ".tmp"; }

bool clsPCChargeExch::CreateRequestFile() {
    // The flags and the last verdict are cleared before any step that can raise. If the request
    // then fails, a caller who asks GotAnswer does not see the previous payment's answer.
    responseRead_ = false;
    gotAnswer_ = false;
    judged_ = ApprovalAnswer();
    verdict_ = ApprovalVerdict();
    // An answer still there belongs to an earlier request; it must never be
    // read as this one's. An approval there is voided first.
    SettleLatePCChargeAnswer(*this);
    RemoveExchangeFiles({AnswerFileName()});
    // The text is built in full before a file is written, so a failed build leaves no partial
    // request. By then the left-over answer has already been settled and removed.
    const std::string request = GetOutputXML();
    if (request.empty()) vb::Raise(kInvalidArgument, "clsPCChargeExch", "The PC Charge request could not be built");
    WriteExchangeFile(TemporaryFileName(), RequestFileName(), request, ExchangeShareGroup());
    return true;
}

bool clsPCChargeExch::ReadAnswerFile() {
    // The flag describes one poll only, so a file found unreadable last time does not count
    // against this one.
    answerUnread_ = false;
    std::string text;
    // With no answer file yet, nothing is parsed and the call still returns True. The caller must
    // look at GotAnswer to know whether to go on polling.
    if (ReadWholeExchangeFile(fso_, AnswerFileName(), text)) {
        ParseAnswerXml(text);
        answerUnread_ = !responseRead_;
    }
    return true;
}

void clsPCChargeExch::ParseAnswerXml(const std::string& text) {
    // Reading the answer overwrites Reference. The request's own value is saved first because
    // SettlePCChargeAnswer is given it below; for a void it is the reference of the payment being
    // voided.
    const std::string requestReference = Reference;
    bool kept = true;
    try {
        const xml::DocumentPtr document = xml::DOMDocument::Create();
        document->async(false);
        document->loadXML(text);
        const xml::NodePtr root = document->documentElement();
        // A text with no root, such as a file still being written, returns with both flags unset.
        // ReadAnswerFile then marks the answer unread, and the files stay for a later poll.
        if (!root) return;
        xml_->xmlDocument = document;
        xml_->xmlParentNode = root;
        const xml::NodePtr request = xml_->XMLChild("XML_REQUEST");
        if (request) {
            xml_->xmlParentNode = request;
            const std::string result = xml_->XMLString("RESULT");
            // Result holds RESULT's text only until RESULT_CODE has been read, and then takes the
            // code. If a step between the two raises, the text is what remains.
            Result = result;
            ResultDescription = result;
            AuthCode = xml_->XMLString("AUTH_CODE");
            Reference = xml_->XMLString("REFERENCE");
            AVSResultCode = xml_->XMLString("AVS_CODE");
            CVVResultCode = xml_->XMLString("CVV2_CODE");
            // The gratuity in the answer replaces the one that was requested, rounded by the
            // setter like any other.
            gratuity(vb::CCur(Variant(xml_->XMLDouble("GRATUITY_AMNT"))));
            const std::string resultCode = xml_->XMLString("RESULT_CODE");
            Result = resultCode;
            ResultNumber = ResultNumberOf(resultCode);
            CardIDCode = xml_->XMLString("CARD_ID_CODE");
            // AuthCode and Reference must already be taken from the answer, since Judge checks
            // them for blanks. Called earlier, it would judge the values left from the request or
            // a previous answer.
            Judge(result, resultCode);
            Status = verdict_.accepted ? kStatusSucess : kStatusFailed;
            // Set only after the fields are read and judged. An error on the way leaves it False,
            // so a half-read answer is not settled as a payment result.
            gotAnswer_ = true;
            xml_->xmlParentNode = root;
        }
        // This is also reached when the document has no XML_REQUEST. ResponseRead is then True
        // while GotAnswer stays False, and the files are removed below because there is nothing to
        // keep.
        responseRead_ = true;
    } catch (const vb::VbError& e) {
        Trace("PC Charge answer not read: " + e.Description());
    }
    if (gotAnswer_) {
        // The approval is kept before the files that hold it go.
        try {
            SettlePCChargeAnswer(*this, requestReference);
        } catch (const vb::VbError& e) {
            // The error is not passed on: the caller still sees the answer and its verdict, and
            // only the removal of the files is held back.
            kept = false;
            Trace("PC Charge answer not kept, left for the next start: " + e.Description());
        }
    }
    // Both conditions matter. Removing the files after a failed parse would lose an answer not yet
    // understood, and removing them after a failed settlement would lose the only record of the
    // approval.
    if (responseRead_ && kept) RemoveExchangeFiles({RequestFileName(), TemporaryFileName(), AnswerFileName()});
}

// The answer is judged twice, by its text and then by its code, and both must pass. "APPROVED"
// with code "0" and an authorisation code is accepted for a void. "APPROVED" with code "5" passes
// the text check and is refused by the code check. "Approved" fails the text check at once, but
// still counts as approved by PC Charge further down.
void clsPCChargeExch::Judge(const std::string& result, const std::string& resultCode) {
    // The code of the box is RESULT_CODE, its text RESULT, both as received.
    ApprovalAnswer byCode;
    byCode.peer = "PC Charge";
    // As received, but for a card number they echo.
    byCode.result = PeerTextForTheLog(resultCode);
    byCode.text = PeerTextForTheLog(result);
    byCode.form = ResultForm::Number;
    byCode.approving = {kApprovedCode};
    byCode.askedAmount = Amount();
    byCode.needed = {{"authorisation code", AuthCode}};
    if (IsPayment(TransactionType)) byCode.needed.push_back({"reference", Reference});
    // Copied once the needed fields are complete, so both readings ask for the same ones.
    ApprovalAnswer byText = byCode;
    // The raw text goes in here, not the log form, so the comparison is made on exactly what PC
    // Charge sent.
    byText.result = result;
    byText.form = ResultForm::Text;
    byText.approving = {kApprovedResult};
    verdict_ = JudgeApproval(byText);
    // The code is judged only after the text has passed, and its verdict replaces the first. If
    // the text fails and the rule sees no approval in it, the refusal quotes the result. Otherwise
    // the rule's own reason stays.
    if (verdict_.accepted) {
        verdict_ = JudgeApproval(byCode);
    } else if (!verdict_.peerApproved) {
        verdict_.refusal = "the result \"" + result + "\" is not an approval";
    }
    // Whether PC Charge may have charged the card, for its void: its RESULT
    // says so, however it is written.
    verdict_.peerApproved = vb::UCase(vb::Trim(result)) == kApprovedResult;
    // The reading by code is the one kept, even when it was the text that caused the refusal.
    judged_ = byCode;
    // The refusal may quote the raw RESULT, so it is put through the log form last, after every
    // branch that can set it.
    verdict_.refusal = PeerTextForTheLog(verdict_.refusal);
}

// --- Account history -----------------------------------------------------------

bool clsPCChargeExch::LoadTransactionDetailsForVoid() {
    // When no payment is found, the Original members and Reference keep what they held before, and
    // the result is True all the same. The card found goes into the Original members only;
    // AccountNumber and ExpiryDate are not touched.
    const OriginalPayment payment = FindOriginalPayment(RecallID);
    if (payment.found) {
        OriginalAccountNumber = payment.accountNumber;
        OriginalExpiryDate = payment.expiryDate;
        OriginalAmount = payment.amount;
        OriginalTime = payment.time;
        Reference = payment.reference;
    }
    return true;
}

bool clsPCChargeExch::SelectAccountFromHistory() {
    const std::int32_t customer = CurrentCustomerId();
    if (customer <= 0) return true;
    // AccountNumber is tested after the list has been shown, so a pick that leaves it empty does
    // not count. The flag is only set here and not cleared, so an earlier True survives a
    // cancelled pick.
    if (ShowCustomerAccounts(customer) && !AccountNumber.empty()) AccountFromHistory = true;
    return true;
}

bool clsPCChargeExch::ProcessNegativeAmountTransaction(bool recalled, std::int32_t recallId) {
    // A recalled payment without a usable number is treated like one that was not recalled:
    // recalled with recallId 0 goes to the account pick. RecallID is set before the look-up
    // because LoadTransactionDetailsForVoid searches by that member.
    if (recalled && recallId > 0) {
        RecallID = recallId;
        LoadTransactionDetailsForVoid();
    } else {
        SelectAccountFromHistory();
    }
    return true;
}

} // namespace vx::eft
