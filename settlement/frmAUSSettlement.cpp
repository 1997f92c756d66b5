// frmAUSSettlement.cpp - the Australian settlement program's window (see
// frmAUSSettlement.h).
#include "settlement/frmAUSSettlement.h"

#include <map>

#include "platform/com/LateBinding.h"
#include "platform/forms/Window.h"
#include "platform/vb/Variant.h"
#include "settlement/SettlementServices.h"
#include "settlement/modAUSSettlement.h"

namespace vx::settlement::aus {

namespace {

constexpr std::int32_t kReceiptStation = 2;
// The claim may hold up the GUI thread for this long, one second, while another program has the
// printer.
constexpr std::int32_t kClaimTimeoutMs = 1000;
constexpr const char* kPrinterQuestion =
    "Please Check The Printer Status. Select Yes To Continue Without Receipt. Select No To Cancel The Transaction.";

void LogError(const char* procedure, const vb::VbError& e) {
    if (auto* log = TheProgramLog()) log->Line(std::string("Error in ") + procedure + " : " + e.Description());
}

} // namespace

// The handler is set here, but events arrive only once Form_Load connects the control. An event
// without arguments is passed on as an empty type, which matches no branch and is just traced.
frmAUSSettlement::frmAUSSettlement() : forms::Form("frmEFTSettlement") {
    mQuilletEvents.On("PrintReceiptEvent", [this](std::span<vb::Variant> args) {
        VxQuillet_PrintReceiptEvent(args.empty() ? std::string() : vb::CStr(args[0]));
    });
}

frmAUSSettlement::~frmAUSSettlement() = default;

void frmAUSSettlement::Design() {
    Caption("Vx EFT Settlement");
    Width(5400);
    Height(3300);
    Frame1.Move(120, 60, 5055, 2655);
    Image1.Move(240, 300, 1305, 1785);
    Image1.Container(&Frame1);
    cmdSettleTransactions.Caption("Settle Transactions");
    cmdSettleTransactions.Move(1800, 600, 3000, 495);
    cmdSettleTransactions.Container(&Frame1);
    cmdClose.Caption("Close");
    cmdClose.Move(1800, 1500, 3000, 495);
    cmdClose.Container(&Frame1);
    VxQuillet.Move(0, 0, 480, 480);
    cmdSettleTransactions.Click = [this] { cmdSettleTransactions_Click(); };
    cmdClose.Click = [this] { cmdClose_Click(); };
}

void frmAUSSettlement::Form_Load() {
    mstrReceiptName.clear();
    Trace("Form_Load", 1);
    // The control must be connected before the operator can settle. Without its "R" event, Close
    // would stay disabled after a successful DoSettlement.
    mQuilletEvents.Set(VxQuillet.ComObject());
    // Never entered from a session here; the parent handle is never set, so
    // the window stays a top-level window.
    Trace("Form_Load", 2);
    forms::SetParent(hWnd(), 0);
    Trace("Form_Load", 3);
}

void frmAUSSettlement::Form_Unload(int& Cancel) {
    (void)Cancel;
    // Letting go of the control here keeps its events from reaching a window that is being
    // unloaded.
    mQuilletEvents.Set(vb::ObjectRef());
}

void frmAUSSettlement::cmdSettleTransactions_Click() {
    try {
        Trace("cmdSettleTransactions_Click", 1);
        // Both buttons go off before the control is called, so a second click cannot start another
        // settlement. After a successful call Settle stays off, which gives one settlement per
        // window.
        cmdSettleTransactions.Enabled(false);
        cmdClose.Enabled(false);
        const vb::ObjectRef& control = VxQuillet.ComObject();
        // Error 91 is "Object variable not set". It lands in the handler below, which shows it and
        // gives both buttons back.
        if (!control) vb::Raise(91);
        // DoSettlement takes no arguments, so everything it needs to know is set on the control
        // first.
        com::Let(control, "DialogPosition", vb::Variant(std::string("Center")));
        com::Let(control, "DialogTitle", vb::Variant(std::string("Vx EFT Settlement")));
        com::Let(control, "DialogType", vb::Variant(std::string("normal")));
        com::Let(control, "PrintSystem", vb::Variant(std::string("OPOS")));
        com::Let(control, "ReceiptAutoPrint", vb::Variant(false));
        com::Let(control, "CutReceipt", vb::Variant(true));
        com::Let(control, "TxnType", vb::Variant(std::string("S")));
        Trace("cmdSettleTransactions_Click", 2);
        // Close is still disabled when this call returns normally; the receipt event enables it.
        com::Call(control, "DoSettlement");
        Trace("cmdSettleTransactions_Click", 3);
    } catch (const vb::VbError& e) {
        // Nothing was sent: the window must stay closable.
        LogError("cmdSettleTransactions_Click", e);
        msgSettlementResponse(e.Description());
        cmdSettleTransactions.Enabled(true);
        cmdClose.Enabled(true);
    }
}

void frmAUSSettlement::cmdClose_Click() { forms::Unload(*this); }

// The control announces a receipt in separate events. "S" just stores "Settlement Receipt" as the
// name, while "R" prints the text.
void frmAUSSettlement::VxQuillet_PrintReceiptEvent(const std::string& ReceiptType) {
    static const std::map<std::string, std::string> kNames = {{"C", "Customer Receipt"},
                                                              {"L", "Logon Receipt"},
                                                              {"M", "Merchant Receipt"},
                                                              {"S", "Settlement Receipt"},
                                                              {"A", "Audit Receipt"}};
    try {
        Trace("VxQuillet_PrintReceiptEvent", 1);
        if (ReceiptType == "R") {
            Trace("VxQuillet_PrintReceiptEvent", 2);
            // The event carries only the type; the text has to be fetched from the control.
            const std::string text = vb::CStr(com::Get(VxQuillet.ComObject(), "Receipt"));
            PrintSettlement(text);
            // This also runs when PrintSettlement returned without printing because the printer is
            // not an OPOS one.
            cmdClose.Enabled(true);
            Trace("VxQuillet_PrintReceiptEvent", 3);
        } else if (auto it = kNames.find(ReceiptType); it != kNames.end()) {
            mstrReceiptName = it->second;
        }
    } catch (const vb::VbError& e) {
        // A receipt that cannot be printed must not leave the window stuck.
        LogError("VxQuillet_PrintReceiptEvent", e);
        msgSettlementResponse(e.Description());
        cmdClose.Enabled(true);
    }
    // Reached after success and after a handled error alike. A type "C" leaves traces 1 and 4, and
    // a print that raised leaves 1, 2 and 4.
    Trace("VxQuillet_PrintReceiptEvent", 4);
}

// Runs inside the receipt event, whose handler takes any VbError raised here, logs it and enables
// Close.
void frmAUSSettlement::PrintSettlement(const std::string& text) {
    Trace("PrintSettlement", 1);
    SetPrinterProperties();
    // The type was just refreshed by SetPrinterProperties. Any value but 4 ends the print here
    // without a message.
    if (glngPrinterType != AUSPrinterOPOS) return;
    // Disable, release and close undo enable, claim and open in reverse order. They run first to
    // clear what an earlier print that broke off may have left behind.
    OPOSPOSPrinter1.SetDeviceEnabled(false);
    Trace("PrintSettlement", 2);
    OPOSPOSPrinter1.ReleaseDevice();
    Trace("PrintSettlement", 3);
    OPOSPOSPrinter1.Close();
    Trace("PrintSettlement", 4);
    OPOSPOSPrinter1.Open(gstrPrinterName);
    // An already open printer is reported to the operator, and the print then carries on.
    if (OPOSPOSPrinter1.OpenResult() == opos::OPOS_OR_ALREADYOPEN) {
        msgSettlementResponse("Printer Is Already Open.");
        Trace("PrintSettlement", 5);
    }
    Trace("PrintSettlement", 6);
    // OPOS printers are exclusive-use devices, so the claim has to come before enabling.
    OPOSPOSPrinter1.ClaimDevice(kClaimTimeoutMs);
    Trace("PrintSettlement", 7);
    OPOSPOSPrinter1.SetDeviceEnabled(true);
    Trace("PrintSettlement", 8);
    mblnPrintCancelled = false;
    if (!OPOSPOSPrinter1.DeviceEnabled()) {
        mblnPrintCancelled = !msgSettlementConfirm(kPrinterQuestion);
        Trace("PrintSettlement", 9);
    }
    OPOSPOSPrinter1.PrintNormal(kReceiptStation, text);
    // ESC |fP is the OPOS sequence that feeds the paper up to the cutter and cuts it. Sent after
    // the text, it keeps the last lines on this receipt.
    OPOSPOSPrinter1.PrintNormal(kReceiptStation, std::string(1, '\x1b') + "|fP");
    Trace("PrintSettlement", 10);
    // The printer is handed back after each print, so that other programs on the till can claim
    // it.
    OPOSPOSPrinter1.SetDeviceEnabled(false);
    Trace("PrintSettlement", 11);
    OPOSPOSPrinter1.ReleaseDevice();
    Trace("PrintSettlement", 12);
    OPOSPOSPrinter1.Close();
    Trace("PrintSettlement", 13);
}

} // namespace vx::settlement::aus
