// clsSort.cpp - the sorted string collection.
#include "eft/receipts/clsSort.h"

#include <vector>

#include "eft/EftModule.h"
#include "platform/com/Enumerator.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

using com::ArgType;
using com::ByVal;
using com::Optional;
using vb::Variant;

// Keeps a list of texts in ascending order by finding the place of each new one with a binary
// search, and offers the list to dispatch callers through a member table. Adding and looking up by
// text both go through Search, which reads stored values with ValueAt and orders them with
// Compare. Reading and removing go straight to the collection, and a failure there is turned into
// the class's own error by RaiseAccessError. The search relies on the stored order, so results
// hold only while OptionCompare keeps the mode the values were added under.
constexpr const char* kSource = "clsSort";

Variant KeyArgument(const std::string& skey) { return skey.empty() ? Variant::Missing() : Variant(skey); }

// The collection's own choice of a value: a text picks by key, a number by
// position.
Variant Index(std::int32_t Lindex, const std::string& skey) { return skey.empty() ? Variant(Lindex) : Variant(skey); }

} // namespace

// The mode is examined at each comparison, not when it is set. With OptionCompare 7 the first Add
// succeeds, because nothing is compared, and the second raises 5.
int clsSort::Compare(const std::string& a, const std::string& b) const {
    switch (OptionCompare) {
    case vb::vbBinaryCompare:
        return vb::StrComp(a, b, vb::CompareMethod::Binary);
    case vb::vbTextCompare:
    case vb::vbDatabaseCompare:
        return vb::StrComp(a, b, vb::CompareMethod::Text);
    default:
        vb::Raise(5);
    }
}

std::string clsSort::ValueAt(std::int32_t position) const { return vb::CStr(values_->Item(Variant(position))); }

// On a miss, the last position compared always borders the gap where the text belongs, and the
// sign tells which side. Seeking "D" in A, C, E, G compares position 2 (C, go right), then 3 (E,
// go left), and ends with middle 3 and a positive comparison: insert before 3.
clsSort::SearchResult clsSort::Search(const std::string& S) const {
    SearchResult result;
    std::int32_t low = 1;
    std::int32_t high = Count();
    while (high >= low) {
        result.middle = (low + high) / 2;
        // The stored value comes first, so a negative result means it sorts before the text
        // sought. Add relies on the same sign.
        result.comparison = Compare(ValueAt(result.middle), S);
        if (result.comparison < 0) {
            low = result.middle + 1;
        } else if (result.comparison > 0) {
            high = result.middle - 1;
        } else {
            result.found = true;
            break;
        }
    }
    return result;
}

void clsSort::Add(const std::string& S, const std::string& skey) {
    // An empty list is handled apart because Search would return middle 0, which is no position to
    // insert next to.
    if (Count() == 0) {
        values_->Add(Variant(S), KeyArgument(skey));
        return;
    }
    const SearchResult at = Search(S);
    // A refused duplicate returns silently, and its key is not stored either.
    if (at.found && bUniqueValues) return;
    if (at.comparison > 0) {
        values_->Add(Variant(S), KeyArgument(skey), Variant(at.middle));
    } else {
        // Equal values take this branch too: adding "B" to A, B, B, C meets position 2 and lands
        // at 3. The missing argument fills the "before" slot so that the position counts as
        // "after".
        values_->Add(Variant(S), KeyArgument(skey), Variant::Missing(), Variant(at.middle));
    }
}

std::string clsSort::Item(std::int32_t Lindex, const std::string& skey) const {
    try {
        return vb::CStr(values_->Item(Index(Lindex, skey)));
    } catch (const vb::VbError&) {
        RaiseAccessError(Lindex, skey);
    }
}

void clsSort::Remove(std::int32_t Lindex, const std::string& skey) {
    try {
        values_->Remove(Index(Lindex, skey));
    } catch (const vb::VbError&) {
        RaiseAccessError(Lindex, skey);
    }
}

