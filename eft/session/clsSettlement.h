// clsSettlement.h - the command behind the add-in's settlement button on the
// host's screen ("EFT.clsSettlement", a custom button command).
//
// Exports: clsSettlement, kSettlementProgId.
//
// Model: Process starts the add-in when the host passes a session, reads the
// till's provider again and opens the Australian settlement screen or tells
// the cashier where the UK settlement is done. Creating the object replaces
// the shared registry object gobjRegistry with a new one; destroying it sets
// gobjRegistry to Nothing. The object has no fields of its own.
#pragma once

#include "platform/com/MemberTable.h"
#include "platform/vb/ObjectRef.h"

namespace vx::eft {

inline constexpr const char* kSettlementProgId = "EFT.clsSettlement";

class clsSettlement : public com::Dispatchable<clsSettlement> {
public:
    clsSettlement();
    ~clsSettlement() override;
    static const com::MemberTable& Members();

    // The settlement command with the host session (by reference; Nothing
    // when the host has none). Sets gintEntryPoint to 10. With a session it
    // runs InitialiseObject (False when that fails) and takes "ProgramActivate"
    // again (empty: provider 2); then keeps the session in gobjSession and by
    // the provider shows frmSettlementAustralia modally and unloads it (1),
    // shows "Please Settle Transactions from Tessel Server" (2, 3, 4) or does
    // nothing. Answers True when a session was given and the start-up
    // worked; a run-time error shows the error box (no procedure name,
    // statement 0) and answers what was reached.
    bool Process(vb::ObjectRef& objSession);
};

// The settlement screen's instance, made on first use (tests).
void ResetSettlementState();

} // namespace vx::eft
