// ICVerifyKeptApprovals.h - the ICVerify road's use of the kept approvals
// (eft/data/KeptApprovals.h): the record "ICVerify<till>.apv" in the data
// directory, an approval kept the moment ICVerify's answer is read and
// before the exchange files go, its settling once the host has posted the
// sale, an answer that came after the till stopped waiting, and at the start
// of the POS what a stopped till left.
//
// Exports: ICVerifyKeptApprovalsName, KeepICVerifyApproval,
// VoidRefusedICVerifyApproval, SettleLateICVerifyAnswer, RecoverICVerifyTillStart,
// SettlePostedICVerifyApprovals.
//
// Model. ICVerify's void names the card number, which the till never keeps,
// so the till cannot void an approval itself: an approval that no posted
// sale holds is shown to the cashier (amount, masked card, sale and
// authorisation code) with the instruction to void it in ICVerify, logged,
// and dropped. Only an approval the till refuses as it is read is voided by
// the till, at once, while the exchange still holds the card. An approval is keyed by its result code and the request's
// transaction code. An answer found in the request folder before a new
// request (or at the start) belongs to a request the till no longer waits
// on: it is analysed aside, an approval is shown likewise, and the answer is
// removed. At the start, a request ICVerify has not taken is removed, in the
// request folder and in every merchant directory, so it is never charged
// after the till stopped and its card number does not stay on disk. Everything runs on the host's
// GUI thread.
#pragma once

#include <string>

namespace vx::eft {

class clsICVerifyExch;

// The data directory followed by "ICVerify" and the till number "0000", ".apv".
std::string ICVerifyKeptApprovalsName();

// Called with an answer just analysed, before the exchange files are
// removed: an approved sale or return is kept for the host's current sale.
// Raises the file errors of the record.
void KeepICVerifyApproval(const clsICVerifyExch& x);

// After the answer of `x` was refused although ICVerify approved it (kept
// for no sale by KeepICVerifyApproval): sends its void once, while the
// exchange still holds the card the void names, waits at most
// "DeviceTimeOut" seconds for the answer and drops the kept approval.
// Returns the tail of the cashier's box: kRefusedReversed when ICVerify
// approved the void, else the instruction to void it in ICVerify. Raises
// nothing.
std::string VoidRefusedICVerifyApproval(const clsICVerifyExch& x);

// Before a new request of `x`: an answer already in its folder is an
// earlier request's; an approval there is shown to the cashier to void in
// ICVerify. The answer never stays. Raises nothing.
void SettleLateICVerifyAnswer(const clsICVerifyExch& x);

// The start of the POS in the ICVerify mode (see above).
void RecoverICVerifyTillStart();

// After a posting: drops the kept approvals the host now holds.
void SettlePostedICVerifyApprovals();

} // namespace vx::eft
