// frmAUSPopupEvents.cpp - the Australian popup's load, activation, repaint
// and unload, Cancel, the OPOS reader's and printer's events, the control's
// progress, display and card-query events, and the card names.
#include "eft/aus/frmAUSPopup.h"
#include "eft/aus/AUSTrace.h"

#include "eft/session/PopupShared.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/clsLog.h"
#include "eft/shared/clsTranslate.h"
#include "platform/com/LateBinding.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

void frmAUSPopup::Form_Load() {
    try {
        AUSStep("Form_Load", "1");
        fraManual.Visible(false);
        Caption(gobjTranslate ? gobjTranslate->TranslateString("Vx EFT") : "Vx EFT");
        if (gobjTranslate) gobjTranslate->Translate(*this);
        mQuilletEvents.Set(VxQuillet.ComObject());
        AUSStep("Form_Load", "2");
    } catch (const vb::VbError& e) {
        AUSReportFault(e, "", "---------------------- Inside Form_Load  Error ---------------");
    }
}

void frmAUSPopup::Form_Activate() {
    AUSStep("Form_Activate", "1");
    if (gflagPreRecorded && !mblnActivated) {
        // One transaction per authorisation: a second one would be refused
        // as busy and booked as a decline while the first may be approved.
        mblnActivated = true;
        fraManual.Visible(false);
        cmdTransaction_Click();
    }
    AUSStep("Form_Activate", "4");
}

void frmAUSPopup::Form_Paint() {
    if (gflagPreRecorded) fraManual.Visible(false);
}

void frmAUSPopup::Form_Unload(int& Cancel) {
    (void)Cancel;
    AUSStep("Form_Unload", "1");
    // The caller unloads the popup as soon as the result is in, which stops
    // the print timer: copies still waiting for it are printed now.
    if (tmrEFTPOS.Enabled()) tmrEFTPOS_Timer();
    tmrWait.Enabled(false);
    mblnAnswered = true;
    if (!m_finished) {
        // Closed from its frame with the transaction still open: as Cancel.
        OutRecord& shared = WorkingOutRecord();
        shared.Result = "-31";
        shared.Message = "Cancelled";
        m_DidItWork = false;
        m_finished = true;
    }
    if (const vb::ObjectRef& control = VxQuillet.ComObject()) com::Call(control, "DoReset");
    mQuilletEvents.Set(vb::ObjectRef());
}

void frmAUSPopup::cmdCancel_Click() {
    try {
        AUSTrace("---------------------- Inside cmdCancel_Click  Start 1---------------");
        OutRecord& shared = WorkingOutRecord();
        shared.Result = "-31";
        shared.Message = "Cancelled";
        m_DidItWork = false;
        m_finished = true;
        tmrWait.Enabled(false);
        mblnAnswered = true;
        m_State = Ready;
        if (gCardAuth.PopupModal) Hide();
        forms::Unload(*this);
    } catch (const vb::VbError& e) {
        AUSReportFault(e, "", "---------------------- Inside cmdCancel_Click  Error ---------------");
    }
}

void frmAUSPopup::OPOSMSR1_DataEvent(std::int32_t Status) {
    (void)Status;
    AUSStep("OPOSMSR1_DataEvent", "1");
    txtRaw.Text(OPOSMSR1.Track2Data());
    gCardReadState = DataRead;
    OPOSMSR1.SetDeviceEnabled(false);
    OPOSMSR1.ReleaseDevice();
    OPOSMSR1.Close();
    AUSStep("OPOSMSR1_DataEvent", "2");
}

void frmAUSPopup::OPOSPOSPrinter1_StatusUpdateEvent(std::int32_t Data) {
    AUSStep("OPOSPOSPrinter1_StatusUpdateEvent", "1");
    static const char* const kStatus[] = {"Closed", "Idle", "Busy", "Error"};
    if (Data >= 1 && Data <= 4) msgResponse(kStatus[Data - 1], 0);
    AUSStep("OPOSPOSPrinter1_StatusUpdateEvent", "2");
}

void frmAUSPopup::VxQuillet_DisplayEvent() {
    AUSTrace("---------------------- Inside VxQuillet_DisplayEvent ---------------");
    AUSTrace("---------------------- Inside VxQuillet_DisplayEvent DataField  = " +
          vb::CStr(com::Get(VxQuillet.ComObject(), "DataField")));
}

void frmAUSPopup::VxQuillet_InProgress(bool InProgress) {
    (void)InProgress;
    AUSTrace("---------------------- Inside VxQuillet_InProgress   ---------------");
    lblStatus.Caption("Please Insert/Swipe Card....");
}

void frmAUSPopup::VxQuillet_QueryCardEvent() {
    AUSTrace("---------------------- Inside VxQuillet_QueryCardEvent   ---------------");
    txtPAN.Text(vb::CStr(com::Get(VxQuillet.ComObject(), "Track2")));
}

std::string frmAUSPopup::GetCardName(std::int16_t CardType) {
    AUSStep("GetCardName", "1");
    static const char* const kNames[] = {"Unknown", "DEBIT CARD",         "BANKCARD", "MASTERCARD", "VISA",
                                         "AMERICAN EXPRESS", "DINERS CLUB", "JCB", "PRIVATE LABEL CARD",
                                         "JCB",     "",                   "JCB",      "OTHER"};
    const std::string name = CardType >= 0 && CardType <= 12 ? kNames[CardType] : "";
    AUSStep("GetCardName", "1");
    return name;
}

} // namespace vx::eft
