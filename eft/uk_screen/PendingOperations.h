// PendingOperations.h - the session procedure the UK popup's entries call
// whose own code (the stored-card lookup) is not part of this build yet.
//
// Exports: LoadVxCreditCard. The tender snapshot and its trace
// (SaveTenderHistory, GetTenderType_Amt) are the session module's
// (modSessionChecks.h).
//
// The call point has the session procedure's name and signature; it does
// nothing visible and reports what is true of this build: no stored card is
// loaded. The session module replaces this definition with its own.
#pragma once

#include "eft/session/modSessionChecks.h"

namespace vx::eft {

// True when a saved card of the customer was loaded for this tender; this
// build has no stored-card lookup and answers False.
bool LoadVxCreditCard();

} // namespace vx::eft
