// frmAUSPopup.h - the Australian card tender popup: one card transaction of
// the payment control hosted on it, with the card details typed by hand on
// customer-not-present registers, handed back in the caller's OutRecord.
//
// Exports: frmAUSPopup, kAUSPopupProgId (and kQuilletProgId, AUSControl.h).
//
// Model. The popup is a form and an automation object of the add-in
// ("EFT.frmAUSPopup"); the card authorisation makes a new one for every
// authorisation and calls Automatic or PreRecorded by name, the amounts and
// the record by reference. It hosts the payment control by ProgID as
// VxQuillet and reaches it by name only. The entries set the control's
// transaction properties, call DoTransaction and wait, pumping the thread's
// queue, until m_finished is set; everything runs on the host's GUI thread.
//
// The wait has a bound: tmrWait counts its ticks (a second each, or the
// add-in key's "AUS_WaitTimerValue" in milliseconds) against the till's
// DeviceTimeOut, or the control's own Timeout when the till sets none; a
// client program that has not answered by then ends the tender as not
// approved. The result event takes the payment as paid only when the
// acceptance rule (eft/shared/ApprovalRule.h) approves the answer as the
// client sent it; anything else, and the time-out, is told to the cashier
// once the wait is over.
#pragma once

#include <cstdint>
#include <string>

#include "eft/aus/AUSControl.h"
#include "eft/shared/ApprovalRule.h"
#include "eft/shared/OutRecord.h"
#include "eft/shared/ProviderPopup.h"
#include "platform/com/MemberTable.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/FormDispatchable.h"
#include "platform/com/WithEvents.h"
#include "platform/forms/Hosting.h"
#include "platform/opos/OPOSMSR.h"
#include "platform/opos/OPOSPOSPrinter.h"
#include "platform/serial/MSCommControl.h"
#include "platform/vb/Currency.h"
#include "platform/vb/ObjectRef.h"

namespace vx::eft {

inline constexpr const char* kAUSPopupProgId = "EFT.frmAUSPopup";

class frmAUSPopup : public forms::Form, public forms::FormDispatchable<frmAUSPopup>, public ProviderPopup {
public:
    frmAUSPopup();
    ~frmAUSPopup() override;

    // The automation interface: Automatic and PreRecorded; other names go to
    // the form's own face.
    static const com::MemberTable& Members();
    forms::Form& PopupForm() override { return *this; }

    // One card transaction of `cAmount` (negative: a refund) with cash-out
    // `cCash`. With CardAuth's Synchronous set, waits for its end, copies the
    // result into `OutRecord` and answers whether it was approved; otherwise
    // False with `OutRecord` untouched. A run-time error shows the error box
    // and answers False.
    bool Automatic(vb::Currency& cAmount, vb::ObjectRef& OutRecord, vb::Currency& cCash);
    // The same for the card that `OutRecord` already holds (Pan, Expiry);
    // False at once when its Message is "Cancelled". Errors reach the caller.
    bool PreRecorded(vb::Currency& cAmount, vb::ObjectRef& OutRecord, vb::Currency& cCash);
    // OK: checks a manual entry, then starts the transaction.
    void cmdTransaction_Click();

    // --- Form life, Cancel, reader, printer, progress (frmAUSPopupEvents.cpp) --
    void Form_Load() override;
    // Starts a pre-recorded transaction, once per authorisation.
    void Form_Activate() override;
    void Form_Paint() override;
    // Resets the control. A popup unloaded before its transaction ended
    // counts as cancelled, so the entry's wait ends and never takes an
    // earlier result.
    void Form_Unload(int& Cancel) override;
    // Marks the transaction finished and failed ("-31", "Cancelled"), hides
    // and unloads the popup.
    void cmdCancel_Click();
    void OPOSMSR1_DataEvent(std::int32_t Status);
    void OPOSPOSPrinter1_StatusUpdateEvent(std::int32_t Data);
    void VxQuillet_DisplayEvent();
    void VxQuillet_InProgress(bool InProgress);
    void VxQuillet_QueryCardEvent();
    // The card name of a card type code; "" for codes without one.
    std::string GetCardName(std::int16_t CardType);
    void setTestFields() {}

