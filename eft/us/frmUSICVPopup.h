// frmUSICVPopup.h - the ICVerify tender popup ("Electronic Funds Transfer -
// USA"): one card payment through ICVerify's request folder, with the card
// captured in the keyboard window (or on the signature pad window when the
// till's card device is the pad), a countdown while ICVerify answers, and
// the answer's result, result record and account history.
//
// Exports: frmUSICVPopup, kUSICVPopupProgId.
//
// Model. The window is a form and an automation object ("EFT.frmUSICVPopup");
// CardAuth makes one per authorisation and calls Automatic by name. An
// attempt captures the card into a new clsTrackData, copies it into
// gobjICVerifyExch (the card type before the transaction code is chosen, so
// a debit card goes out with its debit code) and shows the window modally;
// 2000 ms later tmrSend writes the request and starts tmrWait, which looks
// for the answer once a second and counts the wait down in gintTimerCount.
// The tick that reaches the time-out, finding no answer, ends the wait: a
// request ICVerify has not taken yet is removed and a box tells the
// cashier. Only an answer the exchange took as Sucess approves; any other
// is shown to the cashier in a box (ReportRefusedApproval), after the void
// of an approval the rule refuses (ICVerifyKeptApprovals.h). A
// failure while the request is written or the answer read is shown and ends
// the wait on the time-out panel. A time-out below 1 counts as 1. Without
// modal popups the window stays hidden and the entry pumps messages until the
// answer was shown or the wait ran out. Everything runs on the host's GUI
// thread.
#pragma once

#include <cstdint>

#include "eft/session/clsTrackData.h"
#include "eft/us/clsICVerifyExch.h"
#include "platform/com/MemberTable.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/FormDispatchable.h"
#include "platform/vb/Currency.h"
#include "platform/vb/ObjectRef.h"

namespace vx::eft {

inline constexpr const char* kUSICVPopupProgId = "EFT.frmUSICVPopup";

class frmUSICVPopup : public forms::Form, public forms::FormDispatchable<frmUSICVPopup> {
public:
    frmUSICVPopup();
    ~frmUSICVPopup() override;

    static const com::MemberTable& Members();

    // One ICVerify payment of `cAmount`; True when it was approved. Copies
    // the result record into `OutRecord` only then.
    bool Automatic(vb::Currency& cAmount, vb::ObjectRef& OutRecord, vb::Currency& cCash);

    // --- Controls ------------------------------------------------------------------
    forms::Frame fraAuthorising{this, "fraAuthorising"};
    forms::Label lblMessage{this, "lblMessage"};
    forms::ProgressBar prbProgress{this, "prbProgress"};
    forms::Label lblTimeLeft{this, "lblTimeLeft"};
    forms::Frame fraComplete{this, "fraComplete"};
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
    forms::CommandButton cmdOk{this, "cmdOk"};
    forms::CommandButton cmdHelp{this, "cmdHelp"};
    forms::CommandButton cmdCancel{this, "cmdCancel"};
    forms::Timer tmrSend{this, "tmrSend"};
    forms::Timer tmrWait{this, "tmrWait"};
    vb::ObjectRef OPOSPOSPrinter1;

    // The card record of the current attempt.
    vb::Ref<clsTrackData> m_objTrackData;

    // --- Steps -----------------------------------------------------------------------
    bool ProcessTransaction(vb::Currency& cAmount, vb::Currency& cCash);
    void InitialiseTransaction(vb::Currency cAmount, vb::Currency cCash);
    bool CaptureCard();
    void LoadExchangeRequest();
    void tmrSend_Timer();
    void tmrWait_Timer();
    void ShowResult();
    bool Save_Result();
    void cmdCancel_Click();
    bool OpenPrinter();
    void ClosePrinter();

    // The exchange object of the payment (gobjICVerifyExch, made when the
    // add-in holds none).
    static clsICVerifyExch& Exch();

protected:
    void Design() override;
    void Form_Resize() override;
    void Form_Unload(int& Cancel) override;

private:
    bool OposPrinter() const;
    void SetState(std::int32_t state);
    // Ends the wait on the time-out panel after `e` was shown.
    void WaitFailed(const vb::VbError& e);
};

} // namespace vx::eft
