// TimerSettings.h - the intervals of the provider windows' waiting timers
// that the till's settings may change.
//
// Exports: TimerSetting.
//
// Model. A window's timer keeps its own interval unless the add-in key
// "SOFTWARE\Zarezuzedu\Vx Tender" holds the named value with a whole number
// of milliseconds above 0 (blanks around it are allowed). A missing or empty
// value keeps the interval. Any other text keeps it too and is logged by the
// value's name, so a wrong setting can never stop a countdown or leave a
// request unsent.
#pragma once

#include <cstdint>

namespace vx::eft {

// The interval, in milliseconds, that value `name` of the add-in key sets,
// else `standard`.
std::int32_t TimerSetting(const char* name, std::int32_t standard);

} // namespace vx::eft
