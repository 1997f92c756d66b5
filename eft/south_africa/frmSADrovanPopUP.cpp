// frmSADrovanPopUP.cpp - the South-African screen's controls with their
// design values, its automation face, the two entries with their run loop
// and hand-over, and the preparation of a run (amount checks, the sale's
// kind, the exchange's parameters).
#include "eft/south_africa/frmSADrovanPopUP.h"

#include "eft/EftModule.h"
#include "eft/data/modSessionStartup.h"
#include "eft/data/modSessionSettings.h"
#include "eft/session/PopupShared.h"
#include "eft/session/modSessionChecks.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/clsLog.h"
#include "eft/shared/clsTranslate.h"
#include "eft/south_africa/DrovanShared.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/vb/Format.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

// Lays out the card screen and drives a sale from the caller's request to the filled OutRecord.
// Automatic and PreRecorded both go through Entry, which repeats ProcessInformation while the
// shared exchange's Status is Retry. ProcessInformation checks the amounts, works out the kind,
// makes a new exchange, loads its parameters and shows the screen modally, so the timers do the
// agent work before Show returns. The steps report to each other through the shared exchange's
// Status, the m_cur amounts and the globals gblnResultReady and gblnSuccess. The order is fixed,
// because each step overwrites or relies on values set by the one before.
bool gblnResultReady = false;
bool gblnNotAllowedForGC = false;

namespace {

using drovan::DrovanStep;

com::ClassInfo DescribePopup() {
    return DescribeForm<frmSADrovanPopUP>(kSADrovanPopUPProgId, "{3F6C1D92-8A47-4E0B-B5D3-91C2E7A04F68}");
}

VX_EFT_CLASS(DescribePopup);

// Puts both flags back to their start values; VX_EFT_STATE below registers it, so a further global
// of this screen belongs in here too.
void ResetSAPopupState() {
    gblnResultReady = false;
    gblnNotAllowedForGC = false;
}

VX_EFT_STATE(ResetSAPopupState);

// Counts the characters of the amount as text, sign and decimal point included, not its digits.
constexpr std::size_t kLongestAmountText = 10;
// Compared with the session's Transaction.TransactionType; it keeps an amount with cash at kind
// "3" even when the sale has no entries.
constexpr std::int32_t kAccountPayment = 15;

// Case and outer spaces do not matter, so " True " counts as on; any other text, the empty one
// included, is off.
bool MotsOn() { return vb::LCase(vb::Trim(gstrMotsValue)) == "true"; }

// An amount as the locale's currency text, read back (rounded to the
// currency's digits).
vb::Currency LocalCurrency(vb::Currency amount) { return vb::CCur(vb::Variant(vb::FormatCurrency(vb::Variant(amount)))); }

std::int32_t SessionNumber(const char* path) { return vb::CLng(com::GetPath(gobjSession, path)); }

} // namespace

frmSADrovanPopUP::frmSADrovanPopUP() : forms::Form("frmSADrovanPopUP") {
    // The handler is attached once for the life of the form; NewRunExchange only changes the
    // object it listens to.
    exchangeEvents_.On("DrovanError", [](std::span<vb::Variant>) {
        // The message is not used: the run is cancelled and a running poll
        // shows the exchange's error.
        clsSADrovanExch& x = Shared();
        // The two fields have different readers: Entry tests Status after the display has ended,
        // while tmrWait_Timer looks at drvTransStatus to stop polling and show the result.
        x.Status = clsSADrovanExch::Cancel;
        x.drvTransStatus = clsSADrovanExch::Aborted;
    });
}

