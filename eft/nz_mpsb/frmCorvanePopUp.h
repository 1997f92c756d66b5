// frmCorvanePopUp.h - the New Zealand tender popup: one card tender through
// the EFTPOS engine behind the POS interface server, with a countdown, the
// engine's receipt captured, stored and printed, and the engine's result.
//
// Exports: frmCorvanePopUp, kCorvanePopUpProgId.
//
// Model. The window is a form and an automation object
// ("EFT.frmCorvanePopUp"); CardAuth creates one per authorisation and calls
// Automatic or PreRecorded by name, all arguments by reference. An entry
// picks the engine's financial type from the amounts and the host sale,
// starts the 2000 ms countdown and shows the window modally. The first tick
// makes the POS interface object (a local server, its IPOSEvent sink bound
// by member name) and starts the request in the background; the 10 ms
// capture timer waits for the engine's receipt; the server's
// TransactionComplete, delivered on this thread while the window pumps,
// reads the result of this request's identifier (another's is ignored; one
// that comes while the start request is still under way is held until it
// returns); while no event has reached the window, a countdown tick that
// finds the engine's result code no longer in progress reads it as well,
// since the server delivers no event past the sink of a till that was
// killed. The result is judged by the acceptance rule
// (eft/shared/ApprovalRule.h); a refused approval is reversed at the engine
// once. No wait outlasts the countdown: at its end, when the start request
// is not answered within what the countdown has left (an engine hanging in
// it), or when the request cannot be started or the server is gone, the
// tender ends not approved with a box, and an approval that still comes is
// reversed. The entry resumes
// when the cashier closes the window ("&Finish"). Everything runs on the host's GUI thread and shares the
// module-wide popup values of PopupShared.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "eft/nz_mpsb/clsCorvaneExch.h"
#include "platform/com/MemberTable.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/FormDispatchable.h"
#include "platform/opos/OPOSPOSPrinter.h"
#include "platform/vb/Currency.h"
#include "platform/vb/ObjectRef.h"

namespace vx::eft {

inline constexpr const char* kCorvanePopUpProgId = "EFT.frmCorvanePopUp";

class frmCorvanePopUp : public forms::Form, public forms::FormDispatchable<frmCorvanePopUp> {
public:
    frmCorvanePopUp();
    ~frmCorvanePopUp() override;

    // Automatic and PreRecorded; other names go to the form's own face.
    static const com::MemberTable& Members();

    // One card tender of `cAmount` (negative: a refund) with `cCash` cash
    // out; True when the engine approved it. A cash-only tender sets
    // `cAmount` to 0. On approval (and Synchronous) fills `OutRecord`.
    bool Automatic(vb::Currency& cAmount, vb::ObjectRef& OutRecord, vb::Currency& cCash);
    bool PreRecorded(vb::Currency& cAmount, vb::ObjectRef& OutRecord, vb::Currency& cCash);

    // --- Controls ----------------------------------------------------------------
    forms::Frame fraStartProcessesing{this, "fraStartProcessesing"};
    forms::Label lblMessage{this, "lblMessage"};
    forms::Label lblTimeLeft{this, "lblTimeLeft"};
    forms::ProgressBar prbProgress{this, "prbProgress"};
    forms::Frame fraFinalising{this, "fraFinalising"};
    forms::Label lblResultDescriptionC{this, "lblResultDescriptionC"};
    forms::Label lblAmountC{this, "lblAmountC"};
    forms::Label lblCashBackC{this, "lblCashBackC"};
    forms::Label lblApprovalCodeC{this, "lblApprovalCodeC"};
    forms::Label lblResultCode{this, "lblResultCode"};
    forms::Label lblResultDescription{this, "lblResultDescription"};
    forms::Label lblAmount{this, "lblAmount"};
    forms::Label lblCashBack{this, "lblCashBack"};
    forms::CommandButton cmdCancel{this, "cmdCancel"};
    forms::CommandButton cmdHelp{this, "cmdHelp"};
    forms::Timer tmrSend{this, "tmrSend"};
    forms::Timer tmrPrnRct{this, "tmrPrnRct"};
    forms::Image imgLogo{this, "imgLogo"};
    opos::OPOSPOSPrinter OPOSPOSPrinter1;

