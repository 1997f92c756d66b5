// CorvaneKeptApprovals.cpp - the New Zealand approvals kept until their sale
// is posted, and their reversal at the start of the POS (see
// CorvaneKeptApprovals.h).
#include "eft/nz_mpsb/CorvaneKeptApprovals.h"

#include <chrono>

#include "eft/data/modSessionStartup.h"
#include "eft/nz_mpsb/CorvaneEvents.h"
#include "eft/nz_mpsb/MPSBText.h"
#include "eft/nz_mpsb/clsCorvaneExch.h"
#include "eft/session/PopupShared.h"
#include "eft/session/TillEvents.h"
#include "eft/session/TillNumbers.h"
#include "eft/shared/ApprovalRule.h"
#include "eft/shared/ExchangeFiles.h"
#include "eft/shared/MessageBoxes.h"
#include "kestrel/KestrelInterfaces.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/com/LocalServers.h"
#include "platform/forms/MessageQueue.h"
#include "platform/vb/Format.h"
#include "platform/vb/Strings.h"
#include "platform/vb/Variant.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

// Keeps a record of card approvals whose sale is not yet posted, and takes back at the engine
// those that must not stand. KeepCorvaneApproval adds an entry, SettlePostedCorvaneApprovals drops
// entries after a posting, and ReverseUnpostedCorvaneApprovals works through what is left at the
// till's start. ReverseRefusedCorvaneApproval does the same for one approval at once. Both
// reversal paths go through ReverseAtCorvaneEngine and drop an entry by approval code and sequence
// once the engine has answered, so an unanswered one remains in the record.
bool CorvaneMode() { return gLocalSettings.gintProgramActivateValue == cActivateCorvane; }

// The record is one comma-separated line: a field may hold neither.
bool FitsRecord(const std::string& text) { return text.find_first_of(",\r\n") == std::string::npos; }


// Null and Empty become an empty string before CStr is reached, since CStr of a Null is an error
// in VB and would turn an absent result text into a failed reversal.
std::string Text(const vb::Variant& value) {
    return vb::IsNull(value) || vb::IsEmpty(value) ? std::string() : vb::CStr(value);
}

} // namespace

// Till 7 gives "Corvane0007" plus the extension. The directory is joined without a separator, so
// gstrDataDirectory has to end in one. Adding, reading and removing all take the name from here
// and so meet in the same record.
std::string CorvaneKeptApprovalsName() {
    return gstrDataDirectory + "Corvane" + vb::Format(vb::Variant(TillRegisterNumber()), "0000") +
           kPendingApprovalExtension;
}

// Runs outside any try block, so a VbError raised while storing the entry reaches the caller;
// ReverseRefusedCorvaneApproval, by contrast, catches it and carries on.
void KeepCorvaneApproval(const clsCorvaneExch& x, std::int32_t uniqueId, const std::string& authCode) {
    if (!CorvaneMode()) return;
    PendingApproval a;
    a.transaction = HostSaleNumber();
    // Purchase and cash are one charge on the card: 20.00 with 30.00 cash is kept as 50.00, and a
    // later reversal returns the whole sum.
    a.amount = ApprovalAmountText(x.Amount() + x.CashBack());
    a.maskedCard = MaskedCardText(vb::Trim(x.AccountNumber));
    a.authCode = authCode;
    a.sequence = std::to_string(uniqueId);
    // Checked before anything is stored, because a comma inside a field would shift the fields
    // after it. The cashier is told now, as no entry will exist for the start of the till to act
    // on.
    if (!FitsRecord(a.authCode) || !FitsRecord(a.maskedCard)) {
        MPSBTrace("----------------- The approval of sale " + std::to_string(a.transaction) +
                  " cannot be kept: the engine's result text or card holds a comma or a line end");
        msgResponse("The EFTPOS approval \"" + a.authCode +
                        "\" cannot be kept for a reversal. If this sale is not completed, refund it on the EFTPOS "
                        "terminal.",
                    0);
        return;
    }
    AddPendingApproval(CorvaneKeptApprovalsName(), a, ExchangeShareGroup());
    MPSBTrace("----------------- Approval " + a.authCode + " of EFTPOS transaction " + a.sequence + " of sale " +
              std::to_string(a.transaction) + " kept until the sale is posted or reversed");
}

