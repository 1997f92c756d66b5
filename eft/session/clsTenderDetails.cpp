// clsTenderDetails.cpp - the tender-details collection.
#include "eft/session/clsTenderDetails.h"
#include "eft/EftModule.h"

#include <limits>

#include "eft/shared/SessionObjects.h"
#include "platform/com/Enumerator.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

// Keeps the sale's tender records and numbers them. A host call passes through the member table to
// Add, which fills a record, takes the next counter value as its key and files it in the inherited
// collection. Native callers reach the shared instance through TenderDetails, which creates it on
// demand. The counter and the collection have to be reset together, or new keys could clash with
// those of records still held.
vb::Ref<clsTenderDetails> gobjTenderDetails;

namespace {

using com::ArgType;
using com::ByRef;
using com::ByVal;
using vb::Variant;

constexpr std::int32_t kOverflow = 6;

const char* const kAddErrorLine =
    "-----------------------------In clsTenderDetail Add - ErrorHandler---------------------------";

} // namespace

const com::MemberTable& clsTenderDetails::Members() {
    // Built on the first call and kept for the process. The lambda reads its arguments by
    // position, so the parameter list and the a[n] calls have to change together.
    static const com::MemberTable table =
        com::MemberTableBuilder<clsTenderDetails>("clsTenderDetails")
            .Method("Add",
                    {ByVal(ArgType::Currency, "AmountIn"), ByVal(ArgType::Currency, "AmountInLocal"),
                     ByVal(ArgType::Currency, "RoundingInError"), ByVal(ArgType::Long, "TenderKey"),
                     ByVal(ArgType::Currency, "AmountOut"), ByVal(ArgType::Currency, "AmountOutLocal"),
                     ByVal(ArgType::Currency, "RoundingOutError"), ByVal(ArgType::String, "Description")},
                    [](clsTenderDetails& c, auto a) {
                        return Variant(c.Add(a[0].GetCurrency(), a[1].GetCurrency(), a[2].GetCurrency(),
                                             a[3].GetLong(), a[4].GetCurrency(), a[5].GetCurrency(),
                                             a[6].GetCurrency(), a[7].GetString()));
                    })
            .Returns(ArgType::Object)
            .Apply(AddCollectionMembers)
            .Build();
    return table;
}

vb::Ref<clsTenderdetail> clsTenderDetails::Add(vb::Currency AmountIn, vb::Currency AmountInLocal,
                                               vb::Currency RoundingInError, std::int32_t TenderKey,
                                               vb::Currency AmountOut, vb::Currency AmountOutLocal,
                                               vb::Currency RoundingOutError, const std::string& Description) {
    try {
        auto record = vb::MakeObject<clsTenderdetail>();
        record->AmountIn = AmountIn;
        record->AmountInLocal = AmountInLocal;
        record->RoundingInError = RoundingInError;
        record->TenderKey = TenderKey;
        record->AmountOut = AmountOut;
        record->AmountOutLocal = AmountOutLocal;
        record->RoundingOutError = RoundingOutError;
        record->Description = Description;
        // Tested before the increment, because going past 2147483647 would be signed overflow,
        // which C++ leaves undefined. The raise is caught below, so the caller gets null.
        if (counter_ == std::numeric_limits<std::int32_t>::max()) vb::Raise(kOverflow);
        ++counter_;
        record->Key = std::to_string(counter_);
        // The counter has already moved here. If the collection refuses the record, its number is
        // skipped: after a failed "4" the next record is "5".
        mCol_->Add(Variant(record), Variant(record->Key));
        return record;
    } catch (const vb::VbError&) {
        // The error line is all that is reported; a log that cannot take it
        // must not turn the null answer into an error of the caller's.
        try {
            if (gobjLog) gobjLog->AppendNL(kAddErrorLine);
        } catch (const vb::VbError&) {
        }
        return {};
    }
}

void clsTenderDetails::ClearCollection() {
    // The records go first. If this raises, the counter keeps its value and cannot hand out keys
    // that remaining records still use.
    RecordCollection::ClearCollection();
    counter_ = 0;
}

clsTenderDetails& TenderDetails() {
    // The caller gets a plain reference that does not keep the object alive, so it must not be
    // used after ResetTenderDetails has released it.
    if (!gobjTenderDetails) gobjTenderDetails = vb::MakeObject<clsTenderDetails>();
    return *gobjTenderDetails;
}

void ResetTenderDetails() {
    gobjTenderDetails.Reset();
}

VX_EFT_STATE(ResetTenderDetails);

} // namespace vx::eft
