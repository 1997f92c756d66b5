// frmUKPopupPrinter.cpp - the UK popup's OPOS receipt printer set-up and
// release, and the refusal of cash-back for a customer who is not present.
#include "eft/session/clsOPOS.h"
#include "eft/session/modSession.h"
#include "eft/session/modSessionStartup.h"
#include "eft/uk_screen/frmUKPopup.h"
#include "platform/files/VbFileStatements.h"

namespace vx::eft {

bool frmUKPopup::SetOPOSProperties() {
    if (Mode() == cActivateSelvanePellam) return false;
    OPOSPOSPrinter1.Open(gstrOPOSDeviceName);
    const bool claimed = OPOSPOSPrinter1.ClaimDevice(1000) == 0;
    OPOSPOSPrinter1.SetMapMode(4);
    OPOSPOSPrinter1.SetRecLetterQuality(true);
    OPOSPOSPrinter1.SetRecLineChars(45);
    OPOSPOSPrinter1.SetDeviceEnabled(true);
    return claimed;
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