    // --- Receipts, their printing and the card details (frmAUSPopupReceipts.cpp)
    // The control's receipt announcements ("C", "L", "M", "S", "A": the
    // title) and texts ("R": kept for the host's receipt, the sales receipt
    // and the print timer, as the register's options say).
    void VxQuillet_PrintReceiptEvent(const std::string& ReceiptType);
    // One run per enabling: the kept merchant and customer copies to the
    // receipt printers.
    void tmrEFTPOS_Timer();
    // The typed card number looked up in the data directory's "IINTable.txt":
    // the issue and start boxes and the card name of its first range.
    void GetCardDetails();
    // Prints gstrAUSEFTReceipt on the popup's own OPOS printer (own printer
    // 1's device) and cuts; nothing in the add-in calls it.
    void PrintTransaction();

    // --- Result and transaction files (frmAUSPopupResult.cpp) -----------------
    // The control's result, judged by the acceptance rule, into
    // mobjOutRecord, the counter rolled back after a failure that names the
    // request sent, the ".out" result line, m_finished set, the ".in" record
    // (the card masked in both), the boxes emptied, hidden and the control
    // reset. A failing step is reported and passed over, so the transaction
    // always ends. An answer after the wait's bound ran out is only told.
    void VxQuillet_TransactionEvent();
    // The transaction kind, the ".in" record of `objOutRecord` and its copy
    // into gobjOutRecord.
    void Vx_EFT_Request(OutRecord& objOutRecord);
    // The data directory's base name of this register's files ("T0000012").
    static std::string TransactionFileBase();
    // One tick of the bounded wait for the client's answer.
    void tmrWait_Timer();

    // --- Controls -----------------------------------------------------------
    forms::Frame fraAutomatic{this, "fraAutomatic"};
    forms::Label lblStatus{this, "lblStatus"};
    forms::Frame fraManual{this, "fraManual"};
    forms::Label lblPAN{this, "lblPAN"};
    forms::TextBox txtPAN{this, "txtPAN"};
    forms::Label lblExpiry{this, "lblExpiry"};
    forms::TextBox txtExpiry{this, "txtExpiry"};
    forms::Label lblIssue{this, "lblIssue"};
    forms::TextBox txtIssue{this, "txtIssue"};
    forms::Label lblStart{this, "lblStart"};
    forms::TextBox txtStart{this, "txtStart"};
    forms::Label lblVerificationNumber{this, "lblVerificationNumber"};
    forms::TextBox txtVerificationNumber{this, "txtVerificationNumber"};
    forms::TextBox txtRaw{this, "txtRaw"};
    forms::Image imgLogo{this, "imgLogo"};
    forms::CommandButton cmdTransaction{this, "cmdTransaction"};
    forms::CommandButton cmdCancel{this, "cmdCancel"};
    forms::Label lblinfo5{this, "lblinfo", 5};
    forms::TextBox txtTrack2{this, "txtTrack2"};
    forms::Image imgLogo2{this, "imgLogo2"};
    forms::Timer tmrEFTPOS{this, "tmrEFTPOS"};
    forms::Timer tmrWait{this, "tmrWait"};
    serial::MSCommControl comPrinter{this, "comPrinter"};
    serial::MSCommControl comMSR{this, "comMSR"};
    forms::ActiveXHost VxQuillet{this, "VxQuillet", kQuilletProgId};
    opos::OPOSMSR OPOSMSR1{"OPOSMSR1"};
    opos::OPOSPOSPrinter OPOSPOSPrinter1;

