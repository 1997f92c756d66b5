// ThreadCreationSwitch.h - a test switch that makes thread creation fail as
// it does when the system has no more threads, so that callers' failure
// paths can be shown.
//
// Exports: SetThreadCreationFails, ThreadCreationFails.
//
// While the switch is on, every CreateThread answers NULL with last error
// ERROR_MAX_THRDS_REACHED (164) and no thread is made. Process-wide,
// thread-safe; off at start.
#pragma once

namespace vx::kernel {

void SetThreadCreationFails(bool fails);
bool ThreadCreationFails();

} // namespace vx::kernel
