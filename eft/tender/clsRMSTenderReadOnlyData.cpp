// clsRMSTenderReadOnlyData.cpp - the tender entry record's interface and
// registration.
#include "eft/tender/clsRMSTenderReadOnlyData.h"

#include "eft/EftModule.h"

namespace vx::eft {

namespace {

// Makes the tender entry record available to automation: Describe supplies its registration data,
// and Members maps the two field names to the C++ fields for late-bound access.
com::ClassInfo Describe() {
    return com::DescribeClass<clsRMSTenderReadOnlyData>(
        EftRegistration(kTenderEntryProgId, "{C3CE0FC0-EDEE-4052-9F48-0367952FC780}"),
        {com::GuidOf("{54BF0B85-5746-40F0-B0CB-E094C4F53EB7}")});
}

} // namespace

VX_EFT_CLASS(Describe);

const com::MemberTable& clsRMSTenderReadOnlyData::Members() {
    // Built once, on the first call, and shared by every instance; a field added to the class is
    // unreachable by name until it is listed here.
    static const com::MemberTable table = com::MemberTableBuilder<clsRMSTenderReadOnlyData>("clsRMSTenderReadOnlyData")
                                              .Property("curCashBack", &clsRMSTenderReadOnlyData::curCashBack)
                                              .Property("strApprovalCode", &clsRMSTenderReadOnlyData::strApprovalCode)
                                              .Build();
    return table;
}

} // namespace vx::eft
