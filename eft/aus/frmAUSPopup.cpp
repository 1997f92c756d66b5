// frmAUSPopup.cpp - the Australian popup's controls with their design
// values, its automation face, its two layouts, the entries with their wait
// and hand-over, and the start of the control's transaction (OK, the
// transaction properties and the reference counter).
#include "eft/aus/frmAUSPopup.h"
#include "eft/aus/AUSTrace.h"

#include <cstdlib>
#include <initializer_list>

#include "eft/EftModule.h"
#include "eft/data/modSessionStartup.h"
#include "eft/session/PopupShared.h"
#include "eft/shared/ExchangeFiles.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/shared/TimerSettings.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/clsLog.h"
#include "eft/shared/clsTranslate.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/MessageQueue.h"
#include "platform/vb/Interaction.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

// Runs one card payment or refund through the hosted payment control and hands the outcome to the
// caller's record. Automatic and PreRecorded reset the shared amounts and flags, show the popup
// when it is modal, and end in WaitAndTakeResult, which pumps messages until m_finished is set.
// cmdTransaction_Click checks typed card data, then InitialiseTransaction prepares the control and
// PerformTransaction sends the request. The control answers through events wired in the
// constructor. Flags such as m_finished must be reset before a start, because an answer can arrive
// inside the starting call.
std::string gstrVerificationNumber;

namespace {

// These three names locate one stored setting, the reference that the next transaction will send.
constexpr const char* kCounterApp = "VxEFT_Australia";
constexpr const char* kCounterSection = "Data";
constexpr const char* kCounterKey = "TxnRef";

com::ClassInfo DescribePopup() {
    return DescribeForm<frmAUSPopup>(kAUSPopupProgId, "{8b3e2f41-6d7a-4c19-a5e0-3f9d1c7b2a64}");
}

VX_EFT_CLASS(DescribePopup);

void ResetAUSPopupState() { gstrVerificationNumber.clear(); }

VX_EFT_STATE(ResetAUSPopupState);

// Without a translator the text is shown as written, so the layouts work before gobjTranslate
// exists.
std::string Tr(const std::string& text) { return gobjTranslate ? gobjTranslate->TranslateString(text) : text; }

std::string TrueFalse(bool value) { return value ? "True" : "False"; }

// The number at the start of `text`, 0 when it starts with no digit.
long LeadingNumber(const std::string& text) {
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
    }
    return value;
}

bool MonthOutOfRange(const std::string& text) {
    // Only the first two characters count: "0527" gives 5 and passes, "1327" gives 13 and is
    // refused. Empty text gives 0 and is refused too.
    const long month = LeadingNumber(vb::Left(text, 2));
    return month < 1 || month > 12;
}

// The stored counter as a 32-bit integer; raises 13 for a text that is not one.
std::int32_t CounterValue(const std::string& text) {
    return vb::CLng(vb::Variant(text));
}

// Moves the focus to `control` when it can take it now.
void FocusWhenUsable(forms::Control& control) {
    // VB raises an error when the focus is set to a hidden or disabled control, so the window is
    // tested first and then the control itself.
    if (!control.Parent().Visible()) return;
    if (control.Enabled() && control.Visible()) control.SetFocus();
}

} // namespace

frmAUSPopup::frmAUSPopup() : forms::Form("frmAUSPopup") {
    OPOSMSR1.SetEvents(&deviceRelay_);
    OPOSPOSPrinter1.SetEvents(&deviceRelay_);
    // The control is bound late, so its events are matched by name and their arguments come as
    // variants. These names must stay exactly as the control raises them.
    mQuilletEvents.On("TransactionEvent", [this](std::span<vb::Variant>) { VxQuillet_TransactionEvent(); });
    mQuilletEvents.On("DisplayEvent", [this](std::span<vb::Variant>) { VxQuillet_DisplayEvent(); });
    mQuilletEvents.On("QueryCardEvent", [this](std::span<vb::Variant>) { VxQuillet_QueryCardEvent(); });
    mQuilletEvents.On("PrintReceiptEvent", [this](std::span<vb::Variant> args) {
        // An event without an argument counts as an empty receipt; InProgress below treats the
        // same case as False.
        VxQuillet_PrintReceiptEvent(args.empty() ? std::string() : vb::CStr(args[0]));
    });
    mQuilletEvents.On("InProgress", [this](std::span<vb::Variant> args) {
        VxQuillet_InProgress(!args.empty() && vb::CBool(args[0]));
    });
}