const com::MemberTable& frmSADrovanPopUP::Members() {
    using T = frmSADrovanPopUP;
    // Built on the first call and shared by all instances. Callers bind to these texts,
    // ShowBalanceonCard among them, so renaming a C++ method must leave its text unchanged.
    static const com::MemberTable table = com::MemberTableBuilder<T>("frmSADrovanPopUP")
                                              .Method("Automatic", &T::Automatic)
                                              .Method("PreRecorded", &T::PreRecorded)
                                              .Method("ProcessInformation", &T::ProcessInformation)
                                              .Method("ShowBalanceonCard", &T::ShowBalanceonCard)
                                              .Build();
    return table;
}

clsSADrovanExch& frmSADrovanPopUP::Shared() {
    // The cast gives null both for an empty reference and for an object of another class, so both
    // cases raise 91. The result refers to the object held by gobjDrovanExch and does not own it.
    auto* exchange = dynamic_cast<clsSADrovanExch*>(gobjDrovanExch.Get());
    if (!exchange) vb::Raise(91, "frmSADrovanPopUP", "Object variable or With block variable not set");
    return *exchange;
}

vb::Variant frmSADrovanPopUP::CustomerField(const char* name) {
    // Tested first because the path lookup needs a session; the next test covers a session whose
    // customer is not an object or is an empty one.
    if (!gobjSession) return {};
    const vb::Variant customer = com::GetPath(gobjSession, "Transaction.Customer");
    if (!vb::IsObject(customer) || !customer.GetObject()) return {};
    return com::Get(customer.GetObject(), name);
}

