// Collection.cpp - VB's Collection.
#include "platform/vb/Collection.h"

#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

namespace vx::vb {

namespace {

// Keeps the items in an ordered vector and their upper-cased keys in a set beside it; Add and
// Remove change both together, so the set holds exactly the keys in the list. Find turns a
// position or a key into a 0-based place for Item, Remove and the before and after arguments of
// Add. Late-bound callers first get a number from GetIDOfName and pass it to Invoke, so both must
// use these same constants.
constexpr std::int32_t kAdd = 1;
constexpr std::int32_t kRemove = 2;
constexpr std::int32_t kCount = 3;

bool Omitted(const Variant& v) { return IsMissing(v); }

// Arguments left off the end read as Missing. That value is static because a reference to it is
// returned.
const Variant& Arg(std::span<Variant> args, std::size_t i) {
    static const Variant missing = Variant::Missing();
    return i < args.size() ? args[i].Deref() : missing;
}

} // namespace

std::size_t Collection::Find(const Variant& index) const {
    const Variant& v = index.Deref();
    // A text is looked up as a key, even "1". The set can only tell that a key exists, so the
    // place is found by walking the list.
    if (v.Kind() == VarKind::String) {
        std::string key = UCase(v.GetString());
        for (std::size_t i = 0; i < items_.size(); ++i) {
            if (items_[i].hasKey && items_[i].key == key) return i;
        }
        Raise(5);
    }
    if (v.Kind() == VarKind::Null || v.Kind() == VarKind::Object || v.Kind() == VarKind::Array ||
        v.Kind() == VarKind::Error) {
        Raise(13);
    }
    // CLng rounds half to even, so 2.5 means position 2. Empty becomes 0 and is out of range.
    std::int32_t position = CLng(v);
    if (position < 1 || position > Count()) Raise(9);
    return static_cast<std::size_t>(position - 1);
}

// Everything that can be refused is checked before the set or the list is touched, so a raised
// error leaves the collection as it was.
void Collection::Add(const Variant& item, const Variant& key, const Variant& before, const Variant& after) {
    Entry entry{item.Deref(), {}, false};
    if (!Omitted(key)) {
        const Variant& k = key.Deref();
        if (k.Kind() != VarKind::String) Raise(13);
        entry.key = UCase(k.GetString());
        entry.hasKey = true;
        if (keys_.contains(entry.key)) Raise(457);
    }
    if (!Omitted(before) && !Omitted(after)) Raise(5);
    std::size_t at = items_.size();
    // Before position 1 gives place 0; after the last item gives the size, which is the end of the
    // list.
    if (!Omitted(before)) at = Find(before);
    else if (!Omitted(after)) at = Find(after) + 1;
    if (entry.hasKey) keys_.insert(entry.key);
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
}

Variant Collection::Item(const Variant& index) const { return items_[Find(index)].item; }

void Collection::Remove(const Variant& index) {
    std::size_t at = Find(index);
    // Keep the item alive until the list no longer holds it: its terminate
    // hook may look at the collection.
    Entry removed = std::move(items_[at]);
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(at));
    // The key can be added again from here on. The item itself is released when `removed` goes out
    // of scope, after both containers are up to date.
    if (removed.hasKey) keys_.erase(removed.key);
}

std::vector<Variant> Collection::NewEnum() {
    std::vector<Variant> items;
    items.reserve(items_.size());
    for (const auto& e : items_) items.push_back(e.item);
    return items;
}

std::int32_t Collection::GetIDOfName(std::string_view name) {
    std::string n = UCase(name);
    // Item gets the default member's number, so naming it and using the object's default reach the
    // same case in Invoke.
    if (n == "ITEM") return kDispidValue;
    if (n == "ADD") return kAdd;
    if (n == "REMOVE") return kRemove;
    if (n == "COUNT") return kCount;
    if (n == "_NEWENUM") return kDispidNewEnum;
    return kDispidUnknown;
}

Variant Collection::Invoke(std::int32_t dispid, InvokeKind kind, std::span<Variant> args) {
    bool call = kind == InvokeKind::Method || kind == InvokeKind::PropertyGet;
    switch (dispid) {
    case kDispidValue:
        if (!call) break;
        if (args.empty()) Raise(450);
        return Item(args[0]);
    case kAdd:
        if (kind != InvokeKind::Method) break;
        // One to four arguments, in the order item, key, before, after.
        if (args.empty() || args.size() > 4) Raise(450);
        Add(args[0], Arg(args, 1), Arg(args, 2), Arg(args, 3));
        return {};
    case kRemove:
        if (kind != InvokeKind::Method) break;
        if (args.size() != 1) Raise(450);
        Remove(args[0]);
        return {};
    case kCount:
        if (!call) break;
        return Count();
    default:
        break;
    }
    // Unknown numbers, the enumerator's number and members called with an unsuitable kind all end
    // at the base class.
    return Object::Invoke(dispid, kind, args);
}

} // namespace vx::vb
