// clsTenderHistories.h - the lighter tender collection the add-in offers its
// host: tender key, description, type and amount.
//
// Exports: clsTenderHistories, kTenderHistoriesProgId.
//
// Model: an ordered collection of clsTenderHistory records, addressed by
// 1-based position or by key, with a 16-bit running counter that gives each
// record its Key (the number) and its collection key (the number's decimal
// text). The counter only grows: emptying the collection keeps it, and the
// 32768th Add fails. Add answers null on any error without a message or log
// line; Item of a position or key that no record has shows the error's
// description in a message box and answers null.
#pragma once

#include <cstdint>
#include <string>

#include "eft/session/clsTenderHistory.h"
#include "platform/com/MemberTable.h"
#include "eft/data/RecordCollection.h"

namespace vx::eft {

inline constexpr const char* kTenderHistoriesProgId = "EFT.clsTenderHistories";

class clsTenderHistories : public com::Dispatchable<clsTenderHistories>, public RecordCollection<clsTenderHistories, clsTenderHistory> {
public:
    static const com::MemberTable& Members();

    // A new record with these fields and the counter's next value as Key;
    // null when adding fails (among others once the counter would pass 32767).
    vb::Ref<clsTenderHistory> Add(const std::string& TenderKey, const std::string& Descriptiion,
                                  std::int16_t TenderType, vb::Currency Amount);
    // The record at a 1-based position or under a key; for none, shows the
    // error's description and gives null.
    vb::Ref<clsTenderHistory> Item(const vb::Variant& Index) const;

private:
    std::int16_t counter_ = 0;
};

} // namespace vx::eft
