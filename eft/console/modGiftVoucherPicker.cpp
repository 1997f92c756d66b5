// modGiftVoucherPicker.cpp - the registered gift-voucher picker (see the
// header).
#include "eft/console/modGiftVoucherPicker.h"

#include "platform/vb/VbError.h"

namespace vx::eft {
namespace {

GiftVoucherPicker& Registered() {
    static GiftVoucherPicker picker;
    return picker;
}

} // namespace

void RegisterGiftVoucherPicker(GiftVoucherPicker picker) { Registered() = std::move(picker); }

std::optional<GiftVoucherChoice> PickGiftVoucher() {
    if (!Registered()) vb::Raise(429);
    return Registered()();
}

} // namespace vx::eft