// Works on a POS object of its own and turns a VbError from the exchange into outcome.text with
// answered left false, which callers read as "keep the entry".
CorvaneReversalOutcome ReverseAtCorvaneEngine(std::int32_t amount, int seconds) {
    CorvaneReversalOutcome outcome;
    forms::ThreadQueue& queue = forms::ThreadQueue::Current();
    bool completed = false;
    bool timedOut = false;
    vb::ObjectRef pos;
    vb::ObjectRef sink;
    std::uint32_t cookie = 0;
    // Started before the object is created, so the time spent starting the server counts towards
    // the deadline. Zero or negative seconds count as 1, giving 1000 ms.
    const std::uintptr_t timer = queue.SetTimer(0, 0, static_cast<std::uint32_t>(seconds < 1 ? 1 : seconds) * 1000u,
                                                [&timedOut] { timedOut = true; });
    try {
        pos = NewCorvanePOS();
        // The handler ignores its arguments: this object carries a single transaction, and the
        // verdict is read from ResultCode afterwards.
        ConnectCorvaneEvents(pos, [&completed](std::int32_t, std::int32_t) { completed = true; }, sink, cookie);
        vb::Variant id(std::int32_t{0});
        // The sign picks the opposite transaction and the engine gets a positive sum: 5000 (a
        // 50.00 purchase) becomes a refund of 5000 cents, -1250 (a refund of 12.50) a purchase of
        // 1250 cents.
        const std::int32_t type = amount < 0 ? kestrel::FINANCIAL_PURCHASE : kestrel::FINANCIAL_REFUND;
        const std::int32_t cents = amount < 0 ? -amount : amount;
        {
            // An engine that hangs in the request fails it at the same
            // bound as the wait for its completion.
            com::CallTimeLimit limit{std::chrono::seconds(seconds < 1 ? 1 : seconds)};
            // The identifier is written into id by reference and must be fetched first, as the
            // next call starts the transaction under it.
            com::Call(pos, "GetUniqueID", vb::Variant::ByRef(id));
            com::Call(pos, "StartFinancialTransaction", type, vb::CLng(id), std::int32_t{1}, cents, std::int32_t{0});
        }
        MPSBTrace("----------------- At the POS start sent to the engine: financial type " + std::to_string(type) +
                  " for " + std::to_string(cents) + " cents, transaction " + vb::CStr(id));
        // The result code tells an ended transaction too: the server stops
        // delivering events at the sink of a till that was killed.
        bool ended = false;
        const std::uintptr_t poll = queue.SetTimer(0, 0, 200u, [&] {
            try {
                ended = vb::CLng(com::Get(pos, "ResultCode")) != kestrel::IN_PROGRESS;
            } catch (const vb::VbError&) {
                // Asked again at the next tick, until the deadline.
            }
        });
        // Three ways out: the completion event, the polled result code, or the deadline. The
        // lambdas that set these flags run while this call pumps.
        queue.PumpUntil([&] { return completed || ended || timedOut; }, "the EFTPOS engine's reversal");
        queue.KillTimer(0, poll);
        // Completion wins over the deadline: if both flags were set in the same pumping, the
        // result is still read and not reported as a timeout.
        completed = completed || ended;
        if (completed) {
            outcome.answered = true;
            outcome.approved = vb::CLng(com::Get(pos, "ResultCode")) == kestrel::ACCEPTED;
            outcome.text = Text(com::Get(pos, "ResultText"));
        } else {
            outcome.text = "the EFTPOS engine did not complete it within " + std::to_string(seconds) + " seconds";
        }
    } catch (const vb::VbError& e) {
        outcome.text = e.Description();
    }
    queue.KillTimer(0, timer);
    // Reached after success, timeout and a caught VbError alike. The sink's handler refers to the
    // local completed, so it has to be detached before this function returns.
    DisconnectCorvaneEvents(pos, sink, cookie);
    return outcome;
}

// Stores the entry, asks the engine, then drops the entry, in that order: a till that stops during
// the reversal still finds the entry at its next start.
std::string ReverseRefusedCorvaneApproval(const clsCorvaneExch& x, std::int32_t uniqueId, const std::string& authCode) {
    const std::string name = CorvaneKeptApprovalsName();
    const std::string group = ExchangeShareGroup();
    PendingApproval a;
    // Under no sale: ApprovalPosted never finds it posted.
    a.transaction = 0;
    const vb::Currency charged = x.Amount() + x.CashBack();
    a.amount = ApprovalAmountText(charged);
    a.maskedCard = MaskedCardText(vb::Trim(x.AccountNumber));
    a.authCode = authCode;
    a.sequence = std::to_string(uniqueId);
    bool kept = false;
    try {
        // A text that does not fit the record, or a failure to store it, does not stop the
        // reversal; kept stays false and changes what the cashier is told below.
        if (CorvaneMode() && FitsRecord(a.authCode) && FitsRecord(a.maskedCard)) {
            AddPendingApproval(name, a, group);
            kept = true;
        }
    } catch (const vb::VbError& e) {
        MPSBTrace("----------------- The refused approval of EFTPOS transaction " + a.sequence +
                  " could not be kept: " + e.Description());
    }
    MPSBTrace("----------------- Reversing the refused approval of EFTPOS transaction " + a.sequence + " of " +
              a.amount);
    const CorvaneReversalOutcome outcome =
        ReverseAtCorvaneEngine(clsCorvaneExch::AmountRemoveDecimal(charged), DeviceTimeOutSeconds());
    // With kept true the next start tries again; with kept false nothing would, so the cashier is
    // sent to the terminal.
    if (!outcome.answered) {
        MPSBTrace("----------------- The reversal of EFTPOS transaction " + a.sequence + " was not completed: " +
                  outcome.text);
        return "It could not be reversed now: " + outcome.text +
               (kept ? ". The till reverses it at its next start." : ". Refund it on the EFTPOS terminal.") +
               " No card payment is taken.";
    }
    // A failure to drop the entry is traced and not passed on, so the engine's verdict still
    // reaches the cashier.
    try {
        if (kept) RemovePendingApproval(name, a.authCode, a.sequence, group);
    } catch (const vb::VbError& e) {
        MPSBTrace("----------------- The reversed approval of EFTPOS transaction " + a.sequence +
                  " could not be dropped: " + e.Description());
    }
    MPSBTrace("----------------- The engine completed the reversal of EFTPOS transaction " + a.sequence +
              (outcome.approved ? "" : ", refused: " + outcome.text));
    if (outcome.approved) return kRefusedReversed;
    return "The EFTPOS terminal refused its reversal: " + outcome.text +
           ". Check the payment on the terminal; no card payment is taken.";
}

