// clsTenderdetail.cpp - the tender-detail record's interface.
#include "eft/session/clsTenderdetail.h"

namespace vx::eft {

// Publishes the tender-detail record by mapping each property name directly to a public field,
// with no accessor code in between. clsTenderDetails::Add fills these fields and sets Key. The
// order here differs from the argument order of Add, where TenderKey comes fourth and not seventh,
// so a list of values cannot be carried over from one to the other by position.
const com::MemberTable& clsTenderdetail::Members() {
    static const com::MemberTable table = com::MemberTableBuilder<clsTenderdetail>("clsTenderdetail")
                                              .Property("AmountIn", &clsTenderdetail::AmountIn)
                                              .Property("AmountInLocal", &clsTenderdetail::AmountInLocal)
                                              .Property("RoundingInError", &clsTenderdetail::RoundingInError)
                                              .Property("AmountOut", &clsTenderdetail::AmountOut)
                                              .Property("AmountOutLocal", &clsTenderdetail::AmountOutLocal)
                                              .Property("RoundingOutError", &clsTenderdetail::RoundingOutError)
                                              .Property("TenderKey", &clsTenderdetail::TenderKey)
                                              .Property("Description", &clsTenderdetail::Description)
                                              .Property("Key", &clsTenderdetail::Key)
                                              .Build();
    return table;
}

} // namespace vx::eft
