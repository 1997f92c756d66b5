// Enumerator.cpp - enumerators and the `For Each` loop.
#include "platform/com/Enumerator.h"

#include "platform/com/ArgConversion.h"
#include "platform/com/LateBinding.h"
#include "platform/com/MemberTable.h"
#include "platform/vb/VbError.h"

namespace vx::com {

// Steps by calling Next and discarding each item, so a failed skip still uses up what was left:
// with 3 items remaining, Skip(5) passes all 3, then returns false. A count of 0 returns true
// without moving.
bool Enumerator::Skip(std::size_t count) {
    vb::Variant ignored;
    for (std::size_t i = 0; i < count; ++i) {
        if (!Next(ignored)) return false;
    }
    return true;
}

// At the end, `item` keeps its old value and the position stays put, so further calls return false
// until Reset.
bool ListEnumerator::Next(vb::Variant& item) {
    if (position_ >= items_.size()) return false;
    item = items_[position_++];
    return true;
}

vb::ObjectRef NewEnum(const vb::ObjectRef& collection) {
    if (!collection) vb::Raise(91);
    vb::Variant result = collection->Invoke(DISPID_NEWENUM, vb::InvokeKind::PropertyGet, {});
    vb::ObjectRef enumerator = ObjectOf(result);
    // ForEach casts the result to Enumerator unchecked, relying on this test.
    if (!dynamic_cast<Enumerator*>(enumerator.Get())) vb::Raise(438);
    return enumerator;
}

std::vector<vb::Variant> EnumeratorItems(vb::Object& self) {
    std::vector<vb::Variant> items;
    ForEach(vb::ObjectRef(&self), [&items](vb::Variant& item) {
        items.push_back(item);
        return true;
    });
    return items;
}

void ForEach(const vb::ObjectRef& collection, const std::function<bool(vb::Variant& item)>& body) {
    vb::ObjectRef holder = NewEnum(collection);
    auto& enumerator = static_cast<Enumerator&>(*holder);
    // One variant is reused for the whole loop, so a body that wants to keep an item must copy it,
    // as EnumeratorItems does.
    vb::Variant item;
    while (enumerator.Next(item)) {
        if (!body(item)) break;
    }
}

} // namespace vx::com
