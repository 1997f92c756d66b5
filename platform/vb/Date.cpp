// Date.cpp - calendar arithmetic over VB's Double dates.
#include "platform/vb/Date.h"

#include "platform/vb/VbError.h"

#include <cctype>
#include <cmath>
#include <string>

namespace vx::vb {

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // The year is counted from March, so January and February belong to the year before and a leap
    // day falls at the very end, where it shifts no later month.
    y -= m <= 2 ? 1 : 0;
    // Floors rather than truncates, so that yoe stays in 0 to 399 for negative years too.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the March-based year, 0 for 1 March. For 30 December the month term is (153 * 9 + 2)
    // / 5 = 275, and 275 + 30 - 1 gives 304.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Inverse of DaysFromCivil, through the same March-based 400-year eras. For z = -25569 the shifted
// count is 693899, which is era 4 and day 109511 of it, then year 299 and day 304 of that year,
// hence 1899-12-30.
void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days passed so far before dividing by 365; without these corrections the
    // last days of a leap year would land in the next one.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February close the March-based year, so the civil year is one higher for them.
    year = static_cast<int>(y + (month <= 2 ? 1 : 0));
}

// 1899-12-30 is day 0 of VB's dates.
const std::int64_t kEpoch = DaysFromCivil(1899, 12, 30);

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month indexes the table directly, so callers must have it in 1 to 12 beforehand.
int DaysInMonth(int y, int m) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return (m == 2 && IsLeap(y)) ? 29 : kDays[m - 1];
}

void CheckYear(int year) {
    if (year < 100 || year > 9999) Raise(5);
}

// Whole days and seconds of the day, the seconds rounded to the nearest.
void SplitSerial(double serial, std::int64_t& days, std::int64_t& seconds) {
    // Truncation, not floor: the sign belongs to the day count alone, so -1.25 splits into day -1
    // and 0.25 of a day, 21600 seconds.
    double whole = std::trunc(serial);
    double frac = std::fabs(serial - whole);
    days = static_cast<std::int64_t>(whole);
    seconds = static_cast<std::int64_t>(std::llround(frac * 86400.0));
    // A fraction within half a second of midnight rounds to 86400, which would show as hour 24, so
    // it has to leave the 0 to 86399 range here.
    if (seconds >= 86400) {
        seconds -= 86400;
        days += (serial < 0 && days != 0) ? -1 : 1;
    }
}

// The serial of whole days plus a non-negative time of day, VB's sign rule.
double JoinSerial(std::int64_t days, double timeFraction) {
    // For negative days the time moves the serial away from zero: day -1 at 06:00 is -1.25,
    // whereas adding it would give -0.75, which reads as day 0 at 18:00.
    return days >= 0 ? static_cast<double>(days) + timeFraction : static_cast<double>(days) - timeFraction;
}

double TimeFractionOf(Date date) {
    double whole = std::trunc(date.Serial());
    return std::fabs(date.Serial() - whole);
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Adds whole months, clamping the day to the end of the target month.
Date AddMonths(Date date, std::int64_t months) {
    DateParts p = SplitDate(date);
    // Months are numbered in one run from January of year 0, so a carry across years is plain
    // addition.
    std::int64_t index = static_cast<std::int64_t>(p.year) * 12 + (p.month - 1) + months;
    // Floor division keeps the month in range for a negative index: -1 gives year -1 and month 12.
    std::int64_t year = index >= 0 ? index / 12 : -((-index + 11) / 12);
    int month = static_cast<int>(index - year * 12) + 1;
    // Tested on the 64-bit year, before it is narrowed to int for DaysInMonth.
    if (year < 100 || year > 9999) Raise(5);
    int day = std::min(p.day, DaysInMonth(static_cast<int>(year), month));
    std::int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kEpoch;
    return Date(JoinSerial(days, TimeFractionOf(date)));
}

Date CheckedDate(double serial) {
    int y, m, d;
    // Only the whole part decides the year; the time of day cannot move a serial into another
    // date.
    CivilFromDays(static_cast<std::int64_t>(std::trunc(serial)) + kEpoch, y, m, d);
    CheckYear(y);
    return Date(serial);
}

} // namespace

DateParts SplitDate(Date date) {
    std::int64_t days, seconds;
    // Seconds are rounded before the fields are taken, so a minute or second of 60 cannot appear
    // and a carry reaches the day, month and year.
    SplitSerial(date.Serial(), days, seconds);
    DateParts p;
    CivilFromDays(days + kEpoch, p.year, p.month, p.day);
    p.hour = static_cast<int>(seconds / 3600);
    p.minute = static_cast<int>(seconds / 60 % 60);
    p.second = static_cast<int>(seconds % 60);
    return p;
}

Date MakeDate(int year, int month, int day, int hour, int minute, int second) {
    CheckYear(year);
    // The month tests must come first: they short-circuit before DaysInMonth uses the month as an
    // index.
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) Raise(5);
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) Raise(5);
    std::int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kEpoch;
    double time = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
    return Date(JoinSerial(days, time));
}

int Year(Date date) { return SplitDate(date).year; }
int Month(Date date) { return SplitDate(date).month; }
int Day(Date date) { return SplitDate(date).day; }
int Hour(Date date) { return SplitDate(date).hour; }
int Minute(Date date) { return SplitDate(date).minute; }
int Second(Date date) { return SplitDate(date).second; }

