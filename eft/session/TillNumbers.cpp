// TillNumbers.cpp - the till's and the sale's numbers (see TillNumbers.h).
#include "eft/session/TillNumbers.h"

#include "eft/data/modSessionSettings.h"
#include "eft/data/modSessionStartup.h"
#include "eft/session/CardAuth.h"
#include "eft/shared/clsTransInfo.h"
#include "platform/com/LateBinding.h"
#include "platform/vb/Variant.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

std::int32_t TillRegisterNumber() {
    try {
        if (gobjSession) return vb::CLng(com::GetPath(gobjSession, "Register.Number"));
    } catch (const vb::VbError&) {
        // No register in the session: the till of the last card transaction.
    }
    return gCardAuth.TillID;
}

std::int32_t HostSaleNumber() {
    try {
        if (gflagPOS2009) return gobjTransInfo ? gobjTransInfo->TransactionNumber : 0;
        if (gobjSession) return vb::CLng(com::GetPath(gobjSession, "Transaction.TransactionNumber"));
    } catch (const vb::VbError&) {
        // No transaction in the session.
    }
    return 0;
}

} // namespace vx::eft
