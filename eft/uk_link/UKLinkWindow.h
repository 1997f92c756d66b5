// UKLinkWindow.h - the exchange side of the UK popup: the exchange file
// names, the request, result, confirmation and reversal of the
// transaction-server record, and the card prompt.
//
// Exports: UKLinkWindow (base of frmUKPopup), UKBox, gstrTrackData,
// gblnReferralRequested (cleared by the window's ResetUKPopupState).
//
// Model. In the original these procedures are members of the popup window.
// Here the window (frmUKPopup, eft/uk_screen) derives from UKLinkWindow: the
// base holds the form-level values the exchange procedures own and runs the
// procedures; the window supplies, through the pure virtual members below,
// its controls, its redraw and unload, its slips and its TCP client. The
// add-in's values come from where they live: the popup values of
// eft/session/PopupShared.h (m_State, gcurrAmount, gblnSuccess,
// WorkingOutRecord(), gCardAuth.TillID, gCardAuth.PromptForGratuity, ...), gstrTrackData
// and gblnReferralRequested below, the data directory
// gstrDataDirectory and the program type of gLocalSettings
// (modSessionStartup.h), the printer kind gintActivePrinterType
// (modSessionRows.h).
// Everything runs on the host's user-interface thread.
//
// Exchange files (modes 2 and 5): the data directory followed directly by
// "T000" and the till number formatted "0000", then ".tin", ".in", ".out",
// ".tou", ".ccv", ".ccr", ".tcn", ".cnf", ".IIN" (ExchangeFiles.h writes
// them). Request record: 22 comma-terminated fields. Result record: 18
// comma-separated fields. Confirmation "1,<auth>,<seq>,<gratuity>" and
// reversal "2,<auth>,<seq>,.00", four fields without a final comma.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "eft/shared/ApprovalRule.h"
#include "eft/shared/OutRecord.h"
#include "platform/vb/Currency.h"
#include "platform/vb/ObjectRef.h"

namespace vx::forms {
class Label;
class TextBox;
} // namespace vx::forms

namespace vx::eft {

// --- Module-wide values of the UK exchange ------------------------------------

// Track text of the card of the current transaction (card number, "=",
// expiry and the rest of track 2).
extern std::string gstrTrackData;
// A result has asked for a referral; the entries clear it when a
// transaction starts.
extern bool gblnReferralRequested;

// The popup's entry boxes the exchange reads and writes.
enum class UKBox { txtPAN, txtVerify, txtExpiry, txtIssue, txtStart, txtHouseNo, txtCityPin, txtRaw };

class UKLinkWindow {
public:
    virtual ~UKLinkWindow() = default;

    // --- Exchange procedures --------------------------------------------------

    // Builds mstrFileBase and the nine exchange names from the data directory
    // and the till number, empties m_strFileData and reads the sharing group
    // of the exchange folder. Raises nothing of its own.
    void InitialiseFileNames();

    // Deletes ".in", ".out", ".cnf", ".ccr", ".ccv", ".tin", ".tou" and
    // ".tcn" in that order; every failure is passed over; ".IIN" stays. A
    // reversal in ".cnf" the peer has not read yet stays in both file modes,
    // except the link's own reversal when `cancelFollows` (the cancel
    // message that follows in the request file drops the bill).
    void KillAllFiles(bool cancelFollows = false);

    // The card step of the exchange modes. Modes 5, 6 and 12 first set
    // gintTransactionKind (1 sale, 2 refund, 4 cash only with the amount and
    // cash-back rewritten, 5 sale with cash-back in the link modes). Mode 2:
    // KillAllFiles, "9," through ".tou" to ".ccv". Mode 3: "9," on the TCP
    // client. Mode 5: KillAllFiles, the 22-field link record through ".tin"
    // to ".in". Mode 6: the link record on the TCP client. Mode 12: the
    // 28-field terminal record and CR LF on the TCP client, and with PCR
    // "True" the receipt timer started (700 ms, or the setting
    // "Pellam_RctTimerValue"). The socket sends only when the client is
    // connected. Other modes: nothing. Answers True once it has run; file,
    // socket and setting errors raise.
    bool RequestCardSwipe();

    // Builds the 22-field request record from the window (kinds, cash-only
    // rewrite, modifier, keyed or read card, amounts, address and
    // authorisation code), resets gobjOutRecord and records the card in it,
    // sends the record (modes 2 and 5 by ".tin" to ".in"; 3, 6 and 12 on the
    // TCP client, waiting at most gintTimeOut seconds for the connection)
    // and prints the merchant copy. `orData` is ignored (every caller passes
    // an empty reference). No error handling of its own: file, socket and
    // printer errors raise to the caller.
    void Tessel_Request(const vb::ObjectRef& orData = {});

    // Reads one result record into gobjOutRecord and mstrICCData, sets the
    // chip and PIN flags, the labels and, for a final record, the outcome:
    // state, slips, confirmation or reversal, redraw. `strData` is emptied.
    // False when the transaction ended with an error and the window was
    // unloaded (also for a result code that is empty or not a number); True
    // otherwise, progress records included. Slip, file and socket errors
    // raise to the caller.
    bool Tessel_Result(std::string& strData);

