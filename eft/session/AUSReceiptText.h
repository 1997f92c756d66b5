// AUSReceiptText.h - the receipt text the Australian provider screen keeps
// for the add-in's own sales receipt.
//
// Exports: gstrAUSLastReceipt, ResetAUSReceiptText.
//
// Model: one text for the add-in, on the host's GUI thread. The Australian
// provider screen rebuilds it at each receipt event of the Australian
// payment control (the receipt's title, a line end, the control's receipt
// text and two line ends), so it holds the last receipt of the process; the
// posting screen prints it unchanged after the sales receipt's footer when
// the Australian provider is active. Nothing else clears it.
#pragma once

#include <string>

namespace vx::eft {

// The last receipt block of the Australian payment control; empty at load.
extern std::string gstrAUSLastReceipt;

// Empties gstrAUSLastReceipt, as in a freshly loaded add-in.
void ResetAUSReceiptText();

} // namespace vx::eft
