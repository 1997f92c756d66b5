// SpainKeptApprovals.h - the Spanish popup's use of the kept approvals
// (eft/data/KeptApprovals.h): the record "S000<till>.apv" in the data
// folder, what the start of the POS does with it, and its settling after a
// posting. An approval of a purchase or a refund is kept the moment the
// completion reads it and dropped once the host holds the sale or the void
// of it has been answered.
//
// Exports: SpainApprovalsName, SpainApprovalReference, KeepSpainApproval,
// RecoverSpainTillStart, SettleSpainPostedApprovals.
//
// Model. The reference of a kept approval (its `sequence`) is what a void
// needs to name the original operation: "<EPS number>/<store>/<POS>/<date
// DDMMYYYY>". The amount is the signed amount of the tender ("-25.00" for a
// refund), written with a point whatever the locale.
#pragma once

#include <string>
#include <vector>

#include "eft/data/KeptApprovals.h"
#include "eft/session/clsDCCRecord.h"
#include "platform/vb/Currency.h"

namespace vx::eft {

// The data folder followed by "S000" and the till number formatted "0000"
// and ".apv".
std::string SpainApprovalsName();

// The reference of the approval `record` holds.
std::string SpainApprovalReference(const clsDCCRecord& record);

// Keeps the approval of `record` for `amount` on the first of `cards` (card
// numbers, or tracks whose card number is read from them) that names one:
// the masked card only, sixteen "X" when none does (so that it matches no
// tender line without a card). Reports a failure through the error box and
// raises nothing.
void KeepSpainApproval(const clsDCCRecord& record, vb::Currency amount, const std::vector<std::string>& cards);

// The start of the POS in mode 7: each kept approval the host posted is
// dropped; any other is voided through the card authorisation's PreRecorded
// (a recall for void), the cashier is told its amount and masked card, and
// it is dropped once the plug-in answered the void or found the operation
// voided already. One the database cannot tell about, or whose void failed,
// stays for the next start.
void RecoverSpainTillStart();

// After a posting: drops the kept approvals the host now holds.
void SettleSpainPostedApprovals();

} // namespace vx::eft
