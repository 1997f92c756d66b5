// modGiftVoucherPicker.h - the gift-voucher item picker the console's local
// settings window asks for, provided by the journal's picker window (which
// stands on the console's list control, so the console cannot name it).
//
// Exports: GiftVoucherChoice, GiftVoucherPicker, RegisterGiftVoucherPicker,
// PickGiftVoucher.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vx::eft {

struct GiftVoucherChoice {
    std::int32_t id = 0;
    std::string description;
};

// Shows the host's gift-voucher items modally; the chosen one, or none when
// the operator chose none.
using GiftVoucherPicker = std::function<std::optional<GiftVoucherChoice>()>;

// Made once by the picker's module at load.
void RegisterGiftVoucherPicker(GiftVoucherPicker picker);

// Runs the registered picker; 429 when none is registered.
std::optional<GiftVoucherChoice> PickGiftVoucher();

} // namespace vx::eft