std::int32_t clsSort::ExistsInCollection(const std::string& S, std::int16_t iMode) const {
    if (Count() == 0) return 0;
    try {
        switch (iMode) {
        case 0: {
            const SearchResult at = Search(S);
            return at.found ? at.middle : 0;
        }
        case 1: {
            // Text that is no number is answered here, before the conversion could raise.
            if (!vb::IsNumeric(Variant(S))) return 0;
            const std::int32_t position = vb::CLng(Variant(S));
            // The value read is discarded; the call matters because it raises for a position that
            // does not exist, which the handler turns into 0.
            values_->Item(Variant(position));
            return position;
        }
        case 2:
            // Goes from key to text and then searches by that text, so among equal values the
            // position may belong to another one than the keyed value.
            return ExistsInCollection(vb::CStr(values_->Item(Variant(S))), 0);
        default:
            return 0;
        }
    } catch (const vb::VbError&) {
        // This also swallows the error 5 of an invalid OptionCompare, which therefore looks the
        // same as an absent value.
        return 0;
    }
}

// Works out the cause afresh from the arguments, looking the key up again to learn whether it
// exists. The order of the tests decides: an empty collection gives 6000 whatever was passed, and
// a key that was given hides any index. With three values and no key, index 4 gives 6003 and index
// 0 gives 6002.
void clsSort::RaiseAccessError(std::int32_t Lindex, const std::string& skey) const {
    std::int32_t code = 0;
    std::string description;
    bool keyFound = false;
    if (!skey.empty()) {
        try {
            values_->Item(Variant(skey));
            keyFound = true;
        } catch (const vb::VbError&) {
        }
    }
    if (Count() == 0) {
        code = 6000;
        description = "Empty Collection";
    } else if (!skey.empty() && !keyFound) {
        code = 6001;
        description = "Not Matching Key";
    } else if (skey.empty() && Lindex != 0 && (Lindex < 1 || Lindex > Count())) {
        code = 6003;
        description = "Invalid Index";
    } else if (skey.empty() && Lindex == 0) {
        code = 6002;
        description = "Key And Index are both Missing";
    }
    vb::Raise(vb::vbObjectError + code, kSource, description);
}

const com::MemberTable& clsSort::Members() {
    using Args = std::span<Variant>;
    // Built once, on the first call. The defaults 0 and "" are the values the methods treat as not
    // given.
    static const com::MemberTable table =
        com::MemberTableBuilder<clsSort>(kSource)
            .Property("bUniqueValues", &clsSort::bUniqueValues)
            .Property("OptionCompare", &clsSort::OptionCompare)
            .Get("NewEnum", {},
                 [](clsSort& self, Args) {
                     // The texts are copied first, so adding or removing during an enumeration
                     // does not disturb it.
                     std::vector<Variant> items;
                     for (std::int32_t i = 1; i <= self.Count(); ++i) items.emplace_back(self.ValueAt(i));
                     return Variant(vb::ObjectRef(vb::MakeObject<com::ListEnumerator>(std::move(items))));
                 })
            .Id(com::DISPID_NEWENUM)
            .Returns(ArgType::Object)
            .Get("Count", {}, [](clsSort& self, Args) { return Variant(self.Count()); })
            .Returns(ArgType::Long)
            .Method("Item", {Optional(ArgType::Long, "Lindex", Variant(0)), Optional(ArgType::String, "skey", Variant(""))},
                    [](clsSort& self, Args a) { return Variant(self.Item(a[0].GetLong(), a[1].GetString())); })
            .Returns(ArgType::String)
            .Sub("Remove", {Optional(ArgType::Long, "Lindex", Variant(0)), Optional(ArgType::String, "skey", Variant(""))},
                 [](clsSort& self, Args a) { self.Remove(a[0].GetLong(), a[1].GetString()); })
            .Sub("Add", {ByVal(ArgType::String, "S"), Optional(ArgType::String, "skey", Variant(""))},
                 [](clsSort& self, Args a) { self.Add(a[0].GetString(), a[1].GetString()); })
            .Method("ExistsInCollection", {ByVal(ArgType::String, "S"), ByVal(ArgType::Integer, "iMode")},
                    [](clsSort& self, Args a) {
                        return Variant(self.ExistsInCollection(a[0].GetString(), a[1].GetInteger()));
                    })
            .Returns(ArgType::Long)
            .Build();
    return table;
}

namespace {

com::ClassInfo Describe() {
    return com::DescribeClass<clsSort>(EftRegistration("EFT.clsSort", "{0EED51BE-D3A9-4D40-9E26-44B5C5AA1F56}"));
}

VX_EFT_CLASS(Describe);

} // namespace

} // namespace vx::eft
