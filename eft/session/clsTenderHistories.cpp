// clsTenderHistories.cpp - the tender-history collection and its
// registration.
#include "eft/session/clsTenderHistories.h"

#include <limits>

#include "eft/EftModule.h"
#include "platform/com/Enumerator.h"
#include "platform/forms/MsgBox.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

using com::ArgType;
using com::ByRef;
using com::ByVal;
using vb::Variant;

// Makes numbered tender-history records for the host and looks them up again. Add fills a record,
// advances the 16-bit counter and files the record under that number as text, while Item wraps the
// base lookup that raises. Both turn a run-time error into null, so callers have to test the
// result; only Item tells the user.
constexpr std::int32_t kOverflow = 6;

// The box of a missing record carries the add-in's own title.
constexpr const char* kAddInTitle = "EFT";

com::ClassInfo Describe() {
    // COM clients find the class by this ProgID and class id, so changing either breaks callers
    // already bound to it.
    return com::DescribeClass<clsTenderHistories>(
        EftRegistration(kTenderHistoriesProgId, "{A2897E11-F4AF-4563-92E1-355CBBC25BEF}"));
}

} // namespace

VX_EFT_CLASS(Describe);

const com::MemberTable& clsTenderHistories::Members() {
    static const com::MemberTable table =
        com::MemberTableBuilder<clsTenderHistories>("clsTenderHistories")
            .Method("Add",
                    {ByVal(ArgType::String, "TenderKey"), ByVal(ArgType::String, "Descriptiion"),
                     ByVal(ArgType::Integer, "TenderType"), ByVal(ArgType::Currency, "Amount")},
                    [](clsTenderHistories& c, auto a) {
                        return Variant(c.Add(a[0].GetString(), a[1].GetString(), a[2].GetInteger(),
                                             a[3].GetCurrency()));
                    })
            .Returns(ArgType::Object)
            .Apply(AddCollectionMembers)
            .Build();
    return table;
}

vb::Ref<clsTenderHistory> clsTenderHistories::Add(const std::string& TenderKey, const std::string& Descriptiion,
                                                  std::int16_t TenderType, vb::Currency Amount) {
    try {
        auto record = vb::MakeObject<clsTenderHistory>();
        record->TenderType = TenderType;
        record->Amount = Amount;
        record->Descriptiion = Descriptiion;
        record->TenderKey = TenderKey;
        // Checked before the increment, which has no valid 16-bit value after 32767. The counter
        // stays at its maximum, so each later Add fails here too.
        if (counter_ == std::numeric_limits<std::int16_t>::max()) vb::Raise(kOverflow);
        ++counter_;
        record->Key = counter_;
        // The text key stays with the record while positions shift: once the first of three
        // records is removed, position 1 holds the record with key "2".
        mCol_->Add(Variant(record), Variant(std::to_string(counter_)));
        return record;
    } catch (const vb::VbError&) {
        return {};
    }
}

vb::Ref<clsTenderHistory> clsTenderHistories::Item(const vb::Variant& Index) const {
    try {
        return ItemOrRaise(Index);
    } catch (const vb::VbError& error) {
        forms::MsgBox(error.Description(), forms::vbOKOnly, kAddInTitle);
        return {};
    }
}

} // namespace vx::eft
