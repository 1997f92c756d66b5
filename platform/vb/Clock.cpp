// Clock.cpp - the injectable wall clock and monotonic clock.
#include "platform/vb/Clock.h"

#include <cmath>
#include <ctime>
#include <mutex>

namespace vx::vb {

namespace {

// Serves the wall clock and the monotonic clock from two process-wide states, each behind its own
// mutex. Now() picks the reading by mode: the machine's time, a fixed serial that may step after
// each read, or an installed function; Today, Time and Timer are all derived from it. GetTickCount
// is derived from MonotonicNow() in the same way. Serials count days, so seconds are divided by
// 86400 on the way in.
struct WallState {
    std::mutex mutex;
    enum class Mode { Real, Fixed, Source } mode = Mode::Real;
    double fixed = 0.0;
    double step = 0.0;
    std::function<Date()> source;
};

WallState& Wall() {
    static WallState state;
    return state;
}

struct MonoState {
    std::mutex mutex;
    std::function<MonotonicClock::time_point()> source;
};

MonoState& Mono() {
    static MonoState state;
    return state;
}

// The only read of the machine's wall clock in the system.
Date RealNow() {
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    // The remainder takes the sign of the count, so a moment before 1970 would give negative
    // milliseconds: -250 becomes 750.
    if (ms < 0) ms += 1000;
    Date day = MakeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    // A leap second reads as 60 and is held at 59, so 23:59:60 cannot run over into the next day.
    double time = (local.tm_hour * 3600.0 + local.tm_min * 60.0 + std::min(local.tm_sec, 59) +
                   static_cast<double>(ms) / 1000.0) / 86400.0;
    return Date(day.Serial() + time);
}

} // namespace

Date Now() {
    WallState& w = Wall();
    std::unique_lock lock(w.mutex);
    switch (w.mode) {
    case WallState::Mode::Fixed: {
        // The reader gets the value from before the step: fixed at serial 10 with a step of 43200
        // seconds, successive reads give 10.0, 10.5 and 11.0.
        double value = w.fixed;
        w.fixed += w.step / 86400.0;
        return Date(value);
    }
    case WallState::Mode::Source: {
        // The function is copied and called without the lock. It may then set the clock itself
        // without deadlocking on the mutex, and a replacement from another thread does not destroy
        // it during the call.
        auto source = w.source;
        lock.unlock();
        return source();
    }
    case WallState::Mode::Real:
        break;
    }
    lock.unlock();
    return RealNow();
}

Date Today() { return DateValue(Now()); }

Date Time() { return TimeValue(Now()); }

double Timer() {
    double serial = Now().Serial();
    // The fraction of a serial is the time of day even when the day is negative: -1.25 gives 0.25,
    // or 21600 seconds, 6:00.
    return std::fabs(serial - std::trunc(serial)) * 86400.0;
}

void FixClock(Date at, double stepSeconds) {
    WallState& w = Wall();
    std::lock_guard lock(w.mutex);
    w.mode = WallState::Mode::Fixed;
    w.fixed = at.Serial();
    w.step = stepSeconds;
    w.source = nullptr;
}

void AdvanceClock(double seconds) {
    WallState& w = Wall();
    std::unique_lock lock(w.mutex);
    if (w.mode != WallState::Mode::Fixed) {
        lock.unlock();
        Date current = Now();
        lock.lock();
        w.mode = WallState::Mode::Fixed;
        w.fixed = current.Serial();
        w.step = 0.0;
        w.source = nullptr;
    }
    // A step set by FixClock stays in force; 3600 seconds add 1/24 of a day.
    w.fixed += seconds / 86400.0;
}

void SetClockSource(std::function<Date()> source) {
    WallState& w = Wall();
    std::lock_guard lock(w.mutex);
    // The mode is chosen before the move, while `source` can still be tested for being empty.
    w.mode = source ? WallState::Mode::Source : WallState::Mode::Real;
    w.source = std::move(source);
}

void UseRealClock() { SetClockSource(nullptr); }

MonotonicClock::time_point MonotonicNow() {
    MonoState& m = Mono();
    std::unique_lock lock(m.mutex);
    if (m.source) {
        // Copied and called outside the lock for the same reasons as in Now().
        auto source = m.source;
        lock.unlock();
        return source();
    }
    lock.unlock();
    return MonotonicClock::now();
}

void SetMonotonicSource(std::function<MonotonicClock::time_point()> source) {
    MonoState& m = Mono();
    std::lock_guard lock(m.mutex);
    m.source = std::move(source);
}

std::uint32_t GetTickCount() {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(MonotonicNow().time_since_epoch()).count();
    // The narrowing keeps the low 32 bits, so 4294967301 milliseconds read as 5.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms));
}

} // namespace vx::vb
