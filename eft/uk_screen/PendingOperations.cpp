// PendingOperations.cpp - call points of the UK popup whose own code belongs
// to the UK link, the popup's OK and Cancel actions, the UK slips and line
// printer and the session module, none of which is part of this build yet.
// Each keeps the name and signature its callers use and is replaced by the
// real operation:
//  - operations without a result do nothing visible;
//  - Connect_ICCClient and Connect_Portway answer False
//    (nothing was requested, no connection was made);
//  - the comms-library session steps raise a run-time error naming
//    themselves, which the entries report like any other.
//  - the line printer's own-printer set-up and card-number mask, which the
//    terminal receipts call, are complete as the line printer defines them.
// Nothing here answers True in place of an operation that did not run.
#include "eft/uk_screen/frmUKPopup.h"
#include "eft/session/modSession.h"
#include "eft/session/modSessionStartup.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

[[noreturn]] void NotInThisBuild(const std::string& name) {
    vb::Raise(5, "frmUKPopup", name + " is not available in this build");
}

} // namespace

// The UK link's connections and its wait timer.
bool frmUKPopup::Connect_ICCClient() { return false; }
bool frmUKPopup::Connect_Portway() { return false; }
void frmUKPopup::tmrWait_Timer() {}

// The comms-library session of modes 3 and 4.
bool frmUKPopup::Configure_DataBase() { NotInThisBuild("Configure_DataBase"); }
bool frmUKPopup::Validate_User() { NotInThisBuild("Validate_User"); }
bool frmUKPopup::GetAccountList() { NotInThisBuild("GetAccountList"); }
bool frmUKPopup::GetAccountDetails() { NotInThisBuild("GetAccountDetails"); }
void frmUKPopup::Disconnect_All() {}

// The OK and Cancel actions and the card-number change handler.
void frmUKPopup::cmdok_Click() {}
void frmUKPopup::cmdCancel_Click() {}
void frmUKPopup::txtPAN_Change() {}

// The UK slips.
void frmUKPopup::Print_Error() {}
void frmUKPopup::PrintMerchantCopy(const std::string& strPAN, const std::string& strExpiry) {
    (void)strPAN;
    (void)strExpiry;
}
void frmUKPopup::PrintHalfSignatureSlip() {}
void frmUKPopup::PrintHalfReversalSlip() {}
void frmUKPopup::PrintRecordSlip() {}
void frmUKPopup::Display_Error_Sendrix() {}

// The line printer's own-printer set-up and card-number mask, as the line
// printer defines them (they replace these).
bool frmUKPopup::SetOPOSPropertiesPOS2009(const std::string& strName) {
    std::int32_t step = 1;
    bool claimed = false;
    try {
        OPOSPOSPrinter1.Open(strName);
        step = 2;
        claimed = OPOSPOSPrinter1.ClaimDevice(1000) == 0;
        step = 3;
        OPOSPOSPrinter1.SetMapMode(4);
        OPOSPOSPrinter1.SetRecLetterQuality(true);
        OPOSPOSPrinter1.SetRecLineChars(45);
        OPOSPOSPrinter1.SetDeviceEnabled(true);
        step = 4;
        Trace("-----------------------------SetOPOSPropertiesPOS2009: " + strName + ":" +
              (claimed ? "True" : "False") + "  1---------------------------");
        return claimed;
    } catch (const vb::VbError& e) {
        msgError(e, "SetOPOSPropertiesPOS2009 in UKPopUp", step);
        return false;
    }
}

std::string frmUKPopup::getMaskedString(const std::string& strText) {
    if (gstrMask.empty()) {
        const std::size_t stars = strText.size() > 6 ? strText.size() - 6 : 0;
        gstrMask = "000" + std::string(stars, '*') + "000";
    }
    std::string masked = strText;
    for (std::size_t i = 0; i < masked.size(); ++i) {
        if (i >= gstrMask.size() || gstrMask[i] != '0') masked[i] = '*';
    }
    return masked;
}

} // namespace vx::eft
