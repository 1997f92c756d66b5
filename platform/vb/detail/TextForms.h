// TextForms.h - internal to platform/vb: the text forms of numbers and dates
// that conversions, operators and Format share.
//
// Exports (namespace vx::vb::detail): DecimalNumber, ParseNumber,
// DecimalToDouble, DecimalToCurrency, DoubleText, CurrencyText, ParseDate,
// DatePicture, GeneralDateText, DayName, MonthName, ValueOf.
#pragma once

#include "platform/vb/Currency.h"
#include "platform/vb/Date.h"
#include "platform/vb/Locale.h"
#include "platform/vb/Variant.h"

#include <optional>
#include <string>
#include <string_view>

namespace vx::vb::detail {

// A number read from text: digits * 10^exponent, exactly.
struct DecimalNumber {
    bool negative = false;
    std::string digits = "0";  // no leading zeros ("0" for zero)
    int exponent = 0;
};

// Reads a numeric text by the locale's rules: blanks around, a sign before or
// after or parentheses for a negative, the currency symbol before or after,
// group separators in the whole part, the decimal sign, an exponent (E or D),
// or "&H" hexadecimal and "&O" octal. Nothing when the text is not a number.
std::optional<DecimalNumber> ParseNumber(std::string_view text, const LocaleInfo& locale);
// The nearest Double (infinite when out of range).
double DecimalToDouble(const DecimalNumber& number);
// Rounded half to even to 4 places; raises 6 when out of range.
Currency DecimalToCurrency(const DecimalNumber& number);

// The general text of a number: up to `significant` digits, no trailing
// zeros, the locale's decimal sign, "1E+15" for large and small magnitudes.
std::string DoubleText(double value, int significant, const LocaleInfo& locale);
// Up to 4 decimals, no trailing zeros.
std::string CurrencyText(Currency value, const LocaleInfo& locale);

// Reads a date or time text: the locale's short date order, ISO order when
// the year comes first, month names, h:mm[:ss] with AM/PM. Nothing when the
// text is not a date.
std::optional<Date> ParseDate(std::string_view text, const LocaleInfo& locale);
// Formats a date with a Windows date or time picture (d dd ddd dddd M MM MMM
// MMMM y yy yyyy h hh H HH m mm s ss t tt, quoted literals).
std::string DatePicture(Date date, std::string_view picture, const LocaleInfo& locale);
// The general date form: short date, long time, or both.
std::string GeneralDateText(Date date, const LocaleInfo& locale);
// Names in the locale's language; day 1 is Sunday, month 1 January.
std::string DayName(int weekday, bool abbreviated, const LocaleInfo& locale);
std::string MonthName(int month, bool abbreviated, const LocaleInfo& locale);

// The value a conversion works on: the Variant seen through a reference, or
// an object's default member (raises 91 for Nothing).
Variant ValueOf(const Variant& value);

} // namespace vx::vb::detail
