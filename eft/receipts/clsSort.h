// clsSort.h - the sorted string collection (public class "EFT.clsSort").
//
// Exports: clsSort.
//
// Model: a VB Collection of texts, positions from 1, each value optionally
// under a text key (keys unique without regard to letter case). Add puts a
// value at its sorted place by binary search under the comparison mode
// OptionCompare (0 binary, 1 text, 2 database, compared as text because the
// runtime has no database collation here); equal values go after the equal
// value the search met, or are refused when bUniqueValues is set. Changing
// OptionCompare later does not re-sort what is stored. A failed Item or
// Remove raises vbObjectError plus 6000 to 6003, source "clsSort", with a
// description chosen from the arguments (the collection's own error is only
// the trigger).
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/MemberTable.h"
#include "platform/vb/Collection.h"

namespace vx::eft {

class clsSort : public com::Dispatchable<clsSort> {
public:
    static const com::MemberTable& Members();

    // Refuse a value equal (under OptionCompare) to one already stored.
    bool bUniqueValues = false;
    // The comparison mode for ordering and searching: 0, 1 or 2.
    std::int32_t OptionCompare = 0;

    // The number of values.
    std::int32_t Count() const { return values_->Count(); }

    // The value under `skey` when it is not empty, else the value at position
    // `Lindex`. Raises the access error when there is none.
    std::string Item(std::int32_t Lindex, const std::string& skey) const;

    // Removes the value chosen as Item chooses it; raises the access error.
    void Remove(std::int32_t Lindex, const std::string& skey);

    // Inserts `S` at its sorted place, under `skey` when it is not empty.
    // A key already used raises the collection's 457 and adds nothing; an
    // OptionCompare outside 0 to 2 raises 5 once a comparison is needed.
    void Add(const std::string& S, const std::string& skey);

    // Mode 0: the position where the binary search meets `S`, 0 when absent.
    // Mode 1: `S` read as a position, when a value is there, else 0.
    // Mode 2: the mode-0 position of the value stored under key `S`, else 0.
    // Any other mode, an empty collection or any failure gives 0.
    std::int32_t ExistsInCollection(const std::string& S, std::int16_t iMode) const;

private:
    struct SearchResult {
        std::int32_t middle = 0;  // the last position compared
        int comparison = 0;       // its comparison with the text sought
        bool found = false;
    };

    // -1, 0 or 1 as `a` sorts before, equal to or after `b`.
    int Compare(const std::string& a, const std::string& b) const;
    // The binary search of Add and of ExistsInCollection mode 0 (the
    // collection must not be empty).
    SearchResult Search(const std::string& S) const;
    std::string ValueAt(std::int32_t position) const;
    [[noreturn]] void RaiseAccessError(std::int32_t Lindex, const std::string& skey) const;

    vb::Ref<vb::Collection> values_ = vb::MakeObject<vb::Collection>();
};

} // namespace vx::eft
