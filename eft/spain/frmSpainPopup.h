// frmSpainPopup.h - the Spanish card tender popup: one dialog that drives the
// payment plug-in control for a purchase, refund, void, void of a refund or
// the report of a refused currency conversion, shows the result, prints the
// plug-in's receipts and hands the result to the caller's OutRecord.
//
// Exports: frmSpainPopup, kSpainPopupProgId, kPluginProgId.
//
// Model. The dialog is a form (controls are members, handlers methods) and an
// automation object of the add-in ("EFT.frmSpainPopup"): the start-up makes
// one per process (gobjSpainPopup) and the card authorisation calls its
// entries Automatic and PreRecorded by name, all three arguments by
// reference. It hosts the plug-in control "PLUGIN.PluginCtrl.1" by ProgID as
// Plugin1 and reaches it by name only; the control's session is open while
// the form is loaded, so the form is hidden, not unloaded, between tenders.
// Every operation runs on the host's GUI thread: the entries wait by pumping
// window messages, and the buttons, the keyboard reader on cmdok, tmrWait
// and the plug-in's TransactionComplete run inside that wait. The screen is
// laid out by m_State alone (Form_Resize). The operations are spread over:
// the form, its life, printer and Cancel (frmSpainPopup.cpp), the entries and
// the start (frmSpainPopupEntry.cpp), the attribute setters
// (frmSpainPopupAttributes.cpp), the amount and rate texts and the result
// save (frmSpainPopupText.cpp), the completion, countdown and receipts
// (frmSpainPopupResult.cpp), and the card capture, field rules and OK action
// (frmSpainPopupInput.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "eft/shared/ApprovalRule.h"
#include "eft/shared/ProviderPopup.h"
#include "platform/com/MemberTable.h"
#include "platform/com/WithEvents.h"
#include "platform/forms/CommonControls.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/FormDispatchable.h"
#include "platform/forms/Hosting.h"
#include "platform/opos/OPOSMSR.h"
#include "platform/opos/OPOSPOSPrinter.h"
#include "platform/opos/Printer.h"
#include "platform/serial/MSCommControl.h"
#include "platform/vb/Currency.h"
#include "platform/vb/ObjectRef.h"

namespace vx::eft {

inline constexpr const char* kSpainPopupProgId = "EFT.frmSpainPopup";
inline constexpr const char* kPluginProgId = "PLUGIN.PluginCtrl.1";

class frmSpainPopup : public forms::Form, public forms::FormDispatchable<frmSpainPopup>, public ProviderPopup {
public:
    frmSpainPopup();
    ~frmSpainPopup() override;

    // The automation interface: Automatic, PreRecorded, Form_Resize and
    // ValidateBasicOriginalInfo; other names go to the form's own face.
    static const com::MemberTable& Members();
    forms::Form& PopupForm() override { return *this; }

    // --- Entries (frmSpainPopupEntry.cpp) -----------------------------------
    // One card tender of `cAmount` (negative: money back) with cash-back
    // `cCash`: a purchase, or by the recall kind a refund or void. With
    // CardAuth's Synchronous set, waits for the end and copies the result into
    // `OutRecord` (Result "5") and answers m_DidItWork; otherwise False and
    // `OutRecord` untouched. An OPOS receipt printer that cannot be claimed
    // shows "Error Initialising Printer" and answers False unshown; a
    // run-time error shows the error box and answers False.
    bool Automatic(vb::Currency& cAmount, vb::ObjectRef& OutRecord, vb::Currency& cCash);
    // The void of the approved tender whose result `OutRecord` holds,
    // started at once; the hand-over copies the shared Result and Pan.
    bool PreRecorded(vb::Currency& cAmount, vb::ObjectRef& OutRecord, vb::Currency& cCash);
    // Starts one plug-in transaction (a report reject when `blnReportReject`):
    // PosID, BeginTransaction, the attributes, the cash-back, then
    // PerformTransaction. True when PerformTransaction was called. A refusal
    // before it shows its message, ends a begun operation and leaves the
    // popup in Finalising (m_DidItWork False) so the operator can close it.
    bool Start_Processing(bool blnReportReject);
    // The plug-in transaction type of the mode ("" for an unknown recall kind).
    std::string GetTransactionTypeCode(bool blnReportReject);

