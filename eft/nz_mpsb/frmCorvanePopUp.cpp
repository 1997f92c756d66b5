// frmCorvanePopUp.cpp - the New Zealand popup's window, entries, countdown,
// receipt capture, server event, results and layout (see frmCorvanePopUp.h).
#include "eft/nz_mpsb/frmCorvanePopUp.h"

#include <algorithm>
#include <chrono>
#include <initializer_list>

#include "eft/EftModule.h"
#include "eft/data/PreparedCommands.h"
#include "eft/data/clsAccountHistories.h"
#include "eft/data/clsDatabase.h"
#include "eft/data/modSessionRows.h"
#include "eft/data/modSessionStartup.h"
#include "eft/nz_mpsb/CorvaneEvents.h"
#include "eft/nz_mpsb/CorvaneKeptApprovals.h"
#include "eft/nz_mpsb/MPSBText.h"
#include "eft/session/PopupShared.h"
#include "eft/session/clsTrackData.h"
#include "eft/shared/ApprovalRule.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/TimerSettings.h"
#include "kestrel/KestrelInterfaces.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/com/LocalServers.h"
#include "platform/forms/MessageQueue.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Format.h"
#include "platform/vb/Strings.h"
#include "platform/vb/Variant.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

// The countdown's tick, whose first starts the request; the add-in key's
// "Corvane_SendTimerValue" may set another (TimerSettings.h).
constexpr std::int32_t kSendTickMs = 2000;

using com::ArgType;
using com::ByVal;
using vb::Variant;

constexpr std::int32_t Reset = clsCorvaneExch::Reset;
constexpr std::int32_t Cancel = clsCorvaneExch::Cancel;
constexpr std::int32_t Sucess = clsCorvaneExch::Sucess;
constexpr std::int32_t FAILED = clsCorvaneExch::FAILED;

constexpr std::int32_t kProcessing = 1;
constexpr std::int32_t kResultShown = 8;
constexpr std::int32_t kTimeOutReached = 9;
constexpr std::int32_t kBarFull = 16;

// RctData holds at most this many characters.
constexpr std::size_t kLongestStoredReceipt = 1000;

com::ClassInfo DescribePopup() {
    return DescribeForm<frmCorvanePopUp>(kCorvanePopUpProgId, "{3F0B9C52-8E47-4D1A-B6E3-2A95C7D04E18}");
}

VX_EFT_CLASS(DescribePopup);

bool PrintCustomerReceipt() { return gstrPCRValue == "True"; }

std::int32_t SessionNumber(const char* path) { return vb::CLng(com::GetPath(gobjSession, path)); }

std::string Text(const Variant& value) { return vb::IsNull(value) || vb::IsEmpty(value) ? std::string() : vb::CStr(value); }

constexpr const char* kEngine = "EFTPOS engine";

// The engine's result of this request as the acceptance rule reads it: the
// result code ACCEPTED (0); the identifier of the transaction the completion
// names, when it came by its event; no amount (the engine reports none); the
// result text, the approval code the host keeps in the sale's tender and the
// key of its reversal, and the card the host stores.
ApprovalAnswer CorvaneApprovalAnswer(std::int32_t code, const std::string& text, const std::string& card,
                                     std::optional<std::int32_t> answeredId, std::int32_t sentId) {
    ApprovalAnswer a;
    a.peer = kEngine;
    a.result = std::to_string(code);
    a.text = text;
    a.form = ResultForm::Number;
    a.approving = {std::to_string(kestrel::ACCEPTED)};
    a.referenceCarried = answeredId.has_value();
    a.sentReference = std::to_string(sentId);
    a.answeredReference = answeredId ? std::to_string(*answeredId) : std::string();
    a.amountCarried = false;
    a.needed = {{"approval code", text}, {"card number", card}};
    return a;
}

ado::Command& Prepared(const vb::Ref<ado::Command>& command) {
    if (!command) vb::Raise(91);
    return *command;
}

void SetParameter(ado::Command& command, const char* name, const Variant& value) {
    command.Parameters()->Item(Variant(name))->SetValue(value);
}

} // namespace

frmCorvanePopUp::frmCorvanePopUp() : forms::Form("frmCorvanePopUp") {}

frmCorvanePopUp::~frmCorvanePopUp() { DisconnectEvents(); }

