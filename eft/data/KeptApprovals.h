// KeptApprovals.h - the till's record of card approvals that no posted sale
// or reversal has settled yet: kept the moment a provider's final answer is
// read, dropped once the host holds the sale or the reversal is on its way.
// A till killed between the approval and the posting finds them at its next
// start, and its provider reverses (voids) each one the host does not hold.
//
// Exports: PendingApproval, kPendingApprovalExtension, MaskedCardText,
// ReadPendingApprovals, AddPendingApproval, RemovePendingApproval,
// ApprovalPosted, DropPostedApprovals, ApprovalAmountText, ParseApprovalAmount,
// ApprovalCashierText.
//
// Model. A record file holds one line per approval: host transaction number,
// amount ("0.00"), the card masked as the receipts show it, authorisation
// code and provider reference (the EFT sequence, an invoice number),
// comma-separated. It never holds the card number itself. Every change
// rewrites the whole file under a temporary name (".apt" beside it) and
// renames it into place, owner-only as the exchange files
// (eft/shared/ExchangeFiles.h), flushing the file before the rename and the
// folder after it (and after the removal of an emptied file), so a till
// killed or a power cut at any moment leaves either the old list or the new
// one, and an approval is kept only once it is on the disk. An approval is found settled once the host
// holds a tender of its sale with its approval code, or with its masked card
// and no approval code yet (a till killed inside the posting).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/vb/Currency.h"

namespace vx::eft {

inline constexpr const char* kPendingApprovalExtension = ".apv";

struct PendingApproval {
    std::int32_t transaction = 0;   // the host's transaction number; 0 when unknown
    std::string amount;             // "25.00"
    std::string maskedCard;         // "XXXXXXXXXXXX0006"
    std::string authCode;
    std::string sequence;           // the provider's reference of the approval
};

// A card number as the receipts show it: twelve "X" and its last four
// characters, sixteen characters in all ("" for "").
std::string MaskedCardText(const std::string& card);

// Drops from the record `name` every approval whose sale the host has posted
// (ApprovalPosted answers 1), as each provider does once a sale is posted;
// `log` as for ApprovalPosted.
void DropPostedApprovals(const std::string& name, void (*log)(const std::string& line) = nullptr);

// An amount as the record keeps it: a point and two decimals, a minus sign
// for a negative one, no grouping, whatever the locale ("-25.00").
std::string ApprovalAmountText(vb::Currency amount);

// The amount of an ApprovalAmountText; false when `text` is none.
bool ParseApprovalAmount(const std::string& text, vb::Currency& amount);

// How the cashier is told of a kept approval: "The card payment of 7.25 on
// card XXXXXXXXXXXX1111 (sale 12)", the sale left out when it has no number.
std::string ApprovalCashierText(const PendingApproval& approval);

// The approvals kept in `name` (a Windows path text ending in ".apv"); none
// when the file is missing. A line that is not a whole record is passed over.
// A file found missing is looked for again with one stat of the path it
// resolved to (the add-in makes it under that path).
std::vector<PendingApproval> ReadPendingApprovals(const std::string& name);

// Adds `approval` to `name` (replacing one of the same authorisation code and
// sequence). Raises the VB file errors of WriteExchangeFile.
void AddPendingApproval(const std::string& name, const PendingApproval& approval, const std::string& shareGroup);

// Removes the approval of `authCode` and `sequence`; the file goes when it
// holds none. Raises the VB file errors of WriteExchangeFile.
void RemovePendingApproval(const std::string& name, const std::string& authCode, const std::string& sequence,
                           const std::string& shareGroup);

// Whether the host's tenders hold the sale of `approval` with its approval
// code, or with its masked card and no approval code: 1 yes, 0 no, -1 when the host's database cannot
// tell (no connection, a failed query: the failure goes to `log`).
int ApprovalPosted(const PendingApproval& approval, void (*log)(const std::string& line) = nullptr);

} // namespace vx::eft
