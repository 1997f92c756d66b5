// frmSettlementAustralia.cpp - the till's settlement screen (see
// frmSettlementAustralia.h).
#include "eft/aus/frmSettlementAustralia.h"

#include "eft/EftModule.h"
#include "eft/data/modSessionRows.h"
#include "eft/data/modSessionStartup.h"
#include "eft/session/PrintRct.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/clsLog.h"
#include "eft/shared/clsTranslate.h"
#include "platform/com/LateBinding.h"
#include "platform/vb/Strings.h"
#include "platform/vb/Variant.h"

namespace vx::eft {

// Collects receipt texts while the payment control raises its events and prints them later, from a
// timer tick or at unload, so this queue is the only link between receiving and printing. The
// constructor names the event handlers, but they are connected to the control only when Form_Load
// sets its object. SettleTransactions then starts the control's display, and the control's last
// event hides the screen. Form_Unload disconnects the events before it empties the queue. Run-time
// errors are caught in the handlers and shown in a box, so they do not travel back into the
// control.
std::deque<std::string> gstrAUSSettlementRct;

namespace {

com::ClassInfo Describe() {
    return DescribeForm<frmSettlementAustralia>(kSettlementAustraliaProgId, "{a4c61e07-92d3-4b58-8f1a-6e3d0b7c52f9}");
}

VX_EFT_CLASS(Describe);

// The queue outlives the screen, so receipts left in it would otherwise survive a reset of the
// module state.
void ResetSettlementAustraliaState() { gstrAUSSettlementRct.clear(); }

VX_EFT_STATE(ResetSettlementAustraliaState);

std::string Tr(const std::string& text) { return gobjTranslate ? gobjTranslate->TranslateString(text) : text; }

void Trace(const std::string& line) {
    if (gobjLog) gobjLog->AppendNL(line);
}

void Step(const std::string& procedure, const std::string& step) {
    Trace("---------------------- Inside " + procedure + " " + step + " ---------------");
}

// A register option read as a Boolean; a text that is none counts as off.
bool IsOn(const std::string& option) {
    try {
        return vb::CBool(vb::Variant(option));
    } catch (const vb::VbError&) {
        return false;
    }
}

} // namespace

frmSettlementAustralia::frmSettlementAustralia() : forms::Form("frmSettlementAustralia") {
    // An event without arguments is passed on as an empty type, which is not "R" and is therefore
    // ignored.
    mQuilletEvents.On("PrintReceiptEvent", [this](std::span<vb::Variant> args) {
        VxQuillet_PrintReceiptEvent(args.empty() ? std::string() : vb::CStr(args[0]));
    });
    mQuilletEvents.On("DisplaySettlementEvent",
                      [this](std::span<vb::Variant>) { VxQuillet_DisplaySettlementEvent(); });
}

frmSettlementAustralia::~frmSettlementAustralia() = default;

const com::MemberTable& frmSettlementAustralia::Members() {
    static const com::MemberTable table =
        com::MemberTableBuilder<frmSettlementAustralia>("frmSettlementAustralia")
            .Method("SettleTransactions", &frmSettlementAustralia::SettleTransactions)
            .Build();
    return table;
}

void frmSettlementAustralia::Design() {
    Caption("Vx EFT Settlement - Australia");
    Width(4800);
    Height(2400);
    Frame1.Move(120, 60, 4455, 1815);
    cmdSettleTransactions.Caption("Settle Transactions");
    cmdSettleTransactions.FontName("Arial");
    cmdSettleTransactions.Move(720, 600, 3000, 615);
    cmdSettleTransactions.Container(&Frame1);
    Timer1.Interval(1000);
    Timer1.Enabled(true);
    VxQuillet.Move(0, 0, 480, 480);
    // The button runs the same method that the member table offers to late-bound callers, so both
    // ways share its error handling.
    cmdSettleTransactions.Click = [this] { SettleTransactions(); };
    Timer1.Tick = [this] { Timer1_Timer(); };
}

void frmSettlementAustralia::Form_Load() {
    try {
        if (gobjTranslate) gobjTranslate->Translate(*this);
        Caption(Tr("Vx EFT") + " - " + Tr("Settlement"));
        LoadPrinterSettings();
        mQuilletEvents.Set(VxQuillet.ComObject());
        Timer1.Enabled(true);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmSettlementAustralia::Form_Unload(int& Cancel) {
    (void)Cancel;
    // The order matters: the timer stops first so that no tick prints alongside, then the events
    // are disconnected so that nothing new joins the queue, and only then is the rest printed.
    Timer1.Enabled(false);
    mQuilletEvents.Set(vb::ObjectRef());
    // Receipts the last tick did not reach belong to this settlement.
    PrintQueued("Form_Unload");
}

void frmSettlementAustralia::SettleTransactions() {
    try {
        Step("SettleTransactions", "1");
        const vb::ObjectRef& control = VxQuillet.ComObject();
        // A host that delivered no control object raises error 91 here, before any property is
        // set, and the handler below shows it.
        if (!control) vb::Raise(91, "frmSettlementAustralia", "Object variable or With block variable not set");
        com::Let(control, "DialogPosition", vb::Variant(std::string("Center")));
        com::Let(control, "DialogTitle", vb::Variant(Tr("Vx EFT") + " - " + Tr("Settlement")));
        com::Let(control, "DialogType", vb::Variant(std::string("normal")));
        com::Let(control, "PrintSystem", vb::Variant(std::string("OPOS")));
        // The control is told not to print by itself, because the receipts are printed from the
        // queue.
        com::Let(control, "ReceiptAutoPrint", vb::Variant(false));
        com::Let(control, "CutReceipt", vb::Variant(true));
        Step("SettleTransactions", "2");
        // The numbered steps bracket this call: a log that shows step 2 without step 3 means that
        // it raised an error or has not returned.
        com::Call(control, "DoDisplaySettlement");
        Step("SettleTransactions", "3");
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmSettlementAustralia::VxQuillet_PrintReceiptEvent(const std::string& ReceiptType) {
    try {
        // "C", "L", "M", "S" and "A" only announce the receipt that follows.
        if (ReceiptType != "R") return;
        // The text is copied during the event, so a later receipt in the control cannot replace it
        // before the timer prints.
        gstrAUSSettlementRct.push_back(vb::CStr(com::Get(VxQuillet.ComObject(), "Receipt")));
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmSettlementAustralia::Timer1_Timer() {
    // The timer stays off while printing, since a message box or a slow printer may let messages
    // through and a second tick would enter the same queue. PrintQueued catches run-time errors
    // itself, so the timer is switched on again after a failed receipt too.
    Timer1.Enabled(false);
    PrintQueued("Timer1_Timer");
    Timer1.Enabled(true);
}

void frmSettlementAustralia::PrintQueued(const char* procedure) {
    while (!gstrAUSSettlementRct.empty()) {
        const std::string receipt = gstrAUSSettlementRct.front();
        // Taken off before printing, so a receipt that fails is not tried again without end. The
        // loop looks at the queue anew each time, so receipts that arrive meanwhile are printed as
        // well.
        gstrAUSSettlementRct.pop_front();
        try {
            Print_Merrow_SettlementRct(receipt);
        } catch (const vb::VbError& e) {
            msgError(e, procedure, 0);
        }
    }
}

void frmSettlementAustralia::VxQuillet_DisplaySettlementEvent() {
    try {
        Trace("---------------------- Inside VxQuillet_DisplaySettlementEvent ---------------");
        Hide();
    } catch (const vb::VbError& e) {
        msgError(e, "VxQuillet_DisplaySettlementEvent", 0);
    }
}

void frmSettlementAustralia::Print_Merrow_SettlementRct(const std::string& strRct) {
    if (vb::Trim(strRct).empty()) return;
    // Ties each register option to its printer object and print routine. The printer member is a
    // reference, so assigning it sets gobjReceiptPrinter1 or gobjReceiptPrinter2 even though the
    // array is const.
    struct RegisterPrinter {
        const std::string& option;
        const char* member;
        vb::ObjectRef& printer;
        void (*print)(const std::string&);
        const char* number;
    };
    const RegisterPrinter printers[] = {
        {gstrPrinter1Value, "receiptprinter", gobjReceiptPrinter1, &PrintRct_1, "1"},
        {gstrPrinter2Value, "receiptprinter2", gobjReceiptPrinter2, &PrintRct_2, "2"},
    };
    for (const RegisterPrinter& p : printers) {
        Step("Print_Merrow_SettlementRct", p.number);
        if (!IsOn(p.option)) continue;
        // The object is fetched for every receipt and stored in the module variable before the
        // print routine runs.
        p.printer = com::GetPath(gobjSession, std::string("Register.") + p.member).GetObject();
        const std::int32_t type = vb::CLng(com::Get(p.printer, "PrinterType"));
        // With printer 1 of type 0 and printer 2 of type 1, the receipt prints once through
        // PrintRct_1 and once on the Windows default printer. Other types print nothing.
        if (type == 0) {
            p.print(strRct);
            Trace("---------------------- Inside Print_Merrow_SettlementRct Printed Pr " + std::string(p.number) +
                  " ---------------");
        } else if (type == 1) {
            if (!vb::CBool(com::Get(p.printer, "ison"))) com::Let(p.printer, "ison", vb::Variant(true));
            // The state is read again after switching on, because the printer may not have
            // accepted it; it prints only if it now reports on.
            if (vb::CBool(com::Get(p.printer, "ison"))) {
                PrintOnDefaultPrinter(strRct);
                Trace("---------------------- Inside Print_Merrow_SettlementRct Printed Windows Pr " +
                      std::string(p.number) + " ---------------");
            }
        }
    }
}

} // namespace vx::eft
