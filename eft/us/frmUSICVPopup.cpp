// frmUSICVPopup.cpp - the ICVerify popup's window, entry, attempt, timers,
// result and printer claim (see frmUSICVPopup.h).
#include "eft/us/frmUSICVPopup.h"

#include <algorithm>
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
#include "eft/us/ICVerifyKeptApprovals.h"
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

// Takes one card payment through ICVerify by exchanging files. Automatic is the entry: it claims
// the printer if needed, then ProcessTransaction captures the card, fills the shared exchange
// object and starts tmrSend. That timer writes the request once and starts tmrWait, which looks
// for the answer until one comes or the time-out is reached. The exchange's Status carries the
// outcome, m_State picks the frame shown, and m_finished tells Automatic that the attempt is over.
// The window runs modally, or hidden while Automatic pumps messages.
constexpr std::int32_t kStatusReset = 0;
// Status goes to reset before a request and ends as success or cancel. Automatic returns false as
// soon as it finds cancel, so a path that gives up sets this value.
constexpr std::int32_t kStatusCancel = 2;
constexpr std::int32_t kDebitCard = 1;

com::ClassInfo DescribePopup() {
    return DescribeForm<frmUSICVPopup>(kUSICVPopupProgId, "{2C8E61F9-4B07-4D3A-A5E2-7F19D0C3B684}");
}

VX_EFT_CLASS(DescribePopup);

// Does nothing when there is no log object, so callers need no test of their own.
void Trace(const std::string& line) {
    if (gobjLog) gobjLog->AppendNL(line);
}

std::string Coded(const std::string& text) { return gobjEncrypt ? gobjEncrypt->Code(text) : text; }

std::int32_t SessionNumber(const char* path) { return vb::CLng(com::GetPath(gobjSession, path)); }

} // namespace

frmUSICVPopup::frmUSICVPopup() : forms::Form("frmUSICVPopup") {}

frmUSICVPopup::~frmUSICVPopup() = default;

const com::MemberTable& frmUSICVPopup::Members() {
    static const com::MemberTable table = com::MemberTableBuilder<frmUSICVPopup>("frmUSICVPopup")
                                              .Method("Automatic", &frmUSICVPopup::Automatic)
                                              .Build();
    return table;
}

// Makes the exchange on first use and keeps it in the global, so the methods here work on one
// object and its Status. Since it outlives a payment, values from an earlier one must be
// overwritten before the next request.
clsICVerifyExch& frmUSICVPopup::Exch() {
    if (!gobjICVerifyExch) gobjICVerifyExch = com::CreateObject(kICVerifyExchProgId);
    return static_cast<clsICVerifyExch&>(*gobjICVerifyExch.Get());
}

bool frmUSICVPopup::OposPrinter() const { return gintActivePrinterType == kOPOSPrinter; }

void frmUSICVPopup::Design() {
    DesignUSPopup(*this, {fraAuthorising,
                          lblMessage,
                          prbProgress,
                          lblTimeLeft,
                          fraComplete,
                          {&lblAmountCaption, &lblCashBackCaption, &lblGratuityCaption, &lblApprovalCodeCaption,
                           &lblResultDescriptionCaption, &lblAVSCaption, &lblCVVCaption},
                          {&lblAmount, &lblCashBack, &lblGratuity, &lblApprovalCode, &lblResultDescription,
                           &lblAVSDescription, &lblCVVDescription},
                          fraTimeOut,
                          lblTimeOut1,
                          lblTimeOut2,
                          cmdOk,
                          cmdHelp,
                          cmdCancel,
                          tmrSend,
                          tmrWait});
    cmdCancel.Click = [this] { cmdCancel_Click(); };
    tmrSend.Tick = [this] { tmrSend_Timer(); };
    tmrWait.Tick = [this] { tmrWait_Timer(); };
}

// Stops both timers so that no tick runs against a window that has been closed. Cancel is left as
// it came, so the close is not held up here.
void frmUSICVPopup::Form_Unload(int& Cancel) {
    (void)Cancel;
    tmrSend.Enabled(false);
    tmrWait.Enabled(false);
}

// The stage is stored before Form_Resize runs, because that method chooses the frame and the
// buttons from m_State. For RequestTimeOut it may also end the attempt.
void frmUSICVPopup::SetState(std::int32_t state) {
    m_State = static_cast<enmState>(state);
    Form_Resize();
}

