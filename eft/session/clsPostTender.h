// clsPostTender.h - the add-in's hook after the host has posted a sale
// ("EFT.clsPostTender", host hook type 0).
//
// Exports: clsPostTender, kPostTenderProgId.
//
// Model: Process only tells the host whether to go on with its own receipt:
// the providers 1, 7, 8, 9, 10 and 11 always let it; every other provider
// stops it on a register flagged offline (gflagTerminalOffline, as the last
// IsTerminalOffline left it). The hook relies on an earlier entry having
// started the add-in and does not touch gobjRegistry. No fields.
#pragma once

#include "platform/com/MemberTable.h"
#include "platform/vb/ObjectRef.h"

namespace vx::eft {

inline constexpr const char* kPostTenderProgId = "EFT.clsPostTender";

class clsPostTender : public com::Dispatchable<clsPostTender> {
public:
    static const com::MemberTable& Members();

    // The post-tender hook; the session is not used. See the file comment; a
    // run-time error shows the error box "POST Tender Process" and answers
    // False.
    bool Process(const vb::ObjectRef& objSession);
};

} // namespace vx::eft
