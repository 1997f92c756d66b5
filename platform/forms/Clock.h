// Clock.h - the one time source of the UI loop: timers, pumping waits, tick
// counts and the wall clock the forms layer shows all read it.
//
// Exports: namespace vx::forms::clock (NowMs, IsVirtual, SetVirtual,
// AdvanceTo, Advance, WallNow).
//
// Two modes. Real: NowMs follows the monotonic clock of the machine. Virtual
// (component tests): time stands still until AdvanceTo/Advance move it, which
// only the message loop's RunFor (an operator "wait" step) and the loop's
// optional jump to the next timer do, so timers fire in deadline order. The
// wall clock is the real wall clock plus every virtual millisecond that
// passed, so Now moves by exactly the virtual time. In virtual mode the
// monotonic and wall clocks of platform/vb (MonotonicNow, Now, Timer) are
// pointed at this clock too, so every reader of time agrees. All functions are
// thread-safe; the mode is process-wide.
#pragma once

#include <chrono>
#include <cstdint>

namespace vx::forms::clock {

// Milliseconds on the loop's monotonic clock (virtual or real).
std::int64_t NowMs();

bool IsVirtual();

// Switches the mode. Entering virtual mode freezes time at its current value;
// leaving it resumes real time from the real clock (the offset is kept for
// the wall clock).
void SetVirtual(bool on);

// Moves virtual time forward to `ms` (no effect when `ms` is not later, or in
// real mode).
void AdvanceTo(std::int64_t ms);
void Advance(std::int64_t ms);

// The wall-clock time: real time plus the virtual time that has passed.
std::chrono::system_clock::time_point WallNow();

} // namespace vx::forms::clock
