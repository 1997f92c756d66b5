// Dispatch.cpp - shared late-binding helpers (see Dispatch.h).
#include "platform/ado/Dispatch.h"

#include <cctype>

#include "platform/vb/Object.h"
#include "platform/vb/VbError.h"

namespace vx::ado::detail {

// Answers late-bound calls for the ADO classes by matching a name against a class's table and
// returning its place from 0, so "count" in {"Item", "Count"} gives 1, the number that class's
// Invoke switches on.
std::int32_t MemberId(std::span<const std::string_view> members, std::string_view name) {
    std::int32_t id = 0;
    for (auto m : members) {
        bool same = m.size() == name.size();
        for (size_t i = 0; same && i < m.size(); ++i)
            same = std::tolower(static_cast<unsigned char>(m[i])) == std::tolower(static_cast<unsigned char>(name[i]));
        if (same) return id;
        ++id;
    }
    return vb::kDispidUnknown;
}

// The static Missing outlives the call, so the returned reference stays valid when the argument is
// absent.
const vb::Variant& Arg(std::span<vb::Variant> args, size_t i) {
    static const vb::Variant missing = vb::Variant::Missing();
    return i < args.size() ? args[i] : missing;
}

bool Given(std::span<vb::Variant> args, size_t i) { return i < args.size() && !vb::IsMissing(args[i]); }

void NotSupported() { vb::Raise(438); }

} // namespace vx::ado::detail
