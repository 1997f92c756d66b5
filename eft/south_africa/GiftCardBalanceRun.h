// GiftCardBalanceRun.h - the steps the two gift-card balance commands share:
// the start of the log, the card-authorisation values of a run that does not
// come through the card authorisation, the enquiry loop on the screen and
// the answer to the host.
//
// Exports: StartBalanceLog, SetBalanceParameters, EnquireBalance,
// BalanceAnswer.
//
// Model. The commands run on the host's GUI thread. The screen's enquiry
// (frmSADrovanPopUP::ShowBalanceonCard) runs on the screen's default
// instance, while gobjPopup is given a fresh, never shown instance, as the
// original did.
#pragma once

#include <string>

#include "platform/vb/ObjectRef.h"

namespace vx::eft {

// The log switched by "PrepareLog" (on exactly when it reads 1, off when
// empty), its file created, and the three opening lines (a blank line, the
// date line and the version line). Raises 91 without the log object, 13 for
// a "PrepareLog" that is no number.
void StartBalanceLog();

// CardAuth's Popup and PopupModal on, TimeOut from "DeviceTimeOut", TillID
// from the session's Register.Number, CashierName from its Cashier.Name when
// the stored one is blank, and the track sentinels ";" "?" "%" "?" "%" "?".
void SetBalanceParameters(const vb::ObjectRef& objSession);

// One enquiry: `inner` names the command's procedure in the log
// ("CheckGCBalance", "LoadGC"). Makes gobjPopup a new screen, sets the
// parameters and runs the screen's enquiry again while the shared status is
// Retry. True when the enquiry ended with status Sucess and its result was
// True. A run-time error shows the error box under `inner` and answers False.
bool EnquireBalance(const vb::ObjectRef& objSession, const std::string& inner);

// The command's answer after EnquireBalance answered `enquired`: True, or
// False (silently on Cancel, else after "Can not show your Gift card
// balance...").
bool BalanceAnswer(bool enquired);

} // namespace vx::eft
