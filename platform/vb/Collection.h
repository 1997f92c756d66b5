// Collection.h - VB's Collection object.
//
// Exports: Collection.
//
// Model: an ordered list of Variants, each optionally with a text key; keys
// compare without regard to case (1252 letters). Positions count from 1.
// Errors as the runtime's: a key already present 457, an unknown key 5, a
// position out of range 9, a key that is not a text 13. For Each visits the
// items in order (a snapshot, so removing during the loop is safe). Callers
// use it directly or late-bound through its dispatch members Add, Item (the
// default member), Remove and Count.
#pragma once

#include "platform/vb/Object.h"

#include <string>
#include <unordered_set>
#include <vector>

namespace vx::vb {

class Collection : public Object {
public:
    // Adds `item` with an optional text key, at the end or before / after an
    // existing item given by position or key (not both: 5).
    void Add(const Variant& item, const Variant& key = Variant::Missing(), const Variant& before = Variant::Missing(),
             const Variant& after = Variant::Missing());
    // The item at a position (a number) or with a key (a text).
    Variant Item(const Variant& index) const;
    void Remove(const Variant& index);
    std::int32_t Count() const noexcept { return static_cast<std::int32_t>(items_.size()); }

    std::int32_t GetIDOfName(std::string_view name) override;
    Variant Invoke(std::int32_t dispid, InvokeKind kind, std::span<Variant> args) override;
    std::string TypeName() const override { return "Collection"; }
    std::vector<Variant> NewEnum() override;

private:
    struct Entry {
        Variant item;
        std::string key;  // upper-cased; empty when there is none
        bool hasKey = false;
    };
    // The 0-based place of an index; raises 5 / 9 / 13 as Item does.
    std::size_t Find(const Variant& index) const;

    std::vector<Entry> items_;
    // The keys of items_, so that adding to a large keyed collection does
    // not compare the new key with every key already in it.
    std::unordered_set<std::string> keys_;
};

} // namespace vx::vb
