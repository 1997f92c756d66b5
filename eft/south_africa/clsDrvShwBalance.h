// clsDrvShwBalance.h - the command behind the host's custom button "Gift
// Card Balance" ("EFT.clsDrvShwBalance"): a balance enquiry of a gift card
// through the South-African screen.
//
// Exports: clsDrvShwBalance, kDrvShwBalanceProgId.
//
// Model. Process answers True at once on a till whose provider is not 11;
// otherwise it keeps the host session in gobjSession, starts the add-in,
// starts the log, sets the balance flag (gflagGiftCardBalance, left set
// after the run) and clears gblnBalanceAgain, then runs the enquiry
// (GiftCardBalanceRun.h). Used on the host's GUI thread only; the object has
// no fields of its own.
#pragma once

#include "platform/com/MemberTable.h"
#include "platform/vb/ObjectRef.h"

namespace vx::eft {

inline constexpr const char* kDrvShwBalanceProgId = "EFT.clsDrvShwBalance";

class clsDrvShwBalance : public com::Dispatchable<clsDrvShwBalance> {
public:
    static const com::MemberTable& Members();

    // The button's command with the host session. True when another
    // provider is active or the balance was shown; False when the start-up
    // failed, the enquiry was cancelled (no message) or failed otherwise
    // ("Can not show your Gift card balance..."). A run-time error shows the
    // error box under "Process of Enquiry balance" and answers False.
    bool Process(vb::ObjectRef& objSession);

private:
    bool CheckGCBalance(const vb::ObjectRef& objSession);
};

} // namespace vx::eft
