// clsMPSBSettlement.h - the MPSB terminal's batch close ("EFT.clsMPSBSettlement"):
// the host's custom-button command and the back office's and bridge's entry.
//
// Exports: clsMPSBSettlement, kMPSBSettlementProgId.
//
// Model. Both entries replace gobjMPSBExch by a new exchange in settlement
// mode, run a new MPSB popup captioned "MPSB Settlement" with the settlement
// type and amount 0, and clear the mode afterwards. In settlement the popup
// fills no result record, writes no history row and prints no merchant copy.
// No state of its own.
#pragma once

#include "platform/com/MemberTable.h"
#include "platform/vb/ObjectRef.h"

namespace vx::eft {

inline constexpr const char* kMPSBSettlementProgId = "EFT.clsMPSBSettlement";

class clsMPSBSettlement : public com::Dispatchable<clsMPSBSettlement> {
public:
    static const com::MemberTable& Members();

    // The custom button's command: with a session, the settlement runs
    // (False only when the add-in cannot start); True whatever its outcome.
    // Without a session only the settlement mode of the exchange is cleared.
    bool Process(const vb::ObjectRef& objSession);
    // True when the terminal approved the settlement (or the operator
    // confirmed it in referral entry).
    bool ProcessBO();

private:
    // Runs the popup in settlement mode; its answer.
    bool Settle();
};

} // namespace vx::eft
