// PendingOperations.cpp - call points of the UK popup whose own code belongs
// to the terminal's web service and the session module, none of which is
// part of this build yet. Each keeps the name and signature its callers use
// and is replaced by the real operation:
//  - operations without a result do nothing visible;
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

// The terminal's web service of mode 12, as the OK action calls them.
void frmUKPopup::PassPellamCNPValues() { NotInThisBuild("PassPellamCNPValues"); }
void frmUKPopup::SendPellamxml(std::int32_t intTxn) {
    (void)intTxn;
    NotInThisBuild("SendPellamxml");
}

} // namespace vx::eft
