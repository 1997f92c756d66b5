// frmUKPopupPrinter.cpp - the UK popup's OPOS receipt printer set-up
// (SetOPOSProperties, SetOPOSPropertiesPOS2009) and release (ResetPrinter),
// and the refusal of cash-back for a customer who is not present.
#include "eft/data/modSessionRows.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/data/modSessionStartup.h"
#include "eft/uk_screen/frmUKPopup.h"
#include "platform/files/VbFileStatements.h"

namespace vx::eft {

namespace {

// Opens, claims and sets up `printer` for `device`: True when the claim
// answered 0. The properties are set whatever the claim answered, as the
// original did; OPOS answers codes, so only a run-time error of the control
// layer reaches the caller, with `step` at the failing call.
bool OpenReceiptStation(opos::OPOSPOSPrinter& printer, const std::string& device, std::int32_t& step) {
    step = 2;
    printer.Open(device);
    step = 3;
    const bool claimed = printer.ClaimDevice(1000) == 0;
    step = 4;
    printer.SetMapMode(4);
    step = 5;
    printer.SetDeviceEnabled(true);
    step = 6;
    printer.SetRecLetterQuality(true);
    step = 7;
    printer.SetRecLineChars(45);
    return claimed;
}

} // namespace

bool frmUKPopup::SetOPOSProperties() {
    std::int32_t step = 1;
    try {
        if (Mode() == cActivateSelvanePellam) return false;
        // The device is the register's receipt printer that LoadPrinterSettings named.
        return OpenReceiptStation(OPOSPOSPrinter1, gstrActivePrinterName, step);
    } catch (const vb::VbError& e) {
        msgError(e, "SetOPOSProperties in UKPopUp", step);
        return false;
    }
}

bool frmUKPopup::SetOPOSPropertiesPOS2009(const std::string& strDeviceName) {
    std::int32_t step = 1;
    try {
        const bool result = OpenReceiptStation(OPOSPOSPrinter1, strDeviceName, step);
        step = 8;
        Trace("-----------------------------SetOPOSPropertiesPOS2009: " + strDeviceName + ":" +
              (result ? "True" : "False") + "  1---------------------------");
        return result;
    } catch (const vb::VbError& e) {
        msgError(e, "SetOPOSPropertiesPOS2009 in UKPopUp", step);
        return false;
    }
}

void frmUKPopup::ResetPrinter() {
    std::int32_t step = 1;
    try {
        OPOSPOSPrinter1.SetDeviceEnabled(false);
        step = 2;
        OPOSPOSPrinter1.ReleaseDevice();
        step = 3;
        OPOSPOSPrinter1.Close();
    } catch (const vb::VbError& e) {
        msgError(e, "ResetPrinter in UKPopUp", step);
    }
}

bool frmUKPopup::ChkCashBackForCNP(vb::Currency cCash) {
    std::int32_t step = 1;
    try {
        Trace("In ChkCashBackForCNP ");
        step = 2;
        if (NotPresent() && cCash != vb::Currency()) {
            eft::gblnSuccess = false;
            eft::m_finished = true;
            msgResponse("CashBack is not supported when customer is not present", 0);
            return true;
        }
        return false;
    } catch (const vb::VbError& e) {
        msgError(e, "ChkCashBackForCNP in UKPopUp", step);
        return false;
    }
}

void frmUKPopup::DeleteRctFile(const std::string& strName) {
    try {
        files::Kill(gstrDataDirectory + strName);
    } catch (const vb::VbError&) {
        // A receipt file that is missing or cannot be deleted is left alone.
    }
}

} // namespace vx::eft
