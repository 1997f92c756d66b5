// ProcessIdentity.h - a process told apart from a later one that reused its
// id: the pair of its id and its start time.
//
// Exports: ProcessStartTime, ProcessRunning.
//
// The start time is field 22 of "/proc/<pid>/stat", in clock ticks since
// boot; a process that ended but was not reaped yet (a zombie) runs no more.
#pragma once

#include <sys/types.h>

#include <cstdint>

namespace vx::kernel {

// The start time of process `pid`; 0 when there is no such process.
std::uint64_t ProcessStartTime(pid_t pid);

// True while process `pid` runs and is the one that started at `startTime`.
bool ProcessRunning(pid_t pid, std::uint64_t startTime);

} // namespace vx::kernel