frmAUSPopup::~frmAUSPopup() {
    // The device controls hold a plain pointer to deviceRelay_, a part of this form. It is taken
    // back before the members are destroyed, so that no device event reaches a relay that is gone.
    OPOSMSR1.SetEvents(nullptr);
    OPOSPOSPrinter1.SetEvents(nullptr);
}

const com::MemberTable& frmAUSPopup::Members() {
    static const com::MemberTable table = com::MemberTableBuilder<frmAUSPopup>("frmAUSPopup")
                                              .Method("Automatic", &frmAUSPopup::Automatic)
                                              .Method("PreRecorded", &frmAUSPopup::PreRecorded)
                                              .Build();
    return table;
}

const vb::ObjectRef& frmAUSPopup::Control() const {
    const vb::ObjectRef& control = VxQuillet.ComObject();
    // Raises VB's own error for an unset object, so that a popup without its payment control fails
    // in the callers' handlers and not on an empty reference.
    if (!control) vb::Raise(91, "frmAUSPopup", "Object variable or With block variable not set");
    return control;
}

void frmAUSPopup::Design() {
    Caption("Vx EFT");
    Width(6600);
    Height(4080);
    fraAutomatic.Caption("Card Request");
    fraAutomatic.Move(120, 120, 6300, 2880);
    lblStatus.Caption("Linking to EFTPOS");
    lblStatus.Move(240, 1200, 5800, 495);
    lblStatus.Container(&fraAutomatic);
    fraManual.Move(240, 360, 6400, 2400);
    fraManual.Container(&fraAutomatic);
    struct FieldDesign {
        forms::Label* label;
        const char* caption;
        forms::TextBox* box;
        int top;
    };
    // One row for each typed field, 420 units apart from 240 to 1920. A new row also needs its box
    // added to the lists that clear the boxes and attach the key handler.
    for (const FieldDesign& f : {FieldDesign{&lblPAN, "Card Number", &txtPAN, 240},
                                 FieldDesign{&lblExpiry, "Expiry Date (MMYY)", &txtExpiry, 660},
                                 FieldDesign{&lblIssue, "Issue Number", &txtIssue, 1080},
                                 FieldDesign{&lblStart, "Start Date (MMYY)", &txtStart, 1500},
                                 FieldDesign{&lblVerificationNumber, "Verification Number", &txtVerificationNumber,
                                             1920}}) {
        f.label->Caption(f.caption);
        f.label->Move(1800, f.top, 2000, 315);
        f.label->Container(&fraManual);
        f.box->Text("");
        f.box->Move(3900, f.top, 2300, 315);
        f.box->Container(&fraManual);
    }
    txtRaw.Text("");
    txtRaw.Visible(false);
    imgLogo.Move(240, 240, 1305, 1785);
    imgLogo.Container(&fraManual);
    cmdTransaction.Caption("&OK");
    cmdTransaction.Move(3600, 3120, 1215, 375);
    cmdCancel.Caption("&Cancel");
    cmdCancel.Move(5040, 3120, 1215, 375);
    txtTrack2.Text("");
    txtTrack2.Visible(false);
    lblinfo5.Caption("");
    lblinfo5.Container(&fraManual);
    lblinfo5.Move(240, 2100, 1305, 255);
    imgLogo2.Visible(false);
    tmrEFTPOS.Interval(50);
    tmrEFTPOS.Enabled(false);
    // The payment control keeps to the button row, clear of the frame.
    VxQuillet.Move(120, 3120, 480, 375);
    cmdTransaction.Click = [this] { cmdTransaction_Click(); };
    cmdCancel.Click = [this] { cmdCancel_Click(); };
    tmrEFTPOS.Tick = [this] { tmrEFTPOS_Timer(); };
    tmrWait.Interval(1000);
    tmrWait.Enabled(false);
    tmrWait.Tick = [this] { tmrWait_Timer(); };
    // Attached after the boxes have received their empty text, so that setting up the form does
    // not run GetCardDetails.
    txtPAN.Change = [this] { GetCardDetails(); };
    for (forms::TextBox* box : {&txtExpiry, &txtIssue, &txtPAN, &txtStart, &txtVerificationNumber})
        box->KeyDown = [this](int& keyCode, int shift) { ManualBox_KeyDown(keyCode, shift); };
}