    // --- Fields ---------------------------------------------------------------
    std::string mstrMode;
    std::int32_t mlngTxnType = 0;   // 0 purchase, 2 refund
    std::string mstrPan;
    std::string mstrExpiry;
    vb::Ref<OutRecord> mobjOutRecord;  // the result event's record, made on first use
    std::int32_t mlngTxnRef = 0;
    // The receipt copies still to print and the copy letter of the receipt.
    bool mblnMerchantCopyPrinter1 = false;
    bool mblnCustomerCopyPrinter1 = false;
    bool mblnMerchantCopyPrinter2 = false;
    bool mblnCustomerCopyPrinter2 = false;
    std::string mstrCopy;
    // The merchant receipt text the print-receipt event gathers.
    std::string mstrMerchantReceipt;
    // The customer copy waiting for the print timer.
    std::string mstrCustomerCopy;

protected:
    void Design() override;

private:
    struct DeviceRelay : opos::MsrEvents, opos::PosPrinterEvents {
        explicit DeviceRelay(frmAUSPopup* owner) : owner(owner) {}
        void DataEvent(std::int32_t status) override { owner->OPOSMSR1_DataEvent(status); }
        void StatusUpdateEvent(std::int32_t data) override { owner->OPOSPOSPrinter1_StatusUpdateEvent(data); }
        frmAUSPopup* owner;
    };
    DeviceRelay deviceRelay_{this};
    com::WithEvents mQuilletEvents;
    // This authorisation's transaction has been started (a second
    // activation must not start another one).
    bool mblnActivated = false;
    // DoTransaction has been called for this authorisation.
    bool mblnStarted = false;
    // The reference the request carried, and the ticks waited for its answer.
    std::string mstrSentTxnRef;
    std::int32_t mlngWaitTicks = 0;
    // The wait for this transaction's answer is over (answered, timed out,
    // cancelled): an answer after that is only told, never taken.
    bool mblnAnswered = false;
    // What the cashier is told once the wait is over: a refused answer (with
    // the tail of its box) or the time-out's text.
    bool mblnRefused = false;
    ApprovalAnswer mRefusedAnswer;
    ApprovalVerdict mRefusedVerdict;
    std::string mstrRefusedTail;
    // A refused answer the client approved is kept while its box is up, so
    // a till stopped then still tells it at its next start.
    bool mblnRefusedKept = false;
    std::string mstrTimedOut;
    // The client's answer as the acceptance rule reads it.
    ApprovalAnswer ReadAnswer() const;
    // The wait's bound ran out: not approved, the control reset, the popup
    // hidden.
    void WaitTimedOut();
    // Tells the cashier (and the log) what the wait ended with, when it was
    // not an approval.
    void ReportEndOfWait();
    // Ends an authorisation whose transaction never started: finished and
    // failed (Result "1"), so the wait ends and takes no earlier result.
    void MarkFailedUnstarted();
    void AutomaticLayout();
    void ManualLayout();
    void InitialiseTransaction();
    void PerformTransaction();
    // Pumps the queue until m_finished (only while Synchronous); copies the
    // result into `record` and answers m_DidItWork, or False unfinished.
    bool WaitAndTakeResult(vb::ObjectRef& record, bool automatic);
    const vb::ObjectRef& Control() const;
    // Receipt printing (frmAUSPopupReceipts.cpp).
    void Print_Merrow_Rct(const std::string& strRct);
    void Print_Merrow_RctPOS2009(const std::string& strRct);
    // An OPOS printer prints each copy once a transaction: `print` when the
    // flag of the copy being printed is still set, which it then clears.
    void PrintPendingCopy(bool& merchantPending, bool& customerPending,
                          void (frmAUSPopup::*print)(const std::string&), const std::string& strRct,
                          const char* dispatcher, int printer);
    void PrintRct_1(const std::string& strRct);
    void PrintRct_2(const std::string& strRct);
    void PrintRct_1POS2009(const std::string& strRct);
    void PrintRct_2POS2009(const std::string& strRct);
    // Prints on the popup's own OPOS control opened on `device`, then resets
    // it; a failure is reported under `procedure`.
    void PrintOnOwnPrinter(const char* procedure, const std::string& device, const std::string& strRct);
    bool SetOPOSProperties(const std::string& strDeviceName);
    void ResetPrinter();
    void PrintReceipt();
    void ManualBox_KeyDown(int& KeyCode, int Shift);
    // The host register's receipt printer objects of the last host print.
    vb::ObjectRef mobjReceiptPrinter1;
    vb::ObjectRef mobjReceiptPrinter2;
};

// The title of the receipt the control announced last.
extern std::string gstrReceiptTitle;

// The 3-character card verification number held from OK until the request.
extern std::string gstrVerificationNumber;

} // namespace vx::eft
