// Dispatch.h - late binding for the automation classes of this module
// (FileSystemObject, TextStream, File): member tables by name and the
// reading of optional arguments. Not for other modules.
#pragma once

#include "platform/vb/Object.h"
#include "platform/vb/Variant.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace vx::files::detail {

struct Member {
    std::string_view name;
    std::int32_t dispid;
};

// The dispatch identifier of `name` (compared without regard to case), or
// vb::kDispidUnknown.
std::int32_t FindMember(std::span<const Member> members, std::string_view name);

// True when argument `index` was passed and is not Missing.
bool Given(std::span<vx::vb::Variant> args, std::size_t index);

// Raises 450 when fewer than `least` or more than `most` arguments came.
void CheckArgumentCount(std::span<vx::vb::Variant> args, std::size_t least, std::size_t most);

// A method or a property read: VB calls a function used as a value either way.
bool IsCall(vx::vb::InvokeKind kind);

} // namespace vx::files::detail