void frmAUSPopup::AutomaticLayout() {
    Width(6600);
    Height(4080);
    fraAutomatic.Width(6300);
    fraAutomatic.Height(2880);
    fraAutomatic.Caption(Tr("Card Request"));
    fraAutomatic.Visible(true);
    fraManual.Visible(false);
    lblStatus.Visible(true);
    lblStatus.Caption(Tr("Linking to EFTPOS"));
    // With both buttons hidden the user cannot end the popup; only the code can, which is why
    // Automatic must not show it for a transaction that never started.
    cmdTransaction.Visible(false);
    cmdCancel.Visible(false);
    imgLogo.Visible(false);
}

void frmAUSPopup::ManualLayout() {
    Width(7100);
    Height(4080);
    fraAutomatic.Width(6800);
    fraAutomatic.Height(2880);
    fraAutomatic.Caption(Tr("Manual Mode"));
    // fraManual lies inside fraAutomatic, and this layout does not show the outer frame itself. It
    // relies on AutomaticLayout having made it visible, which Automatic does by running that
    // layout first.
    fraManual.Visible(true);
    lblStatus.Visible(false);
    for (forms::CommandButton* b : {&cmdTransaction, &cmdCancel}) {
        b->Visible(true);
        b->Top(3120);
    }
    imgLogo.Visible(true);
}

bool frmAUSPopup::Automatic(vb::Currency& cAmount, vb::ObjectRef& OutRecord, vb::Currency& cCash) {
    bool result = false;
    try {
        AUSStep("Automatic", "1");
        mstrMode = "Automatic";
        AutomaticLayout();
        mstrMode = "Automatic";
        gCardAuth.PrinterType = gintPrinterOneType;
        gLocalSettings.gstrAUSEFTReceipt.clear();
        gcurrAmount = cAmount;
        gcurrCash = cCash;
        AUSTrace("--------Inside Automatic m_amount= " + vb::CStr(vb::Variant(gcurrAmount)) + " And  m_Cash = " +
              vb::CStr(vb::Variant(gcurrCash)));
        for (forms::TextBox* box : {&txtPAN, &txtExpiry, &txtIssue, &txtStart, &txtRaw}) box->Text("");
        // The sign of the amount chooses the kind: -25.00 gives 2, which PerformTransaction sends
        // as "R" with the amount 25.00; zero or more gives 0, sent as "P".
        mlngTxnType = gcurrAmount < vb::Currency() ? 2 : 0;
        // A result of an earlier authorisation must never be taken for this one.
        m_finished = false;
        m_DidItWork = false;
        // When PopupModal is off, nothing is shown or started here and control goes straight to
        // the wait.
        if (gCardAuth.PopupModal) {
            // "True" lets the cashier type the card and press OK; "False" starts at once without
            // buttons. The comparison is exact, so any other spelling takes the last branch and
            // returns False with the caller's record untouched.
            if (gstrMotsValue == "True") {
                ManualLayout();
                mstrMode = "Manual";
                Show(forms::vbModal);
            } else if (gstrMotsValue == "False") {
                AutomaticLayout();
                mstrMode = "Automatic";
                cmdTransaction_Click();
                // Nothing else could end a popup without buttons: a
                // transaction that never started has failed, and one that
                // ended inside the call needs no screen.
                if (!mblnStarted) MarkFailedUnstarted();
                if (!m_finished) Show(forms::vbModal);
            } else {
                // Nothing was started, so there is nothing to wait for.
                AUSStep("Automatic", "unknown mode " + gstrMotsValue);
                return false;
            }
        }
        AUSTrace("---------------------- Inside Automatic  m_Synchronous = " + TrueFalse(gCardAuth.Synchronous) +
              " ---------------");
        AUSTrace("---------------------- Inside Automatic  m_finished= " + TrueFalse(m_finished) + " ---------------");
        AUSTrace("---------------------- Inside Automatic  m_DidItWork= " + TrueFalse(m_DidItWork) + " ---------------");
        // result stays False until this call returns, so an error raised earlier is reported to
        // the caller as a failed payment.
        result = WaitAndTakeResult(OutRecord, true);
        AUSStep("Automatic", "10");
        return result;
    } catch (const vb::VbError& e) {
        // 400 is VB's error for showing modally a form that is already displayed. It is only
        // logged, while other errors also open the error box.
        if (e.Number() == 400) {
            AUSTrace("---------------------- Inside Automatic for Error No 400 Error ---------------");
            AUSTrace(" Errror : " + e.Description());
        } else {
            AUSReportFault(e, "", "---------------------- Inside Automatic Error ---------------");
        }
        return result;
    }
}