    // --- Form life, settings, printer, buttons (frmSpainPopup.cpp) ------------
    void Form_Initialize() override;
    void Form_Load() override;
    void Form_Unload(int& Cancel) override;
    // A close request acts as Cancel where Cancel is enabled and is refused
    // elsewhere, so the entry's wait always ends through the popup's own ways.
    void Form_QueryUnload(int& Cancel, int UnloadMode) override;
    // Lays the dialog out by m_State.
    void Form_Resize() override;
    bool ReadPluginSettings();
    bool SetOPOSProperties();
    void ResetPrinter();
    void cmdCancel_Click();
    void cmdNew_Click();
    // Empties the inputs, the result labels and the sale's record.
    void ClearInputs();

    // --- Amount and rate texts, result save (frmSpainPopupText.cpp) -----------
    std::string GetAmountWithoutSeparator(vb::Currency amount);
    std::string GetAmountWithSeparator(std::string text);
    std::string GetConversionRate(std::string text);
    std::string GetConversionRateN(std::string text);
    bool SaveTransactionValues();

    // --- Attribute setters (frmSpainPopupAttributes.cpp) ------------------------
    void SetPlugINAttributesBasic();
    void SetPlugINAttributesPurchase();
    void SetPlugINAttributesRefund();
    void SetPlugINAttributesVoid();
    void SetPlugINAttributesReportReject();

    // --- Completion, countdown, receipts (frmSpainPopupResult.cpp) --------------
    void Plugin1_TransactionComplete();
    // The completed transaction's answer for JudgeApproval (`type` its
    // TransactionType).
    ApprovalAnswer PluginAnswer(const std::string& type) const;
    void LogPluginProperties();
    void tmrWait_Timer();
    bool PrintTickets();
    void FinishReceipt();
    void PrintLine(const std::string& strText);

    // --- Card capture, field rules, OK action (frmSpainPopupInput.cpp) ----------
    void cmdok_Click();
    void cmdok_KeyPress(int& KeyAscii);
    void cmdok_KeyUp(int& KeyCode, int Shift);
    void txtPAN_KeyPress(int& KeyAscii);
    void txtExpiry_KeyPress(int& KeyAscii);
    void txtExpiry_LostFocus();
    void txtOriginalTicketNo_KeyPress(int& KeyAscii);
    void txtOriginalTicketNo_LostFocus();
    void txtOriginalConversionRate_KeyPress(int& KeyAscii);
    bool ValidateBasicOriginalInfo();
    void cmdVoidRefundSwipe_Click();
    void cmdVoidRefundManual_Click();
    void cmdReprint_Click();

