// clsStartPOS.h - the add-in's hook of the start of the POS
// ("EFT.clsStartPOS", host hook type 7).
//
// Exports: clsStartPOS, kStartPOSProgId.
//
// Model: Process starts the add-in when the POS starts, checks that the
// add-in's tables exist, prints New Zealand receipts still pending and, in
// the UK card-terminal mode, checks that the PIN entry device is reachable
// (CheckPedConnection, modSessionHooks.h, with its bounded wait). Creating the
// object replaces the shared registry object gobjRegistry with a new one;
// destroying it sets gobjRegistry to Nothing. The object has no fields of
// its own.
#pragma once

#include "platform/com/MemberTable.h"
#include "platform/vb/ObjectRef.h"

namespace vx::eft {

inline constexpr const char* kStartPOSProgId = "EFT.clsStartPOS";

class clsStartPOS : public com::Dispatchable<clsStartPOS> {
public:
    clsStartPOS();
    ~clsStartPOS() override;
    static const com::MemberTable& Members();

    // The start of the POS with the host session. True at once on a
    // register flagged offline by an earlier check or without a session; True
    // when the start-up fails (it reports its own failures). False, after
    // "Please Run Administrator To Create Tables", when an add-in table is
    // missing. Otherwise takes "ProgramActivate" again when it is not empty,
    // prints the pending New Zealand receipt (10) or checks the PIN entry
    // device with gflagPEDConnected set True first (12), and answers True. A
    // run-time error shows the error box (no procedure name, statement 0)
    // and answers the result reached.
    bool Process(const vb::ObjectRef& objSession);
};

} // namespace vx::eft
