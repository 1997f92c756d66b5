// PendingOperations.cpp - call points of the UK popup whose own code belongs
// to the UK link, the terminal's web service and the
// session module, none of which is part of this build yet. Each keeps the name and signature
// its callers use and is replaced by the real operation:
//  - operations without a result do nothing visible;
//  - Connect_ICCClient and Connect_Portway answer False
//    (nothing was requested, no connection was made);
//  - the web-service steps raise a run-time error naming
//    themselves, which their callers report like any other.
// Nothing here answers True in place of an operation that did not run.
#include "eft/uk_screen/frmUKPopup.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

[[noreturn]] void NotInThisBuild(const std::string& name) {
    vb::Raise(5, "frmUKPopup", name + " is not available in this build");
}

} // namespace

// The UK link's connections.
bool frmUKPopup::Connect_ICCClient() { return false; }
bool frmUKPopup::Connect_Portway() { return false; }

// The terminal's web service of mode 12, as the OK action calls them.
void frmUKPopup::PassPellamCNPValues() { NotInThisBuild("PassPellamCNPValues"); }
void frmUKPopup::SendPellamxml(std::int32_t intTxn) {
    (void)intTxn;
    NotInThisBuild("SendPellamxml");
}

} // namespace vx::eft
