// PendingApproval.h - the UK modes' use of the kept approvals
// (eft/data/KeptApprovals.h): the record "T000<till>.apv" in the data
// directory, what the start of the POS does with it and with the exchange
// files an unfinished transaction left, and its settling after a posting. An
// approval is added the moment its final answer is read and removed when its
// reversal is sent.
//
// Exports: ExchangeFileBase, WebApprovalReference, WebApprovalRejection,
// SetWebApprovalRejection, RecoverUKTillStart,
// SettlePostedApprovals (and,
// through KeptApprovals.h, the record itself).
#pragma once

#include <cstdint>
#include <string>

#include "eft/data/KeptApprovals.h"

namespace vx::eft {

// The data directory followed by "T000" and the till number formatted
// "0000": the base of every exchange file name of the till.
std::string ExchangeFileBase(const std::string& dataDirectory, std::int32_t till);

// The reference an approval of the terminal's web service (mode 12, the
// customer not present) is kept under: "<ResultID>/<TransactionID>", the two
// identifiers its rejecting confirmation names.
std::string WebApprovalReference(const std::string& resultId, const std::string& transactionId);

// The rejection of a kept web-service approval at the start: sends it and
// answers "" once the service took it, else what failed. The window that
// speaks the web service sets it (it sits a floor above this one); without it
// such an approval stays for a later start.
using WebApprovalRejection = std::string (*)(const PendingApproval& approval);
void SetWebApprovalRejection(WebApprovalRejection rejection);

// The start of the POS in a UK mode: in the exchange-file modes (2, 5)
// removes the exchange files the till's last transaction left, then settles
// each kept approval: one the host posted is dropped; any other is reversed
// the way the mode reverses ("2,<auth>,<seq>,.00" in the confirmation file,
// mode 2 also in "tessel.log", or on a connection of its own to the server,
// link or terminal of modes 3, 6 and 12; Abort through the comms library in
// mode 4; a rejecting confirmation ("Command" 2) posted to the web service
// for an approval kept under a WebApprovalReference), unless the peer holds its reversal already; the cashier is told
// its amount and masked card, and it is dropped. One the database cannot
// tell about, or whose peer cannot take the reversal now, stays for the
// next start.
// Reports its failures through the error box and raises nothing.
void RecoverUKTillStart();

// After a posting: drops the kept approvals the host now holds.
void SettlePostedApprovals();

} // namespace vx::eft