    // --- Controls -----------------------------------------------------------------
    forms::Frame fraAutomatic{this, "fraAutomatic"};
    forms::ProgressBar prbProgress{this, "prbProgress"};
    forms::Label lblMessage{this, "lblMessage"};
    forms::Label lblTimeLeft{this, "lblTimeLeft"};
    forms::Frame fraManual{this, "fraManual"};
    forms::Label lblCardNumber{this, "lblCardNumber"};
    forms::TextBox txtPAN{this, "txtPAN"};
    forms::Label lblExpiry{this, "lblExpiry"};
    forms::TextBox txtExpiry{this, "txtExpiry"};
    forms::Image imgLogoManual{this, "imgLogoManual"};
    forms::Frame fraAuthorising{this, "fraAuthorising"};
    forms::Label lblAuthorisingMessage{this, "lblAuthorisingMessage"};
    forms::Image imgLogoAuthorising{this, "imgLogoAuthorising"};
    forms::Frame fraVoidRefund{this, "fraVoidRefund"};
    forms::Frame fraVoidRefundOriginalInfo{this, "fraVoidRefundOriginalInfo"};
    forms::Label lblVoidRefundOriginalInfo{this, "lblVoidRefundOriginalInfo"};
    forms::Label lblOriginalStoreID{this, "lblOriginalStoreID"};
    forms::TextBox txtOriginalStoreID{this, "txtOriginalStoreID"};
    forms::Label lblOriginalPOSID{this, "lblOriginalPOSID"};
    forms::TextBox txtOriginalPOSID{this, "txtOriginalPOSID"};
    forms::Label lblOriginalTicketNo{this, "lblOriginalTicketNo"};
    forms::TextBox txtOriginalTicketNo{this, "txtOriginalTicketNo"};
    forms::Label lblOriginalApprovalCode{this, "lblOriginalApprovalCode"};
    forms::TextBox txtOriginalApprovalCode{this, "txtOriginalApprovalCode"};
    forms::Label lblOriginalAmount{this, "lblOriginalAmount"};
    forms::TextBox txtOriginalAmount{this, "txtOriginalAmount"};
    forms::Label lblOriginalTransactionDate{this, "lblOriginalTransactionDate"};
    forms::DTPicker dtpOriginalTransactionDate{this, "dtpOriginalTransactionDate"};
    forms::TextBox txtOriginalTransactionDate{this, "txtOriginalTransactionDate"};
    forms::Label lblOriginalConversionRate{this, "lblOriginalConversionRate"};
    forms::TextBox txtOriginalConversionRate{this, "txtOriginalConversionRate"};
    forms::Label lblOriginalCustCurrNumericCode{this, "lblOriginalCustCurrNumericCode"};
    forms::TextBox txtOriginalCustCurrNumericCode{this, "txtOriginalCustCurrNumericCode"};
    forms::Frame fraVoidRefundCreditCardInfo{this, "fraVoidRefundCreditCardInfo"};
    forms::Label lblPanC{this, "lblPanC"};
    forms::TextBox txtRField1{this, "txtRField1"};
    forms::Label lblExpiryC{this, "lblExpiryC"};
    forms::TextBox txtRField2{this, "txtRField2"};
    forms::CommandButton cmdVoidRefundSwipe{this, "cmdVoidRefundSwipe"};
    forms::CommandButton cmdVoidRefundManual{this, "cmdVoidRefundManual"};
    forms::Frame fraFinalising{this, "fraFinalising"};
    forms::Label lblTenderTypeCaption{this, "lblTenderTypeCaption"};
    forms::Label lblTenderType{this, "lblTenderType"};
    forms::Label lblTenderVarietyCaption{this, "lblTenderVarietyCaption"};
    forms::Label lblTenderVariety{this, "lblTenderVariety"};
    forms::Label lblAmountCaption{this, "lblAmountCaption"};
    forms::Label lblAmount{this, "lblAmount"};
    forms::Label lblCashBackCaption{this, "lblCashBackCaption"};
    forms::Label lblCashBack{this, "lblCashBack"};
    forms::Label lblGratuityCaption{this, "lblGratuityCaption"};
    forms::Label lblGratuity{this, "lblGratuity"};
    forms::Label lblApprovalCodeCaption{this, "lblApprovalCodeCaption"};
    forms::Label lblApprovalCode{this, "lblApprovalCode"};
    forms::Label lblApprovalTypeCaption{this, "lblApprovalTypeCaption"};
    forms::Label lblApprovalType{this, "lblApprovalType"};
    forms::Label lblHostProcessorCaption{this, "lblHostProcessorCaption"};
    forms::Label lblHostProcessor{this, "lblHostProcessor"};
    forms::Label lblCompletionCodeDescCaption{this, "lblCompletionCodeDescCaption"};
    forms::Label lblCompletionCodeDesc{this, "lblCompletionCodeDesc"};
    forms::Frame fraBIDInformation{this, "fraBIDInformation"};
    forms::Label lblBIDStoreCaption{this, "lblBIDStoreCaption"};
    forms::Label lblBIDStore{this, "lblBIDStore"};
    forms::Label lblBIDPOSCaption{this, "lblBIDPOSCaption"};
    forms::Label lblBIDPOS{this, "lblBIDPOS"};
    forms::Label lblBIDSessionCaption{this, "lblBIDSessionCaption"};
    forms::Label lblBIDSession{this, "lblBIDSession"};
    forms::Label lblBIDTransactionCaption{this, "lblBIDTransactionCaption"};
    forms::Label lblBIDTransaction{this, "lblBIDTransaction"};
    forms::Frame fraDCC{this, "fraDCC"};
    forms::Label lblCustCurrAmountCaption{this, "lblCustCurrAmountCaption"};
    forms::Label lblCustCurrAmount{this, "lblCustCurrAmount"};
    forms::Label lblCustCurrAlphaNumCodeCaption{this, "lblCustCurrAlphaNumCodeCaption"};
    forms::Label lblCustCurrAlphaNumCode{this, "lblCustCurrAlphaNumCode"};
    forms::Label lblConversionRateCaption{this, "lblConversionRateCaption"};
    forms::Label lblConversionRate{this, "lblConversionRate"};
    forms::Label lblQuestion{this, "lblQuestion"};
    forms::Image imgLogoFinalising{this, "imgLogoFinalising"};
    forms::CommandButton cmdHelp{this, "cmdHelp"};
    forms::CommandButton cmdReprint{this, "cmdReprint"};
    forms::CommandButton cmdNew{this, "cmdNew"};
    forms::CommandButton cmdok{this, "cmdok"};
    forms::CommandButton cmdCancel{this, "cmdCancel"};
    forms::TextBox txtBlank{this, "txtBlank"};
    forms::TextBox txtRawTrack1{this, "txtRawTrack1"};
    forms::TextBox txtRawTrack2{this, "txtRawTrack2"};
    forms::Timer tmrWait{this, "tmrWait"};
    serial::MSCommControl comPrinter{this, "comPrinter"};
    serial::MSCommControl comMSR{this, "comMSR"};
    forms::ActiveXHost Plugin1{this, "Plugin1", kPluginProgId};
    // The device controls that have no window of their own; OPOSMSR1 is never
    // opened (card data come from the keyboard reader and the manual fields).
    opos::OPOSPOSPrinter OPOSPOSPrinter1;
    opos::OPOSMSR OPOSMSR1{"OPOSMSR1"};