const com::MemberTable& frmCorvanePopUp::Members() {
    static const com::MemberTable table = com::MemberTableBuilder<frmCorvanePopUp>("frmCorvanePopUp")
                                              .Method("Automatic", &frmCorvanePopUp::Automatic)
                                              .Method("PreRecorded", &frmCorvanePopUp::PreRecorded)
                                              .Build();
    return table;
}

clsCorvaneExch& frmCorvanePopUp::Exch() {
    if (!gobjCorvaneExch) gobjCorvaneExch = vb::ObjectRef(vb::MakeObject<clsCorvaneExch>());
    return static_cast<clsCorvaneExch&>(*gobjCorvaneExch.Get());
}

void frmCorvanePopUp::Design() {
    Caption("EFTPOS");
    Width(6300);
    Height(4200);
    imgLogo.Move(120, 120, 1200, 600);
    fraStartProcessesing.Caption("Start Processing");
    fraStartProcessesing.Move(120, 840, 5955, 2295);
    lblMessage.Caption("Connecting to server");
    lblMessage.Move(120, 360, 5655, 375);
    lblTimeLeft.Caption("Time Left: 00:00 Minute(s)");
    lblTimeLeft.Move(120, 840, 5655, 375);
    prbProgress.Move(120, 1320, 5655, 375);
    // The two frames lie on one spot; each holds its own controls, so only
    // the visible frame's show.
    for (forms::Control* c : std::initializer_list<forms::Control*>{&lblMessage, &lblTimeLeft, &prbProgress})
        c->Container(&fraStartProcessesing);

    fraFinalising.Caption("Result");
    fraFinalising.Move(120, 840, 5955, 2295);
    struct Line {
        forms::Label& caption;
        forms::Label& value;
        const char* text;
    };
    const Line lines[] = {{lblApprovalCodeC, lblResultCode, "Result "},
                          {lblResultDescriptionC, lblResultDescription, "Result Description"},
                          {lblAmountC, lblAmount, "Purchase Amount"},
                          {lblCashBackC, lblCashBack, "Cash Amount"}};
    int top = 360;
    for (const Line& l : lines) {
        l.caption.Caption(l.text);
        l.caption.Move(120, top, 1800, 255);
        l.value.Caption("");
        l.value.Move(2040, top, 3600, 255);
        l.caption.Container(&fraFinalising);
        l.value.Container(&fraFinalising);
        top += 420;
    }

    cmdHelp.Caption("&Help");
    cmdHelp.Move(3600, 3240, 1095, 375);
    cmdCancel.Caption("&Finish");
    cmdCancel.Cancel(true);
    cmdCancel.Move(4800, 3240, 1095, 375);
    cmdCancel.Click = [this] { cmdCancel_Click(); };
    tmrSend.Interval(kSendTickMs);
    tmrSend.Enabled(false);
    tmrSend.Tick = [this] { tmrSend_Timer(); };
    tmrPrnRct.Interval(10);
    tmrPrnRct.Enabled(false);
    tmrPrnRct.Tick = [this] { tmrPrnRct_Timer(); };
}

void frmCorvanePopUp::Form_Load() {}

void frmCorvanePopUp::Form_Unload(int& Cancel) {
    (void)Cancel;
    tmrSend.Enabled(false);
    tmrPrnRct.Enabled(false);
    // Closed while the engine had not answered: the entry ends as not
    // approved instead of waiting for a result that can no longer arrive.
    if (waitingForResult_ && !resultHandled_ && Exch().Status == Reset) {
        m_finished = true;
        m_DidItWork = false;
        Exch().Status = FAILED;
    }
    waitingForResult_ = false;
    DisconnectEvents();
    m_objKestrel = nullptr;
}

void frmCorvanePopUp::ConnectEvents(const vb::ObjectRef& pos) {
    ConnectCorvaneEvents(
        pos, [this](std::int32_t id, std::int32_t result) { m_objKestrel_TransactionComplete(id, result); }, sink_,
        sinkCookie_);
}

void frmCorvanePopUp::DisconnectEvents() { DisconnectCorvaneEvents(m_objKestrel, sink_, sinkCookie_); }

// --- Entries -----------------------------------------------------------------------

bool frmCorvanePopUp::Automatic(vb::Currency& cAmount, vb::ObjectRef& OutRecord, vb::Currency& cCash) {
    return Entry(false, cAmount, OutRecord, cCash);
}

bool frmCorvanePopUp::PreRecorded(vb::Currency& cAmount, vb::ObjectRef& OutRecord, vb::Currency& cCash) {
    MPSBTrace("-----------------Inside PreRecorded of Corvane Popup-----------------");
    return Entry(true, cAmount, OutRecord, cCash);
}

