// frmSADrovanPopUP.h - the South-African provider screen: one card sale run
// against the payment agent through the exchange class, from the entries
// the card authorisation calls by name to the result handed back in the
// caller's OutRecord and the sale's account-history entry.
//
// Exports: frmSADrovanPopUP, kSADrovanPopUPProgId, gblnResultReady,
// gblnNotAllowedForGC.
//
// Model. The screen is a form and an automation object of the add-in
// ("EFT.frmSADrovanPopUP"). An entry works out the sale's kind and amounts,
// then shows the screen modally; inside that display the 200 ms timer
// tmrSend starts the agent transaction (StartProcessing), the completion
// (EndProcessesing) runs at once or after OK, and the 1000 ms timer tmrWait
// polls the shared exchange's transaction status until DisplayResult shows
// the result; the operator's Close ends the display. Every run makes a fresh
// exchange object (m_objDrovanExch) for its agent calls; the sale's
// parameters and visible results live on the shared gobjDrovanExch. One
// instance may serve several runs, so every run sets its values afresh. A
// run never keeps the keyed PIN: it is cleared from the shared exchange and
// the card record as soon as the card details are taken and again at the
// end of every run. Everything runs on the host's GUI thread.
#pragma once

#include <cstdint>
#include <string>

#include "eft/session/clsTrackData.h"
#include "eft/shared/OutRecord.h"
#include "eft/shared/ProviderPopup.h"
#include "eft/south_africa/clsSADrovanExch.h"
#include "platform/com/MemberTable.h"
#include "platform/com/WithEvents.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/FormDispatchable.h"
#include "platform/forms/Grid.h"
#include "platform/opos/OPOSPOSPrinter.h"
#include "platform/vb/Currency.h"
#include "platform/vb/ObjectRef.h"

namespace vx::eft {

inline constexpr const char* kSADrovanPopUPProgId = "EFT.frmSADrovanPopUP";

// The result of the current run has been shown (set by DisplayResult).
extern bool gblnResultReady;
// The run's kind may not be paid by gift card.
extern bool gblnNotAllowedForGC;

class frmSADrovanPopUP : public forms::Form, public forms::FormDispatchable<frmSADrovanPopUP>, public ProviderPopup {
public:
    frmSADrovanPopUP();

    // Automatic, PreRecorded and ProcessInformation; other names go to the
    // form's own face.
    static const com::MemberTable& Members();
    forms::Form& PopupForm() override { return *this; }

    // --- Entries and sale flow (frmSADrovanPopUP.cpp) -----------------------------
    // One card sale of `cAmount` with cash `cCash`; True when approved and
    // the result shown. The kind rules may change both amounts.
    bool Automatic(vb::Currency& cAmount, vb::ObjectRef& OutRecord, vb::Currency& cCash);
    bool PreRecorded(vb::Currency& cAmount, vb::ObjectRef& OutRecord, vb::Currency& cCash);
    // One run: preparation, then the modal display; m_blnProcessed.
    bool ProcessInformation(vb::Currency& cAmount, vb::Currency& cCash);
    // One gift-card balance enquiry (frmSADrovanPopUPBalance.cpp): the
    // preparation without amounts, then the modal display whose completion
    // reads the balance; m_blnProcessed. A processed enquiry's agent
    // transaction is always ended with an abort.
    bool ShowBalanceonCard();

    // --- Agent transaction (frmSADrovanPopUPSale.cpp) ----------------------------
    bool StartProcessing();
    bool EndProcessesing();

    // --- Events, result and history (frmSADrovanPopUPEvents.cpp) ---------------
    void Form_Load() override;
    void Form_Resize() override;
    void Form_KeyDown(int& KeyCode, int Shift) override;
    // Shows the frame of m_State.
    void StateView();
    void cmdok_Click();
    void cmdCancel_Click();
    void tmrSend_Timer();
    void tmrWait_Timer();
    void DisplayResult();
    bool Save_Result();
    void FillBudgetPeriodGrid();
    // gobjOutRecord's Pan without what follows its last digit; "" when no
    // tail of it is a number.
    std::string TrimPanNumber();

