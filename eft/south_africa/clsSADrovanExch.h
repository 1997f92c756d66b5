// clsSADrovanExch.h - the South-African provider's exchange class; here its
// card-range lookup, which the UK popup borrows to show a card's scheme.
//
// Exports: clsSADrovanExch.
//
// Model. GetCardDetails reads the card-range file "IINTable.txt" of the data
// directory line by line: each line is "low;high;...;description", and the
// first line whose range holds the card number (compared as texts) gives the
// text after its last ";". The file is open only while it is read.
#pragma once

#include <string>

#include "platform/vb/Object.h"

namespace vx::eft {

class clsSADrovanExch : public vb::Object {
public:
    // The description of the card range that holds `strPANNo`, or "" when no
    // line holds it. A missing or unreadable card-range file raises its
    // run-time error (53 file not found, ...) to the caller.
    std::string GetCardDetails(const std::string& strPANNo);
};

} // namespace vx::eft
