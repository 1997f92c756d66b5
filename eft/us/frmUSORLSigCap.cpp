// frmUSORLSigCap.cpp - the signature pad transaction window (see
// frmUSORLSigCap.h).
#include "eft/us/frmUSORLSigCap.h"

#include "eft/data/modSessionStartup.h"
#include "eft/session/PopupShared.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/shared/SessionObjects.h"
#include "eft/us/clsORLSigCap.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/MessageQueue.h"
#include "platform/vb/Format.h"
#include "platform/vb/Strings.h"
#include "platform/vb/Variant.h"

namespace vx::eft {

namespace {

using vb::Variant;

// Runs one card transaction on a signature pad through a late-bound driver and hands the outcome
// to the caller's card record. GetTrackInfo loads the window, attaches a new driver and opens the
// port; cmdOK_Click then sends the card type and moves m_State on to the swipe. From there tmrWait
// polls the driver, and the driver's events advance m_State. LayOut turns that state into visible
// frames or, in the two final states, into CompleteCapture. A cancel goes through EndTransaction,
// which marks the record and releases the driver before the window unloads.
std::string Tr(const std::string& text) { return gobjTranslate ? gobjTranslate->TranslateString(text) : text; }

std::string CurrencyText(vb::Currency value) { return vb::FormatCurrency(Variant(value)); }

} // namespace

// The handlers are registered once for the life of the shared window; GetTrackInfo later points
// the same sink at the driver of the current transaction. A reset reported by the driver takes the
// same path as the Cancel button.
frmUSORLSigCap::frmUSORLSigCap() : forms::Form("frmUSORLSigCap") {
    sigCapEvents_.On("CardSwiped", [this](auto) { SigCap_CardSwiped(); });
    sigCapEvents_.On("SignatureCaptured", [this](auto) { SigCap_SignatureCaptured(); });
    sigCapEvents_.On("Finished", [this](auto) { SigCap_Finished(); });
    sigCapEvents_.On("Reset", [this](auto) { CancelCapture(); });
}

void frmUSORLSigCap::Design() {
    Caption("Capture MSR and signature data");
    Width(6200);
    Height(5600);

    fraCashBack.Caption("Enter transaction details");
    // Both large frames get the same position and size, since LayOut shows one and hides the
    // other.
    fraCashBack.Move(120, 120, 5850, 4300);
    fraCardType.Caption("Please select type of card...");
    fraCardType.Container(&fraCashBack);
    fraCardType.Move(240, 360, 5370, 1300);
    const char* types[] = {"Credit Card", "Debit Card"};
    for (int i = 0; i < 2; ++i) {
        optCardType[i].Caption(types[i]);
        optCardType[i].Container(&fraCardType);
        // The second option sits 2400 to the right of the first: 360 for credit, 2760 for debit.
        // The index passed to the click handler is also the card type sent to the driver, 0 or 1.
        optCardType[i].Move(360 + 2400 * i, 480, 2200, 300);
        optCardType[i].Click = [this](int index) { optCardType_Click(index); };
    }
    lblCashBackCaption.Caption("Cash Back");
    lblCashBackCaption.Container(&fraCashBack);
    lblCashBackCaption.Move(240, 1900, 1800, 255);
    txtCashBack.Container(&fraCashBack);
    txtCashBack.MaxLength(15);
    txtCashBack.Text("");
    txtCashBack.Move(2160, 1860, 2400, 315);

    fraSignature.Caption("Verify signature and other details");
    fraSignature.Move(120, 120, 5850, 4300);
    fraSigDisplay.Caption("Signature");
    fraSigDisplay.Container(&fraSignature);
    fraSigDisplay.Move(240, 300, 5370, 2300);
    lblVerify.Caption("Is signature correct?");
    lblVerify.Container(&fraSigDisplay);
    lblVerify.Move(120, 300, 2400, 255);
    const char* answers[] = {"Yes", "No"};
    for (int i = 0; i < 2; ++i) {
        optVerify[i].Caption(answers[i]);
        optVerify[i].Container(&fraSigDisplay);
        optVerify[i].Move(2640 + 1200 * i, 300, 1000, 255);
        optVerify[i].Click = [this](int index) { optVerify_Click(index); };
    }
    Image1.Container(&fraSigDisplay);
    Image1.Move(120, 700, 5100, 1500);

    // Index 0 of these labels lies on the entry frame and index 1 on the signature frame, so
    // GetTrackInfo fills lblCurrentScreen[0] and the poll fills lblCurrentScreen[1].
    forms::Frame* panels[] = {&fraCashBack, &fraSignature};
    for (int i = 0; i < 2; ++i) {
        lblScreenCaption[i].Caption("Current ORL Screen");
        lblScreenCaption[i].Container(panels[i]);
        lblScreenCaption[i].Move(240, 2800, 1800, 255);
        lblCurrentScreen[i].Caption("");
        lblCurrentScreen[i].Container(panels[i]);
        lblCurrentScreen[i].Move(2160, 2800, 3400, 255);
    }
    lblCashBackAmountCaption.Caption("Cashback amount");
    lblCashBackAmountCaption.Container(&fraSignature);
    lblCashBackAmountCaption.Move(240, 3200, 1800, 255);
    lblCashBackAmount.Container(&fraSignature);
    lblCashBackAmount.Move(2160, 3200, 3400, 255);
    lblPurchaseAmountCaption.Caption("Purchase amount");
    lblPurchaseAmountCaption.Container(&fraSignature);
    lblPurchaseAmountCaption.Move(240, 3600, 1800, 255);
    lblPurchaseAmount.Container(&fraSignature);
    lblPurchaseAmount.Move(2160, 3600, 3400, 255);

    cmdOK.Caption("&OK");
    cmdOK.Move(1560, 4600, 1350, 375);
    cmdCancel.Caption("&Cancel");
    cmdCancel.Move(3060, 4600, 1350, 375);
    cmdHelp.Caption("&Help");
    cmdHelp.Move(4560, 4600, 1350, 375);
    cmdOK.Click = [this] { cmdOK_Click(); };
    cmdCancel.Click = [this] { CancelCapture(); };

    tmrWait.Interval(1000);
    // The timer runs from the start, but its ticks return at once until m_State leaves PreConnect.
    tmrWait.Enabled(true);
    tmrWait.Tick = [this] { tmrWait_Timer(); };
}

void frmUSORLSigCap::Form_Load() {
    // Cash-back belongs to debit cards, so the field stays hidden until optCardType_Click sees
    // index 1.
    lblCashBackCaption.Visible(false);
    txtCashBack.Visible(false);
    if (gobjTranslate) gobjTranslate->Translate(*this);
}

void frmUSORLSigCap::Form_Resize() { LayOut(); }

void frmUSORLSigCap::Form_QueryUnload(int& Cancel, int UnloadMode) {
    (void)Cancel;
    // The close box cancels the transaction; the window then closes.
    if (UnloadMode == forms::vbFormControlMenu) EndTransaction();
}

void frmUSORLSigCap::Form_Unload(int& Cancel) {
    (void)Cancel;
    // The window instance is shared, so the amounts are cleared here to keep them out of the next
    // transaction; a caller has to set them again before GetTrackInfo.
    mcurAmount = vb::Currency();
    mcurCashBack = vb::Currency();
}

// Asks the driver, not the option buttons, for the card type: 0 is credit, and other values are
// handled as debit. It needs a driver in m_objSigCap.
std::int32_t frmUSORLSigCap::DriverCardType() { return vb::CLng(com::Get(m_objSigCap, "CardType")); }

void frmUSORLSigCap::GetTrackInfo(clsTrackData& cardRecord) {
    try {
        Load();
        m_objTrackData = &cardRecord;
        // Zero means nothing captured yet, and it is what the caller finds if the steps below
        // fail.
        cardRecord.CardReadState = 0;
        m_State = PreConnect;
        fraSigDisplay.Visible(false);
        cmdOK.Caption(Tr("&Next"));
        // The sink is detached from an earlier driver before a new one is created, and attached
        // again before the port opens, so events raised during the connection reach this window.
        sigCapEvents_.Set(nullptr);
        m_objSigCap = com::CreateObject(kSigCapProgId);
        sigCapEvents_.Set(m_objSigCap);
        com::Let(m_objSigCap, "Amount", mcurAmount);
        lblPurchaseAmount.Caption(CurrencyText(mcurAmount));
        lblCurrentScreen[0].Caption(vb::CStr(com::Get(m_objSigCap, "CurrentScreen")));
        optCardType[0].Value(true);
        LayOut();
        // The port is opened before the modal Show, because Show does not return until the window
        // is closed.
        StartCapture();
        if (gCardAuth.PopupModal) Show(forms::vbModal);
    } catch (const vb::VbError& e) {
        msgResponse(e.Description(), 0);
    }
}

// Repeats open and test until the pad answers or the operator declines another try. Declining
// sends the pad to its start screen and leaves the window open, where Cancel ends the transaction.
void frmUSORLSigCap::StartCapture() {
    for (;;) {
        com::Call(m_objSigCap, "OpenPort");
        if (vb::CBool(com::Call(m_objSigCap, "PadIsConnected"))) break;
        if (!msgRetry("Could not connect to signature capture device.\r\nDo you wish to retry?", 0)) {
            com::Call(m_objSigCap, "GotoStart");
            return;
        }
        // The port is closed before the loop opens it again, so a retry starts from a closed link.
        com::Call(m_objSigCap, "ClosePort");
    }
    com::Call(m_objSigCap, "GotoStart");
    // A failed script check is reported, and the transaction goes on.
    if (!vb::CBool(com::Call(m_objSigCap, "VerifySript"))) msgResponse("Could not verify ORL script source", 0);
}

void frmUSORLSigCap::optCardType_Click(int index) {
    const bool debit = index == 1;
    lblCashBackCaption.Visible(debit);
    txtCashBack.Visible(debit);
}

// An empty or blank field passes and later counts as 0, since Val of empty text is 0. The check
// also runs when credit is chosen, although the amount is then not used.
bool frmUSORLSigCap::ValidateCashBack() {
    const std::string text = vb::Trim(txtCashBack.Text());
    if (!text.empty() && !vb::IsNumeric(Variant(text))) {
        msgResponse("Cash back has to be numeric", 0);
        return false;
    }
    return true;
}

void frmUSORLSigCap::cmdOK_Click() {
    try {
        // The first click sends the choices and starts the swipe; a later click, possible once the
        // signature is accepted, skips this block and lets LayOut complete the capture.
        if (m_State == PreConnect) {
            if (!ValidateCashBack()) return;
            if (optCardType[0].Value()) {
                com::Let(m_objSigCap, "CardType", std::int32_t{0});
            } else {
                com::Let(m_objSigCap, "CardType", std::int32_t{1});
                mcurCashBack = vb::Currency::FromDouble(vb::Val(txtCashBack.Text()));
                com::Let(m_objSigCap, "CashBack", mcurCashBack);
                lblCashBackAmount.Caption(CurrencyText(mcurCashBack));
            }
            // The state changes after the driver has taken the values, so an error in one of those
            // calls leaves the operator on the entry screen to try again.
            m_State = Swipe;
            tmrWait.Enabled(true);
            cmdOK.Caption(Tr("&Ok"));
            // OK stays disabled until optVerify_Click receives a Yes.
            cmdOK.Enabled(false);
        }
        LayOut();
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

// This is more than a redraw: in state Signature or PINPad it runs CompleteCapture, which may
// unload the window. Code that follows a call must not count on the window still being loaded.
void frmUSORLSigCap::LayOut() {
    try {
        switch (m_State) {
        case PreConnect:
            fraCashBack.Visible(true);
            fraSignature.Visible(false);
            break;
        case Swipe:
            fraCashBack.Visible(false);
            fraSignature.Visible(true);
            break;
        case Signature:
        case PINPad:
            CompleteCapture();
            break;
        default:
            break;
        }
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmUSORLSigCap::tmrWait_Timer() {
    try {
        if (m_State == PreConnect || !m_objSigCap) return;
        // The poll may cancel the transaction, which releases the driver.
        const vb::ObjectRef driver = m_objSigCap;
        const bool answered = vb::CBool(com::Call(driver, "CheckVariableStatus"));
        // Events raised inside the poll can complete or cancel the transaction and unload the
        // window, so the controls below are touched only if it is still loaded.
        if (!IsLoaded()) return;
        if (!answered) {
            // A False answer stops the polling; until the timer is enabled again, no more status
            // is fetched.
            tmrWait.Enabled(false);
        } else if (!vb::CBool(com::Get(driver, "Finished"))) {
            lblCurrentScreen[1].Caption(vb::CStr(com::Get(driver, "CurrentScreen")));
            lblCurrentScreen[1].Refresh();
            // Lets waiting clicks and repaints run between polls, so Cancel stays responsive
            // during the transaction.
            forms::DoEvents();
        }
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmUSORLSigCap::SigCap_CardSwiped() {
    lblCurrentScreen[1].Caption(vb::CStr(com::Get(m_objSigCap, "CurrentScreen")));
    lblCurrentScreen[1].Refresh();
    if (m_objTrackData) m_objTrackData->CardReadState = 1;
    // A credit card is confirmed by signature, so the verification frame appears for type 0; a
    // debit card uses its PIN instead.
    if (DriverCardType() == 0) fraSigDisplay.Visible(true);
    m_State = Signature;
}

void frmUSORLSigCap::SigCap_SignatureCaptured() {
    // The driver's Signature property gives the path of a picture file, which is loaded for the
    // operator to compare.
    Image1.Picture(forms::LoadPicture(vb::CStr(com::Get(m_objSigCap, "Signature"))));
}

void frmUSORLSigCap::SigCap_Finished() {
    // Polling stops before the final state is set, and the pad returns to its start screen while
    // the driver is still held; LayOut then runs CompleteCapture.
    tmrWait.Enabled(false);
    m_State = DriverCardType() == 0 ? Signature : PINPad;
    com::Call(m_objSigCap, "GotoStart");
    LayOut();
}

void frmUSORLSigCap::optVerify_Click(int index) {
    try {
        if (index == 0) {
            m_State = Signature;
            cmdOK.Enabled(true);
            return;
        }
        // On a new try, polling resumes, the state goes back to Swipe and the No option is cleared
        // so that it can be chosen again. With either reply OK is disabled, so a rejected
        // signature cannot be confirmed.
        if (msgRequestConfirm("Signature does not match. Should the customer try again?", 0)) {
            tmrWait.Enabled(true);
            m_State = Swipe;
            optVerify[1].Value(false);
        }
        cmdOK.Enabled(false);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmUSORLSigCap::CompleteCapture() {
    tmrWait.Enabled(false);
    if (!m_objTrackData || !m_objSigCap) return;
    // If the record does not take the driver's data, the window stays open with its timer stopped,
    // and neither the session variable nor the PIN is written.
    if (!m_objTrackData->LoadSignatureDeviceData(m_objSigCap)) return;
    if (DriverCardType() == 0) {
        // The slot is the leading number of the setting's text, so "3" gives slot 3 and text
        // without a number gives slot 0.
        const auto slot = static_cast<std::int32_t>(vb::Val(gstrSessionVariable));
        com::Let(gobjSession, "Variable", slot, AppPathFile(kSignatureFile));
        com::Let(m_objSigCap, "SignatureOK", true);
    } else {
        m_objTrackData->PIN = vb::CStr(com::Get(m_objSigCap, "PIN"));
    }
    // Unloading comes last because it ends the modal Show in GetTrackInfo. The driver is kept, so
    // the caller can still reach it through SigCap.
    forms::Unload(*this);
}

// The pad is reset before its port closes, and the events are detached before the reference is
// dropped. A second call finds no driver and just sets the entry status again.
void frmUSORLSigCap::EndTransaction() {
    if (m_objTrackData) m_objTrackData->CardReadState = 3;
    if (m_objSigCap) {
        com::Call(m_objSigCap, "GotoStart");
        com::Call(m_objSigCap, "ClosePort");
    }
    sigCapEvents_.Set(nullptr);
    m_objSigCap.Reset();
}

void frmUSORLSigCap::CancelCapture() {
    try {
        EndTransaction();
        // An unload from code does not report the close-box mode, so Form_QueryUnload does not run
        // EndTransaction a second time.
        forms::Unload(*this);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

} // namespace vx::eft
