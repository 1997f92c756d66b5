// SharedViews.h - what the sub-allocator needs of the shared view table.
// Internal to the utility library.
#pragma once

#include "platform/kernel/WinBase.h"

namespace vx::utility {

// How long the view table and the sub-allocator wait for their lock.
inline constexpr kernel::DWORD kViewLockMs = 2000;

// Whether `base` is a view this process recorded; the caller holds the
// shared view lock.
bool IsRecordedView(const void* base);

} // namespace vx::utility
