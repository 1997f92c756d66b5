// Dispatch.cpp - member tables of this module's automation classes.
#include "platform/files/Dispatch.h"

#include "platform/vb/Windows1252.h"
#include "platform/vb/Object.h"
#include "platform/vb/VbError.h"

namespace vx::files::detail {

// The search is linear and the first match wins, so names in a table should differ by more than
// case.
std::int32_t FindMember(std::span<const Member> members, std::string_view name) {
    for (const auto& member : members) {
        if (vb::EqualNoCase1252(member.name, name)) return member.dispid;
    }
    return vx::vb::kDispidUnknown;
}

bool Given(std::span<vx::vb::Variant> args, std::size_t index) {
    return index < args.size() && !vx::vb::IsMissing(args[index]);
}

// Too many arguments raise 450. A required one that is absent or passed as Missing raises 449.
void CheckArgumentCount(std::span<vx::vb::Variant> args, std::size_t least, std::size_t most) {
    if (args.size() > most) vx::vb::Raise(450);
    for (std::size_t i = 0; i < least; ++i) {
        if (!Given(args, i)) vx::vb::Raise(449);
    }
}

// One of the two low bits must be set and neither of the next two: 3 passes, 4 and 0 do not.
bool IsCall(vx::vb::InvokeKind kind) {
    const int bits = static_cast<int>(kind);
    return (bits & 3) != 0 && (bits & 12) == 0;
}

} // namespace vx::files::detail