// The five frames get the same rectangle and lie on top of each other; StateView decides which one
// is seen. Controls placed in a frame are hidden and shown with it.
void frmSADrovanPopUP::Design() {
    Caption("Electronic Funds Transfer - SA");
    Width(6255);
    Height(4425);
    fraAuthorising.Caption("Authorising");
    fraAuthorising.Move(120, 1080, 6000, 2295);
    Label1.Caption("Waiting For Result...");
    Label1.Move(240, 360, 5500, 375);
    lblMessage.Caption("Connecting to server");
    lblMessage.Move(240, 840, 5500, 375);
    lblTimeLeft.Caption("Time Left: 00:00 Minute(s)");
    lblTimeLeft.Move(240, 1320, 5500, 255);
    prbProgress.Move(240, 1680, 5500, 255);
    for (forms::Control* c : {static_cast<forms::Control*>(&Label1), static_cast<forms::Control*>(&lblMessage),
                              static_cast<forms::Control*>(&lblTimeLeft), static_cast<forms::Control*>(&prbProgress)})
        c->Container(&fraAuthorising);
    fraBudgetPeriod.Caption("Budget Period");
    fraBudgetPeriod.Move(120, 1080, 6000, 2295);
    Label5.Caption("Select Budget Period");
    Label5.Move(240, 300, 3000, 255);
    Label5.Container(&fraBudgetPeriod);
    grdBudgetPeriod.Move(240, 600, 3000, 1575);
    grdBudgetPeriod.Container(&fraBudgetPeriod);
    lstBudgetPeriod.Move(3360, 600, 2400, 1575);
    lstBudgetPeriod.Visible(false);
    lstBudgetPeriod.Container(&fraBudgetPeriod);
    fraGratuity.Caption("Gratuity");
    fraGratuity.Move(120, 1080, 6000, 2295);
    Label3.Caption("Enter Gratuity Amount ");
    Label3.Move(240, 600, 2500, 255);
    Label3.Container(&fraGratuity);
    txtGratuityAmount.Text("");
    txtGratuityAmount.Move(2880, 560, 1800, 315);
    txtGratuityAmount.Container(&fraGratuity);
    fraComplete.Caption("Result");
    fraComplete.Move(120, 1080, 6000, 2295);
    struct Line {
        forms::Label* caption;
        const char* text;
        forms::Label* value;
    };
    // Seven rows of height 255 start at 240 and step by 285. The last begins at 240 + 6 * 285 =
    // 1950 and ends at 2205, just inside the frame's height of 2295, so an eighth row would need a
    // taller frame.
    int top = 240;
    // These are start texts. DisplayResult turns the approval rows into error rows when the run
    // was not approved, reuses the lblAVS row for the transaction key and hides the lblCVV row.
    for (const Line& l : {Line{&lblAmountC, "Amount", &lblAmount}, Line{&lblCashBackC, "CashBack", &lblCashBack},
                          Line{&lblGratuityC, "Gratuity/Tips", &lblGratuity},
                          Line{&lblApprovalCodeC, "Approval Code", &lblApprovalCode},
                          Line{&lblResultDescriptionC, "Result Description", &lblResultDescription},
                          Line{&lblAVSCaption, "Adress Verification Result", &lblAVSDescription},
                          Line{&lblCVVCaption, "Card Verification Value Result", &lblCVVDescription}}) {
        l.caption->Caption(l.text);
        l.caption->Move(240, top, 2400, 255);
        l.caption->Container(&fraComplete);
        l.value->Caption("");
        l.value->Move(2760, top, 3000, 255);
        l.value->Container(&fraComplete);
        top += 285;
    }
    fraTimeOut.Caption("Time Out");
    fraTimeOut.Move(120, 1080, 6000, 2295);
    Label2.Caption("The operation has timed out waiting for a valid response from server");
    Label2.Move(240, 480, 5500, 495);
    Label2.Container(&fraTimeOut);
    Label4.Caption("Please check your network connection and try again");
    Label4.Move(240, 1080, 5500, 495);
    Label4.Container(&fraTimeOut);
    cmdok.Caption("&OK");
    cmdok.Move(2160, 3480, 1215, 375);
    cmdCancel.Caption("&Cancel");
    cmdCancel.Move(3480, 3480, 1215, 375);
    cmdHelp.Caption("&Help");
    cmdHelp.Move(4800, 3480, 1215, 375);
    cmdHelp.Visible(false);
    // Both timers start switched off: ShowRun turns on tmrSend for each run, and cmdok_Click turns
    // on tmrWait after the completion step.
    tmrSend.Interval(200);
    tmrSend.Enabled(false);
    tmrWait.Interval(1000);
    tmrWait.Enabled(false);
    Image1.Move(120, 120, 1800, 855);
    cmdok.Click = [this] { cmdok_Click(); };
    cmdCancel.Click = [this] { cmdCancel_Click(); };
    tmrSend.Tick = [this] { tmrSend_Timer(); };
    tmrWait.Tick = [this] { tmrWait_Timer(); };
    grdBudgetPeriod.GotFocus = [this] {
        // The focus moves on once the grid's own handling of the click that
        // brought it is done, so the clicked cell is the one validated.
        forms::ThreadQueue::Current().Post([this] {
            // Tested when the posted call runs, not when it is posted, because the state may have
            // changed in between and OK may be disabled or hidden by then.
            if (cmdok.Enabled() && cmdok.Visible() && fraBudgetPeriod.Visible()) cmdok.SetFocus();
        });
    };
    grdBudgetPeriod.Validate = [this](int& /*Cancel*/) {
        // Reads the grid's current cell: "12" gives 12, an empty cell gives 0. cmdok_Click later
        // passes m_intBudgetPeriod to the shared exchange, so this has to run before OK is
        // handled.
        const std::string text = grdBudgetPeriod.TextMatrix(grdBudgetPeriod.Row(), grdBudgetPeriod.Col());
        m_intBudgetPeriod = vb::IsNumeric(vb::Variant(text)) ? vb::CInt(vb::Variant(text)) : std::int16_t{0};
    };
}

// --- Entries ---------------------------------------------------------------------------

bool frmSADrovanPopUP::Automatic(vb::Currency& cAmount, vb::ObjectRef& OutRecord, vb::Currency& cCash) {
    // The true flag makes Entry clear m_blnProcessed before each attempt and hand back five result
    // fields when the run was cancelled or failed.
    return Entry(true, cAmount, OutRecord, cCash);
}