bool frmAUSPopup::PreRecorded(vb::Currency& cAmount, vb::ObjectRef& OutRecord, vb::Currency& cCash) {
    AUSStep("PreRecorded", "1");
    // Leaves before the shared amounts and flags are changed. This method has no handler of its
    // own, so unlike in Automatic its errors reach the caller.
    if (vb::CStr(com::Get(OutRecord, "Message")) == "Cancelled") return false;
    AutomaticLayout();
    gcurrAmount = cAmount;
    gcurrCash = cCash;
    for (forms::TextBox* box : {&txtPAN, &txtExpiry, &txtIssue, &txtStart, &txtRaw}) box->Text("");
    mlngTxnType = gcurrAmount < vb::Currency() ? 2 : 0;
    // The card is taken from the caller's record and held for PerformTransaction, which sends it
    // while gflagPreRecorded is set.
    mstrPan = vb::CStr(com::Get(OutRecord, "Pan"));
    mstrExpiry = vb::CStr(com::Get(OutRecord, "Expiry"));
    m_finished = false;
    m_DidItWork = false;
    if (gCardAuth.PopupModal) {
        fraManual.Visible(false);
        lblVerificationNumber.Visible(false);
        txtVerificationNumber.Visible(false);
        Show(forms::vbModal);
    }
    const bool result = WaitAndTakeResult(OutRecord, false);
    // Left set, the flag would make the next transaction skip the checks of the typed card and
    // send this card again.
    gflagPreRecorded = false;
    return result;
}

bool frmAUSPopup::WaitAndTakeResult(vb::ObjectRef& record, bool automatic) {
    // A caller that does not wait gets False at once and an unchanged record; False here does not
    // mean that the payment was declined.
    if (!gCardAuth.Synchronous) return false;
    // The control's events and the timers need this thread's message queue, so the wait has to
    // pump it; a plain loop would never see m_finished change.
    forms::ThreadQueue::Current().PumpUntil(
        [automatic] {
            if (m_finished) return true;
            if (automatic) AUSTrace("---------------------- Inside Automatic  In Loop ---------------");
            return false;
        },
        "the Australian popup's transaction");
    // Stopped before the result is read, so that a late tick cannot act on a transaction that has
    // ended.
    tmrWait.Enabled(false);
    ReportEndOfWait();
    if (!m_DidItWork) {
        // Only an approved sale's record stays for its outside reader.
        DeleteExchangeFile(TransactionFileBase() + ".in");
    }
    const class OutRecord& shared = WorkingOutRecord();
    // A transaction can end without having made this object, and the line below dereferences it.
    if (!mobjOutRecord) mobjOutRecord = vb::MakeObject<class OutRecord>();
    // The card and result fields always come from the shared record. The rest come from the
    // popup's own record after Automatic, but from the shared one after PreRecorded.
    const class OutRecord& own = automatic ? *mobjOutRecord : shared;
    // The values are copied into this table before the first write, so the transfer stays correct
    // even if the caller's record is the shared one.
    const std::pair<const char*, std::string> fields[] = {
        {"Result", shared.Result},
        {"TerminateLoop", shared.TerminateLoop},
        {"InvoiceErrorLine", shared.InvoiceErrorLine},
        {"InvoiceErrorField", shared.InvoiceErrorField},
        {"Pan", shared.Pan},
        {"Expiry", shared.Expiry},
        {"Issue", shared.Issue},
        {"Start", shared.Start},
        {"DateTime", own.DateTime},
        {"Merchant", own.Merchant},
        {"TerminalID", own.TerminalID},
        {"Scheme", own.Scheme},
        {"FloorLimit", own.FloorLimit},
        {"EFTSequence", own.EFTSequence},
        {"AuthorisationCode", own.AuthorisationCode},
        {"Referral", own.Referral},
        {"Message", own.Message},
        {"cAmount", vb::CStr(vb::Variant(gcurrAmount))},
        {"cCash", vb::CStr(vb::Variant(gcurrCash))},
    };
    for (const auto& [name, value] : fields) com::Let(record, name, vb::Variant(value));
    if (automatic) AUSStep("Automatic", "Before Exit Do");
    return m_DidItWork;
}