int Weekday(Date date, int firstDayOfWeek) {
    if (firstDayOfWeek < 1 || firstDayOfWeek > 7) Raise(5);
    std::int64_t days, seconds;
    SplitSerial(date.Serial(), days, seconds);
    // Day 0 (1899-12-30) was a Saturday, weekday 7 counted from Sunday.
    std::int64_t sundayBased = ((days + 6) % 7 + 7) % 7;  // 0 = Sunday
    // Adding 7 keeps the remainder non-negative. A Saturday (6) with firstDayOfWeek 2 gives (6 - 1
    // + 7) % 7 + 1 = 6.
    return static_cast<int>((sundayBased - (firstDayOfWeek - 1) + 7) % 7) + 1;
}

Date DateSerial(int year, int month, int day) {
    // The century is settled before months carry, so year 29 with month 13 becomes January 2030.
    if (year >= 0 && year <= 29) year += 2000;
    else if (year >= 30 && year <= 99) year += 1900;
    std::int64_t index = static_cast<std::int64_t>(year) * 12 + (month - 1);
    std::int64_t y = index >= 0 ? index / 12 : -((-index + 11) / 12);
    int m = static_cast<int>(index - y * 12) + 1;
    // Converts the first of the month and then adds day - 1 as plain days, which lets any day
    // number carry: 2024, 3, 0 is 1 March less one day, 29 February.
    std::int64_t days = DaysFromCivil(y, static_cast<unsigned>(m), 1) - kEpoch + (day - 1);
    return CheckedDate(static_cast<double>(days));
}

Date TimeSerial(int hour, int minute, int second) {
    // The runtime divides the total by the length of a day, negative or not.
    return Date((hour * 3600.0 + minute * 60.0 + second) / 86400.0);
}

Date DateAdd(std::string_view interval, double number, Date date) {
    std::string i = Lower(interval);
    auto n = static_cast<std::int64_t>(std::trunc(number));
    if (i == "yyyy") return AddMonths(date, n * 12);
    if (i == "q") return AddMonths(date, n * 3);
    if (i == "m") return AddMonths(date, n);
    double seconds;
    if (i == "y" || i == "d" || i == "w") seconds = static_cast<double>(n) * 86400.0;
    else if (i == "ww") seconds = static_cast<double>(n) * 7 * 86400.0;
    else if (i == "h") seconds = static_cast<double>(n) * 3600.0;
    else if (i == "n") seconds = static_cast<double>(n) * 60.0;
    else if (i == "s") seconds = static_cast<double>(n);
    else Raise(5);
    // Work on a linear count of seconds so that adding time crosses midnight
    // the same way on either side of day 0.
    std::int64_t days, secs;
    // This path rounds the starting time to a whole second, even when only days are added.
    SplitSerial(date.Serial(), days, secs);
    double total = static_cast<double>(days) * 86400.0 + static_cast<double>(secs) + seconds;
    // Floor leaves a non-negative remainder for JoinSerial. From -1.25, minus 12 hours is -108000
    // seconds: day -2 with 0.75 left, so the serial is -2.75.
    double newDays = std::floor(total / 86400.0);
    double rest = (total - newDays * 86400.0) / 86400.0;
    return CheckedDate(JoinSerial(static_cast<std::int64_t>(newDays), rest));
}

std::int64_t DateDiff(std::string_view interval, Date date1, Date date2) {
    std::string i = Lower(interval);
    DateParts a = SplitDate(date1);
    DateParts b = SplitDate(date2);
    std::int64_t d1, s1, d2, s2;
    SplitSerial(date1.Serial(), d1, s1);
    SplitSerial(date2.Serial(), d2, s2);
    if (i == "yyyy") return b.year - a.year;
    // Quarters are numbered continuously, so December 1999 (7999) to January 2000 (8000) counts 1.
    if (i == "q") return (b.year * 4 + (b.month - 1) / 3) - (a.year * 4 + (a.month - 1) / 3);
    if (i == "m") return (b.year * 12 + b.month) - (a.year * 12 + a.month);
    if (i == "y" || i == "d") return d2 - d1;
    // Truncates toward zero, so 13 days apart is 1 and -13 is -1.
    if (i == "w") return (d2 - d1) / 7;
    if (i == "ww") {
        // Sundays crossed: count of week starts between the two days.
        auto weekIndex = [](std::int64_t days) {
            std::int64_t shifted = days + 6;  // day 0 is a Saturday
            // Floors, so the index steps up on each Sunday on both sides of day 0: Saturday, day
            // 0, has index 0 and day 1 has index 1.
            return shifted >= 0 ? shifted / 7 : -((-shifted + 6) / 7);
        };
        return weekIndex(d2) - weekIndex(d1);
    }
    std::int64_t t1 = d1 * 86400 + s1;
    std::int64_t t2 = d2 * 86400 + s2;
    // Boundaries are counted by flooring each end before subtracting, so 10:59:59 to 11:00:00 is
    // one hour. Dividing the difference would give 0.
    auto floorDiv = [](std::int64_t v, std::int64_t by) { return v >= 0 ? v / by : -((-v + by - 1) / by); };
    if (i == "h") return floorDiv(t2, 3600) - floorDiv(t1, 3600);
    if (i == "n") return floorDiv(t2, 60) - floorDiv(t1, 60);
    if (i == "s") return t2 - t1;
    Raise(5);
}

Date DateValue(Date date) {
    std::int64_t days, seconds;
    SplitSerial(date.Serial(), days, seconds);
    return Date(static_cast<double>(days));
}

Date TimeValue(Date date) {
    std::int64_t days, seconds;
    SplitSerial(date.Serial(), days, seconds);
    // The day's sign is dropped, so the result is never negative: -1.25 gives 0.25.
    return Date(static_cast<double>(seconds) / 86400.0);
}

} // namespace vx::vb
