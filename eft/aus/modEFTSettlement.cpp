// modEFTSettlement.cpp - the back-office settlement's module state and its
// entry (see modEFTSettlement.h).
#include "eft/aus/modEFTSettlement.h"

#include <memory>

#include "eft/aus/frmEFTSettlement.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Strings.h"
#include "platform/vb/Variant.h"

namespace vx::eft {

// Keeps the settlement's process-wide values and runs one modal window over them. Callers fill in
// the owner's services and the printer settings first; ProcessBackofficeSettlement then clears the
// result, starts the log, shows the window and reads the result once the show returns. The window
// returns nothing directly, so gflagSettlementDone carries the outcome.
SettlementOwner gSettlementOwner;

std::string gstrPrinter1Name;
EnumPrinterType genPrinter1Type = PrinterTypeOPOS;
bool gflagPrinter1Enabled = false;
std::string gstrPrinter2Name;
EnumPrinterType genPrinter2Type = PrinterTypeOPOS;
bool gflagPrinter2Enabled = false;
std::int32_t glngParentHandle = 0;
bool gflagSettlementDone = false;
bool gflagSettleFromPOS = false;
vb::ObjectRef gobjSettleSession;
std::string gstrSettlementReceipt;

namespace {

// The one window, made when first shown.
std::shared_ptr<frmEFTSettlement> gfrmEFTSettlement;

std::string TrueFalse(bool value) { return value ? "True" : "False"; }

} // namespace

void SettlementLog(const std::string& line) {
    if (gSettlementOwner.log) gSettlementOwner.log(line);
}

void SettlementStep(const std::string& procedure, const std::string& step) {
    SettlementLog("---------------------- Inside " + procedure + " " + step + " ---------------");
}

void ShowEFTSettlement() {
    // The window is kept after it closes, so a later show uses the same instance and finds its
    // fields as the last run left them.
    if (!gfrmEFTSettlement) gfrmEFTSettlement = forms::NewInstance<frmEFTSettlement>();
    gfrmEFTSettlement->Show(forms::vbModal);
}

bool ProcessBackofficeSettlement() {
    try {
        // Cleared before the show, so closing the window without settling answers False and not
        // the result of an earlier run.
        gflagSettlementDone = false;
        // The settlement always logs, in its own file, whatever the
        // program's logging switch says.
        if (gSettlementOwner.startLog) gSettlementOwner.startLog();
        SettlementLog(vb::Space(88));
        SettlementLog("!!!!!!!!!!!!!Started logging date at time:" + vb::CStr(vb::Variant(vb::Now())) +
                      "!!!!!!!!!!!!!");
        SettlementLog("---------------------- Vx Tender Version : " + gSettlementOwner.version + " ---------------");
        SettlementLog("---------------------- Inside ProcessBackofficeSettlement of VeRovudaSettlement ---------------");
        SettlementStep("ProcessBackofficeSettlement", "1");
        // An earlier POS settlement in the same process may have left this True, which would send
        // the receipts to the register printers.
        gflagSettleFromPOS = false;
        // Blocks until the window is closed; the flag must not be read before that.
        ShowEFTSettlement();
        SettlementStep("ProcessBackofficeSettlement", "2");
        SettlementLog("---------------------- Inside ProcessBackofficeSettlement gflagSettlementDone =" +
                      TrueFalse(gflagSettlementDone) + "------");
        return gflagSettlementDone;
    } catch (const vb::VbError&) {
        SettlementLog("Error ahndling of PocessBackofficeSettlement 2 ---------------");
        return false;
    }
}

void ResetEFTSettlementState() {
    // The window is unloaded while the owner's services and settings still stand, because its
    // unload code may use them. Clearing them first would leave that code without a log or an
    // error box.
    if (gfrmEFTSettlement && gfrmEFTSettlement->IsLoaded()) forms::Unload(*gfrmEFTSettlement);
    gfrmEFTSettlement.reset();
    gSettlementOwner = SettlementOwner{};
    gstrPrinter1Name.clear();
    genPrinter1Type = PrinterTypeOPOS;
    gflagPrinter1Enabled = false;
    gstrPrinter2Name.clear();
    genPrinter2Type = PrinterTypeOPOS;
    gflagPrinter2Enabled = false;
    glngParentHandle = 0;
    gflagSettlementDone = false;
    gflagSettleFromPOS = false;
    gobjSettleSession = vb::ObjectRef();
    gstrSettlementReceipt.clear();
}

} // namespace vx::eft
