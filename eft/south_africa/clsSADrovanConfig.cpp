// clsSADrovanConfig.cpp - the configuration record's registration.
#include "eft/south_africa/clsSADrovanConfig.h"

#include "eft/EftModule.h"

namespace vx::eft {

namespace {

com::ClassInfo Describe() {
    return com::DescribeClass<clsSADrovanConfig>(
        EftRegistration(kSADrovanConfigProgId, "{8D41C6A2-0B7E-4F35-9A62-C13E75B0D9F4}"),
        {com::GuidOf("{3F9A0E57-C2D8-4B16-A47E-90B5D16C2E83}")});
}
VX_EFT_CLASS(Describe);

} // namespace

const com::MemberTable& clsSADrovanConfig::Members() {
    using T = clsSADrovanConfig;
    static const com::MemberTable table = com::MemberTableBuilder<T>("clsSADrovanConfig")
                                              .Property("EnableBudgetPeriod", &T::EnableBudgetPeriod)
                                              .Property("EnablePreAuthCode", &T::EnablePreAuthCode)
                                              .Method("Load", &T::Load)
                                              .Build();
    return table;
}

} // namespace vx::eft
