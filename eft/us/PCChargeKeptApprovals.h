// PCChargeKeptApprovals.h - the PC Charge road's use of the kept approvals
// (eft/data/KeptApprovals.h): the record "PCCharge<till>.apv" in the data
// directory, an approval kept the moment PC Charge's answer is read and
// before the exchange files go, its settling once the host has posted the
// sale, and at the start of the POS the take-up of what a stopped till left
// in the exchange folder and the void of every approval the host does not
// hold.
//
// Exports: PCChargeKeptApprovalsName, PCChargeWithdrawnName,
// SettlePCChargeAnswer, WithdrawPCChargeRequest, SettleLatePCChargeAnswer,
// VoidRefusedPCChargeApproval,
// RecoverPCChargeTillStart, SettlePostedPCChargeApprovals,
// PCChargeVoidCommand.
//
// Model. An approval is keyed by PC Charge's authorisation code and its
// reference; the reference is what PC Charge's own void request names. A
// return is kept with a negative amount, so that its void is a void of a
// return. At the start, first an answer the stopped till left unread is
// read as the answer to the request still beside it (an approval is kept,
// the answer to a void settles its approval); then the stopped request and
// answer files are removed, and each kept approval the host does not hold is
// voided through the exchange folder, the cashier told its amount and masked
// card. It is dropped once PC Charge has answered the void (approved, or
// refused with its text, which the cashier is shown); one PC Charge does not
// answer within "DeviceTimeOut" seconds stays for the next start.
//
// A late answer. A wait that ends without an answer withdraws its request
// (PC Charge cannot take it up any more) and notes it in "PCCharge<till>.wdr"
// beside the record: command, amount, masked card, reference and the host's
// sale, never the card number. PC Charge may have taken the request already
// and answer it later: that answer is found before the next request (or at
// the start, when the till stopped meanwhile) and read as the answer to the
// noted request. An approval there is kept for no sale, so that it is never
// taken as posted, and voided at once, the cashier told; a decline is
// removed. The note goes once an answer has been read.
// Everything runs on the host's GUI thread.
#pragma once

#include <cstdint>
#include <string>

#include "eft/data/KeptApprovals.h"

namespace vx::eft {

class clsPCChargeExch;

// The data directory followed by "PCCharge" and the till number "0000", ".apv".
std::string PCChargeKeptApprovalsName();

// The data directory followed by "PCCharge" and the till number "0000", ".wdr".
std::string PCChargeWithdrawnName();

// Called with an answer just parsed, before the exchange files are removed;
// `requestReference` is the REFERENCE the request carried. An approved sale
// or return is kept for the host's current sale (for none when the start
// takes up a stopped till's answer); the answer to a void drops the kept
// approval it names. Raises the file errors of the record.
void SettlePCChargeAnswer(const clsPCChargeExch& x, const std::string& requestReference);

// At the end of a wait without an answer: notes the request of `x` and
// removes it and its temporary. Raises nothing; a failure goes to the log.
void WithdrawPCChargeRequest(const clsPCChargeExch& x);

// Before a new request of `x`: an answer already in the exchange folder is
// an earlier request's (the one still beside it, else the withdrawn one).
// It is read on an exchange of its own, so `x` keeps its request; an
// approval is kept and voided at once, the cashier told; a decline is
// removed. The answer never stays. Raises nothing.
void SettleLatePCChargeAnswer(const clsPCChargeExch& x);

// After the answer of `x` was refused although PC Charge approved it (kept
// for no sale by SettlePCChargeAnswer): sends its void once, on an exchange
// of its own, and waits at most "DeviceTimeOut" seconds for the answer.
// Returns the tail of the cashier's box: kRefusedReversed when PC Charge
// approved the void, else what the cashier is to do. Raises nothing.
std::string VoidRefusedPCChargeApproval(const clsPCChargeExch& x);

// The void command of a kept approval: a void of a return for a negative
// amount, else a void of a sale.
std::int16_t PCChargeVoidCommand(const PendingApproval& approval);

// The start of the POS in the PC Charge mode (see above).
void RecoverPCChargeTillStart();

// After a posting: drops the kept approvals the host now holds.
void SettlePostedPCChargeApprovals();

} // namespace vx::eft