bool frmSADrovanPopUP::PreRecorded(vb::Currency& cAmount, vb::ObjectRef& OutRecord, vb::Currency& cCash) {
    // With the false flag a cancelled run returns False and leaves the caller's OutRecord
    // unwritten, while a failed one goes on to the common hand-over.
    return Entry(false, cAmount, OutRecord, cCash);
}

bool frmSADrovanPopUP::Entry(bool automatic, vb::Currency& cAmount, vb::ObjectRef& OutRecord, vb::Currency& cCash) {
    bool result = false;
    const std::string name = automatic ? "Automatic  " : "PreRecorded start ";
    auto line = [&name](int n) {
        DrovanStep("---------------------- Inside SA Form " + name + std::to_string(n) + " ----------");
    };
    try {
        line(1);
        // Only the globals are rounded. With two currency digits 10.004 becomes 10.00 here, while
        // cAmount itself goes on unrounded.
        gcurrAmount = LocalCurrency(cAmount);
        gcurrCash = LocalCurrency(cCash);
        // Refuses only the combination of both amounts; cash on its own passes and is sorted out
        // by CheckTransactionType. The return comes before any record is cleared.
        if (cAmount != vb::Currency() && cCash != vb::Currency() && gConfiguration.EnableCashBack == 0) {
            msgResponse("CashBack is not supported.", 0);
            return false;
        }
        if (gobjTranslate) gobjTranslate->Translate(*this);
        {
            // The word class is needed because the parameter OutRecord hides the type of the same
            // name.
            class OutRecord& cleared = WorkingOutRecord();
            for (std::string* text : {&cleared.AuthorisationCode, &cleared.DateTime, &cleared.EFTSequence,
                                      &cleared.Expiry, &cleared.Issue, &cleared.Merchant, &cleared.Message,
                                      &cleared.Pan, &cleared.Referral, &cleared.Result, &cleared.Scheme,
                                      &cleared.Start, &cleared.TerminalID})
                text->clear();
            // These text fields hold numbers, so their cleared value is "0"; an empty text would
            // not convert to a number.
            for (std::string* number :
                 {&cleared.FloorLimit, &cleared.InvoiceErrorField, &cleared.InvoiceErrorLine, &cleared.TerminateLoop})
                *number = "0";
            cleared.cAmount("0");
            cleared.cCash("0");
        }
        // Taken from the register's value at each entry, so a value left by earlier use does not
        // decide between swipe and manual. It must precede the loop, where InitializeTransaction
        // reads it.
        gstrMotsValue = gstrRegisterMotsValue;
        if (!automatic) line(2);
        gobjOutRecord = vb::MakeObject<class OutRecord>();

        // Writes by name through late binding, so the caller's object needs a member for each
        // field name used below.
        auto copy = [&OutRecord](const char* field, const std::string& value) {
            com::Let(OutRecord, field, vb::Variant(value));
        };
        // Only Retry goes round again, and then everything is prepared afresh. The amounts may
        // already have been moved by the first pass: in swipe mode, 100.00 without entries comes
        // back as amount 0 and cash 100.00, and the second pass again finds kind "2" with cash
        // 100.00.
        for (;;) {
            if (automatic) m_blnProcessed = false;
            result = ProcessInformation(cAmount, cCash);
            const std::int32_t status = Shared().Status;
            if (status == clsSADrovanExch::Retry) continue;
            // This return comes before the card and result tests below, so the caller gets the
            // message and amounts even when no card was read.
            if (automatic && (status == clsSADrovanExch::Cancel || status == clsSADrovanExch::FAILED)) {
                const class OutRecord& r = WorkingOutRecord();
                copy("Result", r.Result);
                copy("AuthorisationCode", r.AuthorisationCode);
                copy("Message", r.Message);
                copy("cAmount", r.cAmount());
                copy("cCash", r.cCash());
                return result;
            }
            if (!automatic && status == clsSADrovanExch::Cancel) return false;
            break;
        }
        // Without a card read there is nothing to hand over; OutRecord stays untouched and the
        // value from ProcessInformation is returned.
        if (!m_objTrackData || m_objTrackData->CardReadState == 0) return result;
        if (gblnResultReady) {
            // Once DisplayResult has run, its verdict replaces the one from ProcessInformation:
            // gblnSuccess is cleared at the start of a run and set only at the end of an approved
            // display.
            result = gblnSuccess;
            const class OutRecord& r = WorkingOutRecord();
            // The trimmed number goes only to the caller; the working record keeps its Pan as it
            // was.
            const std::string pan = TrimPanNumber();
            const std::pair<const char*, std::string> fields[] = {
                {"Result", r.Result},
                {"TerminateLoop", r.TerminateLoop},
                {"InvoiceErrorLine", r.InvoiceErrorLine},
                {"InvoiceErrorField", r.InvoiceErrorField},
                {"Pan", pan},
                {"Expiry", r.Expiry},
                {"DateTime", r.DateTime},
                {"Merchant", r.Merchant},
                {"Scheme", r.Scheme},
                {"AuthorisationCode", r.AuthorisationCode},
                {"Message", r.Message},
                {"Issue", r.Issue},
                {"Start", r.Start},
                {"TerminalID", r.TerminalID},
                {"FloorLimit", r.FloorLimit},
                {"EFTSequence", r.EFTSequence},
                {"Referral", r.Referral},
            };
            for (const auto& [field, value] : fields) copy(field, value);
        }
        line(automatic ? 2 : 3);
        return result;
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
        // The last value reached is returned: False when the error came before the first run
        // ended, otherwise that run's outcome, even if copying a field then failed.
        return result;
    }
}

