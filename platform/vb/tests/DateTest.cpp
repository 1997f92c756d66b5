/*
 * Checks dates stored as a serial number, with whole days counted from 30 December 1899 and the
 * time of day as the fraction. The tests build dates from parts, split them again, and then cover
 * the three kinds of arithmetic: DateSerial carries excess months and days over, DateAdd clamps to
 * the end of the month, and DateDiff counts calendar boundaries. Arguments that can't give a valid
 * date or interval must raise VB error 5.
 */
#include "platform/vb/Date.h"

#include "platform/vb/testing/VbTesting.h"

#include <gtest/gtest.h>

namespace vx::vb {
namespace {

using testing::ExpectVbError;

::testing::AssertionResult IsDay(Date d, int y, int m, int day) {
    // Comparing split parts lets a failure print both calendar days, which a bare serial number
    // would not show.
    DateParts p = SplitDate(d);
    if (p.year == y && p.month == m && p.day == day) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << p.year << "-" << p.month << "-" << p.day << " instead of " << y << "-"
                                         << m << "-" << day;
}

TEST(DateTest, SerialsCountDaysFromTheEpochWithTheTimeAsFraction) {
    EXPECT_EQ(MakeDate(1899, 12, 30).Serial(), 0.0);
    EXPECT_EQ(MakeDate(1900, 1, 1).Serial(), 2.0);
    EXPECT_EQ(MakeDate(2024, 3, 5).Serial(), 45356.0);
    Date t = MakeDate(2024, 3, 5, 14, 5, 9);
    EXPECT_EQ(Year(t), 2024);
    EXPECT_EQ(Month(t), 3);
    EXPECT_EQ(Day(t), 5);
    EXPECT_EQ(Hour(t), 14);
    EXPECT_EQ(Minute(t), 5);
    EXPECT_EQ(Second(t), 9);
    EXPECT_EQ(Weekday(t), 3);     // a Tuesday, Sunday being 1
    EXPECT_EQ(Weekday(t, 2), 2);  // Monday first
    // Before day 0 the whole part counts back and the fraction is still the
    // time forward: -1.25 is 29 December 1899 at 06:00.
    Date before(-1.25);
    EXPECT_TRUE(IsDay(before, 1899, 12, 29));
    EXPECT_EQ(Hour(before), 6);
    EXPECT_EQ(MakeDate(1899, 12, 29, 6).Serial(), -1.25);
}

TEST(DateTest, DateSerialCarriesOutOfRangeMonthsAndDays) {
    struct Row {
        const char* id;
        int y, m, d;
        int ey, em, ed;
    };
    // Month 0 is December of the year before, and day 0 is the last day of the month before, so
    // 2024-3-0 lands on 29 February. Two-digit years fall in either century: 24 becomes 2024 and
    // 95 becomes 1995.
    const Row rows[] = {
        {"plain", 2024, 3, 5, 2024, 3, 5},
        {"month-13", 2024, 13, 1, 2025, 1, 1},
        {"month-0", 2024, 0, 15, 2023, 12, 15},
        {"day-0", 2024, 3, 0, 2024, 2, 29},
        {"day-32", 2023, 1, 32, 2023, 2, 1},
        {"two-digit-2000s", 24, 1, 1, 2024, 1, 1},
        {"two-digit-1900s", 95, 1, 1, 1995, 1, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_TRUE(IsDay(DateSerial(row.y, row.m, row.d), row.ey, row.em, row.ed));
    }
    ExpectVbError(5, [] { (void)DateSerial(10000, 1, 1); });
    // Unlike DateSerial, MakeDate does not carry: 29 February 2023 is an error, not 1 March.
    ExpectVbError(5, [] { (void)MakeDate(2023, 2, 29); });
    EXPECT_DOUBLE_EQ(TimeSerial(14, 5, 9).Serial(), (14 * 3600 + 5 * 60 + 9) / 86400.0);
    // Ninety minutes carry into the hours, giving 1.5 of the day's 24.
    EXPECT_DOUBLE_EQ(TimeSerial(0, 90, 0).Serial(), 1.5 / 24);
}

TEST(DateTest, DateAddClampsTheDayToTheEndOfTheMonth) {
    struct Row {
        const char* id;
        const char* interval;
        double n;
        Date from;
        Date expect;
    };
    // A quarter is three months, so 30 November plus "q" aims at 30 February and is clamped to the
    // 28th, with 08:30 kept. Minutes are "n" because "m" is taken by months. A fractional count is
    // cut, not rounded: 1.9 days adds one.
    const Row rows[] = {
        {"march-31-minus-month-leap", "m", -1, MakeDate(2024, 3, 31), MakeDate(2024, 2, 29)},
        {"march-31-minus-month", "m", -1, MakeDate(2023, 3, 31), MakeDate(2023, 2, 28)},
        {"jan-31-plus-month", "M", 1, MakeDate(2024, 1, 31), MakeDate(2024, 2, 29)},
        {"leap-day-plus-year", "yyyy", 1, MakeDate(2024, 2, 29), MakeDate(2025, 2, 28)},
        {"quarter-keeps-time", "q", 1, MakeDate(2024, 11, 30, 8, 30), MakeDate(2025, 2, 28, 8, 30)},
        {"days", "d", 30, MakeDate(2024, 2, 15), MakeDate(2024, 3, 16)},
        {"weeks", "ww", -2, MakeDate(2024, 3, 5), MakeDate(2024, 2, 20)},
        {"hours-cross-midnight", "h", 3, MakeDate(2024, 3, 5, 22), MakeDate(2024, 3, 6, 1)},
        {"minutes-back", "n", -10, MakeDate(2024, 3, 5), MakeDate(2024, 3, 4, 23, 50)},
        {"seconds", "s", 61, MakeDate(2024, 3, 5, 14, 5, 9), MakeDate(2024, 3, 5, 14, 6, 10)},
        {"fraction-truncated", "d", 1.9, MakeDate(2024, 3, 5), MakeDate(2024, 3, 6)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        Date got = DateAdd(row.interval, row.n, row.from);
        // Times are binary fractions of a day and may differ in the last bits; 1e-9 of a day is
        // under a tenth of a millisecond.
        EXPECT_NEAR(got.Serial(), row.expect.Serial(), 1e-9);
    }
    ExpectVbError(5, [] { (void)DateAdd("x", 1, MakeDate(2024, 1, 1)); });
    // 2024 plus 8000 gives year 10024, past the last four-digit year.
    ExpectVbError(5, [] { (void)DateAdd("yyyy", 8000, MakeDate(2024, 1, 1)); });
}

TEST(DateTest, DateDiffCountsBoundariesCrossed) {
    Date a = MakeDate(2023, 12, 31, 23, 59, 59);
    Date b = MakeDate(2024, 1, 1, 0, 0, 1);
    // The two moments are only two seconds apart, yet midnight on New Year's Eve lies between
    // them, so year, month and day each count one.
    EXPECT_EQ(DateDiff("yyyy", a, b), 1);
    EXPECT_EQ(DateDiff("m", a, b), 1);
    EXPECT_EQ(DateDiff("d", a, b), 1);
    EXPECT_EQ(DateDiff("s", a, b), 2);
    // Swapping the arguments turns the sign; the single minute boundary at midnight counts as -1.
    EXPECT_EQ(DateDiff("n", b, a), -1);
    EXPECT_EQ(DateDiff("ww", MakeDate(2024, 3, 2), MakeDate(2024, 3, 3)), 1);  // Saturday to Sunday
    // "ww" counts the Sundays crossed, whereas "w" counts full seven-day spans, and one day is not
    // a full span.
    EXPECT_EQ(DateDiff("w", MakeDate(2024, 3, 2), MakeDate(2024, 3, 3)), 0);
    // DateValue drops the time and TimeValue drops the day, so together they split a serial into
    // its two halves.
    EXPECT_EQ(DateValue(MakeDate(2024, 3, 5, 14)).Serial(), 45356.0);
    EXPECT_NEAR(TimeValue(MakeDate(2024, 3, 5, 12)).Serial(), 0.5, 1e-12);
}

} // namespace
} // namespace vx::vb
