// AUSKeptApprovals.h - the Australian road's use of the till's kept approvals
// (eft/data/KeptApprovals.h): the record "T000<till>.apv" beside the
// transaction record file. An approval is kept the moment the payment
// control's result reports it and dropped once the host holds its sale.
//
// Exports: kAustralianMode, AUSFileBase, KeepAUSApproval, DropAUSApproval,
// RecoverAUSTillStart, SettleAUSPostedApprovals.
//
// The Australian client takes no reversal from the till: the control's
// transaction kinds are the client's own, and none of them undoes an earlier
// approval by its reference. So the start of the POS cannot reverse an
// approval that a killed till never posted; it tells the cashier of it (its
// amount, masked card and sale) so that the money is given back by hand, and
// removes the record and result files the stopped transaction left, which
// carry the card.
#pragma once

#include <cstdint>
#include <string>

#include "eft/shared/OutRecord.h"
#include "platform/vb/Currency.h"

namespace vx::eft {

// The add-in's "ProgramActivate" of the Australian provider.
inline constexpr std::int32_t kAustralianMode = 1;

// The data directory followed by "T000" and `till` formatted "0000".
std::string AUSFileBase(std::int32_t till);

// Keeps the approval in `result` (of the sale in hand, `amount` in all) in
// the record of register `till`. Raises the VB file errors.
void KeepAUSApproval(const OutRecord& result, vb::Currency amount, std::int32_t till);

// Drops the approval in `result` from the record of register `till` once the
// cashier has been told to give the money back by hand. Raises the VB file
// errors.
void DropAUSApproval(const OutRecord& result, std::int32_t till);

// The start of the POS in the Australian mode: a kept approval the host
// posted is dropped; any other is told to the cashier and dropped, and the
// files of the stopped transaction are removed. One the database cannot
// tell about stays. Reports its failures and raises nothing.
void RecoverAUSTillStart();

// After a posting: drops the kept approvals the host now holds.
void SettleAUSPostedApprovals();

} // namespace vx::eft
