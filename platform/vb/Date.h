// Date.h - VB's Date: a Double counting days since 1899-12-30, whose
// fraction is the time of day.
//
// Exports: Date, DateParts, SplitDate, MakeDate, Year, Month, Day, Hour,
// Minute, Second, Weekday, DateSerial, TimeSerial, DateAdd, DateDiff,
// DateValue, TimeValue. The clock (Now, Today, Time) is in Clock.h; text
// forms of a date (CDate, CStr, Format) are with the conversions.
//
// Model: as in the VB runtime, the whole part counts days (negative before
// 1899-12-30) and the absolute value of the fraction is the time, so -1.25 is
// 1899-12-29 06:00. Times are resolved to the second, rounded to the nearest.
// Valid years are 100 to 9999; DateSerial and DateAdd raise 5 outside them.
// Local time only: there is no time-zone arithmetic.
#pragma once

#include <compare>
#include <cstdint>
#include <string_view>

namespace vx::vb {

class Date {
public:
    constexpr Date() noexcept = default;
    constexpr explicit Date(double serial) noexcept : serial_(serial) {}

    constexpr double Serial() const noexcept { return serial_; }

    constexpr bool operator==(const Date&) const noexcept = default;
    constexpr auto operator<=>(const Date&) const noexcept = default;

private:
    double serial_ = 0.0;
};

struct DateParts {
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// The calendar date and time of a Date (seconds rounded to the nearest).
DateParts SplitDate(Date date);
// The Date of an exact calendar date and time; the fields must be in range
// (month 1-12, day within the month, hour 0-23, minute and second 0-59),
// else raises 5. Years 100-9999.
Date MakeDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

int Year(Date date);
int Month(Date date);
int Day(Date date);
int Hour(Date date);
int Minute(Date date);
int Second(Date date);
// 1 = Sunday ... 7 = Saturday with the default first day (vbSunday = 1);
// firstDayOfWeek 2 makes Monday 1, and so on. Raises 5 outside 1-7.
int Weekday(Date date, int firstDayOfWeek = 1);

// VB's DateSerial: months and days outside their range carry into the year
// and month (month 13 is January of the next year, day 0 the last day of the
// month before); years 0-29 mean 2000-2029 and 30-99 mean 1930-1999. Raises 5
// for a result outside years 100-9999.
Date DateSerial(int year, int month, int day);
// VB's TimeSerial: the total of the three as a fraction of a day (more than
// a day or negative when the total is).
Date TimeSerial(int hour, int minute, int second);

// VB's DateAdd. interval: "yyyy" years, "q" quarters, "m" months, "y"/"d"/"w"
// days, "ww" weeks, "h" hours, "n" minutes, "s" seconds (any case). Month
// arithmetic keeps the day when it exists and otherwise clamps it to the end
// of the month (31 March minus one month is the last day of February). The
// number is truncated toward zero. Raises 5 for another interval or a result
// outside years 100-9999.
Date DateAdd(std::string_view interval, double number, Date date);
// VB's DateDiff with the same intervals: the count of interval boundaries
// crossed from date1 to date2 (weeks "ww" count Sundays, "w" whole weeks).
std::int64_t DateDiff(std::string_view interval, Date date1, Date date2);

// The date part only (time 00:00:00) and the time part only (date 1899-12-30).
Date DateValue(Date date);
Date TimeValue(Date date);

} // namespace vx::vb
