// InterfaceSlots.cpp - the slot lists of declared interfaces.
#include "platform/com/InterfaceSlots.h"

#include <map>
#include <mutex>

#include "platform/com/LateBinding.h"
#include "platform/vb/VbError.h"

namespace vx::com {

namespace {

// Keeps one process-wide table from interface id to its members in slot order, and uses it to turn
// a slot number into a name and call kind. An interface must be declared before calls rely on it,
// because an undeclared one is answered like an unknown slot. One mutex guards the table, and
// SlotMember copies the entry out, so the member itself runs with the lock released.
struct SlotList {
    int first = kFirstSlotOfUnknown;
    std::vector<SlotEntry> entries;
};

struct SlotTables {
    std::mutex mutex;
    std::map<Guid, SlotList> byInterface;
};

SlotTables& Tables() {
    static SlotTables tables;
    return tables;
}

} // namespace

void DeclareInterfaceSlots(const Guid& iid, int firstSlot, std::vector<SlotEntry> entries) {
    std::lock_guard lock(Tables().mutex);
    Tables().byInterface[iid] = SlotList{firstSlot, std::move(entries)};
}

bool SlotMember(const Guid& iid, int slot, SlotEntry* entry) {
    std::lock_guard lock(Tables().mutex);
    auto it = Tables().byInterface.find(iid);
    if (it == Tables().byInterface.end()) return false;
    // With first slot 7 and two entries, slot 8 gives index 1, while slots 6 and 9 give -1 and 2
    // and are refused.
    const int index = slot - it->second.first;
    if (index < 0 || index >= static_cast<int>(it->second.entries.size())) return false;
    *entry = it->second.entries[static_cast<std::size_t>(index)];
    return true;
}

vb::Variant InvokeBySlot(const vb::ObjectRef& object, const Guid& iid, int slot, std::span<vb::Variant> args) {
    if (!object) vb::Raise(91);
    if (auto* invoker = dynamic_cast<SlotInvoker*>(object.Get())) return invoker->InvokeSlot(iid, slot, args);
    SlotEntry entry;
    if (!SlotMember(iid, slot, &entry)) vb::Raise(438);
    return InvokeByName(object, entry.name, entry.kind, args);
}

} // namespace vx::com
