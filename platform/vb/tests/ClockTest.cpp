/*
 * Tests the runtime's wall clock and its separate monotonic clock by swapping the source behind
 * each and reading the result back through functions such as Now, Timer and GetTickCount. Both
 * sources are shared global state, so the fixture restores the real ones after each test, even one
 * that fails partway.
 */
#include "platform/vb/Clock.h"

#include <gtest/gtest.h>

namespace vx::vb {
namespace {

class ClockTest : public ::testing::Test {
protected:
    void TearDown() override {
        UseRealClock();
        SetMonotonicSource(nullptr);
    }
};

TEST_F(ClockTest, FixedClockAnswersNowDateTimeAndTimer) {
    FixClock(MakeDate(2024, 3, 5, 14, 5, 9));
    EXPECT_EQ(Now(), MakeDate(2024, 3, 5, 14, 5, 9));
    EXPECT_EQ(Today(), MakeDate(2024, 3, 5));
    // A time of day is a date serial on day zero, 30 December 1899, so just the day's fraction
    // remains to compare.
    EXPECT_NEAR(Time().Serial(), MakeDate(1899, 12, 30, 14, 5, 9).Serial(), 1e-12);
    EXPECT_NEAR(Timer(), 14 * 3600 + 5 * 60 + 9, 1e-6);
    AdvanceClock(3600);
    EXPECT_EQ(Hour(Now()), 15);
    AdvanceClock(-7200);
    EXPECT_EQ(Hour(Now()), 13);
}

TEST_F(ClockTest, SteppingClockMovesAfterEachRead) {
    FixClock(MakeDate(2024, 12, 31, 23, 59, 59), 1.0);
    EXPECT_EQ(Now(), MakeDate(2024, 12, 31, 23, 59, 59));
    // The read above returned 23:59:59 and then moved the clock by its one-second step, so this
    // read falls on midnight of 1 January 2025.
    Date next = Now();
    EXPECT_EQ(Year(next), 2025);
    EXPECT_EQ(Second(next), 0);
}

TEST_F(ClockTest, SourceAndRealClock) {
    int calls = 0;
    SetClockSource([&] {
        ++calls;
        return MakeDate(2001, 2, 3);
    });
    EXPECT_EQ(Now(), MakeDate(2001, 2, 3));
    EXPECT_EQ(calls, 1);
    UseRealClock();
    // The real clock is a local time of this century, whatever the zone.
    EXPECT_GE(Year(Now()), 2024);
    EXPECT_EQ(calls, 1);
}

TEST_F(ClockTest, MonotonicSourceDrivesWaitsAndTickCount) {
    auto start = MonotonicClock::time_point(std::chrono::milliseconds(5000));
    auto virtualNow = start;
    // The source captures virtualNow by reference, so changing the variable moves the clock
    // without installing a new source. It must be replaced before the variable goes out of scope.
    SetMonotonicSource([&] { return virtualNow; });
    EXPECT_EQ(MonotonicNow(), start);
    EXPECT_EQ(GetTickCount(), 5000u);
    virtualNow += std::chrono::milliseconds(250);
    EXPECT_EQ(GetTickCount(), 5250u);
    virtualNow = MonotonicClock::time_point(std::chrono::milliseconds((1ll << 32) + 7));
    EXPECT_EQ(GetTickCount(), 7u);  // wraps as a 32-bit count
    SetMonotonicSource(nullptr);
    auto a = MonotonicNow();
    EXPECT_GE(MonotonicNow(), a);
}

} // namespace
} // namespace vx::vb
