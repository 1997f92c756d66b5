// PendingOperations.cpp - call points of the UK popup whose own code belongs
// to the UK link and the
// session module, none of which is part of this build yet. Each keeps the name and signature
// its callers use and is replaced by the real operation:
//  - operations without a result do nothing visible;
//  - Connect_ICCClient and Connect_Portway answer False
//    (nothing was requested, no connection was made);
// Nothing here answers True in place of an operation that did not run.
#include "eft/uk_screen/frmUKPopup.h"

namespace vx::eft {

// The UK link's connections.
bool frmUKPopup::Connect_ICCClient() { return false; }
bool frmUKPopup::Connect_Portway() { return false; }

} // namespace vx::eft
