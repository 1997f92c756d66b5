// clsDCCRecord.h - the record of one Spanish card transaction as the add-in
// keeps it for the sale's receipt and for later refunds and voids
// ("EFT.clsDCCRecord"), and the sale's current record.
//
// Exports: clsDCCRecord, kDCCRecordProgId, gobjDCCRecord, ResetDCCRecord.
//
// Model: eleven text properties and nothing else, in interface order. Each
// returns exactly the text last assigned to it and is empty in a new record;
// nothing is checked, converted, trimmed or derived. The print-receipt hook
// stores the record of the sale as one row of VxEFT_DCCTable (its card
// fields coded) and then releases gobjDCCRecord.
#pragma once

#include <string>

#include "platform/com/MemberTable.h"
#include "platform/vb/Object.h"

namespace vx::eft {

inline constexpr const char* kDCCRecordProgId = "EFT.clsDCCRecord";

class clsDCCRecord : public com::Dispatchable<clsDCCRecord> {
public:
    static const com::MemberTable& Members();

    std::string TransactionNo;        // host transaction number, set at receipt time
    std::string POS_ID;               // "PosID"
    std::string Store_ID;             // "StoreID"
    std::string EPSReferenceNumber;   // the ticket a later refund or void quotes
    std::string ApprovalCode;
    std::string Amount;               // as the payment plug-in gave it
    std::string TxnDate;              // DDMMYYYY
    std::string Field1;               // card number keyed, or track 1
    std::string Field2;               // expiry keyed, or track 2
    std::string ConversionRate;       // "ConvRate"; "0" when none
    std::string CustCurrNumericCode;  // "0" when none
};

// The current sale's conversion record; Nothing when the sale had none.
extern vb::Ref<clsDCCRecord> gobjDCCRecord;

// Releases gobjDCCRecord (a freshly loaded add-in has none).
void ResetDCCRecord();

} // namespace vx::eft
