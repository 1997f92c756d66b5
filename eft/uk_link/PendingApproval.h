// PendingApproval.h - the UK server file mode's use of the kept approvals
// (eft/data/KeptApprovals.h): the record "T000<till>.apv" beside the exchange
// files, what the start of the POS does with it and with the exchange files
// an unfinished transaction left, and its settling after a posting. An
// approval is added the moment its final answer is read and removed when its
// reversal is sent.
//
// Exports: ExchangeFileBase, RecoverUKTillStart, SettlePostedApprovals (and,
// through KeptApprovals.h, the record itself).
#pragma once

#include <cstdint>
#include <string>

#include "eft/data/KeptApprovals.h"

namespace vx::eft {

// The data directory followed by "T000" and the till number formatted
// "0000": the base of every exchange file name of the till.
std::string ExchangeFileBase(const std::string& dataDirectory, std::int32_t till);

// The start of the POS in server file mode: removes the exchange files the
// till's last transaction left, then settles each kept approval: one the
// host posted is dropped; any other is reversed (unless "tessel.log"
// already holds its reversal), the cashier is told its amount and masked
// card, and it is dropped. One the database cannot tell about stays.
// Reports its failures through the error box and raises nothing.
void RecoverUKTillStart();

// After a posting: drops the kept approvals the host now holds.
void SettlePostedApprovals();

} // namespace vx::eft