// Takes the entries one by one. A VbError that escapes the loop body ends the run with an error
// box, and the entries not yet reached remain in the record.
void ReverseUnpostedCorvaneApprovals() {
    try {
        if (!CorvaneMode()) return;
        const std::string name = CorvaneKeptApprovalsName();
        const std::string group = ExchangeShareGroup();
        for (const PendingApproval& a : ReadPendingApprovals(name)) {
            const int posted = ApprovalPosted(a, MPSBTrace);
            // A negative answer settles neither way: the entry is not reversed and not dropped. 1
            // means posted, and 0 goes on to the reversal.
            if (posted < 0) continue;
            if (posted == 1) {
                MPSBTrace("----------------- At the POS start approval " + a.authCode + " of sale " +
                          std::to_string(a.transaction) + " is posted; nothing to reverse");
                RemovePendingApproval(name, a.authCode, a.sequence, group);
                continue;
            }
            vb::Currency amount;
            // Without an amount there is nothing to send, now or at a later start, so the entry is
            // dropped and the refund handed to the cashier.
            if (!ParseApprovalAmount(a.amount, amount)) {
                RemovePendingApproval(name, a.authCode, a.sequence, group);
                msgResponse(ApprovalCashierText(a) + " was not completed when the till stopped. Its amount cannot be read, so "
                                          "the till cannot reverse it: refund it on the EFTPOS terminal.",
                            0);
                continue;
            }
            // The stored text goes back to cents with its sign: 50.00 is sent as 5000, and a kept
            // refund stays negative so that it is reversed by a purchase.
            const CorvaneReversalOutcome outcome =
                ReverseAtCorvaneEngine(clsCorvaneExch::AmountRemoveDecimal(amount), DeviceTimeOutSeconds());
            if (!outcome.answered) {
                msgResponse(ApprovalCashierText(a) + " was not completed when the till stopped and could not be reversed now: " +
                                outcome.text + ". The till reverses it at its next start.",
                            0);
                continue;
            }
            // Dropped before the cashier reads of it: a till stopped in the
            // box does not send the reversal again.
            RemovePendingApproval(name, a.authCode, a.sequence, group);
            MPSBTrace("----------------- At the POS start reversed the unposted approval " + a.authCode + " of sale " +
                      std::to_string(a.transaction) + " amount " + a.amount + " card " + a.maskedCard +
                      (outcome.approved ? "" : ", refused by the engine: " + outcome.text));
            // A refusal also counts as an answer, so the entry is already gone here in both cases;
            // the box is what remains to tell the cashier to check the payment.
            if (outcome.approved) {
                msgResponse(ApprovalCashierText(a) + " was not completed when the till stopped. It has been reversed on the "
                                          "EFTPOS terminal: the customer is not charged.",
                            0);
            } else {
                msgResponse(ApprovalCashierText(a) + " was not completed when the till stopped. The EFTPOS terminal refused "
                                          "its reversal: " +
                                outcome.text + ". Check the payment on the terminal.",
                            0);
            }
        }
    } catch (const vb::VbError& e) {
        msgError(e, "ReverseUnpostedCorvaneApprovals", 0);
    }
}

// Leaves the unposted entries alone and sends nothing to the engine; reversing is left to the
// start of the till.
void SettlePostedCorvaneApprovals() {
    try {
        if (!CorvaneMode()) return;
        const std::string name = CorvaneKeptApprovalsName();
        DropPostedApprovals(name, MPSBTrace);
    } catch (const vb::VbError& e) {
        msgError(e, "SettlePostedCorvaneApprovals", 0);
    }
}

// Both handlers test the mode themselves, so they do nothing when another provider is active.
VX_TILL_EVENT(TillEvent::Start, ReverseUnpostedCorvaneApprovals);
VX_TILL_EVENT(TillEvent::Posted, SettlePostedCorvaneApprovals);

} // namespace vx::eft
