// Enumerator.h - `For Each` over a collection object.
//
// Exports: Enumerator (the enumerator interface a collection's NewEnum
// returns), ListEnumerator (one over a fixed list of items), NewEnum,
// ForEach.
//
// Model: a collection gives its enumerator through its member with DISPID -4
// (NewEnum, called as a property get or method); `For Each` asks for it once,
// then takes one item after another until the enumerator has none left.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "platform/vb/Object.h"
#include "platform/vb/Variant.h"

namespace vx::com {

class Enumerator : public vb::Object {
public:
    // Stores the next item in `item` and returns true; false when none is left.
    virtual bool Next(vb::Variant& item) = 0;
    // Skips `count` items; false when fewer were left.
    virtual bool Skip(std::size_t count);
    // Starts again at the first item.
    virtual void Reset() = 0;
};

// Enumerates the items it was given (a collection's items at the moment its
// enumerator was asked for).
class ListEnumerator : public Enumerator {
public:
    explicit ListEnumerator(std::vector<vb::Variant> items) : items_(std::move(items)) {}
    bool Next(vb::Variant& item) override;
    void Reset() override { position_ = 0; }

private:
    std::vector<vb::Variant> items_;
    std::size_t position_ = 0;
};

// The enumerator of `collection` (its DISPID -4 member). Raises 91 for
// Nothing, 438 when it has no such member or it returns no enumerator.
vb::ObjectRef NewEnum(const vb::ObjectRef& collection);

// `For Each item In collection`: calls `body` with each item in turn; the
// body returns false to leave the loop early (`Exit For`). Errors as NewEnum.
void ForEach(const vb::ObjectRef& collection, const std::function<bool(vb::Variant& item)>& body);

} // namespace vx::com