    // Sends "1,<auth>,<seq>,<gratuity>" in the till's mode and keeps the
    // gratuity in mstrGratuity. Mode 2 writes ".cnf" directly and appends to
    // "tessel.log", ignoring every error.
    void Tessel_Confirm();

    // Sends "2,<auth>,<seq>,.00" in the till's mode. Mode 2 writes it through
    // ".tcn" to ".cnf" and appends it to "tessel.log", ignoring every error.
    void Tessel_Reversal();

    // Reads one result record of the link service or terminal (modes 5, 6,
    // 12) into gobjOutRecord, in the layout after a "T" request (with the
    // gratuity) or after a "D" request (mblnDRecord): amounts and labels,
    // both amount pairs, and for a final record the verification texts and
    // the outcome (state, slips, confirmation or reversal, redraw).
    // `strData` is emptied once its fields are taken. False when the window
    // was unloaded: a text without a comma (shown as it stands), an error
    // code (empty, not a number, below 0, or 7 from the terminal) or a
    // cancel (7); True otherwise, progress records included. An amount
    // field that is no number reads as 0 and is logged. A final approval (0,
    // 1 or 6) is taken only when the shared rule accepts it (FinalAnswer:
    // the amount asked, the card, authorisation code and sequence); any
    // other is refused (RefuseApproval). A reversal by the peer (5) is shown
    // to the cashier before the till's own reversal goes.
    bool Portway_Result(std::string& strData);

    // --- The final answer's checks and the durable approval -----------------

    // The outcome code of a result field that passed the error test: its
    // first character when the field is digits only; otherwise (" 4", "+9",
    // "&H7") the first digit of the number the field reads as, with `exact`
    // False. Answers -1 when the field is no number.
    static int ResultOutcomeCode(const std::string& strResult, bool& exact);

    // The amounts a link or terminal record carries, as received, beside
    // those its request asked.
    struct AnswerAmounts {
        std::string amount;
        vb::Currency askedAmount;
        std::string cashBack;
        vb::Currency askedCashBack;
        // After a "T" request an empty cash-back field is a cash-back of 0.
        bool emptyCashBackIsZero = false;
    };

    // The final answer in gobjOutRecord as the shared approval rule reads it
    // (ApprovalRule.h), named as `peer` in the cashier's box: the result
    // (0, 1 or 6, the verification digits of a 6 included), the card of the
    // request (mstrRequestCard, not compared when none was sent), the amount
    // and the cash-back approved when the record carries them (`amounts`,
    // a refund's amount by its size), and the fields the slip and a later
    // reversal need: the card number, the authorisation code and the EFT
    // sequence that keys the reversal.
    ApprovalAnswer FinalAnswer(const std::string& peer, const AnswerAmounts* amounts) const;

    // Refuses the approval in gobjOutRecord that `verdict` did not accept: a
    // log line and the box naming the answer (ReportRefusedApproval), then
    // the reversal slip (MOTS "False") and the reversal the Cancel path
    // sends; the transaction ends unsuccessfully in Complete, waiting for the
    // operator's OK.
    void RefuseApproval(const ApprovalAnswer& answer, const ApprovalVerdict& verdict);

    // Keeps the approval in gobjOutRecord, for the amount and cash of the
    // request, in the till's pending approvals (every UK mode), before
    // anything else is done with it (PendingApproval.h), under its EFT
    // sequence, or under `reference` when that is given (the web service's
    // WebApprovalReference).
    void KeepPendingApproval(const std::string& reference = {});
    // Drops the approval that the reversal just sent settles.
    void DropPendingApproval();

    // --- Form-level values of the exchange ------------------------------------

    std::string mstrFileBase;
    std::string mstrTinFile;
    std::string mstrInFile;
    std::string mstrOutFile;
    std::string mstrTouFile;
    std::string mstrCcvFile;
    std::string mstrCcrFile;
    std::string mstrTcnFile;
    std::string mstrCnfFile;
    std::string mstrIINFile;
    // Text received on the TCP client (or built by the confirmation) not yet
    // handed on.
    std::string m_strFileData;
    // Chip data field of the last result.
    std::string mstrICCData;
    // Gratuity of the sale as a plain number ("3.5").
    std::string mstrGratuity = "0.00";
    bool mblnRefund = false;
    bool mblnDRecord = false;
    bool mblnChipRead = false;
    bool mblnPINVerified = false;
    // Track parsing of the request.
    std::string mstrCardEntry;
    std::vector<std::string> marrTrackParts;
    std::string mstrTrackPAN;
    std::string mstrExpiryDate;
    // Kept by the OK action for a card read.
    std::string mstrIssueNumber;
    std::string mstrStartDate;
    // The group that may share the exchange folder ("" = owner only).
    std::string mstrShareGroup;
    // A confirmation / a reversal of this transaction has been sent (set by
    // Tessel_Confirm and Tessel_Reversal, cleared by the entries). After a
    // reversal no final record makes the sale a success; a confirmation not
    // reversed is an approval that Cancel must reverse.
    bool mblnConfirmationSent = false;
    bool mblnReversalSent = false;
    // The card of the request in hand, as the request sent it ("" before
    // one went out); a final answer must name the same card.
    std::string mstrRequestCard;
    // The amount and cash-back the request in hand asked (set with its kind,
    // RequestKind): the final answer is judged against these, whatever the
    // progress records before it showed.
    vb::Currency mcurrAskedAmount;
    vb::Currency mcurrAskedCashBack;

protected:
    // --- What the window supplies -----------------------------------------------

