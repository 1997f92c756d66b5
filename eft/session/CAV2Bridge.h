// CAV2Bridge.h - the second authorisation bridge ("EFT.CAV2Bridge"), through
// which the host has every card tender of a sale authorised in one call,
// without the add-in's tender screen.
//
// Exports: CAV2Bridge, kCAV2BridgeProgId, kMaxBridgeCards.
//
// Model. Process reads the host transaction's tenders, works out for each
// card tender (VerifyViaEDC with tender type 3 or 0) the amount to charge
// and the cash to pay out against the transaction's expected total, and
// runs each through a new CardAuth, which shows the till's provider popup;
// gintCurrentTenderID names the card's tender while it runs, so the
// account-history record the popup adds carries it. When one authorisation
// fails, the remaining cards are not tried: every payment the popups
// recorded in gobjAccountHistories is voided (CardAuth.PreRecorded with the
// amounts negated), the records are emptied and Process answers False. The
// object's one field, the void mode, decides whether ProcessPayments
// authorises or voids; PreRecorded sets it and leaves it set until the next
// Process. CardAuth works on gobjSession as an earlier hook of the sale kept
// it; the bridge does not set it.
//
// Kept as the original has it: a card that the tenders fall short of is not
// authorised and Process still answers True; for a transaction type other
// than 1, 2, 4 and 5 the expected total stays 0, so each card is sent as
// cash with an amount of 0; a twelfth card tender fails with the plain error
// box before any card is authorised.
#pragma once

#include "platform/com/MemberTable.h"
#include "platform/vb/Currency.h"
#include "platform/vb/ObjectRef.h"

namespace vx::eft {

inline constexpr const char* kCAV2BridgeProgId = "EFT.CAV2Bridge";
// The card tenders one sale may have.
inline constexpr int kMaxBridgeCards = 11;

class CAV2Bridge : public com::Dispatchable<CAV2Bridge> {
public:
    // The dispatch interface: Process, PreRecorded, GetTransAmounts,
    // ProcessPayments.
    static const com::MemberTable& Members();

    // Authorises every card tender of the host session's transaction: True
    // when all went through (or none needed to). Otherwise voids the
    // recorded payments, empties gobjAccountHistories and answers False.
    // Catches nothing of its own; an error of the void pass reaches the
    // caller.
    bool Process(const vb::ObjectRef& objSession);
    // Voids, in the void mode it switches on, every payment of
    // gobjAccountHistories with its amount and cash-back. A void that fails
    // asks "Warning: Approved transactions were not successfully voided. Do
    // you wish to try again?": Yes tries the same record again, No ends here
    // and leaves the later records unvoided. Always True; the session is not
    // used.
    bool PreRecorded(const vb::ObjectRef& objSession);
    // Authorises the card tenders in tender order; False at the first that
    // fails (the rest are not tried). A run-time error (a twelfth card
    // tender, a host object without the members) shows a plain OK box with
    // the description, a blank and the error number, and answers False.
    bool GetTransAmounts(const vb::ObjectRef& objSession);
    // One authorisation of `cAmount` with cash `cCash` through
    // CardAuth.Automatic or, in the void mode, one void through
    // CardAuth.PreRecorded with both negated; each with a new record and as
    // not called from the add-in's tender screen. Answers CardAuth's
    // answer; a run-time error shows the plain box as GetTransAmounts does
    // and answers False.
    bool ProcessPayments(vb::Currency cAmount, vb::Currency cCash);

private:
    bool voidMode_ = false;
};

} // namespace vx::eft
