// frmUSKeyboardMSR.h - the keyboard card-capture window ("Keyboard MSR"):
// a card read from a keyboard-wedge reader (its stripe arrives as key
// strokes), keyed in by hand, or swiped again for a void or refund, into the
// caller's card record.
//
// Exports: frmUSKeyboardMSR.
//
// Model. One shared instance (forms::DefaultInstance); a popup sets OrgState,
// calls GetTrackInfo with its clsTrackData and unloads the window, then
// reads the record's CardReadState and m_State (4 after a completed
// capture). The screen follows m_State: 2 Swipe (countdown, OK reads
// "&Manual" and holds the focus, so the reader's characters arrive on it),
// 3 Manual (the entry fields), 10 Void and 11 Refund (the original payment,
// swiped again and compared). The countdown runs on the 1000 ms timer and
// shares gintTimerCount with the popups (PopupShared.h). Everything runs on
// the host's GUI thread.
#pragma once

#include <cstdint>
#include <string>

#include "eft/session/clsTrackData.h"
#include "platform/com/WithEvents.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"

namespace vx::eft {

class frmUSKeyboardMSR : public forms::Form {
public:
    frmUSKeyboardMSR();

    // Captures a card into `objTrackData` (a counted record, as the popups
    // make it: the window holds it with its events while it is loaded);
    // True only after an accepted manual entry. With popups not modal the window is laid out, not
    // shown, and the call answers False at once.
    bool GetTrackInfo(clsTrackData& objTrackData);
    // The screen restored after a swipe on the void/refund screen.
    void OrgState(std::int32_t state) { mlngOrgState = state; }
    // The gift-card option was chosen for a manual entry.
    bool CardType() const { return mblnGiftCard; }

    // --- Controls ------------------------------------------------------------------
    forms::Frame fraAutomatic{this, "fraAutomatic"};
    forms::Label lblSwipe{this, "lblSwipe"};
    forms::ProgressBar prbProgress{this, "prbProgress"};
    forms::Label lblTimeLeft{this, "lblTimeLeft"};
    forms::Frame fraManual{this, "fraManual"};
    forms::OptionButton optCrDr{this, "optCrDr"};
    forms::OptionButton OptGC{this, "OptGC"};
    forms::Label lblPAN{this, "lblPAN"};
    forms::TextBox txtPAN{this, "txtPAN"};
    forms::Label lblExpiryMonth{this, "lblExpiryMonth"};
    forms::TextBox txtExpiryMonth{this, "txtExpiryMonth"};
    forms::Label lblExpiryYear{this, "lblExpiryYear"};
    forms::TextBox txtExpiryYear{this, "txtExpiryYear"};
    forms::Label lblAddress{this, "lblAddress"};
    forms::TextBox txtAddress{this, "txtAddress"};
    forms::Label lblZIPCode{this, "lblZIPCode"};
    forms::TextBox txtZIPCode{this, "txtZIPCode"};
    forms::Label lblCVV{this, "lblCVV"};
    forms::TextBox txtCVV{this, "txtCVV"};
    forms::Label lblCardScheme{this, "lblCardScheme"};
    forms::TextBox txtCardScheme{this, "txtCardScheme"};
    forms::Label lblAuthCode{this, "lblAuthCode"};
    forms::TextBox txtAuthCode{this, "txtAuthCode"};
    forms::Label lblReaderMsgCaption{this, "lblReaderMsgCaption"};
    forms::Label lblReaderMsg{this, "lblReaderMsg"};
    forms::Frame fraVoidRefund{this, "fraVoidRefund"};
    forms::Label lblOrgHeading{this, "lblOrgHeading"};
    forms::Label lblOrgAuthorisationCode{this, "lblOrgAuthorisationCode"};
    forms::TextBox txtOrgAuthorisationCode{this, "txtOrgAuthorisationCode"};
    forms::Label lblOrgAmount{this, "lblOrgAmount"};
    forms::TextBox txtOrgAmount{this, "txtOrgAmount"};
    forms::Label lblOrgTransactionDate{this, "lblOrgTransactionDate"};
    forms::DTPicker dtpOrgTransactionDate{this, "dtpOrgTransactionDate"};
    forms::Label lblOrgAccountNumber{this, "lblOrgAccountNumber"};
    forms::TextBox txtOrgAccountNumber{this, "txtOrgAccountNumber"};
    forms::Label lblOrgExpiryDate{this, "lblOrgExpiryDate"};
    forms::TextBox txtOrgExpiryDate{this, "txtOrgExpiryDate"};
    forms::CommandButton cmdSwipe{this, "cmdSwipe"};
    forms::CommandButton cmdManual{this, "cmdManual"};
    forms::CommandButton cmdok{this, "cmdok"};
    forms::CommandButton cmdCancel{this, "cmdCancel"};
    forms::TextBox txtRawTrack1{this, "txtRawTrack1"};
    forms::TextBox txtRawTrack2{this, "txtRawTrack2"};
    forms::Timer tmrWait{this, "tmrWait"};

    // --- Fields ----------------------------------------------------------------------
    clsTrackData* m_objTrackData = nullptr;
    // The record's Track2Read, while the window is loaded.
    com::WithEvents mTrackEvents;
    bool mblnTrack2Read = false;
    std::string mstrTrackBuffer;
    bool mblnVoidRefund = false;
    std::int32_t mlngOrgState = 0;
    bool mblnGiftCard = false;
    bool mblnResult = false;

    // --- Steps -----------------------------------------------------------------------
    void LayOut();
    void ShowCardData();
    bool ValidateData();
    bool CheckOriginalCard(std::int32_t state);
    void cmdok_Click();
    void cmdCancel_Click();
    void cmdSwipe_Click();
    void cmdManual_Click();
    void tmrWait_Timer();

protected:
    void Design() override;
    void Form_Load() override;
    void Form_Resize() override;
    void Form_KeyDown(int& KeyCode, int Shift) override;
    void Form_QueryUnload(int& Cancel, int UnloadMode) override;
    void Form_Unload(int& Cancel) override;

private:
    // One reader character for the record (Swipe and Manual screens): the
    // whole buffer goes to its TrackData; True when that raised Track2Read.
    bool Feed(int keyAscii);
    void txtPAN_Change();
    void txtPAN_Validate();
    bool SouthAfrican() const;
    void FocusIfReachable(forms::Control& control);
};

} // namespace vx::eft