    // --- Fields --------------------------------------------------------------------
    struct PlugInSettings {
        std::string AutoCommit;
        std::string EnterpriseCode;
        std::string Operator_ID;
        std::string POS_ID;
        std::string Store_ID;
        std::string TrainingMode;
    };
    PlugInSettings mudtPlugInSettings;
    vb::Currency mcurAmount;
    vb::Currency mcurCashBack;
    bool mblnVoid = false;
    std::string mstrTransactionType;
    std::int16_t mintRateDecimals = 0;
    bool mblnVoidRefund = false;
    std::string mstrTicket;
    std::string mstrVoucher;
    std::string mstrLastTicket;
    std::string mstrLastVoucher;
    bool mblnManualEntry = false;
    // Between the start and end sentinels of track 1 (kept across key presses).
    bool blnReadingTrack1 = false;

    // The plug-in's automation face (raises 91 when the control is missing).
    const vb::ObjectRef& Plugin() const;
    // The plug-in's text property `name` and its ResultCode.
    std::string PluginText(const char* name) const;
    std::string PluginResult() const;

protected:
    void Design() override;

private:
    // The common body of the two entries' hand-over.
    void ResetWorkingRecord();
    // Waits, pumping, for gblnTransactionDone.
    void WaitForTransactionDone();
    // The ticket number's focus-loss rule (at least six digits).
    void ReformatTicketNumber();
    // Ends a start the plug-in refused before PerformTransaction.
    void EndRefusedStart(bool begun);
    // The Windows printer of printer types 1 and 2, made on first use.
    opos::Printer& WindowsPrinter();
    std::unique_ptr<opos::Printer> mobjPrinter;
    com::WithEvents mPluginEvents;
};

} // namespace vx::eft
