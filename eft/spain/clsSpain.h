// clsSpain.h - the add-in's hook at the end of the Spanish service
// ("EFT.clsSpain", host hook type 8).
//
// Exports: clsSpain, kSpainProgId, kSpainPopupName.
//
// Model: the Spanish popup stays loaded and hidden between tenders, so that
// its payment plug-in stays open; at the end of the service Process unloads
// it, and the popup's own unload closes the plug-in. The hook relies on an
// earlier entry having started the add-in and never starts it itself. No
// fields.
#pragma once

#include "platform/com/MemberTable.h"
#include "platform/vb/ObjectRef.h"

namespace vx::eft {

inline constexpr const char* kSpainProgId = "EFT.clsSpain";
// The form name of the Spanish popup, the one form this hook unloads.
inline constexpr const char* kSpainPopupName = "frmSpainPopup";

class clsSpain : public com::Dispatchable<clsSpain> {
public:
    static const com::MemberTable& Members();

    // The end of the Spanish service with the host session `objSession`.
    // True at once on a register flagged offline (gflagTerminalOffline) and
    // for a host transaction of type 14; otherwise, on a till of the Spanish
    // provider ("ProgramActivate" 7), unloads the Spanish popup when it is
    // loaded, and answers True. A run-time error (a session without a
    // transaction, an unload handler that raises) shows the error box (no
    // procedure name, statement 0) and answers False.
    bool Process(const vb::ObjectRef& objSession);
};

} // namespace vx::eft