// Returns what the modal display left in m_blnProcessed; a refused preparation step returns False
// without showing the screen.
bool frmSADrovanPopUP::ProcessInformation(vb::Currency& cAmount, vb::Currency& cCash) {
    try {
        DrovanStep("---------------------- Inside ProcessInformation ----------");
        // No run may send the kind an earlier run of this screen worked out.
        m_selTransactionType.clear();
        if (!InitializeTransaction(cAmount, cCash)) return false;
        // Stands between the two checks on purpose. A refusal in InitializeTransaction returns
        // earlier and keeps its Cancel, and CheckTransactionType may set Cancel afterwards, so
        // Entry sees either refusal.
        Shared().Status = clsSADrovanExch::Reset;
        if (!CheckTransactionType(cAmount, cCash)) return false;
        // Must come before SetInitParameters, which writes the kind into m_objDrovanExch.
        NewRunExchange();
        if (!SetInitParameters()) return false;
        // Does not return until the screen is closed; the timer and button handlers run meanwhile
        // and settle m_blnProcessed.
        ShowRun();
        if (!m_blnProcessed && !m_blnManualPending) DrovanStep("---------------------- ProcessInformation = False---");
        return m_blnProcessed;
    } catch (const vb::VbError& e) {
        msgError(e, "ProcessInformation", 0);
        return false;
    }
}

