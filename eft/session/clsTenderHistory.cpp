// clsTenderHistory.cpp - the tender-history record and its registration.
#include "eft/session/clsTenderHistory.h"

#include "eft/EftModule.h"

namespace vx::eft {

namespace {

// Publishes the tender-history record to COM. Describe ties the class to its ProgID and class id,
// and Members maps each property name directly to a public field, so a host's write changes the
// field with no code of this class in between. The names are strings that callers bind to and must
// stay as spelled.
com::ClassInfo Describe() {
    return com::DescribeClass<clsTenderHistory>(
        EftRegistration(kTenderHistoryProgId, "{BACAD3E7-556E-4BB3-858B-6B23532A0819}"));
}

} // namespace

VX_EFT_CLASS(Describe);

const com::MemberTable& clsTenderHistory::Members() {
    static const com::MemberTable table = com::MemberTableBuilder<clsTenderHistory>("clsTenderHistory")
                                              .Property("TenderKey", &clsTenderHistory::TenderKey)
                                              .Property("Descriptiion", &clsTenderHistory::Descriptiion)
                                              .Property("TenderType", &clsTenderHistory::TenderType)
                                              .Property("Amount", &clsTenderHistory::Amount)
                                              .Property("Key", &clsTenderHistory::Key)
                                              .Build();
    return table;
}

} // namespace vx::eft