    // --- Fields of one authorisation --------------------------------------------
    std::int32_t mlngAmount = 0;
    std::int32_t mlngCash = 0;
    std::string mstrFinancialType;
    std::int32_t mlngUniqueID = 0;
    bool mblnStarted = false;
    std::int16_t mintProFlag = 0;
    std::string mstrReceipt;
    // The engine's result text of this request, as read with its result.
    std::string mstrResultText;
    vb::ObjectRef mobjActivePrinter;
    // The POS interface object (IPOS4), its TransactionComplete handled.
    vb::ObjectRef m_objKestrel;

    // --- Steps ------------------------------------------------------------------
    bool ProcessInformation(vb::Currency& cAmount, vb::Currency cCash);
    bool InitializeTransaction();
    bool CheckFinancialTransType(vb::Currency& cAmount, vb::Currency cCash);
    bool StartProcessingCorvane();
    // Reads the engine's result of this request, whose outcome is `code`
    // (named by the completion of `answeredId`, none from a tick), and
    // judges it by the acceptance rule: a refused one is shown to the
    // cashier, and reversed at the engine once when the engine approved it.
    void GetCorvaneResult(std::int32_t code, std::optional<std::int32_t> answeredId);
    void CorvaneFinish();
    void CorvaneError();
    void DisplayResult();
    bool Save_Result();

    // --- Window and server events ----------------------------------------------
    void Form_Load() override;
    void Form_Unload(int& Cancel) override;
    void Form_Resize() override;
    void cmdCancel_Click();
    void tmrSend_Timer();
    void tmrPrnRct_Timer();
    void m_objKestrel_TransactionComplete(std::int32_t lUniqueID, std::int32_t lResult);

    // The exchange object the popup works on (gobjCorvaneExch, made when the
    // add-in holds none).
    static clsCorvaneExch& Exch();

protected:
    void Design() override;

private:
    bool Entry(bool preRecorded, vb::Currency& cAmount, vb::ObjectRef& OutRecord, vb::Currency& cCash);
    // The printer check of an entry with the customer receipt on an OPOS
    // printer; False after "Error Initialising Printer".
    bool CheckPrinter();
    void ReleaseOposPrinter();
    void UpdateReceiptFlag(std::int16_t flag);
    void InsertReceiptRow();
    void ConnectEvents(const vb::ObjectRef& pos);
    void DisconnectEvents();

    vb::ObjectRef sink_;
    std::uint32_t sinkCookie_ = 0;
    // Handles this request's result `code` (from the completion event of
    // `answeredId` or, with no events reaching the window, none: the
    // server's result code).
    void ReadResult(std::int32_t code, std::optional<std::int32_t> answeredId);
    // Ends a tender no result came for (`why`, shown when `show`): not
    // approved, the result panel with Finish; an approval that still comes
    // is reversed (LateResult).
    void EndUnanswered(const std::string& why, bool show);
    // This request's result after the tender ended unanswered: an approval
    // is reversed at the engine once, and the cashier told.
    void LateResult(std::int32_t code);
    // How long the start request may take: what the countdown has left, at
    // least one tick (its call then fails with RPC_E_TIMEOUT).
    std::int64_t StartRequestLimitMs() const;
    // The completion that came while the start request or a receipt capture
    // was under way.
    void TakeHeldResult();
    // One look for the engine's receipt: stored and printed once it is there.
    void CaptureReceipt();

    // A result was handled (ReadResult ran).
    bool resultHandled_ = false;
    // The start request is under way (its call pumps this thread).
    bool startOutstanding_ = false;
    // A receipt capture is under way (its calls pump this thread).
    bool capturing_ = false;
    std::optional<std::int32_t> heldResult_;
    // A completion event reached this window.
    bool eventsHeard_ = false;
    // The window is shown for a started authorisation.
    bool waitingForResult_ = false;
    // The tender ended with no result (EndUnanswered).
    bool timedOut_ = false;
    // A late approval has been reversed.
    bool lateReversed_ = false;
};

} // namespace vx::eft
