// Format.h - VB's Format, FormatCurrency, FormatNumber, FormatPercent and
// FormatDateTime.
//
// Exports: Format, FormatCurrency, FormatNumber, FormatPercent,
// FormatDateTime, vbTrue/vbFalse/vbUseDefault, vbGeneralDate...vbShortTime.
//
// Model: the grammar the system's callers use, with the regional settings:
//   no pattern      the general form of CStr; a numeric text is read first
//                   ("&h0010" gives "16"), any other text is unchanged;
//   number pattern  "0" (a digit, zero if none), "#" (a digit if any), "."
//                   (the regional decimal sign), "," between digit
//                   placeholders (regional grouping), other literals: "-",
//                   "+", "$", "(", ")", blanks, and quoted or "\"-escaped
//                   characters. The value is rounded half away from zero to
//                   the places shown (12.345 with "0.00" is "12.35"); a
//                   pattern whose whole part has only "#" shows no zero (0.4
//                   with "#.00" is ".40", 0 with "###" is ""). A text that is
//                   not numeric comes back unchanged.
//   date pattern    d dd ddd dddd, m mm mmm mmmm (minutes when after an hour
//                   or before a second), yy yyyy, h hh (any case), n nn, s ss,
//                   AM/PM, am/pm, A/P, a/p, AMPM (the regional designators),
//                   with "/" the date and ":" the time separator; letters
//                   are not case-sensitive ("Hh:Mm:Ss"). A text holding a
//                   date is read first; another text comes back unchanged.
//   named formats   "General Number", "Currency", "Fixed", "Standard",
//                   "Percent", "Scientific", "Yes/No", "True/False",
//                   "On/Off", "General Date", "Long Date", "Medium Date",
//                   "Short Date", "Long Time", "Medium Time", "Short Time".
// Any other pattern raises 5. Null formats as "".
#pragma once

#include "platform/vb/Variant.h"

#include <string>
#include <string_view>

namespace vx::vb {

inline constexpr int vbTrue = -1;
inline constexpr int vbFalse = 0;
inline constexpr int vbUseDefault = -2;

inline constexpr int vbGeneralDate = 0;
inline constexpr int vbLongDate = 1;
inline constexpr int vbShortDate = 2;
inline constexpr int vbLongTime = 3;
inline constexpr int vbShortTime = 4;

std::string Format(const Variant& value, std::string_view pattern = {});

// The regional currency form (symbol, grouping, digits, negative pattern).
// digits -1 takes the regional currency digits; the three switches take
// vbTrue, vbFalse or vbUseDefault (the regional choice). Raises 13 for a
// value that is not numeric, 94 for Null, 5 for digits below -1.
std::string FormatCurrency(const Variant& value, int digits = -1, int includeLeadingDigit = vbUseDefault,
                           int useParensForNegative = vbUseDefault, int groupDigits = vbUseDefault);
// The regional number form; digits -1 takes the regional number digits.
std::string FormatNumber(const Variant& value, int digits = -1, int includeLeadingDigit = vbUseDefault,
                         int useParensForNegative = vbUseDefault, int groupDigits = vbUseDefault);
// The value times 100 in the number form, followed by "%".
std::string FormatPercent(const Variant& value, int digits = -1, int includeLeadingDigit = vbUseDefault,
                          int useParensForNegative = vbUseDefault, int groupDigits = vbUseDefault);
// vbGeneralDate, vbLongDate, vbShortDate, vbLongTime or vbShortTime (else 5).
std::string FormatDateTime(const Variant& value, int namedFormat = vbGeneralDate);

} // namespace vx::vb
