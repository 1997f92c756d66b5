// RecordCollection.h - what the add-in's keyed record collections share: the
// account histories, the tender details and the tender histories.
//
// Exports: RecordCollection<Derived, Record>.
//
// Model: an ordered collection of records, each added under the decimal text
// of its own Key, addressed by 1-based position or by key. Derived classes
// add records (each with its own counter and error rule) and may answer Item
// differently; the rest is here. AddCollectionMembers appends, in interface
// order after Add, the late-bound members Remove, Item (the value), NewEnum,
// Count and ClearCollection, calling Derived's own versions.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/Enumerator.h"
#include "platform/com/MemberTable.h"
#include "platform/vb/Collection.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

template <class Derived, class Record>
class RecordCollection {
public:
    RecordCollection() : mCol_(vb::MakeObject<vb::Collection>()) {}

    // Removes the first record whose Key, as text, equals `Key` without regard
    // to case; false when none does.
    bool Remove(const std::string& Key) {
        for (std::int32_t i = 1; i <= mCol_->Count(); ++i) {
            const auto record = vb::Ref<Record>::From(mCol_->Item(vb::Variant(i)).GetObject());
            if (record && vb::StrComp(vb::CStr(vb::Variant(record->Key)), Key, vb::CompareMethod::Text) == 0) {
                mCol_->Remove(vb::Variant(i));
                return true;
            }
        }
        return false;
    }
    // The record at a 1-based position (a number) or under a key (a text);
    // null when there is none or `Index` is of no usable kind.
    vb::Ref<Record> Item(const vb::Variant& Index) const {
        try {
            return ItemOrRaise(Index);
        } catch (const vb::VbError&) {
            return {};
        }
    }
    // The records in collection order, for For Each.
    vb::ObjectRef Enumerator() const {
        std::vector<vb::Variant> items;
        for (std::int32_t i = 1; i <= mCol_->Count(); ++i) items.push_back(mCol_->Item(vb::Variant(i)));
        return vb::MakeObject<com::ListEnumerator>(std::move(items));
    }
    std::int32_t Count() const { return mCol_->Count(); }
    // Removes every record (the counter is the derived class's business).
    void ClearCollection() {
        for (std::int32_t i = mCol_->Count(); i >= 1; --i) mCol_->Remove(vb::Variant(i));
    }

protected:
    // As Item, but the collection's error reaches the caller.
    vb::Ref<Record> ItemOrRaise(const vb::Variant& Index) const {
        return vb::Ref<Record>::From(mCol_->Item(Index).GetObject());
    }
    // Appends `record` under the text of its Key.
    void Append(const vb::Ref<Record>& record) {
        mCol_->Add(vb::Variant(record), vb::Variant(vb::CStr(vb::Variant(record->Key))));
    }
    static void AddCollectionMembers(com::MemberTableBuilder<Derived>& b) {
        using com::ArgType;
        b.Method("Remove", {com::ByRef(ArgType::String, "Key")},
                 [](Derived& c, auto a) { return vb::Variant(c.Remove(a[0].GetString())); })
            .Returns(ArgType::Boolean)
            .Get("Item", {com::ByRef(ArgType::Variant, "Index")},
                 [](Derived& c, auto a) { return vb::Variant(c.Item(a[0])); })
            .Returns(ArgType::Object)
            .Default()
            .Method("NewEnum", {}, [](Derived& c, auto) { return vb::Variant(c.Enumerator()); })
            .Returns(ArgType::Object)
            .Id(com::DISPID_NEWENUM)
            .Get("Count", {}, [](Derived& c, auto) { return vb::Variant(c.Count()); })
            .Returns(ArgType::Long)
            .Sub("ClearCollection", {}, [](Derived& c, auto) { c.ClearCollection(); });
    }

    vb::Ref<vb::Collection> mCol_;
};

} // namespace vx::eft
