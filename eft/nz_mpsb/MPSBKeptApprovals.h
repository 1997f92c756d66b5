// MPSBKeptApprovals.h - the MPSB provider's use of the kept approvals
// (eft/data/KeptApprovals.h): the record "MPSB<till>.apv" in the data
// directory, an approved sale kept in it the moment the terminal's answer
// (or the referral entry) approves it, its settling once the host has posted
// the sale, and at the start of the POS the void of every one the host does
// not hold.
//
// Exports: MPSBKeptApprovalsName, KeepMPSBApproval, VoidUnpostedMPSBApprovals,
// SettlePostedMPSBApprovals, VoidAtMPSBTerminal, VoidRefusedMPSBApproval.
//
// Model. An approval is keyed by the sale's invoice number: it is the
// reference of the void ("BRANDEL-POS;0220;<invoice>") and the approval code
// the host stores in the sale's card tender, so a posted sale is told from an
// unposted one by its tender. At the start each unposted approval is voided
// on the terminal, one connection each, and the cashier is told its amount
// and masked card. It is dropped once the terminal has answered the void
// (approved, or refused with its text, which the cashier is shown); one the
// terminal does not answer (down, hung up, silent for "DeviceTimeOut"
// seconds) stays for the next start. Everything runs on the host's GUI
// thread and reports its failures through the error box.
#pragma once

#include <string>

#include "eft/data/KeptApprovals.h"

namespace vx::eft {

class clsMPSBExch;

// The data directory followed by "MPSB" and the till number "0000", ".apv".
std::string MPSBKeptApprovalsName();

// Keeps the approved sale of `x` (its invoice number, amount and card) for
// the host's current transaction. Nothing for another mode.
void KeepMPSBApproval(const clsMPSBExch& x);

// The start of the POS in the MPSB mode: voids each kept approval the host
// has not posted (see above).
void VoidUnpostedMPSBApprovals();

// After a posting: drops the kept approvals the host now holds.
void SettlePostedMPSBApprovals();

// The outcome of one void sent to the terminal.
struct MPSBVoidOutcome {
    bool answered = false;    // the terminal answered the request
    bool approved = false;    // ... with response code "00"
    std::string text;         // the terminal's message, or why it did not answer
};

// Sends "BRANDEL-POS;0220;`invoice`" to the configured terminal on a
// connection of its own and waits, pumping, for the answer, the terminal's
// close, a socket error or `seconds` (at least 1).
MPSBVoidOutcome VoidAtMPSBTerminal(const std::string& invoice, int seconds);

// A sale the terminal approved with an answer the till refuses (no invoice
// number, no card, another request's message type): kept first, under no
// host sale (so no posting settles it), voided once on the terminal by its
// invoice number, and dropped once the terminal has answered; one it does
// not answer stays for the start's void. Answers the tail of the cashier's
// box: voided, refused, not voided now, or (no invoice number) to be voided
// on the terminal by hand.
std::string VoidRefusedMPSBApproval(const clsMPSBExch& x);

} // namespace vx::eft
