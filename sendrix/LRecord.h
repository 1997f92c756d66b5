// LRecord.h - one line of a purchasing-card invoice.
//
// Exports: LRecord.
#pragma once

#include <string>

#include "platform/com/MemberTable.h"

namespace vx::sendrix {

// Holds one invoice line as plain text fields, which clients reach through the table that Members
// returns.
class LRecord : public com::Dispatchable<LRecord> {
public:
    static const com::MemberTable& Members();

    // Starts as "L" where the header's RecordType starts as "I"; being a writable property, it can
    // be overwritten.
    std::string RecordType = "L";
    std::string PartProductNumber;
    std::string PartProductDescription;
    std::string CommodityCode;
    std::string UnitOfMeasure;
    std::string Quantity;
    std::string NetUnitPrice;
    std::string NetLineDiscount;
    std::string LineVATRate;
    std::string LineNetValue;
    std::string LineVATValue;
    std::string LineGross;
};

} // namespace vx::sendrix
