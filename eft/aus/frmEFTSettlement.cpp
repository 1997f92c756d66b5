// frmEFTSettlement.cpp - the back-office settlement window's controls, its
// load, the Settle and Close buttons, the control's receipt and settlement
// events and the print timer (see frmEFTSettlement.h).
#include "eft/aus/frmEFTSettlement.h"

#include "eft/aus/modEFTSettlement.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/Window.h"
#include "platform/vb/Strings.h"
#include "platform/vb/Variant.h"

namespace vx::eft {

namespace {

constexpr const char* kCrLf = "\r\n";

// With no confirm callback installed the answer is no, so a question nobody can show stops the
// settlement instead of letting it through.
bool Confirm(const std::string& text) { return gSettlementOwner.confirm && gSettlementOwner.confirm(text); }

void ReportError(const vb::VbError& e, const char* procedure) {
    if (gSettlementOwner.error) gSettlementOwner.error(e, procedure);
}

std::string TrueFalse(bool value) { return value ? "True" : "False"; }

// The step through uint32_t keeps a handle with its top bit set from being sign-extended where
// Hwnd is wider: -2 becomes 0xFFFFFFFE, not a value filled with ones above bit 31.
forms::Hwnd AsHwnd(std::int32_t handle) { return static_cast<forms::Hwnd>(static_cast<std::uint32_t>(handle)); }

} // namespace

// The handlers are registered here but hear nothing until Form_Load connects the sink to the
// control. A receipt event without arguments is passed on as an empty type, which its handler
// ignores after logging it.
frmEFTSettlement::frmEFTSettlement() : forms::Form("frmEFTSettlement") {
    mQuilletEvents.On("PrintReceiptEvent", [this](std::span<vb::Variant> args) {
        VxQuillet_PrintReceiptEvent(args.empty() ? std::string() : vb::CStr(args[0]));
    });
    mQuilletEvents.On("SettlementEvent", [this](std::span<vb::Variant>) { VxQuillet_SettlementEvent(); });
}

frmEFTSettlement::~frmEFTSettlement() = default;

void frmEFTSettlement::Design() {
    Caption("Vx EFT Settlement");
    Width(5400);
    Height(3300);
    Frame1.Move(120, 60, 5055, 2655);
    Image1.Move(240, 300, 1305, 1785);
    Image1.Container(&Frame1);
    cmdSettleTransactions.Caption("Settle Transactions");
    cmdSettleTransactions.FontName("Arial");
    cmdSettleTransactions.Move(1800, 600, 3000, 495);
    cmdSettleTransactions.Container(&Frame1);
    cmdClose.Caption("Close");
    cmdClose.FontName("Arial");
    cmdClose.Move(1800, 1500, 3000, 495);
    cmdClose.Container(&Frame1);
    // Used as a one-shot: VxQuillet_SettlementEvent enables it, and the first tick disables it
    // again before printing.
    tmrSettlement.Interval(1);
    tmrSettlement.Enabled(false);
    VxQuillet.Move(0, 0, 480, 480);
    cmdSettleTransactions.Click = [this] { cmdSettleTransactions_Click(); };
    cmdClose.Click = [this] { cmdClose_Click(); };
    tmrSettlement.Tick = [this] { tmrSettlement_Timer(); };
}

// Raises error 91 instead of returning an empty reference, so callers use the result unchecked but
// must do so inside a try block.
const vb::ObjectRef& frmEFTSettlement::Control() const {
    const vb::ObjectRef& control = VxQuillet.ComObject();
    if (!control) vb::Raise(91, "frmEFTSettlement", "Object variable or With block variable not set");
    return control;
}

void frmEFTSettlement::SetTopmostWindow(std::int32_t hWnd, bool Topmost) {
    // As in the Win32 call, -1 places the window above all non-topmost ones and -2 takes that
    // back. Flags 3 keep size and position, so the four zeros are ignored.
    forms::SetWindowPos(AsHwnd(hWnd), static_cast<forms::Hwnd>(Topmost ? -1 : -2), 0, 0, 0, 0, 3);
}

void frmEFTSettlement::Form_Load() {
    try {
        SetTopmostWindow(static_cast<std::int32_t>(hWnd()), true);
        SettlementStep("Form_Load", "1");
        mQuilletEvents.Set(VxQuillet.ComObject());
        // Only the back office hosts this window inside its own, so glngParentHandle must be set
        // before the load; from the till it stays a top-level window.
        if (!gflagSettleFromPOS) {
            SettlementStep("Form_Load", "2");
            forms::SetParent(hWnd(), AsHwnd(glngParentHandle));
            SettlementStep("Form_Load", "3");
        }
    } catch (const vb::VbError& e) {
        gflagSettlementDone = false;
        SettlementLog("Error ahndling of Form_Load 2 ---------------");
        SettlementLog(" Errror : " + e.Description());
    }
}

void frmEFTSettlement::Form_Unload(int& Cancel) {
    (void)Cancel;
    // The timer stops before the event sink lets go of the control, so neither a pending tick nor
    // a late event reaches a form being unloaded.
    tmrSettlement.Enabled(false);
    mQuilletEvents.Set(vb::ObjectRef());
}

void frmEFTSettlement::cmdSettleTransactions_Click() {
    try {
        SettlementStep("cmdSettleTransactions_Click", "1");
        // The question comes up only when both printers are off; with either one enabled, Confirm
        // is not called.
        if (!gflagPrinter1Enabled && !gflagPrinter2Enabled &&
            !Confirm("Printer 1 and Printer 2 are not enabled for printing.  Do you wish to Continue?")) {
            return;
        }
        SettlementStep("cmdSettleTransactions_Click", "2");
        // Leaving here or above happens before the buttons are disabled, so the cashier can simply
        // try again.
        if (!(gflagSettleFromPOS ? CheckPrinterStatusForPOS() : CheckPrinterStatus())) return;
        SettlementStep("cmdSettleTransactions_Click", "3");
        // Both buttons stay disabled past the end of this method. The timer tick enables them
        // after printing, or Recover does when an event handler fails.
        cmdSettleTransactions.Enabled(false);
        cmdClose.Enabled(false);
        const vb::ObjectRef& control = Control();
        com::Let(control, "DialogPosition", vb::Variant(std::string("Center")));
        com::Let(control, "DialogTitle", vb::Variant(std::string("Vx EFT Settlement")));
        com::Let(control, "DialogType", vb::Variant(std::string("normal")));
        com::Let(control, "PrintSystem", vb::Variant(std::string("OPOS")));
        // The control must not print by itself: the receipt text is collected in
        // VxQuillet_PrintReceiptEvent and printed from the timer.
        com::Let(control, "ReceiptAutoPrint", vb::Variant(false));
        com::Let(control, "CutReceipt", vb::Variant(true));
        com::Let(control, "TxnType", vb::Variant(std::string("S")));
        // The receipt of an earlier run must not be printed for this one.
        gstrSettlementReceipt.clear();
        SettlementStep("cmdSettleTransactions_Click", "4");
        // The outcome is not read here; it arrives through VxQuillet_SettlementEvent.
        com::Call(control, "DoSettlement");
        SettlementStep("cmdSettleTransactions_Click", "5");
    } catch (const vb::VbError& e) {
        SettlementLog("Error ahndling of cmdSettleTransactions_Click 2 ---------------");
        SettlementLog(" Errror : " + e.Description());
        gflagSettlementDone = false;
        // Nothing was sent: the window stays ready.
        cmdSettleTransactions.Enabled(true);
        cmdClose.Enabled(true);
    }
}

void frmEFTSettlement::cmdClose_Click() {
    try {
        SettlementStep("cmdClose_Click", "1");
        forms::Unload(*this);
    } catch (const vb::VbError& e) {
        Recover(e, "cmdClose_Click");
    }
}

void frmEFTSettlement::VxQuillet_PrintReceiptEvent(const std::string& ReceiptType) {
    try {
        SettlementStep("VxQuillet_PrintReceiptEvent", ReceiptType);
        // "C", "L", "M", "S" and "A" only announce the receipt that follows.
        if (ReceiptType != "R") return;
        std::string text = vb::CStr(com::Get(Control(), "Receipt"));
        // Even an empty receipt ends up 16 characters long here, so only a run without an "R"
        // event leaves gstrSettlementReceipt empty.
        for (int i = 0; i < 8; ++i) text += kCrLf;
        gstrSettlementReceipt = text;
    } catch (const vb::VbError& e) {
        Recover(e, "VxQuillet_PrintReceiptEvent");
    }
}

// Takes over the outcome and leaves the printing to the timer, so the control's event returns
// first. The timer starts for a failed settlement too, which prints whatever receipt came and
// frees the buttons.
void frmEFTSettlement::VxQuillet_SettlementEvent() {
    try {
        const vb::ObjectRef& control = Control();
        gflagSettlementDone = vb::CBool(com::Get(control, "Success"));
        SettlementLog("---------------------- Inside VxQuillet_SettlementEvent VxQuillet.Success=" +
                      TrueFalse(gflagSettlementDone) + "-----");
        mvarTotalsData = vb::CStr(com::Get(control, "TotalsData"));
        tmrSettlement.Enabled(true);
    } catch (const vb::VbError& e) {
        Recover(e, "VxQuillet_SettlementEvent");
    }
}

void frmEFTSettlement::tmrSettlement_Timer() {
    // Printing hands control back to the message loop: the timer must not
    // print the same receipt again meanwhile.
    tmrSettlement.Enabled(false);
    try {
        // Totals that are empty or only spaces are skipped; the receipt is printed regardless.
        const bool totals = !vb::Trim(mvarTotalsData).empty();
        if (gflagSettleFromPOS) {
            SettlementStep("tmrSettlement_Timer", "1");
            PrintSettlement(gstrSettlementReceipt);
            SettlementStep("tmrSettlement_Timer", "2");
            if (totals) {
                SettlementStep("tmrSettlement_Timer", "3");
                PrintTotalsData();
                SettlementStep("tmrSettlement_Timer", "4");
            }
        } else {
            SettlementStep("tmrSettlement_Timer", "5");
            PrintSettlementFromBackoffice(gstrSettlementReceipt);
            SettlementStep("tmrSettlement_Timer", "6");
            if (totals) {
                SettlementStep("tmrSettlement_Timer", "7");
                PrintTotalsDataFromBackoffice();
                SettlementStep("tmrSettlement_Timer", "8");
            }
        }
    } catch (const vb::VbError& e) {
        // A failure while printing the receipt also skips the totals, as both share one try block,
        // but the buttons below are still enabled.
        ReportError(e, "tmrSettlement_Timer");
    }
    cmdSettleTransactions.Enabled(true);
    cmdClose.Enabled(true);
}

// Shared ending for failed handlers: it reports, logs and gives the buttons back. It leaves
// gflagSettlementDone alone, so a success already read from the control stands even if reading the
// totals then fails.
void frmEFTSettlement::Recover(const vb::VbError& e, const char* procedure) {
    ReportError(e, procedure);
    SettlementLog(std::string(procedure) + " Error");
    SettlementLog(" Errror : " + e.Description());
    cmdSettleTransactions.Enabled(true);
    cmdClose.Enabled(true);
}

} // namespace vx::eft
