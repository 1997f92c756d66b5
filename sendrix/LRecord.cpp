// LRecord.cpp - the invoice line's members.
#include "sendrix/LRecord.h"

namespace vx::sendrix {

// Publishes the fields of an invoice line by name, so that late-bound clients can fill it before
// adding it to the LRecords collection of an IRecord.
const com::MemberTable& LRecord::Members() {
    // Shared by all lines and built on the first call. Every entry binds a name to a string field,
    // so quantities, rates and amounts pass through as text, and LineGross is not derived from
    // LineNetValue and LineVATValue. A new field stays out of reach of late-bound clients until it
    // has an entry here.
    static const com::MemberTable table = com::MemberTableBuilder<LRecord>("LRecord")
                                              .Property("RecordType", &LRecord::RecordType)
                                              .Property("PartProductNumber", &LRecord::PartProductNumber)
                                              .Property("PartProductDescription", &LRecord::PartProductDescription)
                                              .Property("CommodityCode", &LRecord::CommodityCode)
                                              .Property("UnitOfMeasure", &LRecord::UnitOfMeasure)
                                              .Property("Quantity", &LRecord::Quantity)
                                              .Property("NetUnitPrice", &LRecord::NetUnitPrice)
                                              .Property("NetLineDiscount", &LRecord::NetLineDiscount)
                                              .Property("LineVATRate", &LRecord::LineVATRate)
                                              .Property("LineNetValue", &LRecord::LineNetValue)
                                              .Property("LineVATValue", &LRecord::LineVATValue)
                                              .Property("LineGross", &LRecord::LineGross)
                                              .Build();
    return table;
}

} // namespace vx::sendrix
