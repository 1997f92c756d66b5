// Dispatch.h - helpers the ADO classes share to answer late-bound calls:
// member names to dispatch identifiers, and optional arguments.
#pragma once

#include <cstdint>
#include <span>
#include <span>
#include <string_view>

#include "platform/vb/Variant.h"

namespace vx::ado::detail {

// The dispatch identifier of `name` among `members` (ignoring case): its
// position from 1; the first name, the default member, is given
// kDispidValue (0); kDispidUnknown when missing.
std::int32_t MemberId(std::span<const std::string_view> members, std::string_view name);

// Argument `i`, or Missing when the call passed fewer.
const vb::Variant& Arg(std::span<vb::Variant> args, size_t i);
bool Given(std::span<vb::Variant> args, size_t i);

// Raises 438 (the object does not support the member or the kind).
[[noreturn]] void NotSupported();

} // namespace vx::ado::detail
