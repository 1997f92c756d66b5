// frmEFTSettlementPrinting.cpp - the settlement window's printer checks and
// its printing: the settlement receipt and the totals receipt built from
// the control's TotalsData, on the window's own OPOS control in the back
// office, on the register printers of the session in the POS mode.
#include "eft/aus/frmEFTSettlement.h"

#include "eft/aus/modEFTSettlement.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/MessageQueue.h"
#include "platform/vb/Strings.h"
#include "platform/vb/Variant.h"

namespace vx::eft {

namespace {

// Sends receipt text to at most two printers by two parallel routes: the window's single OPOS
// control, reused for one named device after the other, or the register printer objects reached by
// late binding through gobjSettleSession. On each route the check and the printing select printers
// with the same filter, and the check gives each printer up again so that the printing can claim
// it. The totals methods first turn mvarTotalsData into fields and then into text, and an empty
// text stops them before a printer is touched. Errors pass to the caller from the checks and the
// settlement receipt, but end inside the totals methods.
constexpr const char* kCrLf = "\r\n";
constexpr std::int32_t kReceiptStation = 2;
constexpr std::int32_t kClaimTimeoutMs = 1000;
constexpr const char* kAlreadyOpen = "Printer Is Already Open.";
constexpr const char* kClaimQuestion =
    "Please Check The Printer Status. Select Yes To Continue Without Receipt. Select No To Cancel The Transaction.";
const char* const kRegisterPrinters[] = {"receiptprinter", "receiptprinter2"};

// With no confirm service set, a printer problem counts as answered No and the check that asked
// returns False.
bool Confirm(const std::string& text) { return gSettlementOwner.confirm && gSettlementOwner.confirm(text); }

void Response(const std::string& text) {
    if (gSettlementOwner.response) gSettlementOwner.response(text);
}

// The name is a reference to the module setting, so an entry must not outlive that string; type
// and enabled are copies. The list is built anew for each check or print and so follows changed
// settings.
struct BackOfficePrinter {
    const std::string& name;
    EnumPrinterType type;
    bool enabled;
};

// The back office prints only on OPOS printers that are enabled and named.
bool Usable(const BackOfficePrinter& p) {
    // Trimming serves the test alone: a name of blanks counts as unnamed, while Open receives the
    // name exactly as set.
    return p.enabled && !vb::Trim(p.name).empty() && p.type == PrinterTypeOPOS;
}

std::vector<BackOfficePrinter> BackOfficePrinters() {
    return {{gstrPrinter1Name, genPrinter1Type, gflagPrinter1Enabled},
            {gstrPrinter2Name, genPrinter2Type, gflagPrinter2Enabled}};
}

vb::ObjectRef RegisterPrinter(const char* member) {
    return com::GetPath(gobjSettleSession, std::string("Register.") + member).GetObject();
}

bool IsOposRegisterPrinter(const vb::ObjectRef& printer) {
    // PrintEnabled is tested first, so PrinterType is not read from a printer that is disabled.
    // Type 0 is PrinterTypeOPOS.
    return vb::CBool(com::Get(printer, "PrintEnabled")) && vb::CLng(com::Get(printer, "PrinterType")) == 0;
}

// One line of the totals receipt: the label, blanks up to column 27, the value.
std::string TotalsLine(const char* label, const std::string& value) {
    // "Purchase Amount" has 15 characters, so 11 blanks follow and the value starts in column 27.
    // A label may have at most 26 characters, or the blank count turns negative.
    return std::string(label) + vb::Space(26 - vb::Len(label)) + value + kCrLf;
}

std::string Text(const vb::Currency& value) { return vb::CStr(vb::Variant(value)); }

} // namespace

// Tries each usable printer in turn and stops at the first one that ends the settlement. With no
// usable printer the loop skips both entries and the answer is True, so asking about that case is
// left to the caller.
bool frmEFTSettlement::CheckPrinterStatus() {
    int number = 0;
    for (const BackOfficePrinter& p : BackOfficePrinters()) {
        ++number;
        if (!Usable(p)) continue;
        SettlementStep("CheckPrinterStatus", std::to_string(number));
        // Both printers share this one control, so whatever device it may still hold is given up
        // before the next name is opened.
        OPOSPOSPrinter1.SetDeviceEnabled(false);
        OPOSPOSPrinter1.ReleaseDevice();
        OPOSPOSPrinter1.Close();
        OPOSPOSPrinter1.Open(p.name);
        // Only the already-open result ends the check here; after other open results the claim
        // decides.
        if (OPOSPOSPrinter1.OpenResult() == opos::OPOS_OR_ALREADYOPEN) {
            Response(kAlreadyOpen);
            return false;
        }
        // The question is asked only when the claim fails. Yes goes on exactly as a good claim
        // does, No closes the device and ends the check.
        if (OPOSPOSPrinter1.ClaimDevice(kClaimTimeoutMs) != opos::OPOS_SUCCESS && !Confirm(kClaimQuestion)) {
            OPOSPOSPrinter1.Close();
            return false;
        }
        OPOSPOSPrinter1.SetDeviceEnabled(true);
        OPOSPOSPrinter1.Close();
    }
    return true;
}

// A printer that is switched off leads straight to the question without a claim; one that is on is
// claimed as a trial. Each Yes moves on to the next printer, and a single No ends the check with
// False.
bool frmEFTSettlement::CheckPrinterStatusForPOS() {
    bool answer = true;
    for (const char* member : kRegisterPrinters) {
        const vb::ObjectRef printer = RegisterPrinter(member);
        if (!IsOposRegisterPrinter(printer)) continue;
        SettlementStep("CheckPrinterStatusForPOS", member);
        if (vb::CBool(com::Get(printer, "ison"))) {
            com::Call(printer, "Release");
            com::Call(printer, "claim");
            // The outcome of the claim is read from the session's Status object, not from the call
            // itself. Status belongs to the session and not to one printer, so a failure is
            // cleared before the check goes on.
            answer = vb::CBool(com::GetPath(gobjSettleSession, "Status.OK"));
            if (!answer) {
                com::Call(com::Get(gobjSettleSession, "Status").GetObject(), "Clear");
                if (!Confirm(kClaimQuestion)) return false;
                answer = true;
            }
            // Reached after a good claim and after a Yes, so the trial claim is not kept until
            // PrintOnRegister makes its own.
            com::Call(printer, "Release");
        } else if (!Confirm(kClaimQuestion)) {
            return false;
        }
    }
    return answer;
}

void frmEFTSettlement::PrintOnPrinter(const std::string& device, const std::string& text) {
    OPOSPOSPrinter1.Open(device);
    // Printing is tried all the same: the receipt is the only record.
    if (OPOSPOSPrinter1.OpenResult() == opos::OPOS_OR_ALREADYOPEN) Response(kAlreadyOpen);
    // OPOS wants an exclusive device claimed before it is enabled and enabled before it prints;
    // the steps after the cut undo this in reverse order.
    OPOSPOSPrinter1.ClaimDevice(kClaimTimeoutMs);
    OPOSPOSPrinter1.SetDeviceEnabled(true);
    OPOSPOSPrinter1.PrintNormal(kReceiptStation, text);
    OPOSPOSPrinter1.CutPaper(100);
    OPOSPOSPrinter1.SetDeviceEnabled(false);
    OPOSPOSPrinter1.ReleaseDevice();
    OPOSPOSPrinter1.Close();
}

// The two printers follow the same steps except for one DoEvents: printer 2 has it before its
// device is enabled, printer 1 after. Each DoEvents lets waiting window messages run, so other
// handlers of the window can be entered in the middle of a print.
void frmEFTSettlement::PrintOnRegister(const std::string& text) {
    int number = 0;
    for (const char* member : kRegisterPrinters) {
        ++number;
        const vb::ObjectRef printer = RegisterPrinter(member);
        if (!IsOposRegisterPrinter(printer) || !vb::CBool(com::Get(printer, "ison"))) continue;
        com::Call(printer, "Release");
        forms::DoEvents();
        com::Call(printer, "claim");
        if (number == 2) forms::DoEvents();
        // PrintNormal goes to the printer object itself, while DeviceEnabled and CutPaper are
        // members of the object its CO returns.
        const vb::ObjectRef co = com::Get(printer, "CO").GetObject();
        com::Let(co, "DeviceEnabled", vb::Variant(true));
        if (number == 1) forms::DoEvents();
        com::Call(printer, "PrintNormal", vb::Variant(kReceiptStation), vb::Variant(text));
        forms::DoEvents();
        com::Call(co, "CutPaper", vb::Variant(100));
        forms::DoEvents();
        com::Call(printer, "Release");
        com::Let(co, "DeviceEnabled", vb::Variant(false));
    }
}

// Each usable printer gets its own full copy. Errors are not caught here, unlike in the totals
// printing.
void frmEFTSettlement::PrintSettlementFromBackoffice(const std::string& strText) {
    for (const BackOfficePrinter& p : BackOfficePrinters()) {
        if (Usable(p)) PrintOnPrinter(p.name, strText);
    }
}

void frmEFTSettlement::PrintSettlement(const std::string& strText) { PrintOnRegister(strText); }

void frmEFTSettlement::GenerateTotalsReceipt() {
    // Emptied first: totals that cannot be read print nothing rather than
    // the totals of an earlier settlement.
    mstrTotalsReceipt.clear();
    // The data is read by fixed positions counted from 1: heading 1-20, then amount and count
    // pairs at 21 and 30, 33 and 42, 45 and 54, the sign at 57, and the total at 58 and 67. That
    // makes 69 characters; data ending before position 67 leaves the last count an empty text,
    // which does not convert.
    const std::string& d = mvarTotalsData;
    // The nine characters are converted as they stand, without scaling: "000012.50" becomes 12.5,
    // not 1250 or 0.125.
    auto amount = [&d](int start) { return vb::CCur(vb::Variant(vb::Mid(d, start, 9))); };
    auto count = [&d](int start) { return vb::CLng(vb::Variant(vb::Mid(d, start, 3))); };
    try {
        const std::string heading = vb::Mid(d, 1, 20);
        const vb::Currency purchaseAmount = amount(21);
        const std::int32_t purchaseCount = count(30);
        const vb::Currency cashOutAmount = amount(33);
        const std::int32_t cashOutCount = count(42);
        const vb::Currency refundAmount = amount(45);
        const std::int32_t refundCount = count(54);
        const std::string totalSign = vb::Mid(d, 57, 1);
        const vb::Currency totalAmount = amount(58);
        const std::int32_t totalCount = count(67);
        // The members are set only after every field has converted, so a failure halfway leaves
        // the earlier set whole instead of mixing two settlements.
        mstrHeading = heading;
        mcurPurchaseAmount = purchaseAmount;
        mlngPurchaseCount = purchaseCount;
        mcurCashOutAmount = cashOutAmount;
        mlngCashOutCount = cashOutCount;
        mcurRefundAmount = refundAmount;
        mlngRefundCount = refundCount;
        mstrTotalSign = totalSign;
        mcurTotalAmount = totalAmount;
        mlngTotalCount = totalCount;
    } catch (const vb::VbError&) {
        return;
    }
    // Centres the heading in 40 columns: 20 characters give an indent of 10. CInt rounds halves to
    // the even number, so 17 characters (11.5) give 12 and 19 (10.5) give 10. The heading has at
    // most 20 characters, so the indent cannot be negative.
    const std::int32_t indent = vb::CInt(vb::Variant((40.0 - vb::Len(mstrHeading)) / 2));
    std::string receipt = vb::Space(indent) + mstrHeading + kCrLf + kCrLf;
    receipt += TotalsLine("Purchase Amount", Text(mcurPurchaseAmount));
    receipt += TotalsLine("Purchase Count", std::to_string(mlngPurchaseCount));
    receipt += TotalsLine("Cash-out Amount", Text(mcurCashOutAmount));
    receipt += TotalsLine("Cash-out Count", std::to_string(mlngCashOutCount));
    receipt += TotalsLine("Refund Amount", Text(mcurRefundAmount));
    receipt += TotalsLine("Refund Count", std::to_string(mlngRefundCount));
    // The sign is printed on a line of its own and is not applied to the total amount.
    receipt += TotalsLine("Total Sign", mstrTotalSign);
    receipt += TotalsLine("Total Amount", Text(mcurTotalAmount));
    receipt += TotalsLine("Total Count", std::to_string(mlngTotalCount));
    mstrTotalsReceipt = receipt;
}

void frmEFTSettlement::PrintTotalsDataFromBackoffice() {
    try {
        // The text is built afresh from mvarTotalsData on each call, so the caller need not
        // generate it first.
        GenerateTotalsReceipt();
        if (mstrTotalsReceipt.empty()) return;
        for (const BackOfficePrinter& p : BackOfficePrinters()) {
            if (Usable(p)) PrintOnPrinter(p.name, mstrTotalsReceipt);
        }
    } catch (const vb::VbError&) {
        // The totals receipt is a convenience: its failure ends it quietly.
    }
}

void frmEFTSettlement::PrintTotalsData() {
    try {
        GenerateTotalsReceipt();
        if (!mstrTotalsReceipt.empty()) PrintOnRegister(mstrTotalsReceipt);
    } catch (const vb::VbError&) {
        // As in the back office.
    }
}

} // namespace vx::eft
