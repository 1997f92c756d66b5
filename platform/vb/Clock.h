// Clock.h - the system's one wall clock and its monotonic clock, both
// injectable.
//
// Exports: Now, Today (VB's Date function: the type took the name), Time,
// Timer; FixClock, AdvanceClock, SetClockSource, UseRealClock for the wall
// clock; MonotonicClock, MonotonicNow, SetMonotonicSource, GetTickCount for
// waits and time-outs.
//
// Model: every wall-clock read of the system (Now, Date, Time, time stamps,
// dated file names) goes through Now(). By default it is the machine's local
// time, with no time-zone arithmetic; a test fixes it at a moment, optionally
// stepping by a number of seconds after each read, or installs any source.
// Waits use MonotonicNow(), which is the steady clock unless a source is set:
// the message loop's virtual time installs its own source there. Both are
// process-wide and safe to read from any thread.
#pragma once

#include "platform/vb/Date.h"

#include <chrono>
#include <cstdint>
#include <functional>

namespace vx::vb {

// --- Wall clock -----------------------------------------------------------

// The current local date and time (VB's Now), to the millisecond on the real
// clock.
Date Now();
// The current date at midnight (VB's Date).
Date Today();
// The current time of day on day 0 (VB's Time).
Date Time();
// Seconds since midnight, with fractions (VB's Timer).
double Timer();

// Fixes the wall clock at `at`: every read returns the current value and then
// moves it on by stepSeconds (0 keeps it still).
void FixClock(Date at, double stepSeconds = 0.0);
// Moves a fixed clock on by `seconds` (negative moves it back). On the real
// clock or a custom source it first fixes the clock at the current reading.
void AdvanceClock(double seconds);
// Installs any source of wall-clock time; an empty function restores the
// real clock.
void SetClockSource(std::function<Date()> source);
// Restores the machine's local time.
void UseRealClock();

// --- Monotonic clock --------------------------------------------------------

using MonotonicClock = std::chrono::steady_clock;

// The current monotonic time: the steady clock, or the installed source.
MonotonicClock::time_point MonotonicNow();
// Installs a source of monotonic time (virtual time for tests and the message
// loop); an empty function restores the steady clock. The source must never
// go backwards.
void SetMonotonicSource(std::function<MonotonicClock::time_point()> source);
// Milliseconds of the monotonic clock, wrapping at 2^32 (Windows'
// GetTickCount).
std::uint32_t GetTickCount();

} // namespace vx::vb
