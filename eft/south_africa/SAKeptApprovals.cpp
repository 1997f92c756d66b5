// SAKeptApprovals.cpp - the South-African kept approvals at the commit, the
// run's abort, the posting and the start of the POS (see SAKeptApprovals.h).
#include "eft/south_africa/SAKeptApprovals.h"

#include "eft/data/KeptApprovals.h"
#include "eft/data/modSessionStartup.h"
#include "eft/session/TillEvents.h"
#include "eft/session/TillNumbers.h"
#include "eft/shared/ExchangeFiles.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/shared/ProviderPopup.h"
#include "platform/vb/Strings.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/clsLog.h"
#include "eft/south_africa/DrovanApi.h"
#include "platform/vb/Format.h"
#include "platform/vb/Variant.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

// Tolerates a missing log, in which case the line is lost and the work goes on. It is also handed
// to the approval helpers as their line writer.
void Trace(const std::string& line) {
    if (gobjLog) gobjLog->AppendNL(line);
}

std::string Describe(const PendingApproval& a) {
    return "the approval " + a.authCode + " of sale " + std::to_string(a.transaction) + " amount " + a.amount +
           " card " + a.maskedCard + " (agent transaction " + a.sequence + ")";
}

// Aborts agent transaction `sequence`; "" when the agent took it, else why
// not. A library that cannot be loaded raises its run-time error.
std::string AbortAtAgent(const std::string& sequence) {
    const vb::Variant number(sequence);
    // The reference is read back from a file as text, so it is tested before CLng. An unreadable
    // one is returned as a reason, which keeps the record in place.
    if (sequence.empty() || !vb::IsNumeric(number)) return "its record cannot be read";
    Trace(" 34 ------- At the POS start ft_abort_transaction of agent transaction " + sequence);
    // A run-time error raised by this call is not turned into a reason: it leaves the loop of
    // RecoverSATillStart, and the approvals not yet reached wait for the next start.
    const std::int32_t rc = DrovanApi::ft_abort_transaction(vb::CLng(number));
    if (rc == 0) return {};
    // The blanks set the capacity the agent may fill, 512 characters; Trim takes off those left
    // over.
    std::string text(512, ' ');
    DrovanApi::gf_translate_rc(rc, text);
    return "the agent answered " + std::to_string(rc) + " " + vb::Trim(text);
}

} // namespace

// Built anew at each call from the current folder and register: register 7 gives "D000" and
// "0007", so the name begins D0000007.
std::string SAApprovalsName() {
    return gstrDataDirectory + "D000" + vb::Format(vb::Variant(TillRegisterNumber()), "0000") +
           kPendingApprovalExtension;
}

void KeepSAApproval(std::int32_t handle, const std::string& authCode, vb::Currency amount, const std::string& card) {
    try {
        PendingApproval approval;
        approval.transaction = HostSaleNumber();
        // The size of the amount is kept without its sign: -150.00 is recorded as 150.00.
        if (amount < vb::Currency()) amount = vb::Currency() - amount;
        approval.amount = ApprovalAmountText(amount);
        // Without a card number sixteen X stand in, so the record and the messages still have a
        // card text.
        approval.maskedCard = card.empty() ? std::string(16, 'X') : MaskedCardText(card);
        approval.authCode = authCode;
        // Stored as plain decimal text, the form DropSAApproval compares with and AbortAtAgent
        // converts back to a number.
        approval.sequence = std::to_string(handle);
        AddPendingApproval(SAApprovalsName(), approval, ExchangeShareGroup());
        Trace("---------------- Kept " + Describe(approval) + " until the sale is posted or aborted");
    } catch (const vb::VbError& e) {
        // The caller gets no sign of the failure beyond this box, and its run continues without a
        // kept record.
        msgError(e, "KeepSAApproval", 0);
    }
}

void DropSAApproval(std::int32_t handle, const std::string& why) {
    try {
        const std::string name = SAApprovalsName();
        const std::string sequence = std::to_string(handle);
        for (const PendingApproval& a : ReadPendingApprovals(name)) {
            // The search goes on after a match, so every record with this handle is dropped; with
            // none, nothing is changed or logged.
            if (a.sequence != sequence) continue;
            RemovePendingApproval(name, a.authCode, a.sequence, ExchangeShareGroup());
            Trace("---------------- Dropped " + Describe(a) + ": " + why);
        }
    } catch (const vb::VbError& e) {
        msgError(e, "DropSAApproval", 0);
    }
}

void RecoverSATillStart() {
    try {
        if (gLocalSettings.gintProgramActivateValue != cActivateSADrovan) return;
        const std::string name = SAApprovalsName();
        const std::string group = ExchangeShareGroup();
        for (const PendingApproval& a : ReadPendingApprovals(name)) {
            // The host is asked before the agent, so that a sale it already holds is not reversed.
            // A negative answer means it could not be told, and the record stays untouched; 1
            // means posted; anything else goes on to the abort.
            const int posted = ApprovalPosted(a, Trace);
            if (posted < 0) continue;
            if (posted == 1) {
                Trace("---------------- At the POS start " + Describe(a) + " is posted; nothing to abort");
                RemovePendingApproval(name, a.authCode, a.sequence, group);
                continue;
            }
            const std::string failure = AbortAtAgent(a.sequence);
            // The record is left in the file, since it holds the handle the next start needs to
            // try again.
            if (!failure.empty()) {
                Trace("---------------- At the POS start " + Describe(a) + " could not be aborted: " + failure);
                msgResponse(ApprovalCashierText(a) + " was not completed when the till stopped, and it could not be reversed now (" +
                                failure + "). It will be reversed at the next start.",
                            0);
                continue;
            }
            // Removed only after the agent answered 0. If the till stops between the abort and
            // this line, the record survives and the next start sends the abort again.
            RemovePendingApproval(name, a.authCode, a.sequence, group);
            Trace("---------------- At the POS start aborted the unposted " + Describe(a));
            msgResponse(ApprovalCashierText(a) + " was not completed when the till stopped. It has been reversed: the customer is not "
                            "charged.",
                        0);
        }
    } catch (const vb::VbError& e) {
        msgError(e, "RecoverSATillStart", 0);
    }
}

void SettleSAPostedApprovals() {
    try {
        // Tills of another provider leave here before the file name is built. Nothing in this
        // function calls the agent; aborting what was not posted is left to the POS start.
        if (gLocalSettings.gintProgramActivateValue != cActivateSADrovan) return;
        const std::string name = SAApprovalsName();
        DropPostedApprovals(name, Trace);
    } catch (const vb::VbError& e) {
        msgError(e, "SettleSAPostedApprovals", 0);
    }
}

// These two lines tie the functions to the till's events. Both functions catch their run-time
// errors, so a failure shows a box and does not reach the event's sender.
VX_TILL_EVENT(TillEvent::Start, RecoverSATillStart);
VX_TILL_EVENT(TillEvent::Posted, SettleSAPostedApprovals);

} // namespace vx::eft