// Returns true for a payment that was approved and accepted. cCash is passed by reference and can
// come back changed after a debit card. Once the printer has been claimed, the ways out below
// release it again.
bool frmUSICVPopup::Automatic(vb::Currency& cAmount, vb::ObjectRef& OutRecord, vb::Currency& cCash) {
    bool result = false;
    const bool opos = OposPrinter();
    try {
        gcurrAmount = cAmount;
        gcurrCash = cCash;
        if (opos) {
            // Closing first drops a claim left from before, so that the open starts from a known
            // state.
            ClosePrinter();
            if (!OpenPrinter()) {
                msgResponse("Error Initialising Printer", 0);
                ClosePrinter();
                return false;
            }
        }
        Load();
        if (gobjTranslate) gobjTranslate->Translate(*this);
        // A fresh record for this payment, so no field of an earlier one can reach the caller;
        // Save_Result fills it.
        gobjOutRecord = vb::MakeObject<eft::OutRecord>();

        result = ProcessTransaction(cAmount, cCash);
        // With a modal window, Show has already waited for the end, so pumping is needed for the
        // hidden one alone. The lambda captures nothing, which works because m_finished is static:
        // it belongs to the class and not to this window.
        if (!gCardAuth.PopupModal && result) {
            // The hidden window's timers do the work; it is closed as the
            // cashier would close it once the answer was shown.
            forms::ThreadQueue::Current().PumpUntil([] { return m_finished; }, "ICVerify's answer");
            if (IsLoaded()) cmdCancel_Click();
        }
        // Covers a cancelled capture, a refused transaction code, a time-out and a refused answer
        // closed through cmdCancel_Click. OutRecord is left as the caller passed it.
        if (Exch().Status == kStatusCancel) {
            if (opos) ClosePrinter();
            return false;
        }
        // ProcessTransaction's true meant no more than that the attempt was started; here it is
        // replaced by the real outcome. Both a captured card and a finished attempt are required.
        if (m_objTrackData && m_objTrackData->CardReadState != 0 && m_finished) {
            result = gblnSuccess;
            if (vb::IsObject(Variant(OutRecord))) {
                const eft::OutRecord& w = WorkingOutRecord();
                // The names are looked up on the caller's object at run time, so they must match
                // its members exactly; the compiler does not check them.
                const std::pair<const char*, const std::string*> fields[] = {
                    {"Result", &w.Result},
                    {"TerminateLoop", &w.TerminateLoop},
                    {"InvoiceErrorLine", &w.InvoiceErrorLine},
                    {"InvoiceErrorField", &w.InvoiceErrorField},
                    {"Pan", &w.Pan},
                    {"Expiry", &w.Expiry},
                    {"DateTime", &w.DateTime},
                    {"Merchant", &w.Merchant},
                    {"Scheme", &w.Scheme},
                    {"AuthorisationCode", &w.AuthorisationCode},
                    {"Message", &w.Message},
                    {"Issue", &w.Issue},
                    {"Start", &w.Start},
                    {"TerminalID", &w.TerminalID},
                    {"FloorLimit", &w.FloorLimit},
                    {"EFTSequence", &w.EFTSequence},
                    {"Referral", &w.Referral}};
                for (const auto& [member, value] : fields) com::Let(OutRecord, member, *value);
            }
        }
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
    if (opos) ClosePrinter();
    return result;
}

// True means that the request was started, not that it was approved. The order matters: capture
// supplies the card, the card supplies the type, and the type is needed for the transaction code.
bool frmUSICVPopup::ProcessTransaction(vb::Currency& cAmount, vb::Currency& cCash) {
    try {
        InitialiseTransaction(cAmount, cCash);
        if (!CaptureCard()) return false;
        clsICVerifyExch& x = Exch();
        // The card type reaches the exchange before the code is chosen.
        LoadExchangeRequest();
        x.SetICVerifyTransactionType();
        x.Status = kStatusReset;
        if (x.TransactionCode().empty()) {
            // Refused (the exchange said why): nothing to send.
            x.Status = kStatusCancel;
            return false;
        }
        // The customer may have chosen the cash-back on the pad, so the caller's amount is brought
        // in line with what will be requested.
        if (x.CardType == kDebitCard) cCash = x.CashBack();
        // Both intervals are set here, but tmrSend alone is started; tmrWait has to wait until the
        // request has been written.
        tmrSend.Interval(USSendDelay());
        tmrWait.Interval(USWaitTick());
        tmrSend.Enabled(true);
        // Must come before Show, since a modal Show does not return until the window closes and
        // the stage decides which frame is visible.
        m_State = authorising;
        if (gCardAuth.PopupModal) Show(forms::vbModal);
        return true;
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
        Exch().Status = kStatusCancel;
    }
    return false;
}

void frmUSICVPopup::InitialiseTransaction(vb::Currency cAmount, vb::Currency cCash) {
    m_objTrackData = vb::MakeObject<clsTrackData>();
    // m_State first serves as the capture mode and later as the window's stage. " True " gives
    // Manual, as case and outer spaces are ignored; other text, or none, gives Swipe.
    m_State = vb::LCase(vb::Trim(gstrMotsValue)) == "true" ? Manual : Swipe;
    // Being static, the flag still holds the value of the last payment; left true, it would end
    // the hidden window's wait at once.
    m_finished = false;
    gblnSuccess = false;
    gCardReadState = NotStarted;
    gstrIINLine.clear();
    clsICVerifyExch& x = Exch();
    x.Recalled = vb::CBool(com::GetPath(gobjSession, "Transaction.Recalled"));
    x.RecallID = SessionNumber("Transaction.RecallID");
    x.RecallType = SessionNumber("Transaction.RecallType");
    // Both amounts must be in the exchange before CaptureCard, which reads them from there.
    x.Amount(cAmount);
    x.CashBack(cCash);
}

bool frmUSICVPopup::CaptureCard() {
    CaptureUSCard(*m_objTrackData, m_State, Exch().Amount(), Exch().CashBack());
    // Nothing captured (a capture window that is not modal) counts as a
    // cancelled capture.
    if (m_objTrackData->CardReadState == 3 || m_objTrackData->CardReadState == 0) {
        // Automatic looks at Status after the false return and takes this as a cancelled payment.
        Exch().Status = kStatusCancel;
        return false;
    }
    return true;
}

void frmUSICVPopup::LoadExchangeRequest() {
    clsICVerifyExch& x = Exch();
    const clsTrackData& r = *m_objTrackData;
    // State 2 sets the manual flag and the other states clear it. ShowResult uses the flag to
    // decide whether the address and CVV results are shown.
    x.ManualFlag = r.CardReadState == 2 ? 1 : 0;
    x.AccountNumber = r.Card();
    x.CardScheme(r.CardScheme());
    x.ExpiryDate = r.ExpiryDate;
    x.Street = r.Address;
    x.ZipCode = r.Zip;
    x.TrackData = r.Track2Data;
    x.StartSentinel = r.StartSentinel;
    // What the customer chose on the pad; 0 after a keyboard capture.
    x.CashBack(r.CashBack());
    x.CardType = r.CardType;
    // Other card types get an empty PIN, which also clears one left in the shared exchange by an
    // earlier debit payment. CardType has to be set on the line before.
    x.PIN = x.CardType == kDebitCard ? r.PIN : std::string();
}

// Common end for errors in either timer. The timers stop before the error box opens, so no tick
// can run while it is up. The time-out stage then enables Close or, for a hidden window, marks the
// attempt as finished so that Automatic stops waiting.
void frmUSICVPopup::WaitFailed(const vb::VbError& e) {
    tmrSend.Enabled(false);
    tmrWait.Enabled(false);
    Trace("----------------- The ICVerify exchange failed: " + e.Description());
    msgError(e, "", 0);
    SetState(RequestTimeOut);
}

void frmUSICVPopup::tmrSend_Timer() {
    // Switched off first, so the request is written once even if the steps below take longer than
    // the interval.
    tmrSend.Enabled(false);
    cmdOk.Enabled(false);
    try {
        // An answer still in the folder is an earlier request's.
        SettleLateICVerifyAnswer(Exch());
        Exch().CreateRequestFile();
    } catch (const vb::VbError& e) {
        WaitFailed(e);
        return;
    }
    // The count starts from zero before the first wait tick; a leftover count would shorten the
    // wait.
    gintTimerCount = 0;
    tmrWait.Enabled(true);
}

void frmUSICVPopup::tmrWait_Timer() {
    try {
        // A time-out below 1 second counts as one second.
        const std::int32_t timeOut = gintTimeOut < 1 ? 1 : gintTimeOut;
        if (gintTimerCount < 32767) ++gintTimerCount;
        // With a time-out of 90, tick 15 gives 15 / 90 * 100 = 16.7, floored to 16 percent. 75 are
        // then left, which the caption below shows as 1:15. The division is done in double, as
        // whole numbers would give 0 until the end.
        const auto percent =
            static_cast<std::int32_t>(std::floor(static_cast<double>(gintTimerCount) / timeOut * 100.0));
        prbProgress.Min(0);
        prbProgress.Max(100);
        clsICVerifyExch& x = Exch();
        // Read before the time-out test, so an answer that arrives on the last tick still counts.
        x.ReadAnswerFile();
        if (x.GotAnswer()) {
            // Stopped before the result is shown, so that the message boxes that may follow cannot
            // let another tick handle the same answer.
            tmrWait.Enabled(false);
            ShowResult();
            if (x.Status != kStatusSucess) {
                // Not posted: the cashier is told what was wrong, and an
                // approval the till refuses is voided first.
                const std::string tail =
                    x.Verdict().peerApproved ? VoidRefusedICVerifyApproval(x) : std::string(kRefusedNotCharged);
                ReportRefusedApproval(x.JudgedAnswer(), x.Verdict(), tail);
            }
            return;
        }
        if (gintTimerCount >= timeOut) {
            // The wait ends on the tick that reaches the time-out, after a
            // last look for the answer. ICVerify must not take up a request
            // the cashier saw fail.
            RemoveExchangeFiles({x.RequestFileName(), x.TemporaryFileName()});
            Trace("----------------- ICVerify did not answer within " + std::to_string(timeOut) + " seconds");
            // This also stops tmrWait, through Form_Resize. It comes before the message box so
            // that the wait does not go on behind it.
            SetState(RequestTimeOut);
            msgResponse("ICVerify did not answer in time: no card payment is taken.", 0);
            return;
        }
        const std::int32_t remaining = timeOut - gintTimerCount;
        const auto minutes = static_cast<std::int32_t>(std::floor(remaining / 60.0));
        lblTimeLeft.Caption(USPopupLabel("Time Left: ") + std::to_string(minutes) + ":" + std::to_string(remaining % 60) +
                            USPopupText("Minute(s)"));
        prbProgress.Value(std::clamp(percent, 0, 100));
    } catch (const vb::VbError& e) {
        WaitFailed(e);
    }
}

void frmUSICVPopup::ShowResult() {
    clsICVerifyExch& x = Exch();
    lblAmount.Caption(vb::FormatCurrency(Variant(x.Amount())));
    // A refusal shows the error code and its description in the same labels that an approval uses
    // for its code. Cash-back and gratuity are filled for an approval, and then when they are
    // above zero.
    if (x.Status != kStatusSucess) {
        lblApprovalCode.Caption(x.ErrorCode());
        lblResultDescription.Caption(x.ErrorDescription());
    } else {
        lblApprovalCode.Caption(x.ResultCode());
        if (x.CashBack() > vb::Currency()) lblCashBack.Caption(vb::CStr(Variant(x.CashBack())));
        if (x.gratuity() > vb::Currency()) lblGratuity.Caption(vb::CStr(Variant(x.gratuity())));
    }
    lblAVSDescription.Caption(x.AVSResultDescription());
    lblCVVDescription.Caption(x.CVVResultDescription());
    if (x.ManualFlag == 0) {
        for (forms::Label* l : {&lblAVSCaption, &lblCVVCaption, &lblCVVDescription, &lblAVSDescription})
            l->Visible(false);
    }
    // Set for refusals too: it says that an answer came, while gblnSuccess below says whether it
    // was an approval.
    m_finished = true;
    SetState(Finalising);
    Save_Result();
    if (x.Status == kStatusSucess) gblnSuccess = true;
    cmdCancel.Caption(USPopupText("&Close"));
    // The button was disabled during the authorising stage, and Form_Resize enables it for a
    // time-out but not for Finalising, so it has to be done here.
    cmdCancel.Enabled(true);
}

// Copies the answer to two places: the working out record, which Automatic passes on to its
// caller, and a new account history object held in a global. ShowResult calls it for refusals as
// well as approvals. An error is shown here and not passed on.
bool frmUSICVPopup::Save_Result() {
    try {
        clsICVerifyExch& x = Exch();
        eft::OutRecord& w = WorkingOutRecord();
        w.Merchant = x.MerchantID;
        // The register's ID, not its default value (its Number).
        w.TerminalID = vb::CStr(com::GetPath(gobjSession, "Register.ID"));
        w.DateTime = vb::CStr(Variant(vb::Now()));
        // The track data may be absent, in which case the scheme here and the signature below are
        // left empty.
        w.Scheme = m_objTrackData ? m_objTrackData->CardScheme() : std::string();
        w.Pan = x.AccountNumber;
        w.Expiry = x.ExpiryDate;
        w.AuthorisationCode = x.ResultCode();
        w.Result = x.ResultCode();

        auto h = vb::MakeObject<clsAccountHistory>();
        gobjAccountHistory = h;
        h->SaveToDB = true;
        // Cashier and Customer are objects of the session, so ValueOf turns each into a plain
        // value before CLng converts it.
        h->CashierID = vb::CLng(com::ValueOf(com::Get(gobjSession, "Cashier")));
        h->CustomerID = vb::CLng(com::ValueOf(com::GetPath(gobjSession, "Transaction.Customer")));
        h->TransactionNumber = SessionNumber("Transaction.TransactionNumber");
        h->TransactionType = x.TransactionType();
        h->Time = vb::CStr(com::GetPath(gobjSession, "Transaction.TransactionTime"));
        h->AccountNumber = Coded(x.AccountNumber);
        h->ExpiryDate = Coded(x.ExpiryDate);
        h->Street = Coded(x.Street);
        h->Zip = Coded(x.ZipCode);
        h->Amount = x.Amount();
        h->gratuity = x.gratuity();
        h->CashBack = x.CashBack();
        h->ResultCode = x.ResultCode();
        h->AVSResultCode = x.AVSResultCode();
        h->CVVResultCode = x.CVVResultCode();
        h->Signature = m_objTrackData ? m_objTrackData->Signature() : std::string();
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
    return true;
}

// Runs on the cashier's click and is also called by Automatic to close the hidden window. Success
// is kept, so closing after an approval does not undo it; other states become cancel. After a
// time-out, closing also marks the attempt as finished.
void frmUSICVPopup::cmdCancel_Click() {
    if (Exch().Status != kStatusSucess) Exch().Status = kStatusCancel;
    m_finished = m_finished || m_State == RequestTimeOut;
    forms::Unload(*this);
}

void frmUSICVPopup::Form_Resize() {
    try {
        // All three frames are hidden first, so at most one is visible afterwards; in the capture
        // modes none is.
        fraAuthorising.Visible(false);
        fraComplete.Visible(false);
        fraTimeOut.Visible(false);
        switch (static_cast<std::int32_t>(m_State)) {
            case authorising:
                cmdOk.Enabled(false);
                // Close is locked while a request is out, so the window cannot be left by this
                // button before an answer, a time-out or an error.
                cmdCancel.Enabled(false);
                fraAuthorising.Visible(true);
                break;
            case Finalising: fraComplete.Visible(true); break;
            case RequestTimeOut:
                fraTimeOut.Visible(true);
                cmdCancel.Enabled(true);
                cmdCancel.Caption(USPopupText("&Close"));
                // Focus is set just when the window is loaded and visible and the button can take
                // it, as asking for it in other cases can raise an error.
                if (IsLoaded() && Visible() && cmdCancel.CanTakeFocus()) cmdCancel.SetFocus();
                tmrWait.Enabled(false);
                // Automatic is pumping messages until m_finished, so without this a hidden window
                // would wait forever after a time-out. Cancel makes Automatic return false.
                if (!Visible()) {
                    // Nobody can close a window that is not shown.
                    Exch().Status = kStatusCancel;
                    m_finished = true;
                }
                break;
            default: break;
        }
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

// The claim works on the form's own printer control and the active printer's name. Automatic calls
// it when the active printer type is OPOS, and refuses the payment if it fails.
bool frmUSICVPopup::OpenPrinter() { return ClaimUSPopupPrinter(OPOSPOSPrinter1, gstrActivePrinterName); }

void frmUSICVPopup::ClosePrinter() { ReleaseUSPopupPrinter(OPOSPOSPrinter1); }

} // namespace vx::eft
