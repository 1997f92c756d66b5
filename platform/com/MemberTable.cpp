// MemberTable.cpp - binding a late-bound call to a declared member.
#include "platform/com/MemberTable.h"

#include <cstdio>
#include <cstdlib>

#include "platform/com/ArgConversion.h"
#include "platform/com/LateBinding.h"
#include "platform/vb/VbError.h"
#include "platform/vb/Windows1252.h"

namespace vx::com {

namespace {

constexpr int Bit(MemberKind kind) { return static_cast<int>(kind); }

// Copies the by-reference arguments back into the caller's variables when
// the call ends, also by an error, as a callee working on the caller's
// variable would have left them.
class WriteBack {
public:
    WriteBack(const Member& member, std::span<vb::Variant> callerArgs, std::span<vb::Variant> calleeArgs)
        : member_(member), caller_(callerArgs), callee_(calleeArgs) {}
    WriteBack(const WriteBack&) = delete;
    WriteBack& operator=(const WriteBack&) = delete;

    void Commit() {
        for (std::size_t i = 0; i < caller_.size() && i < member_.params.size(); ++i) {
            const Param& p = member_.params[i];
            if (!p.byRef || !IsByRef(caller_[i])) continue;
            Deref(caller_[i]) = Coerce(callee_[i], p.type);
        }
        done_ = true;
    }

