// clsTenderDetails.h - the sale's tenders as the add-in saw them when a card
// was authorised, and the process-wide collection of them.
//
// Exports: clsTenderDetails, gobjTenderDetails, TenderDetails,
// ResetTenderDetails.
//
// Model: an ordered collection of clsTenderdetail records, each under a
// unique text key made from a 32-bit running counter ("1" for the first),
// addressed by 1-based position or by key. Emptying the collection sets the
// counter back, so the next record is "1" again. Item of a position or key
// that no record has gives null without a message; an unexpected error in
// Add writes the collection's error line to the log and gives null; Remove,
// Count, NewEnum and ClearCollection leave their errors to the caller.
//
// The add-in keeps one collection for the whole process in gobjTenderDetails:
// filled when a card is authorised, read by the receipt work, emptied after a
// failed authorisation and by the bridges.
#pragma once

#include <cstdint>
#include <string>

#include "eft/session/clsTenderdetail.h"
#include "platform/com/MemberTable.h"
#include "eft/data/RecordCollection.h"

namespace vx::eft {

class clsTenderDetails : public com::Dispatchable<clsTenderDetails>, public RecordCollection<clsTenderDetails, clsTenderdetail> {
public:
    static const com::MemberTable& Members();

    // A new record with these fields, its Key the counter's next value as
    // text, appended under that key. Null (and the error line in the log)
    // when adding fails.
    vb::Ref<clsTenderdetail> Add(vb::Currency AmountIn, vb::Currency AmountInLocal, vb::Currency RoundingInError,
                                 std::int32_t TenderKey, vb::Currency AmountOut, vb::Currency AmountOutLocal,
                                 vb::Currency RoundingOutError, const std::string& Description);
    // Removes every record and sets the counter back to 0.
    void ClearCollection();

private:
    std::int32_t counter_ = 0;
};

// The process's tender details; empty until first use.
extern vb::Ref<clsTenderDetails> gobjTenderDetails;

// gobjTenderDetails, created when it is not set (first use).
clsTenderDetails& TenderDetails();

// Releases gobjTenderDetails (tests start each case without one).
void ResetTenderDetails();

} // namespace vx::eft
