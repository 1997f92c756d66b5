// IRecord.cpp - the invoice header's members.
#include "sendrix/IRecord.h"

#include "platform/vb/Collection.h"

namespace vx::sendrix {

// Gives each new invoice header an empty Collection for its lines and publishes the header's
// fields by name. Clients fill the fields one by one and add the lines to the Collection held in
// LRecords. The header's values are kept as the text they were given: nothing here adds up
// amounts, checks a date or compares the header with its lines.
IRecord::IRecord() : LRecords(vb::MakeObject<vb::Collection>()) {}

// LRecords is published like the plain fields, so a client can put another object, or Nothing, in
// place of the Collection made by the constructor. Code that walks the lines cannot take its type
// for granted. InvoiceRecords is a separate string, and adding a line to LRecords does not change
// it.
const com::MemberTable& IRecord::Members() {
    // One table serves all headers, built on the first call. Its strings are what late-bound
    // clients look up, so CardHolderReferance keeps its spelling.
    static const com::MemberTable table = com::MemberTableBuilder<IRecord>("IRecord")
                                              .Property("RecordType", &IRecord::RecordType)
                                              .Property("CustomerNumber", &IRecord::CustomerNumber)
                                              .Property("CustomerName", &IRecord::CustomerName)
                                              .Property("OrderDate", &IRecord::OrderDate)
                                              .Property("CustomerVATNumber", &IRecord::CustomerVATNumber)
                                              .Property("PostCode", &IRecord::PostCode)
                                              .Property("CountryCode", &IRecord::CountryCode)
                                              .Property("CardHolderReferance", &IRecord::CardHolderReferance)
                                              .Property("InvoiceNetValue", &IRecord::InvoiceNetValue)
                                              .Property("InvoiceVATAmount", &IRecord::InvoiceVATAmount)
                                              .Property("InvoiceDiscountNet", &IRecord::InvoiceDiscountNet)
                                              .Property("InvoiceDiscountVAT", &IRecord::InvoiceDiscountVAT)
                                              .Property("InvoiceNetFreight", &IRecord::InvoiceNetFreight)
                                              .Property("FreightVATRate", &IRecord::FreightVATRate)
                                              .Property("FreightVATAmount", &IRecord::FreightVATAmount)
                                              .Property("InvoiceGrossAmount", &IRecord::InvoiceGrossAmount)
                                              .Property("InvoiceRecords", &IRecord::InvoiceRecords)
                                              .Property("OriginalInvoiceNumber", &IRecord::OriginalInvoiceNumber)
                                              .Property("CostCentre", &IRecord::CostCentre)
                                              .Property("LRecords", &IRecord::LRecords)
                                              .Build();
    return table;
}

} // namespace vx::sendrix