    // Controls.
    virtual forms::TextBox& LinkBox(UKBox box) = 0;
    virtual forms::Label& LinkInfoLabel(int index) = 0;   // lblinfo(index)
    virtual bool CustomerPresentSelected() = 0;           // optCustomer(0).Value
    virtual void StopWaitTimer() = 0;                     // tmrWait.Enabled = False
    // Draws the layout of the current state.
    virtual void Form_Resize() = 0;
    // Unloads the window (Unload Me).
    virtual void UnloadWindow() = 0;

    // Slips (the UK printing code).
    virtual void PrintMerchantCopy(const std::string& strPAN, const std::string& strExpiry) = 0;
    virtual void PrintHalfSignatureSlip() = 0;
    virtual void PrintHalfReversalSlip() = 0;
    virtual void PrintRecordSlip() = 0;

    // The TCP client: State (0 closed, 7 connected) and SendData; opening it
    // towards the link service or terminal (Connect_Portway) answers False
    // when it cannot start.
    virtual int TCPClientState() = 0;
    virtual void TCPClientSendData(const std::string& text) = 0;
    virtual bool Connect_Portway() = 0;
    // Opens the client towards the transaction-interface server (mode 3).
    virtual bool Connect_ICCClient() = 0;
    // Starts the terminal receipt timer with `intervalMs` (tmrRct).
    virtual void StartReceiptTimer(std::int32_t intervalMs) = 0;
    // The window's own amount and cash-back, beside the module-wide pair.
    virtual void SetWindowAmounts(vb::Currency amount, vb::Currency cash) = 0;
    // Lets the user interface process its pending events (DoEvents).
    virtual void ProcessEvents();
    // Serves the user interface until `done()` holds or MonotonicMs()
    // reaches `deadlineMs`, sleeping while nothing is pending (the socket's
    // events wake it), then serves what came with the end; answers done().
    // `what` names the wait.
    virtual bool AwaitEvents(const std::function<bool()>& done, std::int64_t deadlineMs, const std::string& what);
    // Milliseconds of the forms layer's monotonic clock (virtual in tests).
    virtual std::int64_t MonotonicMs();

    // The comms library objects of mode 4 (Nothing until that library exists)
    // and the session's error display and close.
    virtual vb::ObjectRef CommsTransaction() = 0;   // mobjTransactionSSL
    virtual vb::ObjectRef CommsChannel() = 0;       // mobjSSL
    virtual void Display_Error_Sendrix() = 0;
    virtual void Disconnect_All() = 0;

    // --- Pieces of the request that the comms library's transaction shares ---

    // The transaction kind of the amounts: 2 a refund (its cash-back
    // ignored), 1 a sale, 4 cash only (the cash becomes the amount and the
    // cash 0), 5 a sale with cash-back. Sets mblnRefund and
    // gintTransactionKind, and keeps the amounts the request asks
    // (mcurrAskedAmount, mcurrAskedCashBack: none for a refund or a "D"
    // request, whose records carry no cash-back).
    int RequestKind();
    // A kind as the records write it, two digits ("01").
    static std::string RequestKindText(int kind);
    // The card of the request from the window into mstrCardEntry and the
    // track fields. Keyed: the trimmed txtPAN; a track typed there gives its
    // card number back to txtPAN and the first four characters after "="
    // to mstrExpiryDate. Read: the trimmed txtRaw; a track gives its card
    // number without leading zeros back to txtRaw and its expiry as
    // month-year to mstrExpiryDate. True when the text was a track.
    bool ReadRequestCard(bool cardRead);
    // gobjOutRecord starts again from the card of the request (the boxes of
    // a keyed card; txtRaw and the kept expiry, issue and start of a read
    // one), which mstrRequestCard keeps; every other field is emptied.
    void ResetOutRecordForRequest(bool cardRead);

private:
    std::string BoxText(UKBox box);
    void SetBoxText(UKBox box, const std::string& text);
    // The error test of a result record: a code that is empty, no number,
    // below 0, or 7 from the terminal ends the transaction ("Error: " and the
    // message, window unloaded). True when it ended.
    bool EndedOnErrorCode(const OutRecord& out);
    // The scheme and status labels (not while a reversal runs); for a final
    // record also the referral's merchant and terminal, the approval, and the
    // wait stopped. True for a final record.
    bool ShowResultLabels(const OutRecord& out);
    // Opens the TCP client when needed and sends `record` once it is
    // connected (at most gintTimeOut seconds); False when it cannot open.
    bool SendConfirmationOnLink(const std::string& record);
};

} // namespace vx::eft
