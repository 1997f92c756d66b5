// IRecord.h - the header of a purchasing-card invoice sent with a
// transaction, and its lines.
//
// Exports: IRecord.
#pragma once

#include <string>

#include "platform/com/MemberTable.h"

namespace vx::sendrix {

class IRecord : public com::Dispatchable<IRecord> {
public:
    IRecord();

    static const com::MemberTable& Members();

    std::string RecordType = "I";
    std::string CustomerNumber;
    std::string CustomerName;
    std::string OrderDate;
    std::string CustomerVATNumber;
    std::string PostCode;
    std::string CountryCode;
    std::string CardHolderReferance;
    std::string InvoiceNetValue;
    std::string InvoiceVATAmount;
    std::string InvoiceDiscountNet;
    std::string InvoiceDiscountVAT;
    std::string InvoiceNetFreight;
    std::string FreightVATRate;
    std::string FreightVATAmount;
    std::string InvoiceGrossAmount;
    std::string InvoiceRecords;
    std::string OriginalInvoiceNumber;
    std::string CostCentre;
    // The invoice's lines: a Collection of LRecord, indexed from 1.
    vb::ObjectRef LRecords;
};

} // namespace vx::sendrix