void frmCorvanePopUp::ReleaseOposPrinter() {
    try {
        OPOSPOSPrinter1.SetDeviceEnabled(false);
        OPOSPOSPrinter1.ReleaseDevice();
        OPOSPOSPrinter1.Close();
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

bool frmCorvanePopUp::CheckPrinter() {
    try {
        ReleaseOposPrinter();
        Variant state = com::Get(mobjActivePrinter, "ison");
        bool claimed = false;
        if (vb::CLng(state) != 0) {
            state = com::Call(mobjActivePrinter, "claim");
            claimed = vb::CLng(state) == 0;
        }
        // The claim only proves the printer can be had: held, it would keep
        // the receipt prints of this sale (the host's and the posting
        // screen's) from their printer.
        if (claimed) com::Call(mobjActivePrinter, "Release");
        if (vb::CLng(state) == 0) return true;
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
    msgResponse("Error Initialising Printer", 0);
    ReleaseOposPrinter();
    return false;
}

bool frmCorvanePopUp::Entry(bool preRecorded, vb::Currency& cAmount, vb::ObjectRef& OutRecord, vb::Currency& cCash) {
    bool result = false;
    bool printerChecked = false;
    try {
        mblnStarted = false;
        resultHandled_ = false;
        startOutstanding_ = false;
        capturing_ = false;
        heldResult_.reset();
        eventsHeard_ = false;
        timedOut_ = false;
        lateReversed_ = false;
        mstrResultText.clear();
        gintTimerCount = 0;
        // A countdown of 0 or below would divide by zero at the first tick:
        // it counts as one tick, an immediate time-out.
        if (gintTimeOut <= 0) gintTimeOut = 1;
        Exch().intAdminType = 0;
        gcurrAmount = cAmount;
        gcurrCash = cCash;
        if (!preRecorded) MPSBTrace("-----------------Inside Automatic of Corvane Popup-----------------");
        mobjActivePrinter = com::GetPath(gobjSession, "Register.ActivePrinter").GetObject();

        printerChecked = PrintCustomerReceipt() && gintActivePrinterType == kOPOSPrinter;
        if (printerChecked && !CheckPrinter()) return false;
        Load();
        if (gobjTranslate) gobjTranslate->Translate(*this);

        gobjOutRecord = vb::MakeObject<eft::OutRecord>();
        if (!preRecorded) {
            eft::OutRecord& working = *gobjOutRecord;
            working.FloorLimit = "0";
            working.InvoiceErrorField = "0";
            working.InvoiceErrorLine = "0";
            working.TerminateLoop = "0";
            working.cAmount("0");
            working.cCash("0");
        }

        const bool processed = ProcessInformation(cAmount, cCash);
        const std::int32_t status = Exch().Status;
        if (status == Cancel || status == FAILED || !processed) {
            if (printerChecked) ReleaseOposPrinter();
            return false;
        }
        if (!gCardAuth.Synchronous) {
            if (printerChecked) ReleaseOposPrinter();
            return processed;
        }
        forms::ThreadQueue::Current().PumpUntil([] { return m_finished; }, "the New Zealand popup's result");
        result = m_DidItWork;
        if (result && vb::IsObject(Variant(OutRecord))) {
            const eft::OutRecord& shared = WorkingOutRecord();
            const auto let = [&](const char* member, const std::string& value) { com::Let(OutRecord, member, value); };
            let("Result", shared.Result);
            let("TerminateLoop", shared.TerminateLoop);
            let("InvoiceErrorLine", shared.InvoiceErrorLine);
            let("InvoiceErrorField", shared.InvoiceErrorField);
            let("DateTime", shared.DateTime);
            let("Merchant", shared.Merchant);
            let("Scheme", shared.Scheme);
            let("AuthorisationCode", shared.AuthorisationCode);
            let("Message", shared.Message);
            let("Issue", shared.Issue);
            let("Start", shared.Start);
            let("TerminalID", shared.TerminalID);
            let("FloorLimit", shared.FloorLimit);
            let("EFTSequence", shared.EFTSequence);
            let("Referral", shared.Referral);
            let("Pan", Exch().AccountNumber);
            let("Expiry", Exch().ExpiryDate);
            let("cAmount", vb::CStr(Variant(cAmount)));
            let("cCash", vb::CStr(Variant(cCash)));
        }
        if (printerChecked) ReleaseOposPrinter();
        return result;
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
    return result;
}

bool frmCorvanePopUp::ProcessInformation(vb::Currency& cAmount, vb::Currency cCash) {
    MPSBTrace("-----------------Inside ProcessInformation -----------------");
    if (!InitializeTransaction()) return false;
    if (!CheckFinancialTransType(cAmount, cCash)) return false;
    clsCorvaneExch& x = Exch();
    x.Amount(cAmount);
    x.CashBack(cCash);
    x.Status = Reset;
    m_State = static_cast<enmState>(kProcessing);
    Form_Resize();
    tmrSend.Interval(TimerSetting("Corvane_SendTimerValue", kSendTickMs));
    tmrSend.Enabled(true);
    waitingForResult_ = true;
    Show(forms::vbModal);
    return true;
}

bool frmCorvanePopUp::InitializeTransaction() {
    MPSBTrace("-----------------Inside InitializeTransaction   -----------------");
    gobjTrackData = vb::ObjectRef(vb::MakeObject<clsTrackData>());
    m_finished = false;
    m_DidItWork = false;
    gCardReadState = NotStarted;
    gblnCardSwiped = false;
    mstroutRecordData.clear();
    gLocalSettings.gstrAUSEFTReceipt.clear();
    const std::int32_t type = SessionNumber("Transaction.TransactionType");
    if (type == 11 || type == 12) {
        msgResponse("Invaild Tender Type", 0);
        Exch().Status = Cancel;
        return false;
    }
    return true;
}

bool frmCorvanePopUp::CheckFinancialTransType(vb::Currency& cAmount, vb::Currency cCash) {
    MPSBTrace("-----------------Inside CheckFinancialTransType -----------------");
    clsCorvaneExch& x = Exch();
    mlngAmount = clsCorvaneExch::AmountRemoveDecimal(cAmount);
    mlngCash = clsCorvaneExch::AmountRemoveDecimal(cCash);
    const auto cashOnly = [&] {
        mstrFinancialType = "2";
        mlngAmount = mlngCash;
        mlngCash = 0;
        cAmount = vb::Currency();
    };
    if (mlngAmount > 0 && mlngCash > 0) {
        if (SessionNumber("Transaction.TransactionType") == 15)
            mstrFinancialType = "3";
        else if (SessionNumber("Transaction.Entries.Count") == 0)
            cashOnly();
        else
            mstrFinancialType = "3";
        return true;
    }
    if (mlngAmount > 0 && mlngCash == 0) {
        mstrFinancialType = "1";
        return true;
    }
    if (mlngAmount == 0 && mlngCash > 0) {
        // Cash alone is a cash advance, whether or not the sale has items.
        cashOnly();
        return true;
    }
    if (mlngAmount < 0 && mlngCash == 0) {
        clsCorvaneExch::ProcessNegativeAmount(mlngAmount);
        mstrFinancialType = "4";
        return true;
    }
    if (mlngAmount < 0 && mlngCash > 0) {
        msgResponse("CashBack is not supported with Refund", 0);
    } else if (mlngCash < 0) {
        msgResponse("Negative CashBack is not supported", 0);
    }
    x.Status = Cancel;
    return false;
}

bool frmCorvanePopUp::StartProcessingCorvane() {
    MPSBTrace("-----------------Inside StartProcessingCorvane  -----------------");
    try {
        DisconnectEvents();
        m_objKestrel = NewCorvanePOS();
        ConnectEvents(m_objKestrel);
        com::SetRef(gobjCorvaneExch, "Kestrel", m_objKestrel);
        // The server relays the start request to the engine and returns when
        // the engine does: an engine that hangs in it would hold the till.
        // The request may take what the countdown has left (at least one
        // tick), the road's own time-out.
        const std::int64_t limitMs = StartRequestLimitMs();
        com::CallTimeLimit limit{std::chrono::milliseconds(limitMs)};
        Variant id(std::int32_t{0});
        com::Call(m_objKestrel, "GetUniqueID", Variant::ByRef(id));
        mlngUniqueID = vb::CLng(id);
        mblnStarted = true;
        startOutstanding_ = true;
        try {
            com::Call(m_objKestrel, "StartFinancialTransaction", vb::CLng(Variant(mstrFinancialType)), mlngUniqueID,
                      std::int32_t{1}, mlngAmount, mlngCash);
        } catch (const com::StatusError& e) {
            if (e.Status() != com::RPC_E_TIMEOUT) throw;
            startOutstanding_ = false;
            MPSBTrace("----------------- The start request of EFTPOS transaction " + std::to_string(mlngUniqueID) +
                      " had no answer within " + std::to_string(limitMs) + " ms");
            if (!heldResult_) {
                EndUnanswered("the EFTPOS engine did not answer the start request in time", true);
            }
            TakeHeldResult();
            return false;
        }
        startOutstanding_ = false;
        if (PrintCustomerReceipt()) tmrPrnRct.Enabled(true);
        TakeHeldResult();
        return true;
    } catch (const vb::VbError& e) {
        startOutstanding_ = false;
        msgError(e, "", 0);
        // No request is under way: the tender ends here, not at the
        // countdown's end.
        if (!heldResult_) EndUnanswered("the transaction could not be started: " + e.Description(), false);
    }
    TakeHeldResult();
    return false;
}

std::int64_t frmCorvanePopUp::StartRequestLimitMs() const {
    // The countdown ends at the tick that reaches gintTimeOut; the request
    // goes out on a tick before gintTimerCount counts it.
    const std::int64_t ticks = std::max<std::int64_t>(1, std::int64_t{gintTimeOut} - gintTimerCount - 1);
    return ticks * std::max<std::int64_t>(1, tmrSend.Interval());
}

void frmCorvanePopUp::TakeHeldResult() {
    if (!heldResult_) return;
    const std::int32_t result = *heldResult_;
    heldResult_.reset();
    m_objKestrel_TransactionComplete(mlngUniqueID, result);
}

// --- Countdown and receipt capture -----------------------------------------------------

void frmCorvanePopUp::tmrSend_Timer() {
    if (!mblnStarted) {
        MPSBTrace("-----------------Inside tmrSend_Timer  -----------------");
        prbProgress.Value(0);
        StartProcessingCorvane();
    }
    // The server stops delivering events at a sink whose till is gone (one
    // killed before it could disconnect), so a transaction the engine has
    // ended is also found by its result code on the tick.
    // Only while no event reaches this window: once one does, the result
    // code may be another request's and this request's own event is awaited.
    if (mblnStarted && !startOutstanding_ && !capturing_ && !eventsHeard_ && !resultHandled_ &&
        Exch().Status == Reset && m_objKestrel) {
        try {
            const std::int32_t code = vb::CLng(com::Get(m_objKestrel, "ResultCode"));
            if (code != kestrel::IN_PROGRESS) {
                MPSBTrace("----------------- The engine ended transaction " + std::to_string(mlngUniqueID) +
                          " with result " + std::to_string(code) + " and no completion event came");
                ReadResult(code, std::nullopt);
            }
        } catch (const vb::VbError& e) {
            // The server is gone: nothing more can come of this request.
            EndUnanswered("the POS interface server cannot be reached: " + e.Description(), true);
        }
    }
    ++gintTimerCount;
    const std::int32_t percent = static_cast<std::int32_t>(static_cast<double>(gintTimerCount) /
                                                           static_cast<double>(gintTimeOut) * 100.0);
    prbProgress.Min(0);
    prbProgress.Max(100);
    const std::int32_t status = Exch().Status;
    if (status == Sucess || status == Cancel || status == FAILED) {
        tmrSend.Enabled(false);
    } else if (percent < 100) {
        const std::int32_t remaining = gintTimeOut - gintTimerCount;
        lblTimeLeft.Caption(MPSBLabel("Time Left: ") + std::to_string(remaining / 60) + ":" +
                            std::to_string(remaining % 60) + MPSBTr("Minute(s)"));
        prbProgress.Value(percent);
    } else {
        m_State = static_cast<enmState>(kBarFull);
    }
    if (gintTimerCount >= gintTimeOut) {
        forms::Beep();
        tmrSend.Enabled(false);
        // Shown as well: with an engine that never answers, Finish is the
        // cashier's one way out of the window.
        cmdCancel.Enabled(true);
        cmdCancel.Visible(true);
        m_State = static_cast<enmState>(kTimeOutReached);
        if (!resultHandled_ && Exch().Status == Reset) {
            EndUnanswered("the EFTPOS engine did not complete the transaction in time", true);
        }
    }
}

void frmCorvanePopUp::EndUnanswered(const std::string& why, bool show) {
    if (resultHandled_ || Exch().Status != Reset) return;
    tmrSend.Enabled(false);
    tmrPrnRct.Enabled(false);
    timedOut_ = true;
    Exch().Status = FAILED;
    m_DidItWork = false;
    m_finished = true;
    if (m_State != kTimeOutReached) m_State = static_cast<enmState>(kResultShown);
    lblResultDescription.Caption(MPSBTr("Not approved: ") + why);
    cmdCancel.Enabled(true);
    cmdCancel.Visible(true);
    fraStartProcessesing.Visible(false);
    fraFinalising.Visible(true);
    MPSBTrace("----------------- EFTPOS transaction " + std::to_string(mlngUniqueID) + " ends not approved: " + why);
    if (show) {
        msgResponse("The EFTPOS payment is not approved: " + why +
                        ". No card payment is taken; an approval the engine still gives is reversed.",
                    0);
    }
}

void frmCorvanePopUp::InsertReceiptRow() {
    ado::Command& insert = Prepared(gcmdInsertCorvaneTrans);
    SetParameter(insert, "CorvaneTransNo", Variant(mlngUniqueID));
    SetParameter(insert, "RMSTransactionNo", Variant(std::int32_t{0}));
    SetParameter(insert, "RctData", Variant(mstrReceipt.substr(0, kLongestStoredReceipt)));
    SetParameter(insert, "ProFlag", Variant(std::int32_t{mintProFlag}));
    SetParameter(insert, "RegisterID", CorvaneRegisterID());
    insert.Execute();
}

void frmCorvanePopUp::UpdateReceiptFlag(std::int16_t flag) {
    try {
        ado::Command& update = Prepared(gcmdUpdateCorvaneTrans);
        SetParameter(update, "ProFlag", Variant(std::int32_t{flag}));
        SetParameter(update, "CorvaneTransNo", Variant(mlngUniqueID));
        // Another till may hold a row of the same number.
        SetParameter(update, "RegisterID", CorvaneRegisterID());
        update.Execute();
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmCorvanePopUp::tmrPrnRct_Timer() {
    // Its server calls pump: a completion that comes meanwhile is held
    // until this receipt is stored and printed.
    if (capturing_) return;
    capturing_ = true;
    CaptureReceipt();
    capturing_ = false;
    TakeHeldResult();
}

void frmCorvanePopUp::CaptureReceipt() {
    try {
        if (!m_objKestrel) {
            tmrPrnRct.Enabled(false);
            return;
        }
        const std::string receipt = Text(com::Get(m_objKestrel, "ReceiptData"));
        if (!vb::Trim(receipt).empty()) {
            tmrPrnRct.Enabled(false);
            mstrReceipt = GetStoreAddressText(receipt);
            mintProFlag = 0;
            bool begun = false;
            try {
                if (!gobjDatabase) vb::Raise(91);
                gobjDatabase->BeginTrans();
                begun = true;
                InsertReceiptRow();
                gobjDatabase->CommitTrans();
            } catch (const vb::VbError& e) {
                if (begun) {
                    try {
                        gobjDatabase->RollbackTrans();
                    } catch (const vb::VbError&) {
                        // The failed insert's transaction is gone already.
                    }
                }
                msgError(e, "", 0);
            }
            Exch().Print_Rct(mstrReceipt);
            mintProFlag = 1;
            UpdateReceiptFlag(mintProFlag);
            mintProFlag = 2;
        }
        if (!m_objKestrel) return;
        const std::int32_t code = vb::CLng(com::Get(m_objKestrel, "ResultCode"));
        if (code == kestrel::DECLINED || code == kestrel::EFTPOS_UNAVAILABLE) tmrPrnRct.Enabled(false);
    } catch (const vb::VbError& e) {
        tmrPrnRct.Enabled(false);
        msgError(e, "", 0);
    }
}

// --- The engine's result ----------------------------------------------------------------

void frmCorvanePopUp::m_objKestrel_TransactionComplete(std::int32_t lUniqueID, std::int32_t lResult) {
    MPSBTrace("-----------------Inside m_objKestrel_TransactionComplete  -----------------");
    eventsHeard_ = true;
    if (!mblnStarted || lUniqueID != mlngUniqueID) {
        MPSBTrace("----------------- Completion of transaction " + std::to_string(lUniqueID) +
                  " ignored: this window waits for " + (mblnStarted ? std::to_string(mlngUniqueID) : "none"));
        return;
    }
    if (timedOut_ && !resultHandled_) {
        LateResult(lResult);
        return;
    }
    if (resultHandled_ || Exch().Status != Reset) return;
    // The engine answered before the server had ended the start request
    // (read once the request has returned, when the server holds its result
    // and the receipt capture runs), or while a receipt is being captured.
    if (startOutstanding_ || capturing_) {
        MPSBTrace("----------------- Completion of transaction " + std::to_string(lUniqueID) + " held until " +
                  (startOutstanding_ ? "its start request returns" : "its receipt is captured"));
        heldResult_ = lResult;
        return;
    }
    ReadResult(lResult, lUniqueID);
}

void frmCorvanePopUp::LateResult(std::int32_t code) {
    // Once only: the reversal below pumps, and its own completion and this
    // one's again may come meanwhile.
    if (lateReversed_ || code != kestrel::ACCEPTED) return;
    lateReversed_ = true;
    clsCorvaneExch& x = Exch();
    const std::string text = m_objKestrel ? Text(com::Get(m_objKestrel, "ResultText")) : std::string();
    x.AccountNumber = m_objKestrel ? Text(com::Get(m_objKestrel, "CardPANData")) : std::string();
    MPSBTrace("----------------- EFTPOS transaction " + std::to_string(mlngUniqueID) +
              " approved after the till stopped waiting (text \"" + text + "\"): it is reversed");
    const std::string tail = ReverseRefusedCorvaneApproval(x, mlngUniqueID, text);
    msgResponse("The EFTPOS engine approved this payment after the till had stopped waiting for it. " + tail, 0);
}

void frmCorvanePopUp::ReadResult(std::int32_t code, std::optional<std::int32_t> answeredId) {
    // Marked first: the server calls below pump, and the completion event
    // or the tick that comes meanwhile must not read the result again.
    if (resultHandled_) return;
    resultHandled_ = true;
    try {
        m_State = static_cast<enmState>(kResultShown);
        // A result that comes before the capture timer has seen the receipt
        // the engine already holds: it is captured first, so that both
        // copies print and the row ends done.
        if (tmrPrnRct.Enabled()) tmrPrnRct_Timer();
        if (PrintCustomerReceipt()) Exch().Print_Rct(mstrReceipt);
        UpdateReceiptFlag(mintProFlag);
        // Stopped first: a refused approval's reversal pumps.
        tmrSend.Enabled(false);
        GetCorvaneResult(code, answeredId);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmCorvanePopUp::GetCorvaneResult(std::int32_t code, std::optional<std::int32_t> answeredId) {
    MPSBTrace("-----------------Inside GetCorvaneResult   -----------------");
    clsCorvaneExch& x = Exch();
    resultHandled_ = true;
    // Read once: a reversal below makes the server's values its own.
    mstrResultText = Text(com::Get(m_objKestrel, "ResultText"));
    x.AccountNumber = Text(com::Get(m_objKestrel, "CardPANData"));
    x.ExpiryDate = Text(com::Get(m_objKestrel, "ExpiryDate"));
    x.ResultCode = std::to_string(code);
    x.lngCorvaneUniqueId = mlngUniqueID;
    x.TransactionType = vb::CLng(Variant(mstrFinancialType));
    x.intCorvaneResultCode = static_cast<std::int16_t>(code);
    const ApprovalAnswer answer = CorvaneApprovalAnswer(code, mstrResultText, x.AccountNumber, answeredId, mlngUniqueID);
    const ApprovalVerdict verdict = JudgeApproval(answer);
    if (verdict.accepted) {
        x.Status = Sucess;
        CorvaneFinish();
    } else {
        x.Status = FAILED;
        CorvaneError();
        tmrPrnRct.Enabled(false);
        std::string tail = kRefusedNotCharged;
        if (verdict.peerApproved) {
            lblResultDescription.Caption(MPSBTr("Not approved: ") + verdict.refusal);
            // The engine has charged the card: reversed now, once.
            tail = ReverseRefusedCorvaneApproval(x, mlngUniqueID, mstrResultText);
        }
        ReportRefusedApproval(answer, verdict, tail);
    }
    if (gCardAuth.PopupModal) {
        m_State = static_cast<enmState>(kResultShown);
        Form_Resize();
    }
    gLocalSettings.gstrAUSEFTReceipt.clear();
}

void frmCorvanePopUp::CorvaneFinish() {
    MPSBTrace("-----------------Inside CorvaneFinish   -----------------");
    try {
        // Kept before anything else: a till stopped from here on reverses
        // the approval at its next start unless the host has posted the sale.
        KeepCorvaneApproval(Exch(), mlngUniqueID, mstrResultText);
        m_DidItWork = true;
        m_State = static_cast<enmState>(kResultShown);
        m_finished = true;
        DisplayResult();
        Form_Resize();
        Save_Result();
        Exch().SaveToDB = true;
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmCorvanePopUp::CorvaneError() {
    MPSBTrace("-----------------Inside CorvaneError   -----------------");
    try {
        m_DidItWork = false;
        m_finished = true;
        m_State = static_cast<enmState>(kResultShown);
        clsCorvaneExch& x = Exch();
        x.ErrorCode = x.intCorvaneResultCode;
        x.ErrorDescription = mstrResultText;
        x.SaveToDB = !Text(com::Get(m_objKestrel, "CardPANData")).empty();
        DisplayResult();
        Form_Resize();
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmCorvanePopUp::DisplayResult() {
    MPSBTrace("-----------------Inside DisplayResult  -----------------");
    const std::int32_t code = Exch().intCorvaneResultCode;
    const char* name = nullptr;
    switch (code) {
        case kestrel::ACCEPTED: name = "ACCEPTED"; break;
        case kestrel::DECLINED: name = "DECLINED"; break;
        case kestrel::IN_PROGRESS: name = "IN_PROGRESS"; break;
        case kestrel::EFTPOS_UNAVAILABLE: name = "EFTPOS_UNAVAILABLE"; break;
        case kestrel::SPECIAL: name = "SPECIAL"; break;
        default: break;
    }
    if (name) lblResultCode.Caption(name);
    const clsCorvaneExch& x = Exch();
    if (x.Amount() != vb::Currency()) lblAmount.Caption(vb::FormatCurrency(Variant(x.Amount())));
    if (x.CashBack() != vb::Currency()) lblCashBack.Caption(vb::FormatCurrency(Variant(x.CashBack())));
    lblResultDescription.Caption(mstrResultText);
    mlngAmount = 0;
    mlngCash = 0;
}

bool frmCorvanePopUp::Save_Result() {
    MPSBTrace("-----------------Inside Save_Result -----------------");
    try {
        clsCorvaneExch& x = Exch();
        eft::OutRecord& r = WorkingOutRecord();
        r.TerminalID = vb::CStr(com::GetPath(gobjSession, "Register.ID"));
        r.DateTime = vb::CStr(Variant(vb::Now()));
        r.Scheme = gobjTrackData ? vb::CStr(com::Get(gobjTrackData, "CardScheme")) : std::string();
        r.Pan = x.AccountNumber;
        r.Expiry = x.ExpiryDate;
        r.Result = x.ResultCode;
        r.AuthorisationCode = mstrResultText;

        // 32-bit: host customer numbers run past 32767.
        const std::int32_t cashier = SessionNumber("Cashier.ID");
        const std::int32_t customer = SessionNumber("Transaction.Customer.ID");
        x.m_CashierID = cashier;
        x.m_CustomerID = customer;
        // The collection codes the card number, street and zip itself: they
        // go to it plain, so the row holds them coded once.
        AccountHistories()->Add(cashier, customer, SessionNumber("Transaction.TransactionNumber"), x.TransactionType,
                                vb::Now(), x.AccountNumber, x.ExpiryDate, x.Amount(), x.gratuity(), x.CashBack(),
                                x.Street, x.Zip, x.ResultCode, "", "", x.AuthorisationCode, x.ReferenceNumber, "", "",
                                "", 0, 0, 0, 0, 0, 0, "");
        gobjAccountHistory = vb::MakeObject<clsAccountHistory>();
        gobjAccountHistory->SaveToDB = true;
        return true;
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
    return false;
}

// --- Layout and buttons ------------------------------------------------------------------

void frmCorvanePopUp::Form_Resize() {
    try {
        switch (static_cast<std::int32_t>(m_State)) {
            case kProcessing:
                cmdCancel.Visible(false);
                fraFinalising.Visible(false);
                fraStartProcessesing.Visible(true);
                break;
            case kResultShown:
                cmdCancel.Visible(true);
                fraStartProcessesing.Visible(false);
                fraFinalising.Visible(true);
                if (IsLoaded() && Visible() && cmdCancel.Enabled()) cmdCancel.SetFocus();
                break;
            default:
                break;
        }
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmCorvanePopUp::cmdCancel_Click() { forms::Unload(*this); }

} // namespace vx::eft