void frmAUSPopup::MarkFailedUnstarted() {
    OutRecord& shared = WorkingOutRecord();
    shared.Result = "1";
    shared.Message.clear();
    if (!mobjOutRecord) mobjOutRecord = vb::MakeObject<class OutRecord>();
    m_DidItWork = false;
    // Ends the wait at its first test and also keeps Automatic from showing the window. The empty
    // message above removes the text of an earlier transaction.
    m_finished = true;
}

void frmAUSPopup::cmdTransaction_Click() {
    try {
        // Disabled first, so that a second press cannot start a second transaction; a refused
        // entry enables it again for another try.
        cmdTransaction.Enabled(false);
        if (!gflagPreRecorded) {
            // Cut or padded to three characters: "1234" becomes "123" and "12" becomes "12 ".
            // PerformTransaction trims the padding off again before sending.
            gstrVerificationNumber = vb::Left(txtVerificationNumber.Text() + "   ", 3);
            // The checks apply to typed cards only; in automatic mode the boxes are empty and
            // every check would refuse.
            if (mstrMode == "Manual") {
                auto refuse = [this](const char* message, forms::TextBox& box) {
                    msgResponse(message, 0);
                    FocusWhenUsable(box);
                    cmdTransaction.Enabled(true);
                };
                const std::string pan = vb::Trim(txtPAN.Text());
                const std::string expiry = vb::Trim(txtExpiry.Text());
                if (pan.empty()) return refuse("Please Enter The Card Number.", txtPAN);
                if (pan.size() < 13) return refuse("Card Number Must Be atleast 13 digits long.", txtPAN);
                if (expiry.empty()) return refuse("Please Enter The Card Expiry Date.", txtExpiry);
                if (MonthOutOfRange(expiry))
                    return refuse("Invalid Expiry Date. Month Must Be Between 01 And 12.", txtExpiry);
                std::string start = txtStart.Text();
                // The start date is optional, so empty text passes. A shorter one is filled with
                // zeros on the left, as a dropped leading zero would shift the month: "599"
                // becomes "0599", month 5.
                if (!start.empty()) {
                    while (start.size() < 4) start = "0" + start;
                    txtStart.Text(start);
                    if (MonthOutOfRange(start))
                        return refuse("Invalid Start Date. Month Must Be Between 01 And 12.", txtStart);
                }
            }
        }
        // This call reports its own errors and returns, so PerformTransaction runs even after a
        // failure. If the control is missing, that fails too, before mblnStarted is set.
        InitialiseTransaction();
        PerformTransaction();
    } catch (const vb::VbError& e) {
        AUSReportFault(e, "", "---------------------- Inside cmdTransaction_Click  Error ---------------");
    }
}

