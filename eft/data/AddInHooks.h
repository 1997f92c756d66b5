// AddInHooks.h - the entries the add-in writes into the host's hook list,
// shared by the console's administrator window and the store set-up.
//
// Exports: kAddInHooks, kRemovedHookNames.
#pragma once

namespace vx::eft {

// The hook entries Create writes, in order: ObjectName, Description,
// Parameter, HookType, Caption.
inline constexpr const char* kAddInHooks[][5] = {
    {"EFT.clsModifyReceipt", "Vx EFT Australia Modify Receipt", "1", "1", "Print Receipt Hook"},
    {"EFT.clsPostTender", "Vx EFT Post Tender", "1", "0", "Post Tender Hook"},
    {"EFT.clsShowTender", "Vx Zuvevo Vazodo", "1", "2", "Vx Zuvevo Vazodo Hook"},
    {"EFT.clsSpain", "Vx Spanish EFT Service Stop/Close", "1", "8", "Spanish EFT Service End/Close"},
    {"EFT.clsStartPOS", "Vx NZ EFT Print Receipt", "1", "7", "NZ EFT Hook Start POS "},
};
// The object names Remove blanks, in order (three of them older classes).
inline constexpr const char* kRemovedHookNames[] = {
    "EFT.clsModifyReceipt", "EFT.clsShowTender",   "EFT.clsSpain",      "EFT.clsStartPOS",
    "SpainEFTOCX.clsStartProcess", "SpainEFTOCX.clsSpain", "EFT.clsInitTrans", "EFT.clsPostTender",
};

} // namespace vx::eft
