// StoredValues.h - the vendor members of a control whose meaning is not
// known: values kept by dispatch id, visible to tests, with no effect.
//
// Exports: StoredValues, AddStoredMembers.
//
// A kind keeps one StoredValues, clears it when it resets to its defaults and
// offers Stored(id) and Store(id, value); AddStoredMembers then puts a get and
// a let for each id into the kind's member table, under the fixed id and the
// name "<prefix><id>" (the original names are not known).
#pragma once

#include "platform/com/MemberTable.h"
#include "platform/forms/Dispatch.h"
#include "platform/vb/Variant.h"

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>

namespace vx::forms {

class StoredValues {
public:
    // The value stored under `dispid`; Empty when none was.
    vb::Variant Get(std::int32_t dispid) const {
        auto it = values_.find(dispid);
        return it == values_.end() ? vb::Variant() : it->second;
    }
    void Set(std::int32_t dispid, vb::Variant value) { values_[dispid] = std::move(value); }
    bool Has(std::int32_t dispid) const { return values_.count(dispid) != 0; }
    void Clear() { values_.clear(); }

private:
    std::map<std::int32_t, vb::Variant> values_;
};

// Adds "<prefix><id>" get and let members with the fixed `ids` to `b`; they
// read and write Stored(id) and Store(id, value) of the control, a `Kind`.
template <class Kind>
void AddStoredMembers(com::MemberTableBuilder<ControlObject>& b, const std::string& prefix,
                      std::initializer_list<std::int32_t> ids) {
    for (std::int32_t id : ids) {
        const std::string name = prefix + std::to_string(id);
        b.Get(name, {}, [id](ControlObject& o, std::span<vb::Variant>) { return o.As<Kind>().Stored(id); }).Id(id);
        b.Let(name, {com::ByVal(com::ArgType::Variant, "Value")},
              [id](ControlObject& o, std::span<vb::Variant> a) { o.As<Kind>().Store(id, a[0]); });
    }
}

} // namespace vx::forms
