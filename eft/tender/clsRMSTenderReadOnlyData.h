// clsRMSTenderReadOnlyData.h - what the tender screens keep per host tender
// of a sale besides the host's own tender line.
//
// Exports: clsRMSTenderReadOnlyData, kTenderEntryProgId.
//
// Model: a public record of two fields in interface order, no procedures:
// the cash-back amount asked for the tender (0 when none) and the approval
// code of its card authorisation (empty when none). A new record holds 0 and
// an empty text. The tender screens keep one per host tender in
// gcolTenderEntries (TenderState.h), keyed by the tender's Key.
#pragma once

#include <string>

#include "platform/com/MemberTable.h"
#include "platform/vb/Currency.h"

namespace vx::eft {

inline constexpr const char* kTenderEntryProgId = "EFT.clsRMSTenderReadOnlyData";

class clsRMSTenderReadOnlyData : public com::Dispatchable<clsRMSTenderReadOnlyData> {
public:
    static const com::MemberTable& Members();

    vb::Currency curCashBack;
    std::string strApprovalCode;
};

} // namespace vx::eft