void frmAUSPopup::InitialiseTransaction() {
    try {
        // The default "-1" stands for a counter never stored. It is then saved as "0", so the
        // first transaction sends reference 0 and leaves 1 for the next.
        const std::string stored = vb::GetSetting(kCounterApp, kCounterSection, kCounterKey, "-1");
        mlngTxnRef = CounterValue(stored);
        if (mlngTxnRef == -1) vb::SaveSetting(kCounterApp, kCounterSection, kCounterKey, "0");
        const vb::ObjectRef& c = Control();
        com::Let(c, "DialogPosition", vb::Variant(std::string("Center")));
        com::Let(c, "DialogTitle", vb::Variant(Tr("Vx EFT")));
        com::Let(c, "DialogType", vb::Variant(std::string("normal")));
        com::Let(c, "PrintSystem", vb::Variant(std::string("Auto")));
        // The control neither prints nor cuts by itself; the receipt text comes to the popup
        // through PrintReceiptEvent.
        com::Let(c, "ReceiptAutoPrint", vb::Variant(false));
        com::Let(c, "CutReceipt", vb::Variant(false));
        com::Let(c, "ConfigLocked", vb::Variant(false));
        // The popup tells every failure itself, naming the client's code and
        // text; the control's self-closing box would tell it twice.
        com::Let(c, "EnableErrorDialog", vb::Variant(false));
        // Receipt text left from an earlier transaction would otherwise carry over into this one.
        mstrMerchantReceipt.clear();
        gstrReceiptTitle.clear();
    } catch (const vb::VbError& e) {
        AUSReportFault(e, "", "---------------------- InitialiseTransaction Error ---------------");
    }
}

void frmAUSPopup::PerformTransaction() {
    try {
        const vb::ObjectRef& c = Control();
        auto let = [&c](const char* name, vb::Variant value) { com::Let(c, name, std::move(value)); };
        let("ReceiptAutoPrint", vb::Variant(false));
        let("CutReceipt", vb::Variant(false));
        if (mstrMode == "Manual") {
            let("PanSource", vb::Variant(std::string("K")));
            let("Pan", vb::Variant(vb::Trim(txtPAN.Text())));
            let("DateExpiry", vb::Variant(vb::Trim(txtExpiry.Text())));
            let("AccountType", vb::Variant(std::string("Savings")));
            let("EnableManualPan", vb::Variant(true));
        }
        let("TxnType", vb::Variant(std::string(mlngTxnType == 2 ? "R" : "P")));
        // Has to follow the manual block: PreRecorded does not set mstrMode, which may still be
        // "Manual", and the card written last is the one sent.
        if (gflagPreRecorded) {
            let("PanSource", vb::Variant(std::string("K")));
            let("Pan", vb::Variant(mstrPan));
            let("DateExpiry", vb::Variant(mstrExpiry));
            let("EnableManualPan", vb::Variant(true));
        }
        let("TxnRef", vb::Variant(vb::GetSetting(kCounterApp, kCounterSection, kCounterKey, "")));
        // Read back from the control, so that the reference kept is the one the control actually
        // holds.
        mstrSentTxnRef = vb::CStr(com::Get(c, "TxnRef"));
        const std::int32_t sent = CounterValue(mstrSentTxnRef);
        // The counter moves on before the transaction starts, so a failed or broken-off attempt
        // does not give its reference to the next: 41 is sent and 42 is stored.
        vb::SaveSetting(kCounterApp, kCounterSection, kCounterKey, std::to_string(sent + 1));
        // The amount goes without its sign, because TxnType already tells a refund from a
        // purchase.
        vb::Currency purchase = gcurrAmount < vb::Currency() ? vb::Currency() - gcurrAmount : gcurrAmount;
        let("AmtPurchase", vb::Variant(purchase));
        let("AmtCash", vb::Variant(gcurrCash));
        let("Kvc", vb::Variant(vb::Trim(gstrVerificationNumber)));
        // Cleared as soon as the control has it, so that the number neither stays in memory nor
        // goes out with another card.
        gstrVerificationNumber.clear();
        mblnMerchantCopyPrinter1 = mblnCustomerCopyPrinter1 = true;
        mblnMerchantCopyPrinter2 = mblnCustomerCopyPrinter2 = true;
        mstrCopy.clear();
        // Set only once the control has accepted all the properties, and before DoTransaction,
        // whose events can arrive inside the call. If an earlier line raises, this one is not
        // reached.
        mblnStarted = true;
        // The wait for the answer is bounded from the moment it is asked.
        mlngWaitTicks = 0;
        tmrWait.Interval(TimerSetting("AUS_WaitTimerValue", 1000));
        // Running before the call, so the wait has its limit even if DoTransaction raises or no
        // answer comes.
        tmrWait.Enabled(true);
        com::Call(c, "DoTransaction");
    } catch (const vb::VbError& e) {
        AUSReportFault(e, "", "---------------------- PerformTransaction Error ---------------");
    }
}

} // namespace vx::eft
