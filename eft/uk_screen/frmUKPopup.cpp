// frmUKPopup.cpp - the UK popup's controls with their design values, its
// automation face, its load and unload, the OPOS reader's data, the customer
// options' handlers and the terminal receipt timer.
#include "eft/uk_screen/frmUKPopup.h"

#include "eft/EftModule.h"
#include "eft/data/modSessionRows.h"
#include "eft/data/modSessionSettings.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/TimerSettings.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/data/modSessionStartup.h"
#include "platform/com/ClassFactory.h"
#include "platform/forms/Clock.h"
#include "platform/forms/Dispatch.h"
#include "platform/forms/MessageQueue.h"
#include "platform/vb/Strings.h"
#include "platform/vb/Variant.h"

namespace vx::eft {

// Builds the popup window and connects its controls, timers and devices to the methods that move a
// card transaction on. The constructor binds the reader, TCP and web relays, Design lays out the
// controls and hooks their handlers, Form_Load makes the window ready and claims the printer, and
// Form_Unload releases a waiting entry and tears the exchange down by mode. Handlers decide what
// to do from two shared values: m_State, the step of the transaction, and Mode(), the till's UK
// setting. The short methods at the end let the exchange code reach the window without knowing its
// controls.
std::string gstrMSRInitToken;
std::vector<std::uint8_t> gbytMSRInit;

void ResetUKPopupState() {
    gstrTrackData.clear();
    gblnReferralRequested = false;
    gstrMSRInitToken.clear();
    gbytMSRInit.clear();
}

VX_EFT_STATE(ResetUKPopupState);

namespace {

// The high bit marks a system colour index instead of an RGB value. The literal is unsigned
// because it exceeds the positive int32 range; the cast keeps its bits as a negative number.
constexpr std::int32_t kWindowColour = static_cast<std::int32_t>(0x80000005u);
constexpr std::int32_t kWaitTickMs = 1000;

com::ClassInfo DescribePopup() {
    return DescribeForm<frmUKPopup>(kUKPopupProgId, "{0b7c52e4-6a57-4a43-9d0e-3f1c3b0a8e21}");
}

VX_EFT_CLASS(DescribePopup);

} // namespace

frmUKPopup::frmUKPopup() : forms::Form("frmUKPopup") {
    OPOSMSR1.SetEvents(&msrRelay_);
    TCPClient = vb::MakeObject<net::Winsock>();
    TCPClient->SetEvents(&tcpRelay_);
    Inet1 = vb::MakeObject<net::Inet>();
    Inet1->SetEvents(&inetRelay_);
}

// The relays are declared after the controls and so are destroyed before them. Detaching them
// first keeps a late event from reaching a relay that is gone; the TCP and web clients are
// references that could outlive the window.
frmUKPopup::~frmUKPopup() {
    OPOSMSR1.SetEvents(nullptr);
    if (TCPClient) TCPClient->SetEvents(nullptr);
    Inet1->Cancel();
    Inet1->SetEvents(nullptr);
}

const com::MemberTable& frmUKPopup::Members() {
    // Built on the first call and shared by all popups, which suits a table that holds member
    // pointers and no window of its own.
    static const com::MemberTable table = com::MemberTableBuilder<frmUKPopup>("frmUKPopup")
                                              .Method("Automatic", &frmUKPopup::Automatic)
                                              .Method("PreRecorded", &frmUKPopup::PreRecorded)
                                              .Build();
    return table;
}

std::int32_t frmUKPopup::Mode() { return gLocalSettings.gintProgramActivateValue; }

bool frmUKPopup::ReadsTrue(const std::string& text) {
    const std::string t = vb::Trim(text);
    if (vb::UCase(t) == "TRUE") return true;
    // The numeric test comes before Val because Val reads leading digits: "1abc" would give 1 and
    // count as true. So " true " and "-1" read True, while "0", "1abc" and "yes" read False.
    if (vb::IsNumeric(vb::Variant(t))) return vb::Val(t) != 0;
    return false;
}

bool frmUKPopup::NotPresent() { return ReadsTrue(gstrMotsValue); }

std::string frmUKPopup::Tr(const std::string& text) {
    return gobjTranslate ? gobjTranslate->TranslateString(text) : text;
}

void frmUKPopup::Trace(const std::string& line) {
    if (gobjLog) gobjLog->AppendNL(line);
}

void frmUKPopup::FocusWhenUsable(forms::Control& control) {
    try {
        if (control.Enabled() && control.Visible()) control.SetFocus();
    } catch (const vb::VbError&) {
        // A control that cannot take the focus now keeps the focus where it is.
    }
}

// These are starting values, and Form_Initialize replaces some of them. The buttons, for example,
// are placed at 4800, below the window height of 4620, and come into view once Form_Initialize
// moves them up.
void frmUKPopup::Design() {
    Caption("Electronic Funds Transfer - UK");
    Width(7175);
    Height(4620);

    fraCover.Move(150, 0, 6855, 4695);
    imgLogo.Move(210, 330, 1305, 1785);
    lblCNP.Caption("Customer");
    lblCNP.Move(2160, 240, 1440, 255);
    optCustomer[0].Caption("&Present");
    optCustomer[0].Move(3600, 217, 1095, 300);
    optCustomer[1].Caption("&Not Present");
    optCustomer[1].Move(4725, 240, 1575, 255);

    struct LabelDesign {
        const char* caption;
        int left, top, width;
    };
    // A row's position is its index in lblinfo, so the order must stay: other code addresses
    // labels by number, as Form_Initialize does with 10, the time-left label. Rows 0 to 4 and 11
    // to 13 are field captions.
    static const LabelDesign labels[16] = {
        {"Card Type", 2160, 600, 1500},          {"Card Number", 2160, 960, 1500},
        {"Expiry Date (MMYY)", 2160, 1320, 1500}, {"Issue Number", 2160, 1680, 1290},
        {"Start Date (MMYY)", 2160, 2040, 1500}, {"Scheme Name", 3600, 600, 3000},
        {"0.0", 120, 3120, 1005},                {"Status", 120, 3600, 3000},
        {"Approval", 120, 3960, 3000},           {"Progress", 120, 2400, 3000},
        {"Time Left: 00:00 Minute(s)", 3480, 3600, 2085},
        {"Security Code (CV2)", 2160, 2400, 1500}, {"House Number", 2160, 2760, 1500},
        {"POST Code", 2160, 3120, 1500},         {"0.0", 120, 2760, 1005},
        {"0.0", 3480, 4080, 1005},
    };
    for (int i = 0; i < 16; ++i) {
        forms::Label& l = lblinfo[i];
        l.Caption(labels[i].caption);
        l.Move(labels[i].left, labels[i].top, labels[i].width, 315);
        l.Container(&fraCover);
        // The value labels show their text centred.
        if ((i >= 5 && i <= 9) || i == 14 || i == 15) l.Alignment(2);
    }

    struct BoxDesign {
        forms::TextBox* box;
        int top, width, maxLength;
    };
    // The order of the rows is the tab order. Each top equals that of the box's caption label,
    // such as 960 for "Card Number" and txtPAN, so moving one means moving the other. The length 4
    // of the two date boxes fits MMYY.
    const BoxDesign boxes[7] = {
        {&txtPAN, 960, 3000, 20},     {&txtExpiry, 1320, 1005, 4}, {&txtIssue, 1680, 1005, 2},
        {&txtStart, 2040, 1005, 4},   {&txtVerify, 2400, 1005, 4}, {&txtHouseNo, 2760, 3000, 19},
        {&txtCityPin, 3120, 3000, 19},
    };
    // Runs on through the rest of the design: boxes 0 to 6, OK 7, Cancel 8, Help 9, the two
    // options 10 and 11, then txtRaw 12 and txtDebug 13.
    int tab = 0;
    for (const BoxDesign& b : boxes) {
        b.box->Move(3600, b.top, b.width, 315);
        b.box->Text("");
        b.box->MaxLength(b.maxLength);
        b.box->Container(&fraCover);
        b.box->BackColor(kWindowColour);
        b.box->TabIndex(tab++);
    }
    prbProgress.Move(840, 1680, 5325, 555);
    for (forms::Control* c : std::initializer_list<forms::Control*>{&imgLogo, &lblCNP, &optCustomer[0],
                                                                     &optCustomer[1], &prbProgress}) {
        c->Container(&fraCover);
    }

    cmdok.Caption("&OK");
    cmdok.Move(2190, 4800, 1275, 375);
    cmdok.TabIndex(tab++);
    cmdCancel.Caption("&Cancel");
    cmdCancel.Move(3510, 4800, 1275, 375);
    cmdCancel.TabIndex(tab++);
    cmdHelp.Caption("&Help");
    cmdHelp.Move(270, 4800, 1275, 375);
    cmdHelp.TabIndex(tab++);
    optCustomer[0].TabIndex(tab++);
    optCustomer[1].TabIndex(tab++);

    txtRaw.Text("txtRaw");
    txtRaw.Move(270, 5280, 4455, 375);
    txtRaw.TabIndex(tab++);
    txtDebug.Text("");
    txtDebug.Move(270, 5760, 4455, 375);
    txtDebug.TabIndex(tab++);
    // The reader's raw text and the terminal's trace are kept, not shown.
    txtRaw.Visible(false);
    txtDebug.Visible(false);

    // All three timers start disabled, so no tick runs before the transaction asks for one. The
    // intervals of tmrWait and tmrRct are defaults: Form_Load and StartReceiptTimer set them
    // again.
    tmrWait.Interval(kWaitTickMs);
    tmrWait.Enabled(false);
    tmrRct.Interval(700);
    tmrRct.Enabled(false);
    tmrPellam.Interval(4000);
    tmrPellam.Enabled(false);

    // Handlers.
    tmrWait.Tick = [this] { tmrWait_Timer(); };
    tmrRct.Tick = [this] { tmrRct_Timer(); };
    tmrPellam.Tick = [this] { tmrPellam_Timer(); };
    cmdok.Click = [this] { cmdok_Click(); };
    cmdCancel.Click = [this] { cmdCancel_Click(); };
    cmdok.KeyPress = [this](int& k) { cmdok_KeyPress(k); };
    cmdCancel.KeyPress = [this](int& k) { cmdCancel_KeyPress(k); };
    for (int i = 0; i < 2; ++i) {
        optCustomer[i].Click = [this](int index) { optCustomer_Click(index); };
        optCustomer[i].GotFocus = [this](int index) { optCustomer_GotFocus(index); };
    }
    txtPAN.KeyPress = [this](int& k) { txtPAN_KeyPress(k); };
    txtPAN.Change = [this] { txtPAN_Change(); };
    txtPAN.LostFocus = [this] { txtPAN_LostFocus(); };
    txtExpiry.KeyPress = [this](int& k) { txtExpiry_KeyPress(k); };
    txtIssue.KeyPress = [this](int& k) { txtIssue_KeyPress(k); };
    txtStart.KeyPress = [this](int& k) { txtStart_KeyPress(k); };
    txtStart.Change = [this] { txtStart_Change(); };
    txtStart.LostFocus = [this] { txtStart_LostFocus(); };
    txtVerify.KeyPress = [this](int& k) { txtVerify_KeyPress(k); };
    txtHouseNo.KeyPress = [this](int& k) { txtHouseNo_KeyPress(k); };
    txtCityPin.KeyPress = [this](int& k) { txtCityPin_KeyPress(k); };
    txtCityPin.Validate = [this](int& cancel) { txtCityPin_Validate(cancel); };
}

// The state is set before the size, so a resize that follows from the new size finds Ready.
void frmUKPopup::Form_Initialize() {
    m_State = Ready;
    Height(4620);
    Width(7175);
    fraCover.Height(3660);
    fraCover.Width(6800);
    lblinfo[10].Left(4600);
    lblinfo[10].Top(3140);
    const double h = ScaleHeight();
    // The button row sits at 53/60 of the inner height: for 4200 that is 3500 + 210 = 3710. Help
    // is placed first because OK and Cancel copy its top.
    cmdHelp.Top(static_cast<int>(vb::CLng(vb::Variant(h * 5 / 6 + h / 20))));
    cmdHelp.Left(120);
    cmdok.Top(cmdHelp.Top());
    cmdok.Left(4200);
    cmdCancel.Top(cmdHelp.Top());
    cmdCancel.Left(5600);
    optCustomer[0].Enabled(true);
    optCustomer[1].Enabled(true);
}

// A VB error skips the steps after it but does not stop the load. The answer of SetOPOSProperties
// is not looked at, so a printer that cannot be claimed leaves the window usable.
void frmUKPopup::Form_Load() {
    try {
        // The wait's tick: a second, unless the add-in key's
        // "UK_WaitTimerValue" sets another (TimerSettings.h).
        tmrWait.Interval(TimerSetting("UK_WaitTimerValue", kWaitTickMs));
        Form_Initialize();
        if (gobjTranslate) gobjTranslate->Translate(*this);
        SetOPOSProperties();
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

// Cancel stays as it came, so this handler does not refuse the unload.
void frmUKPopup::Form_Unload(int& Cancel) {
    (void)Cancel;
    // A window closed while its entry still waits ends the transaction, so
    // the entry returns; the outcome stays as the transaction left it.
    if (!eft::m_finished) eft::m_finished = true;
    // A merchant slip was printed for a sale that did not succeed, and neither a signature nor a
    // reversal slip followed it, so a further slip has to mark the transaction as incomplete.
    if (!eft::gblnSuccess && mblnMerchantSlipPrinted && !mblnSignatureSlipPrinted && !mblnReversalSlipPrinted) {
        Print_Error();
    }
    mstrAccountList.clear();
    marrTrackParts.clear();
    // What is torn down follows what the mode used: exchange files are deleted, or the session and
    // the TCP client are closed. Modes not listed leave nothing to do here.
    switch (Mode()) {
        case cActivateSelvaneFile:
        case cActivateSelvanePortwayfile:
            KillAllFiles();
            break;
        case cActivateSelvaneSocket:
        case cActivateSelvanePortwaysocket:
        case cActivateSelvanePellam:
            Disconnect_All();
            TCPClient->Close();
            break;
        case cActivateSelvaneKittock:
            Disconnect_All();
            break;
        default:
            break;
    }
}

void frmUKPopup::OPOSMSR1_DataEvent(std::int32_t Status) {
    (void)Status;
    // The track is copied before the device closes, and before DataRead is set, so code that sees
    // DataRead finds the text in place. Disable, release and close undo enable, claim and open in
    // reverse order.
    txtRaw.Text(OPOSMSR1.Track2Data());
    gCardReadState = DataRead;
    OPOSMSR1.SetDeviceEnabled(false);
    OPOSMSR1.ReleaseDevice();
    OPOSMSR1.Close();
}

// Moves the focus on to OK once the choice is made. Index is not needed, because the choice is
// read later from the option's own value.
void frmUKPopup::optCustomer_Click(int Index) {
    (void)Index;
    const std::int32_t mode = Mode();
    if ((mode == cActivateSelvanePortwayfile || mode == cActivateSelvanePortwaysocket ||
         mode == cActivateSelvanePellam) &&
        m_State == CPCNP) {
        // The entry sets the choice before it shows the window.
        FocusWhenUsable(cmdok);
    }
}

// Keeps the focus from resting on the options: while the choice is asked it passes to OK in any
// mode, and during manual entry in three of the modes it passes to the card number.
void frmUKPopup::optCustomer_GotFocus(int Index) {
    (void)Index;
    const std::int32_t mode = Mode();
    if (m_State == CPCNP) {
        FocusWhenUsable(cmdok);
    } else if (m_State == Manual && (mode == cActivateSelvaneFile || mode == cActivateSelvaneSocket ||
                                     mode == cActivateSelvaneKittock)) {
        txtPAN.SetFocus();
    }
}

// The timer is not stopped here, so both receipt names are tried again on each tick until other
// code disables it.
void frmUKPopup::tmrRct_Timer() {
    if (NotPresent() || Mode() != cActivateSelvanePellam) return;
    if (gflagPOS2009 || ReadsTrue(gstrReceiptPrinterAvailable)) {
        Print_Pellam_RctPOS2009("Receipt1.txt");
        Print_Pellam_RctPOS2009("Receipt2.txt");
    } else {
        Print_Pellam_Rct("Receipt1.txt");
        Print_Pellam_Rct("Receipt2.txt");
    }
}

// --- The module-wide values and the window, as the exchange reaches them ----

forms::TextBox& frmUKPopup::LinkBox(UKBox box) {
    switch (box) {
        case UKBox::txtPAN: return txtPAN;
        case UKBox::txtVerify: return txtVerify;
        case UKBox::txtExpiry: return txtExpiry;
        case UKBox::txtIssue: return txtIssue;
        case UKBox::txtStart: return txtStart;
        case UKBox::txtHouseNo: return txtHouseNo;
        case UKBox::txtCityPin: return txtCityPin;
        case UKBox::txtRaw: return txtRaw;
    }
    // Reached only by a value outside the enumeration; the switch has no default, so a compiler
    // can warn when a new box is added without a case.
    return txtRaw;
}

forms::Label& frmUKPopup::LinkInfoLabel(int index) { return lblinfo[index]; }
// Also False when neither option is chosen, so "not selected" and "not present" look the same to
// the caller.
bool frmUKPopup::CustomerPresentSelected() { return optCustomer[0].Value(); }
void frmUKPopup::StopWaitTimer() { tmrWait.Enabled(false); }
void frmUKPopup::UnloadWindow() { forms::Unload(*this); }
void frmUKPopup::StartReceiptTimer(std::int32_t intervalMs) {
    // Set before enabling, so that the first tick already uses the caller's interval in place of
    // the design's 700 ms.
    tmrRct.Interval(intervalMs);
    tmrRct.Enabled(true);
}
void frmUKPopup::SetWindowAmounts(vb::Currency amount, vb::Currency cash) {
    // Inside the class these names mean the window's own members, so the module-wide pair is left
    // unchanged.
    gcurrAmount = amount;
    gcurrCash = cash;
}
int frmUKPopup::TCPClientState() { return TCPClient->State(); }
void frmUKPopup::TCPClientSendData(const std::string& text) { TCPClient->SendData(text); }
// Clicks, timer ticks and socket events can run inside this call, so a caller must read m_State
// and m_finished again afterwards.
void frmUKPopup::ProcessEvents() { forms::DoEvents(); }
std::int64_t frmUKPopup::MonotonicMs() { return forms::clock::NowMs(); }
vb::ObjectRef frmUKPopup::CommsTransaction() { return mobjTransactionSSL; }
vb::ObjectRef frmUKPopup::CommsChannel() { return mobjSSL; }

} // namespace vx::eft
