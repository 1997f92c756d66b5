// IIN.h - one card range of a merchant account's card-range table.
//
// Exports: IIN.
//
// A range holds the settings of the cards whose leading digits lie between
// LowRange and HighRange (decimal prefixes); Transaction.Validate checks a
// card against them. It has no operations.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/MemberTable.h"

namespace vx::sendrix {

class IIN : public com::Dispatchable<IIN> {
public:
    static const com::MemberTable& Members();

    bool StartDateType = false;  // a start date is required
    std::int16_t IssueLen = 0;   // the issue number's required length
    std::string IINTxnTypes;     // allowed transaction types
    std::string Modifiers;       // allowed modifiers
    std::string PANLen;          // allowed card number lengths, comma-separated
    bool Accept = false;         // cards of the range are accepted
    std::string SchemeName;
    std::string HighRange;
    std::string LowRange;
    std::string SpecialHandeling;
};

} // namespace vx::sendrix
