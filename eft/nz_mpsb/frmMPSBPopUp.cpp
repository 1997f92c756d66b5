// frmMPSBPopUp.cpp - the MPSB popup's window, entries, socket events,
// countdown, layouts, referral entry and result saving (see frmMPSBPopUp.h).
#include "eft/nz_mpsb/frmMPSBPopUp.h"

#include <initializer_list>

#include "eft/EftModule.h"
#include "eft/data/PreparedCommands.h"
#include "eft/data/clsAccountHistories.h"
#include "eft/data/modSessionSettings.h"
#include "eft/data/modSessionStartup.h"
#include "eft/nz_mpsb/MPSBKeptApprovals.h"
#include "eft/nz_mpsb/MPSBText.h"
#include "eft/session/PopupShared.h"
#include "eft/session/modSessionChecks.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/TimerSettings.h"
#include "eft/shared/clsTransInfo.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/MessageQueue.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Format.h"
#include "platform/vb/Strings.h"
#include "platform/vb/Variant.h"

namespace vx::eft {

namespace {

// The countdown's tick, whose first starts the request; the add-in key's
// "MPSB_SendTimerValue" may set another (TimerSettings.h).
constexpr std::int32_t kSendTickMs = 2000;

using vb::Variant;

// These numbers are cast to enmState by SetState and choose the layout in Form_Resize. A tender
// starts at 1 and leaves it for 7, when the terminal hangs up without an answer, for 8 or 9 once
// there is a result, or for 16 when the countdown runs out.
constexpr std::int32_t kConnecting = 1;   // connecting and waiting for the answer
constexpr std::int32_t kReferral = 7;     // hung up unanswered: referral entry
constexpr std::int32_t kFinished = 8;     // approved or declined
constexpr std::int32_t kStopped = 9;      // finished, countdown stopped
constexpr std::int32_t kTimedOut = 16;

com::ClassInfo DescribePopup() {
    return DescribeForm<frmMPSBPopUp>(kMPSBPopUpProgId, "{5C0E8D2A-3B71-4F6E-9A42-7D18C6E0B3F5}");
}

VX_EFT_CLASS(DescribePopup);

// The host session's value at `path`, or the bridge record's under VUR 2009.
std::int32_t SessionNumber(const char* path) { return vb::CLng(com::GetPath(gobjSession, path)); }

// Setting KeyAscii to 0 swallows the key. Backspace reaches KeyPress as a character of its own, so
// it must be let through or the cashier could not correct a typing mistake.
void DigitsOnly(int& KeyAscii) {
    if ((KeyAscii < '0' || KeyAscii > '9') && KeyAscii != forms::vbKeyBack) KeyAscii = 0;
}

bool Blank(const std::string& text) { return vb::Trim(text).empty(); }

} // namespace

// Keeps the first three characters and overwrites up to eleven from index 3 on. A 16-digit number
// therefore keeps its first three and last two digits with eleven X between them; a 12-digit one
// keeps three digits followed by nine X, since the loop also stops at the end of the text.
std::string MaskMPSBCard(const std::string& strCard) {
    if (Blank(strCard) || strCard.size() < 4) return strCard;
    std::string masked = strCard;
    const std::string xs(11, 'X');
    for (std::size_t i = 0; i < xs.size() && 3 + i < masked.size(); ++i) masked[3 + i] = 'X';
    return masked;
}

// The socket is made here and its events go to the relay member before any entry can connect, so
// no connect, data or error event is missed.
frmMPSBPopUp::frmMPSBPopUp() : forms::Form("frmMPSBPopUp") {
    sckClient = vb::MakeObject<net::Winsock>();
    sckClient->SetEvents(&socketRelay_);
}

// The events are detached before the socket is closed; otherwise closing could call a handler on a
// window whose members are already being destroyed.
frmMPSBPopUp::~frmMPSBPopUp() {
    if (sckClient) {
        sckClient->SetEvents(nullptr);
        sckClient->Close();
    }
}

const com::MemberTable& frmMPSBPopUp::Members() {
    // Built once, on the first call, and shared by every window of this class. A caller that binds
    // by name finds the entries and the transaction type here, so renaming a string breaks such
    // callers without a compile error.
    static const com::MemberTable table = com::MemberTableBuilder<frmMPSBPopUp>("frmMPSBPopUp")
                                              .Method("Automatic", &frmMPSBPopUp::Automatic)
                                              .Method("PreRecorded", &frmMPSBPopUp::PreRecorded)
                                              .Property("enMPSBTransactionType", &frmMPSBPopUp::enMPSBTransactionType)
                                              .Build();
    return table;
}

// Makes the exchange object on first use and leaves it in the module-wide gobjMPSBExch, so values
// from one tender are still there for the next. The cast is unchecked: nothing but a clsMPSBExch
// may be stored in that global.
clsMPSBExch& frmMPSBPopUp::Exch() {
    if (!gobjMPSBExch) gobjMPSBExch = vb::ObjectRef(vb::MakeObject<clsMPSBExch>());
    return static_cast<clsMPSBExch&>(*gobjMPSBExch.Get());
}

void frmMPSBPopUp::Design() {
    Caption("MPSB Provider");
    Width(6300);
    Height(4200);
    fraProgress.Caption("Start Processing");
    fraProgress.Move(120, 120, 5955, 2895);
    prbProgress.Move(240, 480, 5655, 375);
    lblStatus.Caption("Connecting to server");
    lblStatus.Move(240, 1080, 5655, 375);
    lblTimeLeft.Caption("Time Left: 00:00 Minute(s)");
    lblTimeLeft.Move(240, 1560, 5655, 375);
    // The three frames lie on one spot; each holds its own controls, so only
    // the visible frame's show.
    for (forms::Control* c : std::initializer_list<forms::Control*>{&prbProgress, &lblStatus, &lblTimeLeft})
        c->Container(&fraProgress);

    fraReferral.Caption("MPSB Provider");
    fraReferral.Move(120, 120, 5955, 2895);
    lblReferralTitle.Caption("Enter Card Receipt Values");
    lblReferralTitle.Move(240, 300, 5655, 255);
    lblReferralTitle.Container(&fraReferral);
    struct Field {
        forms::Label& label;
        forms::TextBox& box;
        const char* caption;
        int maxLength;
    };
    // The last number is the box's maximum length and works together with the shortest lengths in
    // ValidateRefralStage. Raising a minimum there above the maximum here would make the referral
    // impossible to complete.
    const Field fields[] = {{lblTerminalId, txtTerminalId, "Terminal Id", 8},
                            {lblCardNumber, txtCardNumber, "Card Number", 16},
                            {lblCardType, txtCardType, "Card Type", 30},
                            {lblTraceNumber, txtTraceNumber, "Trace Number", 6},
                            {lblApprovalCode, txtApprovalCode, "Approval Code", 6}};
    // Rows are 420 apart, so the five start at 720, 1140, 1560, 1980 and 2400; the last box ends
    // at 2715, inside the frame's height of 2895. A sixth row would need a taller frame or a
    // smaller step.
    int top = 720;
    int tab = 0;
    for (const Field& f : fields) {
        f.label.Caption(f.caption);
        f.label.Move(240, top, 1800, 255);
        f.box.Text("");
        f.box.MaxLength(f.maxLength);
        f.box.Move(2160, top, 3000, 315);
        f.box.TabIndex(tab++);
        f.label.Container(&fraReferral);
        f.box.Container(&fraReferral);
        top += 420;
    }
    txtTerminalId.KeyPress = [](int& KeyAscii) { DigitsOnly(KeyAscii); };
    txtCardNumber.KeyPress = [](int& KeyAscii) { DigitsOnly(KeyAscii); };
    // Setting Cancel keeps the focus in the box until the number has at least 12 characters, the
    // same limit that ValidateRefralStage applies again when OK is pressed.
    txtCardNumber.Validate = [this](int& Cancel) {
        if (vb::Trim(txtCardNumber.Text()).size() < 12) {
            msgResponse("Please check the card number", 0);
            Cancel = 1;
        }
    };

    fraResult.Caption("Result");
    fraResult.Move(120, 120, 5955, 2895);
    struct Line {
        forms::Label& caption;
        forms::Label& value;
        const char* text;
    };
    const Line lines[] = {{lblTransTypeCaption, lblTransType, "Transaction Type"},
                          {lblResultCardCaption, lblResultCard, "Card Number"},
                          {lblSchemeCaption, lblScheme, "Card Scheme"},
                          {lblResultCodeCaption, lblResultCode, "Result "},
                          {lblAmountCaption, lblAmount, "Amount"},
                          {lblDescriptionCaption, lblDescription, "Result Description"}};
    // Six rows at a step of 400 run from 360 to 2360, and the last one ends at 2615 within the
    // frame.
    top = 360;
    for (const Line& l : lines) {
        l.caption.Caption(l.text);
        l.caption.Move(240, top, 1800, 255);
        l.value.Caption("");
        l.value.Move(2160, top, 3600, 255);
        l.caption.Container(&fraResult);
        l.value.Container(&fraResult);
        top += 400;
    }

    cmdOK.Caption("&OK");
    cmdOK.Move(2400, 3240, 1095, 375);
    // The running tab index continues from the entry boxes, which took 0 to 4, so OK gets 5 and
    // follows the approval code in tab order.
    cmdOK.TabIndex(tab++);
    cmdHelp.Caption("&Help");
    cmdHelp.Move(3600, 3240, 1095, 375);
    cmdCancel.Caption("&Cancel");
    cmdCancel.Move(4800, 3240, 1095, 375);
    cmdOK.Click = [this] { cmdOK_Click(); };
    cmdCancel.Click = [this] { cmdCancel_Click(); };
    // Only a default: Entry sets the interval again from the settings just before it enables the
    // timer. The timer stays off until then, so no tick runs before the terminal is connected.
    tmrSend.Interval(kSendTickMs);
    tmrSend.Enabled(false);
    tmrSend.Tick = [this] { tmrSend_Timer(); };
}

void frmMPSBPopUp::Form_Load() {
    try {
        tmrSend.Enabled(false);
        if (gobjTranslate) gobjTranslate->Translate(*this);
    } catch (const vb::VbError& e) {
        msgError(e, "Form_Load in MPSBPopUp", 0);
    }
}

void frmMPSBPopUp::Form_Unload(int& Cancel) {
    (void)Cancel;
    // Stopped before the socket is closed, so that no further tick works on a window that is going
    // away.
    tmrSend.Enabled(false);
    // The terminal takes one request a connection: nothing more goes out on it.
    if (sckClient) sckClient->Close();
}

// Clears what an earlier tender left in this window. A leftover mstrBuffer would be read as the
// new tender's answer at the first tick, and a leftover mblnCountdownStarted would skip the set-up
// of the progress bar. The flags m_finished and m_DidItWork are not touched here;
// InitializeTransaction resets them.
void frmMPSBPopUp::ClearState() {
    mdblAmount = 0;
    mblnSocketError = false;
    mstrBuffer.clear();
    mblnCountdownStarted = false;
    mstrVoidInvoiceNo.clear();
    mlngVoidRowID = 0;
    mstrMaskedCard.clear();
    blnDataReceived = false;
}

// Changes the state and lays out the window in one step. Code that assigns m_State directly must
// call Form_Resize itself if the new state looks different from the old one.
void frmMPSBPopUp::SetState(std::int32_t state) {
    m_State = static_cast<enmState>(state);
    Form_Resize();
}

bool frmMPSBPopUp::Automatic(vb::Currency& cAmount, vb::ObjectRef& OutRecord, vb::Currency& cCash) {
    return Entry(false, cAmount, OutRecord, cCash);
}

bool frmMPSBPopUp::PreRecorded(vb::Currency& cAmount, vb::ObjectRef& OutRecord, vb::Currency& cCash) {
    return Entry(true, cAmount, OutRecord, cCash);
}

// Runs one tender from start to end: reset, checks, connection, request, then the modal window,
// during which the timer and the socket events do the work. The outcome comes back through
// m_finished, m_DidItWork and the exchange status, not through Show. An early return leaves
// OutRecord untouched, and an error that is caught is shown and gives False, or the result already
// read if it came while OutRecord was being filled.
bool frmMPSBPopUp::Entry(bool preRecorded, vb::Currency& cAmount, vb::ObjectRef& OutRecord, vb::Currency& cCash) {
    const char* source = preRecorded ? "PreRecorded in MPSB Popup" : "Automatic in MPSBPopUp";
    bool result = false;
    try {
        ClearState();
        gintTimerCount = 0;
        gcurrAmount = cAmount;
        gcurrCash = cCash;
        // A time-out of 0 or below would divide by zero at the first tick:
        // it counts as one tick, an immediate time-out.
        gintTimeOut = vb::CInt(Variant(gLocalSettings.gstrDeviceTimeOut));
        // The time-out counts ticks, not seconds: with the default 2000 ms tick, a setting of 30
        // waits about 60 seconds. Changing the timer interval therefore changes the real waiting
        // time too.
        if (gintTimeOut <= 0) gintTimeOut = 1;
        MPSBTrace(preRecorded ? "-----------------Inside PreRecorded of MPSB Popup-----------------"
                              : "-----------------Inside Automatic of MPSB Popup-----------------");
        Load();
        if (gobjTranslate) gobjTranslate->Translate(*this);

        // A fresh record for each tender, so that no field of the previous one can show up in this
        // one.
        gobjOutRecord = vb::MakeObject<eft::OutRecord>();
        eft::OutRecord& working = *gobjOutRecord;
        working.FloorLimit = "0";
        working.InvoiceErrorField = "0";
        working.InvoiceErrorLine = "0";
        working.TerminateLoop = "0";
        working.cAmount("0");
        working.cCash("0");

        // Cash out is refused before the terminal is contacted, so there is nothing to undo there.
        // A zero cCash is the only value that passes.
        if (cCash != vb::Currency()) {
            m_DidItWork = false;
            m_finished = true;
            msgResponse("CashBack is not supported.", 0);
            return false;
        }
        // A settlement has no amount, so it skips the checks that would turn a zero amount away.
        // This also means that CheckFinancialTransType does not choose the transaction type for
        // it.
        if (!Exch().blnMPSBSettle && !ProcessInformation(cAmount)) return false;
        // The exchange object outlives the tender. Without this reset, a Sucess, FAILED or Cancel
        // left by the previous one would make the first tick stop the countdown before the answer
        // is read.
        Exch().Status = Reset;
        SetState(kConnecting);
        // True from Connect_MPSB means only that connecting has begun. Whether it succeeded is
        // known after the wait below.
        if (sckClient->State() == net::sckClosed && !Connect_MPSB()) {
            msgResponse("Error Connecting Link... Please Check Configuration", 0);
            MPSBTrace("----------------- Connect_MPSB = False     -------------");
            return false;
        }
        // The connection ends in the connect event or the socket's error
        // event (a refused or timed-out connection among them).
        forms::ThreadQueue::Current().PumpUntil(
            [this] { return mblnSocketError || sckClient->State() == net::sckConnected; },
            "the MPSB terminal's connection");
        // What came with the connection's end (its event) is served too.
        forms::DoEvents();
        // sckClient_Error has already shown the message and unloaded the window, so nothing is
        // left to do but report failure.
        if (mblnSocketError) return false;
        if (!GetRequestDataFormat()) return false;

        tmrSend.Interval(TimerSetting("MPSB_SendTimerValue", kSendTickMs));
        // Enabled before Show because a modal Show returns only when the window closes; the ticks
        // arrive while it is open.
        tmrSend.Enabled(true);
        Show(forms::vbModal);

        // m_finished is still False when the window was closed before any result came, and that
        // counts as not approved just like a failed or cancelled status. A time-out arrives here
        // as FAILED, which Form_Resize sets for that state.
        if (Exch().Status == Cancel || Exch().Status == FAILED || !m_finished) return false;
        result = m_DidItWork;
        // Filled for any finished tender that passed the test above, whatever m_DidItWork says, so
        // the caller must go by the return value and not by a filled record. A settlement fills
        // nothing.
        if (!Settlement() && vb::IsObject(Variant(OutRecord))) {
            clsMPSBExch& x = Exch();
            const auto let = [&](const char* member, const std::string& value) { com::Let(OutRecord, member, value); };
            let("Result", x.ResponseCode);
            for (const char* empty : {"TerminateLoop", "InvoiceErrorField", "Expiry", "Issue", "Start", "FloorLimit",
                                      "Referral"})
                let(empty, "");
            // Some fields carry something other than their names suggest: InvoiceErrorLine takes
            // the retrieval reference, and both AuthorisationCode and EFTSequence take the invoice
            // number. Code that reads the record depends on this mapping.
            let("InvoiceErrorLine", x.RetrievalRefNo);
            let("Pan", x.CardNumber);
            let("DateTime", x.TransDate + " " + vb::CStr(Variant(x.TransactionTime())));
            let("Merchant", x.MerchantID);
            let("Scheme", x.CardIssuerName);
            let("AuthorisationCode", x.InvoiceNo);
            let("Message", x.ResponseMessage);
            let("TerminalID", x.TerminalID);
            let("EFTSequence", x.InvoiceNo);
            let("cAmount", vb::CStr(Variant(cAmount)));
            let("cCash", "0");
        }
        return result;
    } catch (const vb::VbError& e) {
        msgError(e, source, 0);
    }
    return result;
}

// The order matters: the flags are reset first, then the sign of the amount picks sale or void,
// and only an accepted amount is stored in the exchange object. It is stored with its sign, so a
// void keeps a negative amount there.
bool frmMPSBPopUp::ProcessInformation(vb::Currency cAmount) {
    try {
        if (!InitializeTransaction()) return false;
        if (!CheckFinancialTransType(cAmount)) return false;
        Exch().Amount(cAmount);
        return true;
    } catch (const vb::VbError& e) {
        msgError(e, "ProcessInformation in MPSBPopUp", 0);
    }
    return false;
}

bool frmMPSBPopUp::InitializeTransaction() {
    try {
        // Both flags start as False, so a window closed without a result makes Entry report the
        // tender as not approved.
        m_finished = false;
        m_DidItWork = false;
        mstrBuffer.clear();
        // The check reads the host session directly and is skipped when gflagPOS2009 is set, where
        // the other methods turn to gobjTransInfo instead.
        if (!gflagPOS2009) {
            const std::int32_t type = SessionNumber("Transaction.TransactionType");
            if (type == 11 || type == 12) {
                msgResponse("Invaild Tender Type", 0);
                Exch().Status = Cancel;
                return false;
            }
        }
        return true;
    } catch (const vb::VbError& e) {
        msgError(e, "InitializeTransaction in MPSBPopUp", 0);
    }
    return false;
}

// The sign decides: above zero is a sale, zero is refused without a message, and below zero voids
// an earlier sale rather than paying out a free amount. A void needs the stored invoice number of
// that sale and is refused without one.
bool frmMPSBPopUp::CheckFinancialTransType(vb::Currency cAmount) {
    try {
        mdblAmount = cAmount.ToDouble();
        if (mdblAmount > 0) {
            enMPSBTransactionType = MPSB_SALE;
            return true;
        }
        if (mdblAmount == 0) {
            Exch().Status = Cancel;
            return false;
        }
        enMPSBTransactionType = MPSB_VOID;
        const std::int32_t voided = gflagPOS2009 && gobjTransInfo ? gobjTransInfo->VOIDTransactionNumber
                                                                  : SessionNumber("Transaction.RecallID");
        // The look-up takes the amount without its sign: a tender of -25.00 searches for the sale
        // of 25.00.
        auto found = GetMPSBInvoiceNumber(voided, vb::CCur(vb::Abs(Variant(cAmount))));
        if (!found->EOF()) {
            // Joining with an empty text turns a Null column into "", where CStr on Null would
            // raise an error. An empty invoice number is then handled below like a missing row.
            mstrVoidInvoiceNo = vb::CStr(vb::Concat(found->Fields()->Item(Variant("CustomText1"))->Value(), Variant("")));
            // Kept until the void is approved; Save_Result uses it to mark the original sale as
            // voided.
            mlngVoidRowID = vb::CLng(found->Fields()->Item(Variant("ID"))->Value());
        }
        found->Close();
        if (Blank(mstrVoidInvoiceNo)) {
            msgResponse("Transaction has alreday voided", 0);
            return false;
        }
        return true;
    } catch (const vb::VbError& e) {
        msgError(e, "CheckFinancialTransType in MPSBPopUp", 0);
    }
    return false;
}

// Starts the connection and returns without waiting for it. A socket that is not closed is left as
// it is and counts as success. A port setting that is not a number raises an error in the
// conversion, which is shown and gives False.
bool frmMPSBPopUp::Connect_MPSB() {
    try {
        sckClient->SetProtocol(net::sckTCPProtocol);
        if (sckClient->State() == net::sckClosed) {
            sckClient->SetRemoteHost(gLocalSettings.gstrMPSBIPAddress);
            sckClient->SetRemotePort(vb::CLng(Variant(gLocalSettings.gstrMPSBPortNo)));
            sckClient->Connect();
            lblStatus.Caption(MPSBTr("Connecting Client, Please Wait..."));
        }
        return true;
    } catch (const vb::VbError& e) {
        msgError(e, "Connect_MPSB in MPSBPopUp", 0);
    }
    return false;
}

// --- Socket events -----------------------------------------------------------------

void frmMPSBPopUp::sckClient_Connect() {
    lblStatus.Caption(MPSBTr("Connected Successfully"));
    MPSBTrace("-----------------sckClient_Connect   -------------");
}

void frmMPSBPopUp::sckClient_SendComplete() {
    lblStatus.Caption(MPSBTr("Request Send Successfully"));
    MPSBTrace("-----------------sckClient_SendComplete   -------------");
}

void frmMPSBPopUp::sckClient_DataArrival(std::int32_t bytesTotal) {
    (void)bytesTotal;
    mstrBuffer = sckClient->GetData();
    // The handler only stores the text; the next countdown tick judges it. The flag outlasts that
    // and tells sckClient_Close whether the terminal hung up after answering or without a word.
    if (!Blank(mstrBuffer)) blnDataReceived = true;
}

void frmMPSBPopUp::sckClient_Close() {
    MPSBTrace("-----------------sckClient_Close   -------------");
    MPSBTrace(std::string("blnDataReceived = ") + (blnDataReceived ? "True" : "False") +
              "  enMPSBTransactionType = " + std::to_string(enMPSBTransactionType));
    // When the other side hangs up, the socket does not return to its closed state until it is
    // closed here as well, and Entry connects only from the closed state.
    sckClient->Close();
    // With an answer received, the state stays as it is and the timer keeps running, so that the
    // next tick can read the buffer. Without one, the countdown stops and the cashier may take any
    // time to type in the values.
    if (!blnDataReceived) {
        tmrSend.Enabled(false);
        Exch().blnMPSBRefralTrans = true;
        SetState(kReferral);
    }
}

void frmMPSBPopUp::sckClient_Error(std::int32_t Number, const std::string& Description) {
    msgResponse(Description, 0);
    MPSBTrace("-----------------sckClient_Error " + std::to_string(Number) + " " + Description + " -------------");
    // The flags are set before the window is unloaded because Entry acts on them as soon as it
    // resumes: mblnSocketError ends its wait for the connection, and the other two make a tender
    // that fails during the modal window come back as not approved.
    mblnSocketError = true;
    m_DidItWork = false;
    m_finished = true;
    cmdCancel.Enabled(true);
    forms::Unload(*this);
}

// --- Countdown -----------------------------------------------------------------------

void frmMPSBPopUp::tmrSend_Timer() {
    try {
        // The first tick sets up the bar and the count, then goes on as a normal tick, so it
        // already counts as 1.
        if (!mblnCountdownStarted) {
            MPSBTrace("-----------------Inside tmrSend_Timer  -----------------");
            prbProgress.Min(0);
            prbProgress.Max(100);
            prbProgress.Value(0);
            gintTimerCount = 0;
            mblnCountdownStarted = true;
        }
        ++gintTimerCount;
        // Whole percent, rounded down; the casts to double prevent an integer division that would
        // give 0 until the end. With a time-out of 30, tick 10 gives 33, tick 29 gives 96 and tick
        // 30 gives 100, so the limit below is reached exactly on the last tick.
        const double progress = static_cast<double>(static_cast<std::int32_t>(
            static_cast<double>(gintTimerCount) / static_cast<double>(gintTimeOut) * 100.0));
        const std::int32_t status = Exch().Status;
        // The result is already settled, for example by the referral's OK button, so the countdown
        // has nothing left to wait for.
        if (status == Sucess || status == FAILED || status == Cancel) {
            tmrSend.Enabled(false);
        } else {
            if (progress >= prbProgress.Max()) {
                tmrSend.Enabled(false);
                // Laying out this state also sets the exchange status to FAILED, which is what
                // makes Entry return False later.
                SetState(kTimedOut);
                // Nothing more is read from the terminal for this tender.
                sckClient->Close();
                const std::string wait = std::to_string(gintTimeOut);
                MPSBTrace("----------------- The MPSB terminal did not answer within " + wait +
                          " ticks: the tender ends not approved");
                msgResponse("The MPSB terminal did not answer in time. No card payment is taken; if the terminal "
                            "shows an approval, void it on the terminal.",
                            0);
                return;
            }
            const std::int32_t remaining = gintTimeOut - gintTimerCount;
            lblTimeLeft.Caption(MPSBLabel("Time Left: ") + std::to_string(remaining / 60) + ":" +
                                std::to_string(remaining % 60) + " " + MPSBTr("Minute(s)"));
            prbProgress.Value(progress);
            if (!Blank(mstrBuffer)) {
                // Stopped first: reading the answer may void it on the
                // terminal, which pumps, and a tick must not read it again.
                tmrSend.Enabled(false);
                // False means the answer could not be taken as a result; the tender then ends as
                // FAILED, with the result panel and a button to close it.
                if (!MPSB_Result(mstrBuffer)) {
                    tmrSend.Enabled(false);
                    Exch().Status = FAILED;
                    cmdCancel.Enabled(true);
                    // Laid out as finished, so that "&Finish" closes the window.
                    SetState(kStopped);
                    return;
                }
                // Assigned without SetState because kFinished and kStopped share one layout, so
                // nothing needs to be drawn again.
                m_State = static_cast<enmState>(kStopped);
                tmrSend.Enabled(false);
            } else if (m_State == kReferral) {
                tmrSend.Enabled(false);
            }
        }
        // A tick that runs out of time has returned above, so this point is reached with a full
        // count only when the status was already settled as the last tick came.
        if (gintTimerCount >= gintTimeOut) {
            forms::Beep();
            tmrSend.Enabled(false);
            cmdCancel.Enabled(true);
            SetState(kStopped);
        }
    } catch (const vb::VbError& e) {
        // Stopped before the message box, which lets further ticks through while it is open; a
        // lasting error would otherwise open one box after another.
        tmrSend.Enabled(false);
        msgError(e, "tmrSend_Timer in MPSBPopUp", 0);
    }
}

// --- Layouts and buttons ----------------------------------------------------------------

void frmMPSBPopUp::Form_Resize() {
    // Everything is hidden first and each state shows its own parts, so the method can run any
    // number of times. cmdCancel is not hidden here: each case sets it, and a state without a case
    // leaves it as it was.
    fraProgress.Visible(false);
    fraResult.Visible(false);
    fraReferral.Visible(false);
    cmdOK.Visible(false);
    switch (static_cast<std::int32_t>(m_State)) {
        case kConnecting:
            // While the terminal is working, neither OK nor Cancel is visible, so these buttons
            // cannot end the tender before an answer, a hang-up or the time-out.
            cmdCancel.Visible(false);
            fraProgress.Visible(true);
            break;
        case kReferral: {
            fraReferral.Visible(true);
            cmdOK.Visible(true);
            cmdCancel.Visible(true);
            // A settlement has no card slip to copy, so its entry fields disappear and OK alone
            // confirms it.
            if (Settlement()) {
                for (forms::Control* c :
                     std::initializer_list<forms::Control*>{&lblTerminalId, &txtTerminalId, &lblCardNumber,
                                                            &txtCardNumber, &lblCardType, &txtCardType,
                                                            &lblTraceNumber, &txtTraceNumber, &lblApprovalCode,
                                                            &txtApprovalCode})
                    c->Visible(false);
                lblReferralTitle.Caption(MPSBTr("Press OK to Complete"));
            }
            break;
        }
        case kFinished:
        case kStopped:
            cmdCancel.Caption(MPSBTr("&Finish"));
            cmdCancel.Visible(true);
            fraResult.Visible(true);
            try {
                // Focus is set only on a loaded, visible and enabled button because the call fails
                // on others. This method also runs during loading, when that is not yet the case.
                if (IsLoaded() && Visible() && cmdCancel.Enabled()) cmdCancel.SetFocus();
            } catch (const vb::VbError&) {
                // A button that cannot take the focus now leaves it where it is.
            }
            break;
        case kTimedOut:
            lblDescription.Caption(MPSBTr("System unavailable or timed out."));
            cmdCancel.Visible(true);
            fraResult.Visible(true);
            // The status belongs to this state, not just to its look: Entry and the countdown both
            // read it, so moving it out of the layout code needs a replacement in the timer.
            Exch().Status = FAILED;
            break;
        default:
            break;
    }
}

void frmMPSBPopUp::cmdOK_Click() {
    try {
        // Outside the referral, OK just closes the window and leaves the outcome as it is.
        if (m_State != kReferral) {
            forms::Unload(*this);
            return;
        }
        clsMPSBExch& x = Exch();
        if (Settlement()) {
            x.MessageType = MPSB_SETTLEMENT;
        } else {
            // On a bad field the window stays in the referral with the values already typed, and
            // nothing has been written to the exchange object yet.
            if (!ValidateRefralStage()) return;
            x.MessageType = enMPSBTransactionType;
            x.ApprovalCode = txtApprovalCode.Text();
            x.InvoiceNo = txtTraceNumber.Text();
            x.TerminalID = txtTerminalId.Text();
            x.MerchantID = "0";
            x.CardNumber = txtCardNumber.Text();
            x.CardIssuerName = txtCardType.Text();
            // Set before MPSBFinish, since both the result panel and the history row take the
            // masked number from this field.
            mstrMaskedCard = MaskMPSBCard(x.CardNumber);
        }
        // The cashier's confirmation stands in for the terminal's answer, so the response fields
        // are filled here as an approval. They must be complete before MPSBFinish, which shows and
        // saves them.
        x.ResponseCode = "00";
        x.ResponseMessage = "Transaction Approved";
        x.Status = Sucess;
        m_DidItWork = true;
        MPSBFinish();
    } catch (const vb::VbError& e) {
        msgError(e, "cmdOK_Click in MPSBPopUp", 0);
    }
}

void frmMPSBPopUp::cmdCancel_Click() {
    // Only leaving the referral turns the tender down. In the other states the same button reads
    // Finish or follows a time-out, and the result already reached must survive the click.
    if (m_State == kReferral) {
        m_finished = true;
        m_DidItWork = false;
    }
    forms::Unload(*this);
}

// Checks the fields in order and stops at the first bad one, with its message and the focus in its
// box. Together with the maximum lengths from Design, the terminal id and trace number must have
// exactly 8 and 6 characters and the card number 12 to 16. The approval code is not among the
// checks and may stay empty.
bool frmMPSBPopUp::ValidateRefralStage() {
    struct Check {
        forms::TextBox& box;
        std::size_t shortest;   // 0: only not blank
        const char* message;
    };
    const Check checks[] = {{txtTerminalId, 8, "Please check Terminal Id"},
                            {txtCardNumber, 12, "Please check the card number"},
                            {txtCardType, 0, "Please enter card type"},
                            {txtTraceNumber, 6, "Please check Trace Number"}};
    try {
        for (const Check& c : checks) {
            const std::string text = vb::Trim(c.box.Text());
            if (c.shortest == 0 ? text.empty() : text.size() < c.shortest) {
                msgResponse(c.message, 0);
                c.box.SetFocus();
                return false;
            }
        }
        return true;
    } catch (const vb::VbError& e) {
        msgError(e, "ValidateRefralStage in MPSBPopUp", 0);
    }
    return false;
}

// --- Results ----------------------------------------------------------------------------

void frmMPSBPopUp::MPSBFinish() {
    try {
        // Kept before anything else: a till stopped from here on voids the
        // sale at its next start unless the host has posted it.
        if (enMPSBTransactionType == MPSB_SALE) KeepMPSBApproval(Exch());
        m_DidItWork = true;
        m_State = static_cast<enmState>(kFinished);
        m_finished = true;
        // The labels are filled before Form_Resize shows the result frame, so the cashier does not
        // see the previous values.
        DisplayResult();
        Form_Resize();
        Exch().SaveToDB = true;
        // A settlement is not a tender of one customer, so it gets no history row.
        if (!Settlement()) Save_Result();
    } catch (const vb::VbError& e) {
        msgError(e, "MPSBFinish in MPSBPopUp", 0);
    }
}

void frmMPSBPopUp::MPSBError() {
    try {
        // The counterpart of MPSBFinish for a declined tender: it is finished but did not work,
        // and no history row is written. Entry then returns False.
        m_DidItWork = false;
        m_finished = true;
        m_State = static_cast<enmState>(kFinished);
        Exch().SaveToDB = false;
        DisplayResult();
        Form_Resize();
    } catch (const vb::VbError& e) {
        msgError(e, "MPSBError in MPSBPopUp", 0);
    }
}

void frmMPSBPopUp::DisplayResult() {
    try {
        clsMPSBExch& x = Exch();
        lblResultCode.Caption(x.ResponseCode);
        lblDescription.Caption(x.ResponseMessage);
        const vb::Currency amount = x.Amount();
        // The amount stays blank for a settlement and for zero, so no misleading 0.00 appears.
        lblAmount.Caption(amount != vb::Currency() && !Settlement() ? vb::FormatCurrency(Variant(amount)) : "");
        const char* type = enMPSBTransactionType == MPSB_VOID ? "VOID" : Settlement() ? "SETTLEMENT" : "SALE";
        lblTransType.Caption(type);
        lblScheme.Caption(x.CardIssuerName);
        lblResultCard.Caption(mstrMaskedCard);
    } catch (const vb::VbError& e) {
        msgError(e, "DisplayResult in MPSBPopUp", 0);
    }
}

// Copies the exchange values into the working record and then adds the history row that a later
// void looks up. An error is shown and gives False, but MPSBFinish does not act on it: the
// terminal has approved, so the tender still counts as approved.
bool frmMPSBPopUp::Save_Result() {
    try {
        clsMPSBExch& x = Exch();
        eft::OutRecord& r = WorkingOutRecord();
        r.TerminalID = x.TerminalID;
        r.DateTime = x.TransDate + " " + vb::CStr(Variant(x.TransactionTime()));
        r.Scheme = x.CardIssuerName;
        r.Pan = x.CardNumber;
        r.Expiry.clear();
        r.Result = x.ResponseCode;
        r.AuthorisationCode = x.InvoiceNo;
        r.cAmount(vb::CStr(Variant(x.Amount())));
        r.EFTSequence = x.InvoiceNo;
        r.Message = x.ResponseMessage;

        std::int32_t cashier = 0;
        std::int32_t customer = 0;
        std::int32_t number = 0;
        // The ids come from gobjTransInfo when the flag is set and the object exists, and
        // otherwise from the host session, the same choice CheckFinancialTransType makes for the
        // voided sale.
        if (gflagPOS2009 && gobjTransInfo) {
            cashier = gobjTransInfo->CashierID;
            customer = gobjTransInfo->CustomerID;
            number = gobjTransInfo->TransactionNumber;
        } else {
            cashier = SessionNumber("Cashier.ID");
            customer = SessionNumber("Transaction.Customer.ID");
            number = SessionNumber("Transaction.TransactionNumber");
        }
        // CustomText3 stays empty: the void look-up takes only rows whose
        // CustomText3 is empty, and "Voided" is the one mark it carries. The
        // terminal id reaches the caller's record and the merchant copy.
        AccountHistories()->Add(cashier, customer, number, x.MessageType, vb::Now(), mstrMaskedCard, "", x.Amount(),
                                vb::Currency(), vb::Currency(), "", "", x.ResponseCode, "", "", x.InvoiceNo,
                                mstrMaskedCard, "", x.CardIssuerName, x.ApprovalCode, 0, 0, 0, 0, 0, 0, "");
        gobjAccountHistory = vb::MakeObject<clsAccountHistory>();
        gobjAccountHistory->SaveToDB = true;
        // Marked only after the void's own row has been added, so a failed insert leaves the sale
        // unmarked. Once marked, the look-up no longer finds the sale and a second void is
        // refused. An id of 0 means no sale was found.
        if (enMPSBTransactionType == MPSB_VOID && mlngVoidRowID >= 1) MarkMPSBTransactionVoided(mlngVoidRowID);
        return true;
    } catch (const vb::VbError& e) {
        msgError(e, "Save_Result", 0);
    }
    return false;
}

} // namespace vx::eft
