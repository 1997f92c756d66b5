// clsSADrvShwBalance.h - the second gift-card balance command
// ("EFT.clsSADrvShwBalance"): the enquiry of clsDrvShwBalance for a caller
// that has already started the add-in in this process.
//
// Exports: clsSADrvShwBalance, kSADrvShwBalanceProgId.
//
// Model. As clsDrvShwBalance without the provider check: the host session is
// not kept, the add-in is not started and gblnBalanceAgain is not cleared.
// Without a started add-in (no log or exchange object) the call shows the
// error box and answers False. Used on the host's GUI thread only.
#pragma once

#include "platform/com/MemberTable.h"
#include "platform/vb/ObjectRef.h"

namespace vx::eft {

inline constexpr const char* kSADrvShwBalanceProgId = "EFT.clsSADrvShwBalance";

class clsSADrvShwBalance : public com::Dispatchable<clsSADrvShwBalance> {
public:
    static const com::MemberTable& Members();

    // The enquiry with the host session; the answers of clsDrvShwBalance's
    // Process.
    bool Process(vb::ObjectRef& objSession);

private:
    bool LoadGC(const vb::ObjectRef& objSession);
};

} // namespace vx::eft
