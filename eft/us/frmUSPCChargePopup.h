// frmUSPCChargePopup.h - the PC Charge tender popup ("Electronic Funds
// Transfer - USA"): one card payment through PC Charge's exchange files,
// with the card captured in the keyboard window (or on the signature pad
// window when the till's card device is the pad), a countdown while PC Charge
// answers, and the answer's result, result record and account history.
//
// Exports: frmUSPCChargePopup, kUSPCChargePopupProgId.
//
// Model. The window is a form and an automation object
// ("EFT.frmUSPCChargePopup"); CardAuth makes one per authorisation and calls
// Automatic by name (its one member: a pre-recorded tender fails by name).
// An attempt checks the amounts (at most 9 characters as text), captures
// the card into a new clsTrackData, copies it into gobjPCChargeExch and
// shows the window modally; 2000 ms later tmrSend writes the request and
// starts tmrWait, which polls for the answer once a second and counts the
// wait down in gintTimerCount (set to 0 when the request goes out). The
// tick that reaches the time-out, finding no answer, ends the wait: the
// request is withdrawn (PCChargeKeptApprovals.h), an answer file that is no
// document removed, and a box tells the cashier. Only an answer that the
// exchange took as Sucess (its approval rule) approves; any other answer is
// shown to the cashier in a box (ReportRefusedApproval), after the void of
// an approval the rule refuses. A time-out of 0 or below counts as 1. Everything runs on the host's GUI
// thread; the entry waits for m_finished with DoEvents.
#pragma once

#include <cstdint>
#include <string>

#include "eft/session/clsTrackData.h"
#include "eft/us/clsPCChargeExch.h"
#include "platform/com/MemberTable.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/FormDispatchable.h"
#include "platform/vb/Currency.h"
#include "platform/vb/ObjectRef.h"

namespace vx::eft {

inline constexpr const char* kUSPCChargePopupProgId = "EFT.frmUSPCChargePopup";

class frmUSPCChargePopup : public forms::Form, public forms::FormDispatchable<frmUSPCChargePopup> {
public:
    frmUSPCChargePopup();
    ~frmUSPCChargePopup() override;

    static const com::MemberTable& Members();

    // One PC Charge payment of `cAmount` (negative: a return); True when it
    // was approved. Fills `OutRecord` when the payment reached a result; on a
    // debit card `cCash` becomes the cash back requested.
    bool Automatic(vb::Currency& cAmount, vb::ObjectRef& OutRecord, vb::Currency& cCash);

    // --- Controls ------------------------------------------------------------------
    forms::Frame fraAuthorising{this, "fraAuthorising"};
    forms::Label lblMessage{this, "lblMessage"};
    forms::ProgressBar prbProgress{this, "prbProgress"};
    forms::Label lblTimeLeft{this, "lblTimeLeft"};
    forms::Frame fraFinalising{this, "fraFinalising"};
    forms::Label lblAmountCaption{this, "lblAmountCaption"};
    forms::Label lblCashBackCaption{this, "lblCashBackCaption"};
    forms::Label lblGratuityCaption{this, "lblGratuityCaption"};
    forms::Label lblApprovalCodeCaption{this, "lblApprovalCodeCaption"};
    forms::Label lblResultDescriptionCaption{this, "lblResultDescriptionCaption"};
    forms::Label lblAVSCaption{this, "lblAVSCaption"};
    forms::Label lblCVVCaption{this, "lblCVVCaption"};
    forms::Label lblAmount{this, "lblAmount"};
    forms::Label lblCashBack{this, "lblCashBack"};
    forms::Label lblGratuity{this, "lblGratuity"};
    forms::Label lblApprovalCode{this, "lblApprovalCode"};
    forms::Label lblResultDescription{this, "lblResultDescription"};
    forms::Label lblAVSDescription{this, "lblAVSDescription"};
    forms::Label lblCVVDescription{this, "lblCVVDescription"};
    forms::Frame fraTimeOut{this, "fraTimeOut"};
    forms::Label lblTimeOut1{this, "lblTimeOut1"};
    forms::Label lblTimeOut2{this, "lblTimeOut2"};
    forms::CommandButton cmdok{this, "cmdok"};
    forms::CommandButton cmdHelp{this, "cmdHelp"};
    forms::CommandButton cmdCancel{this, "cmdCancel"};
    forms::Timer tmrSend{this, "tmrSend"};
    forms::Timer tmrWait{this, "tmrWait"};
    vb::ObjectRef OPOSPOSPrinter1;

    // The card record of the current attempt.
    vb::Ref<clsTrackData> m_objTrackData;

    // --- Steps -----------------------------------------------------------------------
    bool ProcessInformation(vb::Currency& cAmount, vb::Currency& cCash);
    bool InitializeTransaction(vb::Currency cAmount, vb::Currency cCash);
    bool CaptureCard();
    bool SetInitParameters();
    void tmrSend_Timer();
    void tmrWait_Timer();
    void DisplayResult();
    bool Save_Result();
    void cmdCancel_Click();
    bool SetOPOSProperties();
    void ResetPrinter();

    // The exchange object of the payment (gobjPCChargeExch, made when the
    // add-in holds none).
    static clsPCChargeExch& Exch();

protected:
    void Design() override;
    void Form_Resize() override;
    void Form_Unload(int& Cancel) override;

private:
    bool OposPrinter() const;
    void SetState(std::int32_t state);
};

} // namespace vx::eft
