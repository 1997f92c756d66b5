// IIN.cpp - the card range's members.
#include "sendrix/IIN.h"

namespace vx::sendrix {

// Publishes the settings of a card range by name, so that late-bound clients read and write the
// fields directly, with no check in between.
const com::MemberTable& IIN::Members() {
    // Built once, on the first call, and shared by every IIN. The strings are the names clients
    // use to find a property, so spellings such as SpecialHandeling must stay as they are even if
    // a field is renamed.
    static const com::MemberTable table = com::MemberTableBuilder<IIN>("IIN")
                                              .Property("StartDateType", &IIN::StartDateType)
                                              .Property("IssueLen", &IIN::IssueLen)
                                              .Property("IINTxnTypes", &IIN::IINTxnTypes)
                                              .Property("Modifiers", &IIN::Modifiers)
                                              .Property("PANLen", &IIN::PANLen)
                                              .Property("Accept", &IIN::Accept)
                                              .Property("SchemeName", &IIN::SchemeName)
                                              .Property("HighRange", &IIN::HighRange)
                                              .Property("LowRange", &IIN::LowRange)
                                              .Property("SpecialHandeling", &IIN::SpecialHandeling)
                                              .Build();
    return table;
}

} // namespace vx::sendrix
