// CorvaneKeptApprovals.h - the New Zealand provider's use of the kept
// approvals (eft/data/KeptApprovals.h): the record "Corvane<till>.apv" in the
// data directory, an approval kept the moment the engine's result approves
// it, its settling once the host has posted the sale, and at the start of the
// POS the reversal of every one the host does not hold.
//
// Exports: CorvaneKeptApprovalsName, KeepCorvaneApproval,
// ReverseUnpostedCorvaneApprovals, SettlePostedCorvaneApprovals,
// ReverseAtCorvaneEngine, ReverseRefusedCorvaneApproval.
//
// Model. An approval is kept by the engine's result text (the approval code
// the host stores in the sale's card tender) and the transaction's
// identifier; its amount is all the card was charged (purchase and cash, a
// refund negative). The engine has no void: an unposted approval is reversed
// by the opposite financial transaction for the same amount (a refund of a
// purchase or cash advance, a purchase of a refund), one POS interface object
// each, and the cashier is told. It is dropped once the engine has completed
// the reversal (its completion event, or its result code no longer in
// progress; approved, or not with its text, which the cashier is shown);
// one the engine cannot be asked or does not complete within "DeviceTimeOut"
// seconds stays for the next start. Everything runs on the host's GUI thread.
#pragma once

#include <cstdint>
#include <string>

#include "eft/data/KeptApprovals.h"

namespace vx::eft {

class clsCorvaneExch;

// The data directory followed by "Corvane" and the till number "0000", ".apv".
std::string CorvaneKeptApprovalsName();

// Keeps the approval `authCode` of transaction `uniqueId` with the amounts
// and card of `x` for the host's current sale. Nothing in another mode.
void KeepCorvaneApproval(const clsCorvaneExch& x, std::int32_t uniqueId, const std::string& authCode);

// The start of the POS in the New Zealand mode (see above).
void ReverseUnpostedCorvaneApprovals();

// After a posting: drops the kept approvals the host now holds.
void SettlePostedCorvaneApprovals();

struct CorvaneReversalOutcome {
    bool answered = false;   // the engine completed the reversal
    bool approved = false;   // ... accepted
    std::string text;        // the engine's result text, or why it did not answer
};

// Runs the reversal of `amount` (cents; negative: of a refund) at the engine
// and waits, pumping, for its completion or `seconds` (at least 1).
CorvaneReversalOutcome ReverseAtCorvaneEngine(std::int32_t amount, int seconds);

// An approval of transaction `uniqueId` with result text `authCode` (the
// card and amounts in `x`) that the till refuses (no approval code, no card,
// or it came after the tender had ended): kept first, under no host sale (so
// no posting settles it), reversed once at the engine, and dropped once the
// engine has completed the reversal; one it does not complete stays for the
// start's reversal. Answers the tail of the cashier's box.
std::string ReverseRefusedCorvaneApproval(const clsCorvaneExch& x, std::int32_t uniqueId, const std::string& authCode);

} // namespace vx::eft
