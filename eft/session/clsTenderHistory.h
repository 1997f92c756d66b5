// clsTenderHistory.h - one tender of the lighter tender-history collection
// that the add-in offers its host.
//
// Exports: clsTenderHistory, kTenderHistoryProgId.
//
// Model: a plain record of public fields in interface order: tender key and
// description as texts, tender type, amount, and the record's key in its
// clsTenderHistories collection as a 16-bit number. A new record holds empty
// texts and zeros. `Descriptiion` keeps the spelling callers bind to.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/MemberTable.h"
#include "platform/vb/Currency.h"

namespace vx::eft {

inline constexpr const char* kTenderHistoryProgId = "EFT.clsTenderHistory";

class clsTenderHistory : public com::Dispatchable<clsTenderHistory> {
public:
    static const com::MemberTable& Members();

    std::string TenderKey;
    std::string Descriptiion;
    std::int16_t TenderType = 0;
    vb::Currency Amount;
    std::int16_t Key = 0;
};

} // namespace vx::eft