bool frmSADrovanPopUP::InitializeTransaction(vb::Currency& cAmount, vb::Currency& cCash) {
    DrovanStep("---------------------- Inside InitializeTransaction ----------");
    // A new card record for each run sets back CardReadState, which Entry uses to tell whether a
    // card was read.
    m_objTrackData = vb::MakeObject<clsTrackData>();
    m_State = MotsOn() ? Manual : Swipe;
    gblnResultReady = false;
    gblnSuccess = false;
    gCardReadState = NotStarted;
    clsSADrovanExch& x = Shared();
    // First values only, as the caller gave them; SetInitParameters replaces them with the
    // converted amounts.
    x.LetAmount(cAmount);
    x.LetCashBack(cCash);
    x.Recalled = vb::CBool(com::GetPath(gobjSession, "Transaction.Recalled"));
    x.OrgTransactionNumber = SessionNumber("Transaction.RecallID");
    x.TransactionRecallType = SessionNumber("Transaction.RecallType");
    // The m_curOrg amounts stay in the caller's form for the result view and the history entry,
    // while m_curAmount and m_curCash hold what AmountRemoveDecimal returns for the exchange.
    m_curOrgAmount = cAmount;
    m_curOrgCash = cCash;
    // A negative amount is let through because it becomes a refund later; negative cash is not. On
    // length, 1234567.89 and -123456.78 have ten characters and pass, while 12345678.95 has eleven
    // and is refused.
    if (cCash < vb::Currency() || vb::CStr(vb::Variant(cAmount)).size() > kLongestAmountText ||
        vb::CStr(vb::Variant(cCash)).size() > kLongestAmountText) {
        msgResponse("Please enter valid amount", 0);
        x.Status = clsSADrovanExch::Cancel;
        return false;
    }
    // Refuses cash on its own as well, which CheckTransactionType would otherwise take as a cash
    // advance.
    if (MotsOn() && cCash != vb::Currency()) {
        msgResponse("CashBack is not supported when customer is not present", 0);
        x.Status = clsSADrovanExch::Cancel;
        return false;
    }
    return true;
}

// Picks the kind from the signs of both amounts: "1" amount only, "2" cash only, "3" amount with
// cash, "4" negative amount. An amount on a sale without entries is treated as cash. The caller's
// amounts, the m_cur pair and the m_curOrg pair have to be changed together, or the display and
// history would differ from what is sent.
bool frmSADrovanPopUP::CheckTransactionType(vb::Currency& cAmount, vb::Currency& cCash) {
    clsSADrovanExch& x = Shared();
    // The conversion works on local copies, so cAmount and cCash change only where a rule below
    // assigns them.
    vb::Currency amount = cAmount;
    vb::Currency cash = cCash;
    m_curAmount = x.AmountRemoveDecimal(amount);
    m_curCash = x.AmountRemoveDecimal(cash);
    const vb::Currency zero;
    auto noEntries = [] { return SessionNumber("Transaction.Entries.Count") == 0; };
    if (m_curAmount > zero && m_curCash > zero) {
        // Tested before the entries: an account payment without entries would otherwise lose its
        // amount in the next branch.
        if (SessionNumber("Transaction.TransactionType") == kAccountPayment) {
            m_selTransactionType = "3";
        } else if (noEntries()) {
            // With amount 50.00, cash 20.00 and no entries, only the cash of 20.00 goes on; the
            // amount is zeroed for the exchange, the caller and the display alike.
            m_selTransactionType = "2";
            m_curAmount = zero;
            cAmount = zero;
            m_curOrgAmount = zero;
        } else {
            m_selTransactionType = "3";
        }
    } else if (m_curAmount > zero) {
        if (noEntries()) {
            m_selTransactionType = "2";
            // Holds the amount in the caller's form, because m_curOrgAmount is zeroed below and
            // m_curCash has the converted value. For 100.00 the caller gets back cAmount 0 and
            // cCash 100.00.
            const vb::Currency former = m_curOrgAmount;
            m_curOrgCash = m_curOrgAmount;
            m_curCash = m_curAmount;
            m_curAmount = zero;
            cAmount = zero;
            cCash = former;
            m_curOrgAmount = zero;
            x.LetCashBack(cCash);
        } else {
            // Cash is zero here, as InitializeTransaction has already refused a negative one.
            m_selTransactionType = "1";
        }
    } else if (m_curAmount == zero && m_curCash > zero) {
        // A cash amount alone is a cash advance, with or without entries.
        m_selTransactionType = "2";
        cAmount = zero;
    } else if (m_curAmount < zero && m_curCash == zero) {
        // Only the value for the exchange is converted; m_curOrgAmount keeps its minus sign, so
        // the result and the history show the refund as negative.
        m_curAmount = x.ProcessNegativeAmount(m_curAmount);
        m_selTransactionType = "4";
    } else if (m_curAmount < zero) {
        msgResponse("CashBack is not supported with Refund", 0);
        x.Status = clsSADrovanExch::Cancel;
        return false;
    } else {
        // Both amounts are zero: the run is cancelled without a message, and Cancel ends the loop
        // in Entry.
        x.Status = clsSADrovanExch::Cancel;
        return false;
    }
    DrovanStep("---------------------- Inside CheckTransactionType m_selTransactionType=" + m_selTransactionType);
    return true;
}