    ~WriteBack() {
        if (done_) return;
        // A failed conversion here must not hide the callee's own error.
        try {
            Commit();
        } catch (const vb::VbError&) {
        }
    }

private:
    const Member& member_;
    std::span<vb::Variant> caller_;
    std::span<vb::Variant> callee_;
    bool done_ = false;
};

} // namespace

Param ByVal(ArgType type, std::string name) { return Param{std::move(name), type, false, false, MissingValue()}; }
Param ByRef(ArgType type, std::string name) { return Param{std::move(name), type, true, false, MissingValue()}; }
Param Optional(ArgType type, std::string name, vb::Variant defaultValue) {
    if (vb::IsEmpty(defaultValue)) defaultValue = MissingValue();
    return Param{std::move(name), type, false, true, std::move(defaultValue)};
}
Param OptionalByRef(ArgType type, std::string name) {
    return Param{std::move(name), type, true, true, MissingValue()};
}

MemberTable::MemberTable(std::string className, std::vector<Member> members,
                         std::vector<std::pair<std::string, std::int32_t>> typeLibNames, bool freeThreaded)
    : className_(std::move(className)), members_(std::move(members)), freeThreaded_(freeThreaded) {
    for (std::size_t i = 0; i < members_.size(); ++i) {
        byId_.emplace(members_[i].dispid, i);
        if (typeLibNames.empty()) names_.emplace(vb::UpperWindows1252(members_[i].name), members_[i].dispid);
    }
    for (auto& [name, dispid] : typeLibNames) names_[vb::UpperWindows1252(name)] = dispid;
}

std::int32_t MemberTable::GetIDOfName(std::string_view name) const {
    auto it = names_.find(vb::UpperWindows1252(name));
    return it == names_.end() ? DISPID_UNKNOWN : it->second;
}

namespace {

// Calls `f` with each member of `dispid`, in the table's order.
template <typename F>
void EachMember(const std::multimap<std::int32_t, std::size_t>& byId, const std::vector<Member>& members,
                std::int32_t dispid, F f) {
    auto [first, last] = byId.equal_range(dispid);
    for (auto it = first; it != last; ++it) f(&members[it->second]);
}

} // namespace

std::vector<const Member*> MemberTable::Find(std::int32_t dispid) const {
    std::vector<const Member*> found;
    EachMember(byId_, members_, dispid, [&](const Member* m) { found.push_back(m); });
    return found;
}

const Member* MemberTable::Select(std::int32_t dispid, int kind, std::size_t, bool valueIsObject) const {
    const Member* byKind[9] = {};
    bool any = false;
    // Every call selects: the members are walked where they are kept, not
    // gathered into a list first.
    EachMember(byId_, members_, dispid, [&](const Member* m) {
        byKind[Bit(m->kind)] = m;
        any = true;
    });
    if (!any) vb::Raise(438, className_);
    const Member* method = byKind[Bit(MemberKind::Method)];
    const Member* get = byKind[Bit(MemberKind::Get)];
    const Member* let = byKind[Bit(MemberKind::Let)];
    const Member* set = byKind[Bit(MemberKind::Set)];

    if (kind & Bit(MemberKind::Set)) {
        if (set) return set;
        if (let) return let;
    } else if (kind & Bit(MemberKind::Let)) {
        if (let) return let;
        // A let of an object to a property that only has a set is what VB does
        // for a default assignment of an object value.
        if (set && valueIsObject) return set;
    }
    if (kind & (Bit(MemberKind::Set) | Bit(MemberKind::Let))) {
        if (get || method) vb::Raise(383, className_);
        vb::Raise(438, className_);
    }
    if (kind & Bit(MemberKind::Method)) {
        if (method) return method;
        if (get) return get;
    }
    if (kind & Bit(MemberKind::Get)) {
        if (get) return get;
        if (method) return method;
    }
    if (let || set) vb::Raise(394, className_);
    vb::Raise(438, className_);
}

vb::Variant MemberTable::Invoke(vb::Object& self, std::int32_t dispid, vb::InvokeKind kind,
                                std::span<vb::Variant> args) const {
    const int flags = static_cast<int>(kind);
    const bool assigning = flags & (Bit(MemberKind::Let) | Bit(MemberKind::Set));
    const bool valueIsObject = assigning && !args.empty() && HoldsObject(Deref(args.back()));
    const Member& member = *Select(dispid, flags, args.size(), valueIsObject);

    // A get given more arguments than it takes applies the rest to the
    // default member of the object it returns.
    std::span<vb::Variant> own = args;
    std::span<vb::Variant> rest;
    if (!assigning && args.size() > member.params.size() && member.kind == MemberKind::Get &&
        (member.result == ArgType::Object || member.result == ArgType::Variant)) {
        own = args.first(member.params.size());
        rest = args.subspan(member.params.size());
    }
    if (own.size() > member.params.size()) vb::Raise(450, className_);

    // Count and omissions first, conversions after, as the runtime reports them.
    for (std::size_t i = 0; i < member.params.size(); ++i) {
        if (member.params[i].optional) continue;
        if (i >= own.size() || vb::IsMissing(Deref(own[i]))) {
            // The value of a let or set is never optional: the count is wrong.
            vb::Raise(assigning && (i + 1 == member.params.size() || i >= own.size()) ? 450 : 449, className_);
        }
    }
    std::vector<vb::Variant> converted(member.params.size());
    for (std::size_t i = 0; i < member.params.size(); ++i) {
        const Param& p = member.params[i];
        if (i >= own.size() || vb::IsMissing(Deref(own[i]))) {
            converted[i] = p.defaultValue;
            if (!vb::IsMissing(converted[i])) converted[i] = Coerce(converted[i], p.type);
        } else {
            converted[i] = Coerce(Deref(own[i]), p.type);
        }
    }

    vb::Variant result;
    {
        WriteBack writeBack(member, own, converted);
        result = member.handler(self, converted);
        writeBack.Commit();
    }
    if (member.hasResult && member.result != ArgType::Variant) result = Coerce(result, member.result);

    if (!rest.empty()) {
        vb::ObjectRef next = ObjectOf(result);
        if (!next) vb::Raise(IsNothing(result) ? 91 : 450, className_);
        return next->Invoke(DISPID_VALUE, vb::InvokeKind::PropertyGet, rest);
    }
    return result;
}

void CheckApartment(std::thread::id owner, const MemberTable& table) {
#ifndef NDEBUG
    if (table.FreeThreaded() || owner == std::this_thread::get_id()) return;
    std::fprintf(stderr, "apartment-threaded object %s called from another thread\n", table.ClassName().c_str());
    std::abort();
#else
    (void)owner;
    (void)table;
#endif
}

} // namespace vx::com
