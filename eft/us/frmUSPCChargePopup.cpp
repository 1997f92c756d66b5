// frmUSPCChargePopup.cpp - the PC Charge popup's window, entry, attempt,
// timers, result and printer check (see frmUSPCChargePopup.h).
#include "eft/us/frmUSPCChargePopup.h"

#include <cmath>

#include "eft/EftModule.h"
#include "eft/data/clsAccountHistories.h"
#include "eft/data/clsEncrypt.h"
#include "eft/data/modSessionRows.h"
#include "eft/data/modSessionStartup.h"
#include "eft/session/PopupShared.h"
#include "eft/session/modSessionChecks.h"
#include "eft/shared/ApprovalRule.h"
#include "eft/shared/ExchangeFiles.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/clsLog.h"
#include "eft/us/PCChargeKeptApprovals.h"
#include "eft/us/USExchangeShared.h"
#include "eft/us/USPopupShared.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/MessageQueue.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Format.h"
#include "platform/vb/Strings.h"
#include "platform/vb/Variant.h"

namespace vx::eft {

namespace {

using vb::Variant;

// Takes one US card payment through PC Charge by exchanging request and answer files. Automatic
// prepares the printer and window, then ProcessInformation sets up the sale, captures the card,
// fills the shared exchange object and starts tmrSend. That timer writes the request once and
// starts tmrWait, which looks for the answer until it arrives or the time-out is reached.
// DisplayResult shows and records an answer, and m_finished and m_DidItWork carry the outcome back
// to Automatic, which copies the working record to the caller. The exchange object outlives a
// sale, so its fields are set again for the next one.
constexpr std::int32_t kStatusReset = 0;
constexpr std::int32_t kStatusCancel = 2;
constexpr std::int32_t kDebitCard = 1;
// Compared with the length of the formatted text, so a decimal point or sign in it counts as a
// character too.
constexpr std::size_t kLongestAmount = 9;

com::ClassInfo DescribePopup() {
    return DescribeForm<frmUSPCChargePopup>(kUSPCChargePopupProgId, "{7A3E51C4-2D8B-4F09-B6A1-93C0E4D7F215}");
}

VX_EFT_CLASS(DescribePopup);

std::string Coded(const std::string& text) { return gobjEncrypt ? gobjEncrypt->Code(text) : text; }

std::int32_t SessionNumber(const char* path) { return vb::CLng(com::GetPath(gobjSession, path)); }

void Trace(const std::string& line) {
    if (gobjLog) gobjLog->AppendNL(line);
}

} // namespace

frmUSPCChargePopup::frmUSPCChargePopup() : forms::Form("frmUSPCChargePopup") {}

frmUSPCChargePopup::~frmUSPCChargePopup() = default;

// The table is built on the first call and shared by later ones. Automatic is the one member it
// offers to callers that look methods up by name.
const com::MemberTable& frmUSPCChargePopup::Members() {
    static const com::MemberTable table = com::MemberTableBuilder<frmUSPCChargePopup>("frmUSPCChargePopup")
                                              .Method("Automatic", &frmUSPCChargePopup::Automatic)
                                              .Build();
    return table;
}

// Creates the exchange object on first use and keeps it in a global, so each step of a sale works
// on the same request, status and answer. The cast relies on the ProgID creating a
// clsPCChargeExch.
clsPCChargeExch& frmUSPCChargePopup::Exch() {
    if (!gobjPCChargeExch) gobjPCChargeExch = com::CreateObject(kPCChargeExchProgId);
    return static_cast<clsPCChargeExch&>(*gobjPCChargeExch.Get());
}

bool frmUSPCChargePopup::OposPrinter() const { return gintActivePrinterType == kOPOSPrinter; }

void frmUSPCChargePopup::Design() {
    // The controls are handed over by position, so their order here, including the order inside
    // the caption and value lists, has to match what DesignUSPopup expects.
    DesignUSPopup(*this, {fraAuthorising,
                          lblMessage,
                          prbProgress,
                          lblTimeLeft,
                          fraFinalising,
                          {&lblAmountCaption, &lblCashBackCaption, &lblGratuityCaption, &lblApprovalCodeCaption,
                           &lblResultDescriptionCaption, &lblAVSCaption, &lblCVVCaption},
                          {&lblAmount, &lblCashBack, &lblGratuity, &lblApprovalCode, &lblResultDescription,
                           &lblAVSDescription, &lblCVVDescription},
                          fraTimeOut,
                          lblTimeOut1,
                          lblTimeOut2,
                          cmdok,
                          cmdHelp,
                          cmdCancel,
                          tmrSend,
                          tmrWait});
    cmdCancel.Click = [this] { cmdCancel_Click(); };
    tmrSend.Tick = [this] { tmrSend_Timer(); };
    tmrWait.Tick = [this] { tmrWait_Timer(); };
}

void frmUSPCChargePopup::Form_Unload(int& Cancel) {
    (void)Cancel;
    // Both timers stop with the window, so no later tick sends a request or writes to its
    // controls.
    tmrSend.Enabled(false);
    tmrWait.Enabled(false);
}

// Form_Resize doubles as the layout step, so a state change takes effect at once. For
// RequestTimeOut that includes stopping the wait and, in a hidden window, finishing the sale.
void frmUSPCChargePopup::SetState(std::int32_t state) {
    m_State = static_cast<enmState>(state);
    Form_Resize();
}

// Runs a whole sale and returns True for an approved one; when popups are not synchronous it may
// return earlier, with True meaning that the request was prepared. For a debit card cCash is
// changed to the cash-back chosen during capture.
bool frmUSPCChargePopup::Automatic(vb::Currency& cAmount, vb::ObjectRef& OutRecord, vb::Currency& cCash) {
    bool result = false;
    try {
        gcurrAmount = cAmount;
        gcurrCash = cCash;
        if (OposPrinter()) {
            // The printer is released before it is claimed, so a claim left from earlier does not
            // stand in the way. Without a printer the sale ends before a card is read.
            ResetPrinter();
            if (!SetOPOSProperties()) {
                msgResponse("Error Initialising Printer", 0);
                ResetPrinter();
                return false;
            }
        }
        Load();
        if (gobjTranslate) gobjTranslate->Translate(*this);
        // A new record per sale keeps the values of the last one from reaching this caller.
        gobjOutRecord = vb::MakeObject<eft::OutRecord>();

        result = ProcessInformation(cAmount, cCash);
        if (Exch().Status == kStatusCancel) return false;
        // With no card captured no request was prepared, so waiting for an answer would have no
        // end.
        if (!m_objTrackData || m_objTrackData->CardReadState == 0) return result;
        // A modal popup has normally finished by now, since Show returns after it closes.
        // Otherwise this keeps handling messages, which the timers need in order to tick, until
        // the sale finishes. The lambda captures nothing, so m_finished is not a per-object field,
        // and InitializeTransaction has to clear it for a new sale.
        forms::ThreadQueue::Current().PumpUntil([] { return m_finished || !gCardAuth.Synchronous; },
                                                "PC Charge's answer");
        if (!m_finished) {
            if (OposPrinter()) ResetPrinter();
            return result;
        }
        result = m_DidItWork;
        // The caller may pass no record; the return value is then the whole answer. A record that
        // is passed gets filled for a refused sale too.
        if (vb::IsObject(Variant(OutRecord))) {
            clsPCChargeExch& x = Exch();
            eft::OutRecord& w = WorkingOutRecord();
            const auto let = [&](const char* member, const std::string& value) { com::Let(OutRecord, member, value); };
            let("Result", w.Result);
            let("TerminateLoop", w.TerminateLoop);
            let("InvoiceErrorLine", w.InvoiceErrorLine);
            let("InvoiceErrorField", w.InvoiceErrorField);
            let("Pan", x.AccountNumber);
            let("Expiry", x.ExpiryDate);
            let("DateTime", w.DateTime);
            let("Merchant", w.Merchant);
            let("Scheme", w.Scheme);
            let("AuthorisationCode", w.AuthorisationCode);
            let("Message", w.Message);
            let("Issue", w.Issue);
            let("Start", w.Start);
            let("TerminalID", w.TerminalID);
            let("FloorLimit", w.FloorLimit);
            let("EFTSequence", w.EFTSequence);
            let("Referral", w.Referral);
        }
        if (OposPrinter()) ResetPrinter();
        return result;
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
    return result;
}

// Each step depends on the one before and a failure ends the sale there. The answer tells whether
// the request was prepared; approval is known later, through m_DidItWork.
bool frmUSPCChargePopup::ProcessInformation(vb::Currency& cAmount, vb::Currency& cCash) {
    try {
        if (!InitializeTransaction(cAmount, cCash)) return false;
        if (!CaptureCard()) return false;
        clsPCChargeExch& x = Exch();
        x.CardType = m_objTrackData->CardType;
        x.SetPCChargeTransactionType();
        // Clears a status left by an earlier sale, because Automatic reads a cancel status as the
        // end of this one.
        x.Status = kStatusReset;
        const bool ready = SetInitParameters();
        if (!ready) {
            // Nothing could close a window without its timers.
            x.Status = kStatusCancel;
            return false;
        }
        if (gCardAuth.PopupModal) {
            m_State = authorising;
            // tmrSend is already enabled, so sending, waiting and showing the result happen inside
            // this call, which returns when the window unloads.
            Show(forms::vbModal);
        }
        // The amount is handed back here because the customer may have chosen it on the pad, after
        // the caller passed its own.
        if (x.CardType == kDebitCard) cCash = x.CashBack();
        return ready;
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
    return false;
}

bool frmUSPCChargePopup::InitializeTransaction(vb::Currency cAmount, vb::Currency cCash) {
    try {
        m_objTrackData = vb::MakeObject<clsTrackData>();
        // Case and surrounding blanks are ignored, so " True " also selects manual entry; other
        // text selects the swipe.
        m_State = vb::LCase(vb::Trim(gstrMotsValue)) == "true" ? Manual : Swipe;
        // These flags outlast a sale. Left set, m_finished would end the wait in Automatic before
        // the new answer came.
        m_finished = false;
        m_DidItWork = false;
        gCardReadState = NotStarted;
        clsPCChargeExch& x = Exch();
        x.Amount(cAmount);
        x.CashBack(cCash);
        // Checked before the card is read, so a sale whose amounts are too long is refused without
        // asking the customer for a card.
        if (AmountText(x.Amount()).size() > kLongestAmount || AmountText(x.CashBack()).size() > kLongestAmount) {
            msgResponse("Length of amount or cashback cannot be greater than 9 characters", 0);
            return false;
        }
        x.Recalled = vb::CBool(com::GetPath(gobjSession, "Transaction.Recalled"));
        x.RecallID = SessionNumber("Transaction.RecallID");
        x.RecallType = SessionNumber("Transaction.RecallType");
        return true;
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
    return false;
}

bool frmUSPCChargePopup::CaptureCard() {
    // m_State picks the capture, manual or swipe, and the result comes back in the track record.
    // An entry status of 3 is a cancel and is passed on as the exchange status; other values above
    // zero go on to the request.
    CaptureUSCard(*m_objTrackData, m_State, Exch().Amount(), Exch().CashBack());
    if (m_objTrackData->CardReadState == 3) {
        Exch().Status = kStatusCancel;
        return false;
    }
    if (m_objTrackData->CardReadState == 0) {
        // Nothing was captured (a window that is not modal): no request.
        return false;
    }
    return true;
}

// Copies the captured card into the exchange object, settles the amounts and starts tmrSend last,
// so the request is not written from half-filled fields.
bool frmUSPCChargePopup::SetInitParameters() {
    try {
        clsPCChargeExch& x = Exch();
        const clsTrackData& r = *m_objTrackData;
        // Entry status 2 is a card keyed in by hand. DisplayResult uses the flag later to decide
        // whether the address and CVV results are shown.
        x.ManualFlag = r.CardReadState == 2 ? 1 : 0;
        x.AccountNumber = r.Card();
        x.ExpiryDate = r.ExpiryDate;
        x.Street = r.Address;
        x.ZipCode = r.Zip;
        x.TrackData = r.Track2Data;
        x.CVV2 = r.CVV;
        // What the customer chose on the pad; 0 after a keyboard capture.
        x.CashBack(r.CashBack());
        x.CardType = r.CardType;
        x.PIN = r.PIN;
        x.CardholderName = r.CustomerName();
        // Signs are dropped before the sum: a refund of -50.00 with 20.00 cash-back on a debit
        // card gives 70.00, where adding first would give -30.00. The total replaces Amount, so
        // the window and the account history show it with the cash-back included.
        x.Amount(vb::CCur(vb::Abs(Variant(x.Amount()))));
        x.CashBack(vb::CCur(vb::Abs(Variant(x.CashBack()))));
        if (x.CardType == kDebitCard) x.Amount(x.Amount() + x.CashBack());
        tmrSend.Interval(USSendDelay());
        tmrWait.Interval(USWaitTick());
        tmrSend.Enabled(true);
        return true;
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
    return false;
}

void frmUSPCChargePopup::tmrSend_Timer() {
    // Disabled first so that the request is written once, even if a message box in the error path
    // lets timers run.
    tmrSend.Enabled(false);
    tmrSend.Interval(0);
    cmdok.Enabled(false);
    // Cancel is locked while the request is out, so the cashier cannot leave a payment whose
    // outcome is still open.
    cmdCancel.Enabled(false);
    try {
        Exch().CreateRequestFile();
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
    // The count is shared with other popups, so it restarts here. The wait begins even if writing
    // the request failed; the time-out then ends the sale.
    gintTimerCount = 0;
    tmrWait.Enabled(true);
}

void frmUSPCChargePopup::tmrWait_Timer() {
    try {
        // A time-out of 0 or below counts as one second.
        const std::int32_t timeOut = gintTimeOut < 1 ? 1 : gintTimeOut;
        // The cap keeps the count within a signed 16-bit range.
        if (gintTimerCount < 32767) ++gintTimerCount;
        // Rounded down: 3 ticks of a time-out of 8 are 37.5 percent and show as 37.
        const auto percent =
            static_cast<std::int32_t>(std::floor(static_cast<double>(gintTimerCount) / timeOut * 100.0));
        prbProgress.Min(0);
        prbProgress.Max(100);
        clsPCChargeExch& x = Exch();
        // The answer is read before the time-out is tested, so one that arrives on the last tick
        // still counts.
        x.ReadAnswerFile();
        const bool answered = x.GotAnswer();
        if (!answered && gintTimerCount >= timeOut) {
            // The wait ends on the tick that reaches the time-out, after a
            // last look for the answer. PC Charge must not take the request
            // up after the cashier saw it fail; an answer it gives all the
            // same is voided.
            WithdrawPCChargeRequest(x);
            if (x.AnswerUnread()) {
                // What lies there is no answer, and may hold what the
                // request held: it does not outlast the sale.
                RemoveExchangeFiles({x.AnswerFileName()});
                Trace("----------------- PC Charge's answer file is no answer document and is removed");
            }
            // This stops tmrWait before the message box opens, so no further tick repeats the
            // withdrawal while the cashier reads it.
            SetState(RequestTimeOut);
            // A document without an answer in it was read (and removed) earlier.
            const bool unreadable = x.AnswerUnread() || x.ResponseRead();
            msgResponse(unreadable ? "PC Charge's answer could not be read: no card payment is taken."
                                   : "PC Charge did not answer in time: no card payment is taken.",
                        0);
            return;
        }
        if (answered) {
            // The wait stops first, because the steps below can show messages and must not be
            // entered again by another tick.
            tmrWait.Enabled(false);
            DisplayResult();
            if (x.Status != kStatusSucess) {
                // Not posted: the cashier is told what was wrong, and an
                // approval the till refuses is voided first.
                const std::string tail =
                    x.Verdict().peerApproved ? VoidRefusedPCChargeApproval(x) : std::string(kRefusedNotCharged);
                ReportRefusedApproval(x.JudgedAnswer(), x.Verdict(), tail);
            }
        }
        prbProgress.Value(std::min(percent, 100));
        // With 95 ticks left the label shows 1:35, as 95 / 60 rounds down to 1 and the remainder
        // is 35.
        const std::int32_t remaining = timeOut - gintTimerCount;
        const auto minutes = static_cast<std::int32_t>(std::floor(remaining / 60.0));
        lblTimeLeft.Caption(USPopupLabel("Time Left: ") + std::to_string(minutes) + ":" + std::to_string(remaining % 60) +
                            USPopupText("Minute(s)"));
    } catch (const vb::VbError& e) {
        // An unreadable answer ends the wait as a failure the cashier sees.
        tmrWait.Enabled(false);
        msgError(e, "", 0);
        // The failure is recorded before SetState, which in a hidden window replaces the status
        // with a cancel.
        Exch().Status = kStatusFailed;
        m_DidItWork = false;
        m_finished = true;
        SetState(RequestTimeOut);
    }
}

void frmUSPCChargePopup::DisplayResult() {
    clsPCChargeExch& x = Exch();
    lblAmount.Caption(vb::FormatCurrency(Variant(x.Amount())));
    // A refused payment shows the result number and its description in the places where an
    // approval shows its code and result.
    if (x.Status != kStatusSucess) {
        lblApprovalCode.Caption(std::to_string(x.ResultNumber));
        lblResultDescription.Caption(x.ResultDescription);
    } else {
        lblApprovalCode.Caption(x.AuthCode);
        lblResultDescription.Caption(x.Result);
        if (x.CashBack() > vb::Currency()) lblCashBack.Caption(vb::CStr(Variant(x.CashBack())));
        if (x.gratuity() > vb::Currency()) lblGratuity.Caption(vb::CStr(Variant(x.gratuity())));
    }
    lblAVSDescription.Caption(x.AVSResultDescription());
    lblCVVDescription.Caption(x.CVVResultDescription());
    // The address and CVV results are hidden for a card that was not keyed in.
    if (x.ManualFlag == 0) {
        for (forms::Label* l : {&lblAVSCaption, &lblCVVCaption, &lblCVVDescription, &lblAVSDescription})
            l->Visible(false);
    }
    // Automatic does not see this until the handler returns to its message loop on the same
    // thread, so m_DidItWork below is still set in time.
    m_finished = true;
    SetState(Finalising);
    Save_Result();
    if (x.Status == kStatusSucess) m_DidItWork = true;
    // With a result on screen the same button closes the window, and cmdCancel_Click leaves a
    // successful status as it is.
    cmdCancel.Caption(USPopupText("&Close"));
    cmdCancel.Enabled(true);
}

// Runs for approved and refused answers alike. It fills the working record that Automatic copies
// to the caller, and a new account history entry kept in gobjAccountHistory.
bool frmUSPCChargePopup::Save_Result() {
    try {
        clsPCChargeExch& x = Exch();
        eft::OutRecord& w = WorkingOutRecord();
        w.Merchant = x.PrimaryCCProcessCoMerchantID;
        w.TerminalID = vb::CStr(com::ValueOf(com::Get(gobjSession, "Register")));
        w.DateTime = vb::CStr(Variant(vb::Now()));
        w.Scheme = m_objTrackData ? m_objTrackData->CardScheme() : std::string();
        w.Pan = x.AccountNumber;
        w.Expiry = x.ExpiryDate;
        w.AuthorisationCode = x.AuthCode;
        w.Result = x.Result;

        auto h = vb::MakeObject<clsAccountHistory>();
        gobjAccountHistory = h;
        h->SaveToDB = true;
        h->CashierID = vb::CLng(com::ValueOf(com::Get(gobjSession, "Cashier")));
        h->CustomerID = vb::CLng(com::ValueOf(com::GetPath(gobjSession, "Transaction.Customer")));
        h->TransactionNumber = SessionNumber("Transaction.TransactionNumber");
        h->TransactionType = x.TransactionType;
        h->Time = vb::CStr(com::GetPath(gobjSession, "Transaction.TransactionTime"));
        h->AccountNumber.clear();
        // Card number, expiry date, address, reference and two of the custom texts go through
        // Coded; amounts, result codes and the approval code are stored as they are.
        h->AccountNumber = Coded(x.AccountNumber);
        h->ExpiryDate = Coded(x.ExpiryDate);
        h->Amount = x.Amount();
        h->gratuity = x.gratuity();
        h->CashBack = x.CashBack();
        h->Street = Coded(x.Street);
        h->Zip = Coded(x.ZipCode);
        h->ResultCode = x.Result;
        h->AVSResultCode = x.AVSResultCode;
        h->CVVResultCode = x.CVVResultCode;
        h->CustomText1 = x.AuthCode;
        h->CustomText2 = Coded(x.Reference);
        h->CustomText3 = Coded(x.CustomText3);
        h->CustomText4 = Coded(x.CustomText4);
        h->Signature = m_objTrackData ? m_objTrackData->Signature() : std::string();
        return true;
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
    return false;
}

void frmUSPCChargePopup::cmdCancel_Click() {
    // Closing after an approval keeps the success; in other cases the exchange ends as cancelled.
    if (Exch().Status != kStatusSucess) Exch().Status = kStatusCancel;
    // A result already reached is left alone. Closing without one counts as a failed sale and lets
    // the wait in Automatic end.
    if (!m_finished) {
        m_DidItWork = false;
        m_finished = true;
    }
    forms::Unload(*this);
}

void frmUSPCChargePopup::Form_Resize() {
    try {
        // The three frames are hidden first, so at most one of them shows; the capture states
        // Swipe and Manual show none.
        fraTimeOut.Visible(false);
        fraAuthorising.Visible(false);
        fraFinalising.Visible(false);
        switch (static_cast<std::int32_t>(m_State)) {
            case authorising:
                cmdok.Enabled(false);
                cmdCancel.Enabled(false);
                fraAuthorising.Visible(true);
                break;
            case Finalising: fraFinalising.Visible(true); break;
            case RequestTimeOut:
                fraTimeOut.Visible(true);
                cmdCancel.Enabled(true);
                cmdCancel.Caption(USPopupText("&Close"));
                // Focus is moved only when the window and the button can take it, since setting it
                // on a hidden or disabled control is an error in this forms model.
                if (IsLoaded() && Visible() && cmdCancel.CanTakeFocus()) cmdCancel.SetFocus();
                tmrWait.Enabled(false);
                if (!Visible()) {
                    // Nobody can close a window that is not shown.
                    Exch().Status = kStatusCancel;
                    m_DidItWork = false;
                    m_finished = true;
                }
                break;
            default: break;
        }
    } catch (const vb::VbError& e) {
        msgResponse(e.Description(), 0);
    }
}

// Claims the printer named in the till's settings; ResetPrinter is its counterpart and releases
// the same control after the sale.
bool frmUSPCChargePopup::SetOPOSProperties() { return ClaimUSPopupPrinter(OPOSPOSPrinter1, gstrActivePrinterName); }

void frmUSPCChargePopup::ResetPrinter() { ReleaseUSPopupPrinter(OPOSPOSPrinter1); }

} // namespace vx::eft