bool frmSADrovanPopUP::SetInitParameters() {
    DrovanStep("---------------------- Inside SetInitParameters ----------");
    clsSADrovanExch& x = Shared();
    x.LetAmount(m_curAmount);
    x.LetCashBack(m_curCash);
    // A local copy again, so that the conversion leaves m_curGratuity as it is.
    vb::Currency gratuity = m_curGratuity;
    x.Letgratuity(x.AmountRemoveDecimal(gratuity));
    x.m_strSubtenant = gLocalSettings.gstrDrovanSubtenant;
    x.m_strLineofBusiness = gLocalSettings.gstrDrovanLineOfBusiness;
    x.m_strWorkStation = gLocalSettings.gstrDrovanWorkstation;
    x.m_intDepartment = 0;
    x.m_intTill = gCardAuth.TillID;
    x.LetstrCashierName(gCardAuth.CashierName);
    // The transaction number is in place while LoadAccountHistoryID runs, then the sum replaces
    // it: a loaded 500 with gintAmountsWorkedOut at 1 gives reference 501. Keep the two
    // assignments in this order.
    x.m_lngReference = SessionNumber("Transaction.TransactionNumber");
    x.m_lngReference = x.LoadAccountHistoryID() + gintAmountsWorkedOut;
    // The kind goes to the run's own exchange, unlike the values above, which go to the shared
    // one.
    m_objDrovanExch->selTransactionType = m_selTransactionType;
    return true;
}

void frmSADrovanPopUP::NewRunExchange() {
    vb::ObjectRef exchange = com::CreateObject(kSADrovanExchProgId);
    // An object of another class gives null here and raises 13 below, before the events are
    // connected.
    m_objDrovanExch = vb::Ref<clsSADrovanExch>(dynamic_cast<clsSADrovanExch*>(exchange.Get()));
    if (!m_objDrovanExch) vb::Raise(13, "frmSADrovanPopUP", "Type mismatch");
    // Moves the DrovanError handler to the new object, so errors of this run's exchange reach the
    // form.
    exchangeEvents_.Set(exchange);
}

void frmSADrovanPopUP::ShowRun() {
    // Set again for each run because tmrSend_Timer leaves the interval at 0. The timer has to be
    // running before Show, which blocks until the screen closes.
    tmrSend.Interval(200);
    tmrSend.Enabled(true);
    // A destructor does the clearing so that it also happens when Show raises an error.
    struct PinGuard {
        frmSADrovanPopUP* popup;
        ~PinGuard() { popup->ForgetPin(); }
    } pinGuard{this};
    Show(forms::vbModal);
}

void frmSADrovanPopUP::ForgetPin() {
    // Uses a cast instead of Shared(), which raises when there is no exchange: this runs inside
    // PinGuard's destructor, where an escaping exception would end the program. Missing objects
    // are simply passed over.
    if (auto* x = dynamic_cast<clsSADrovanExch*>(gobjDrovanExch.Get())) x->PIN.clear();
    if (m_objDrovanExch) m_objDrovanExch->PIN.clear();
    if (m_objTrackData) m_objTrackData->PIN.clear();
}

} // namespace vx::eft
