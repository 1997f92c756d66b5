// InterfaceSlots.h - calls by vtable slot on declared interfaces.
//
// Exports: SlotEntry, DeclareInterfaceSlots, SlotMember, InvokeBySlot,
// SlotInvoker, kFirstSlotOfUnknown, kFirstSlotOfDispatch.
//
// Model: a caller compiled against an interface calls its methods by their
// place in the interface's function table, not by name. An interface declares
// its methods once, in table order, as the names (and call kinds) of its
// class's member table; slot n is the table's entry n, counted from 0, so the
// interface's own methods start at 3 for an interface derived from IUnknown
// (after QueryInterface, AddRef and Release) and at 7 for a dual one (after
// IDispatch's four). A call by slot is then a call of that member through the
// member table, with the table's argument rules. An object of another process
// takes the call by slot itself (SlotInvoker), so the slot crosses the wire.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/com/Guid.h"
#include "platform/vb/Object.h"
#include "platform/vb/Variant.h"

namespace vx::com {

inline constexpr int kFirstSlotOfUnknown = 3;
inline constexpr int kFirstSlotOfDispatch = 7;

struct SlotEntry {
    std::string name;
    vb::InvokeKind kind = vb::InvokeKind::Method;
};

// Declares the methods of interface `iid` in table order, the first at
// `firstSlot`. A second declaration of the same interface replaces the first.
void DeclareInterfaceSlots(const Guid& iid, int firstSlot, std::vector<SlotEntry> entries);

// The member at `slot` of `iid`; false when the interface is not declared or
// has no such slot.
bool SlotMember(const Guid& iid, int slot, SlotEntry* entry);

// What an object that takes calls by slot itself implements.
class SlotInvoker {
public:
    virtual ~SlotInvoker() = default;
    virtual vb::Variant InvokeSlot(const Guid& iid, int slot, std::span<vb::Variant> args) = 0;
};

// Calls method `slot` of interface `iid` on `object`. Raises 91 for Nothing,
// 438 for a slot the interface does not declare, and whatever the member
// raises.
vb::Variant InvokeBySlot(const vb::ObjectRef& object, const Guid& iid, int slot, std::span<vb::Variant> args);

} // namespace vx::com
