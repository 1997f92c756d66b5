// clsDCCRecord.cpp - the currency-conversion record and its registration
// (see clsDCCRecord.h).
#include "eft/session/clsDCCRecord.h"

#include "eft/EftModule.h"

namespace vx::eft {

namespace {

// Registers the conversion record as a creatable class and maps its property names to the C++
// fields. Describe supplies the class identity, while Members supplies the table through which
// callers reach a record by name. The sale's current record sits apart in gobjDCCRecord, which
// ResetDCCRecord empties.
com::ClassInfo Describe() {
    return com::DescribeClass<clsDCCRecord>(EftRegistration(kDCCRecordProgId, "{96FD4CB7-53E0-45C5-874B-7E098CF0023B}"));
}

} // namespace

VX_EFT_CLASS(Describe);

vb::Ref<clsDCCRecord> gobjDCCRecord;

void ResetDCCRecord() { gobjDCCRecord.Reset(); }

VX_EFT_STATE(ResetDCCRecord);

const com::MemberTable& clsDCCRecord::Members() {
    using C = clsDCCRecord;
    // Built on the first call and shared by later ones. Each entry points straight at a field, so
    // no code runs between a caller and the stored text. Keep the entries in interface order.
    static const com::MemberTable table = com::MemberTableBuilder<C>("clsDCCRecord")
                                              .Property("TransactionNo", &C::TransactionNo)
                                              .Property("POS_ID", &C::POS_ID)
                                              .Property("Store_ID", &C::Store_ID)
                                              .Property("EPSReferenceNumber", &C::EPSReferenceNumber)
                                              .Property("ApprovalCode", &C::ApprovalCode)
                                              .Property("Amount", &C::Amount)
                                              .Property("TxnDate", &C::TxnDate)
                                              .Property("Field1", &C::Field1)
                                              .Property("Field2", &C::Field2)
                                              .Property("ConversionRate", &C::ConversionRate)
                                              .Property("CustCurrNumericCode", &C::CustCurrNumericCode)
                                              .Build();
    return table;
}

} // namespace vx::eft