    // --- Controls -------------------------------------------------------------------
    forms::Frame fraAuthorising{this, "fraAuthorising"};
    forms::Label Label1{this, "Label1"};
    forms::Label lblMessage{this, "lblMessage"};
    forms::Label lblTimeLeft{this, "lblTimeLeft"};
    forms::ProgressBar prbProgress{this, "prbProgress"};
    forms::Frame fraBudgetPeriod{this, "fraBudgetPeriod"};
    forms::Label Label5{this, "Label5"};
    forms::Grid grdBudgetPeriod{this, "grdBudgetPeriod"};
    forms::ListBox lstBudgetPeriod{this, "lstBudgetPeriod"};
    forms::Frame fraGratuity{this, "fraGratuity"};
    forms::Label Label3{this, "Label3"};
    forms::TextBox txtGratuityAmount{this, "txtGratuityAmount"};
    forms::Frame fraComplete{this, "fraComplete"};
    forms::Label lblAmountC{this, "lblAmountC"};
    forms::Label lblAmount{this, "lblAmount"};
    forms::Label lblCashBackC{this, "lblCashBackC"};
    forms::Label lblCashBack{this, "lblCashBack"};
    forms::Label lblGratuityC{this, "lblGratuityC"};
    forms::Label lblGratuity{this, "lblGratuity"};
    forms::Label lblApprovalCodeC{this, "lblApprovalCodeC"};
    forms::Label lblApprovalCode{this, "lblApprovalCode"};
    forms::Label lblResultDescriptionC{this, "lblResultDescriptionC"};
    forms::Label lblResultDescription{this, "lblResultDescription"};
    forms::Label lblAVSCaption{this, "lblAVSCaption"};
    forms::Label lblAVSDescription{this, "lblAVSDescription"};
    forms::Label lblCVVCaption{this, "lblCVVCaption"};
    forms::Label lblCVVDescription{this, "lblCVVDescription"};
    forms::Frame fraTimeOut{this, "fraTimeOut"};
    forms::Label Label2{this, "Label2"};
    forms::Label Label4{this, "Label4"};
    forms::CommandButton cmdok{this, "cmdok"};
    forms::CommandButton cmdCancel{this, "cmdCancel"};
    forms::CommandButton cmdHelp{this, "cmdHelp"};
    forms::Timer tmrSend{this, "tmrSend"};
    forms::Timer tmrWait{this, "tmrWait"};
    forms::Image Image1{this, "Image1"};
    opos::OPOSPOSPrinter OPOSPOSPrinter1;

    // --- Form-level values ------------------------------------------------------------
    vb::Ref<clsTrackData> m_objTrackData;
    vb::Ref<clsSADrovanExch> m_objDrovanExch;
    vb::Currency m_curAmount;
    vb::Currency m_curCash;
    vb::Currency m_curGratuity;
    std::string m_selTransactionType;
    vb::Currency m_curOrgAmount;
    vb::Currency m_curOrgCash;
    vb::Currency m_curOrgGratuity;
    std::int16_t m_intBudgetPeriod = 0;
    bool m_blnManualPending = false;
    bool m_blnProcessed = false;

protected:
    void Design() override;

private:
    // The shared exchange object (raises 91 when there is none).
    static clsSADrovanExch& Shared();
    // A member of the host sale's customer; Empty for a sale without one.
    static vb::Variant CustomerField(const char* name);
    bool InitializeTransaction(vb::Currency& cAmount, vb::Currency& cCash);
    bool InitializeTransactionShwBalance();
    bool SetInitParametersShwBalance();
    bool CheckTransactionType(vb::Currency& cAmount, vb::Currency& cCash);
    bool SetInitParameters();
    bool CaptureCardInformation();
    bool SetCardInformation();
    bool ValidateGiftVoucher();
    bool InsertLoadGCDtls();
    // Ends the agent transaction after a failed completion; a commit the
    // acceptance rule refused is then reported (ReportRefusedCommit).
    void AbortRun();
    // The run's abort at the agent; once it went (true), the approval kept
    // at the commit is dropped.
    bool AbortAgentTransaction();
    // The cashier's box and the log line of the run's refused commit, if
    // any, once the run's abort went (`aborted`) or failed.
    void ReportRefusedCommit(bool aborted);
    // The cashier's box and the log line of a run that ended on an agent
    // that did not answer or could not be reached (`code`); nothing for
    // any other code.
    void ReportLostAgent(std::int32_t code);
    // The run's own exchange object (m_objDrovanExch) with its events.
    void NewRunExchange();
    // Starts tmrSend and shows the screen modally; the keyed PIN is
    // forgotten when the display ends, however it ends.
    void ShowRun();
    // Empties the keyed PIN on the shared exchange and the run's card record.
    void ForgetPin();
    // Automatic and PreRecorded: the run loop and the hand-over.
    bool Entry(bool automatic, vb::Currency& cAmount, vb::ObjectRef& OutRecord, vb::Currency& cCash);
    com::WithEvents exchangeEvents_;
};

} // namespace vx::eft
