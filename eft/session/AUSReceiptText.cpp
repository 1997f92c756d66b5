// AUSReceiptText.cpp - the Australian receipt text (see AUSReceiptText.h).
#include "eft/session/AUSReceiptText.h"

#include "eft/EftModule.h"

namespace vx::eft {

std::string gstrAUSLastReceipt;

void ResetAUSReceiptText() { gstrAUSLastReceipt.clear(); }

VX_EFT_STATE(ResetAUSReceiptText);

} // namespace vx::eft
