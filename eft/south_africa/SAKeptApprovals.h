// SAKeptApprovals.h - the South-African screen's use of the till's kept
// approvals (eft/data/KeptApprovals.h): the record "D000<till>.apv" in the
// data folder. An approval is kept the moment the agent's commit approves a
// card sale or a gift-card load, dropped when the run ends it at the agent
// (the abort of a declined, refused or cancelled completion), once the host
// holds the sale, and for a load once its row in VxEFT_CorvaneTrans is
// stored. The reference of a kept approval (its `sequence`) is the agent's
// transaction handle, which its abort names.
//
// Exports: SAApprovalsName, KeepSAApproval, DropSAApproval,
// RecoverSATillStart, SettleSAPostedApprovals.
#pragma once

#include <cstdint>
#include <string>

#include "platform/vb/Currency.h"

namespace vx::eft {

// The data folder followed by "D000", the till number formatted "0000" and
// ".apv".
std::string SAApprovalsName();

// Keeps the approval `authCode` of agent transaction `handle` for `amount`
// on the card `card` (kept masked only). Reports a failure through the error
// box and raises nothing.
void KeepSAApproval(std::int32_t handle, const std::string& authCode, vb::Currency amount, const std::string& card);

// Drops the kept approval of agent transaction `handle`, if any; the log
// line gives `why`. Reports a failure through the error box and raises
// nothing.
void DropSAApproval(std::int32_t handle, const std::string& why = "its abort went to the agent");

// The start of the POS in mode 11: each kept approval the host posted is
// dropped; any other is aborted at the agent (its transaction handle), the
// cashier is told its amount and masked card, and it is dropped once the
// agent took the abort. One the database cannot tell about, or whose abort
// failed, stays for the next start.
void RecoverSATillStart();

// After a posting: drops the kept approvals the host now holds.
void SettleSAPostedApprovals();

} // namespace vx::eft
