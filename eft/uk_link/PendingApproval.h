// PendingApproval.h - the till's record of card approvals the transaction
// server gave that no posted sale or reversal has settled yet (server file
// mode), and what the start of the POS does with them and with the exchange
// files an unfinished transaction left.
//
// Exports: PendingApproval, kPendingApprovalExtension, ExchangeFileBase,
// MaskedCardText, ReadPendingApprovals, AddPendingApproval,
// RemovePendingApproval, ApprovalPosted, RecoverUKTillStart,
// SettlePostedApprovals.
//
// Model. The record is the file "T000<till>.apv" beside the exchange files,
// one line per approval: host transaction number, amount ("0.00"), the card
// masked as the receipts show it, authorisation code and EFT sequence,
// comma-separated. It never holds the card number itself. Every change
// rewrites the whole file under a temporary name (".apt") and renames it into
// place, owner-only as the exchange files, so a till killed at any moment
// leaves either the old list or the new one. An approval is added the moment
// its final answer is read, removed when its reversal is sent, and found
// settled once the host holds a tender of its sale with its approval code or
// its masked card.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vx::eft {

inline constexpr const char* kPendingApprovalExtension = ".apv";

struct PendingApproval {
    std::int32_t transaction = 0;   // the host's transaction number; 0 when unknown
    std::string amount;             // "25.00"
    std::string maskedCard;         // "XXXXXXXXXXXX0006"
    std::string authCode;
    std::string sequence;
};

// The data directory followed by "T000" and the till number formatted
// "0000": the base of every exchange file name of the till.
std::string ExchangeFileBase(const std::string& dataDirectory, std::int32_t till);

// A card number as the receipts show it: twelve "X" and its last four
// characters, sixteen characters in all ("" for "").
std::string MaskedCardText(const std::string& card);

// The approvals kept in `name`; none when the file is missing. A line that
// is not a whole record is passed over.
std::vector<PendingApproval> ReadPendingApprovals(const std::string& name);

// Adds `approval` to `name` (replacing one of the same authorisation code and
// sequence). Raises the VB file errors of WriteExchangeFile.
void AddPendingApproval(const std::string& name, const PendingApproval& approval, const std::string& shareGroup);

// Removes the approval of `authCode` and `sequence`; the file goes when it
// holds none. Raises the VB file errors of WriteExchangeFile.
void RemovePendingApproval(const std::string& name, const std::string& authCode, const std::string& sequence,
                           const std::string& shareGroup);

// Whether the host's tenders hold the sale of `approval` with its approval
// code or its masked card: 1 yes, 0 no, -1 when the host's database cannot tell (no
// connection, a failed query).
int ApprovalPosted(const PendingApproval& approval);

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
