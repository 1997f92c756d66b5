// clsSADrovanConfig.h - the South-African provider's configuration record
// ("EFT.clsSADrovanConfig"): its switches for budget periods and the
// pre-authorisation code. The start-up creates one (gobjDrovanConfig) and
// runs its Load; reading the provider's stored settings into it is not part
// of this record yet, so both switches stay off (0) until set.
//
// Exports: clsSADrovanConfig, kSADrovanConfigProgId.
#pragma once

#include <cstdint>

#include "platform/com/MemberTable.h"

namespace vx::eft {

inline constexpr const char* kSADrovanConfigProgId = "EFT.clsSADrovanConfig";

class clsSADrovanConfig : public com::Dispatchable<clsSADrovanConfig> {
public:
    static const com::MemberTable& Members();

    std::int16_t EnableBudgetPeriod = 0; // 1 = on
    std::int16_t EnablePreAuthCode = 0;  // 1 = on

    // Reads the stored settings (nothing yet); always True.
    bool Load() { return true; }
};

} // namespace vx::eft
