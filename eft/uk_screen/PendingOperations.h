// PendingOperations.h - the session procedures the UK popup's entries call
// whose own code (the stored-card lookup and the tender snapshot of the
// session module) is not part of this build yet.
//
// Exports: LoadVxCreditCard, SaveTenderHistory, GetTenderType_Amt.
//
// Each is a call point with the session procedure's name and signature; it
// does nothing visible and reports what is true of this build: no stored
// card is loaded and no snapshot is taken. The session module replaces these
// definitions with its own.
#pragma once

namespace vx::eft {

// True when a saved card of the customer was loaded for this tender; this
// build has no stored-card lookup and answers False.
bool LoadVxCreditCard();
// Snapshot of the host transaction's tenders; this build takes none.
void SaveTenderHistory();
// Writes the host transaction's tenders to the trace log; always True.
bool GetTenderType_Amt();

} // namespace vx::eft
