// Conversion.cpp - VB's conversion and test functions over Variants.
#include "platform/vb/Object.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"
#include "platform/vb/Variant.h"
#include "platform/vb/detail/TextForms.h"

#include <cfloat>
#include <cmath>
#include <limits>

namespace vx::vb {

using detail::ValueOf;

namespace {

// The serials of 100-01-01 and the last second of 9999-12-31.
constexpr double kMinDate = -657434.0;
// The fraction .99999 is 86399.136 seconds, just past 23:59:59 (about .999988), so the last whole
// second of the day still passes the check in CDate.
constexpr double kMaxDate = 2958465.99999;

// Text that is no number in the current locale raises 13; a number too large for a Double comes
// back infinite and raises 6.
double TextToDouble(const std::string& text) {
    auto number = detail::ParseNumber(text, CurrentLocale());
    if (!number) Raise(13);
    double value = detail::DecimalToDouble(*number);
    if (std::isinf(value)) Raise(6);
    return value;
}

// The value as a Double, for every kind that has one.
double NumberOf(const Variant& value) {
    Variant v = ValueOf(value);
    switch (v.Kind()) {
    case VarKind::Empty: return 0.0;
    // Null raises 94, while objects, arrays and errors raise 13 at the end. The cases that raise
    // have no return after them and rely on Raise not coming back.
    case VarKind::Null: Raise(94);
    case VarKind::Integer: return v.GetInteger();
    case VarKind::Long: return v.GetLong();
    case VarKind::Single: return v.GetSingle();
    case VarKind::Double: return v.GetDouble();
    case VarKind::Currency: return v.GetCurrency().ToDouble();
    case VarKind::Date: return v.GetDate().Serial();
    case VarKind::String: return TextToDouble(v.GetString());
    case VarKind::Boolean: return v.GetBooleanRaw();
    case VarKind::Byte: return v.GetByte();
    default: Raise(13);
    }
}

// Rounds half to even to a whole number in [low, high]; raises 6 outside.
std::int64_t WholeOf(const Variant& value, std::int64_t low, std::int64_t high) {
    Variant v = ValueOf(value);
    std::int64_t whole;
    switch (v.Kind()) {
    case VarKind::Integer: whole = v.GetInteger(); break;
    case VarKind::Long: whole = v.GetLong(); break;
    case VarKind::Byte: whole = v.GetByte(); break;
    case VarKind::Boolean: whole = v.GetBooleanRaw(); break;
    case VarKind::Currency: {
        // The raw value counts ten-thousandths. 2.5 is 25000: q is 2, r is 5000, and the even q
        // stays 2. 3.5 has the odd q 3 and becomes 4, and -3.5 becomes -4. The direction comes
        // from raw and not from q, because -0.6 has q equal to 0 and must still go to -1.
        std::int64_t raw = v.GetCurrency().Raw();
        std::int64_t q = raw / 10000, r = raw % 10000;
        if (r < 0) r = -r;
        if (r > 5000 || (r == 5000 && q % 2 != 0)) q += raw < 0 ? -1 : 1;
        whole = q;
        break;
    }
    default: {
        double d = NumberOf(v);
        // nearbyint follows the floating-point rounding mode, which is half to even by default:
        // 2.5 gives 2 and 3.5 gives 4.
        double rounded = std::nearbyint(d);
        // Tested before the cast, which is undefined for a double that does not fit. The negated
        // form also catches a NaN, for which both comparisons are false.
        if (!(rounded >= static_cast<double>(low) && rounded <= static_cast<double>(high))) Raise(6);
        whole = static_cast<std::int64_t>(rounded);
        break;
    }
    }
    if (whole < low || whole > high) Raise(6);
    return whole;
}

} // namespace

std::int16_t CInt(const Variant& value) { return static_cast<std::int16_t>(WholeOf(value, -32768, 32767)); }

std::int32_t CLng(const Variant& value) {
    return static_cast<std::int32_t>(
        WholeOf(value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::uint8_t CByte(const Variant& value) { return static_cast<std::uint8_t>(WholeOf(value, 0, 255)); }

float CSng(const Variant& value) {
    double d = NumberOf(value);
    // Tested first because converting a double beyond the range of float is undefined.
    if (std::fabs(d) > FLT_MAX) Raise(6);
    return static_cast<float>(d);
}

double CDbl(const Variant& value) { return NumberOf(value); }

// Whole kinds go in as whole numbers and a Currency is returned as it is; only Single, Double and
// Date pass through a Double.
Currency CCur(const Variant& value) {
    Variant v = ValueOf(value);
    switch (v.Kind()) {
    case VarKind::Empty: return Currency();
    case VarKind::Null: Raise(94);
    case VarKind::Integer: return Currency::FromWhole(v.GetInteger());
    case VarKind::Long: return Currency::FromWhole(v.GetLong());
    case VarKind::Byte: return Currency::FromWhole(v.GetByte());
    case VarKind::Boolean: return Currency::FromWhole(v.GetBooleanRaw());
    case VarKind::Currency: return v.GetCurrency();
    case VarKind::Single: return Currency::FromDouble(v.GetSingle());
    case VarKind::Double: return Currency::FromDouble(v.GetDouble());
    case VarKind::Date: return Currency::FromDouble(v.GetDate().Serial());
    case VarKind::String: {
        // The parsed decimal digits go straight to Currency, without the binary rounding a Double
        // would bring.
        auto number = detail::ParseNumber(v.GetString(), CurrentLocale());
        if (!number) Raise(13);
        return detail::DecimalToCurrency(*number);
    }
    default: Raise(13);
    }
}

// A text is parsed as a date and raises 13 if it is none. Other kinds are taken as a serial
// number, so Empty gives day 0, and a serial outside the limits raises 6.
Date CDate(const Variant& value) {
    Variant v = ValueOf(value);
    switch (v.Kind()) {
    case VarKind::Date: return v.GetDate();
    case VarKind::Null: Raise(94);
    case VarKind::String: {
        auto date = detail::ParseDate(v.GetString(), CurrentLocale());
        if (!date) Raise(13);
        return *date;
    }
    default: {
        double serial = NumberOf(v);
        // Written as a negated range so that a NaN is refused too.
        if (!(serial >= kMinDate && serial <= kMaxDate)) Raise(6);
        return Date(serial);
    }
    }
}

// Empty gives an empty text, but Null raises 94. Numbers with a fraction, Currency and dates
// follow the current locale, while True, False and the word Error are the same in every locale.
std::string CStr(const Variant& value) {
    Variant v = ValueOf(value);
    const LocaleInfo& locale = CurrentLocale();
    switch (v.Kind()) {
    case VarKind::Empty: return {};
    case VarKind::Null: Raise(94);
    case VarKind::Integer: return std::to_string(v.GetInteger());
    case VarKind::Long: return std::to_string(v.GetLong());
    case VarKind::Byte: return std::to_string(v.GetByte());
    // A Single is given 7 significant digits and a Double 15, about what each type holds reliably.
    case VarKind::Single: return detail::DoubleText(v.GetSingle(), 7, locale);
    case VarKind::Double: return detail::DoubleText(v.GetDouble(), 15, locale);
    case VarKind::Currency: return detail::CurrencyText(v.GetCurrency(), locale);
    case VarKind::Date: return detail::GeneralDateText(v.GetDate(), locale);
    case VarKind::String: return v.GetString();
    case VarKind::Boolean: return v.GetBooleanRaw() != 0 ? "True" : "False";
    case VarKind::Error: return "Error " + std::to_string(v.GetError());
    default: Raise(13);
    }
}

bool CBool(const Variant& value) {
    Variant v = ValueOf(value);
    if (v.Kind() == VarKind::String) {
        const std::string& text = v.GetString();
        std::string word = UCase(text);
        std::size_t first = word.find_first_not_of(' ');
        std::size_t last = word.find_last_not_of(' ');
        // Only blanks are trimmed, so "  true " is accepted as TRUE. A text of nothing but blanks
        // has no first character to find and becomes empty here.
        word = first == std::string::npos ? std::string() : word.substr(first, last - first + 1);
        if (word == "TRUE") return true;
        if (word == "FALSE") return false;
        auto number = detail::ParseNumber(text, CurrentLocale());
        if (!number) Raise(13);
        // The parsed digits are compared as text, so a very small number is not first rounded to a
        // zero Double.
        return number->digits != "0";
    }
    if (v.Kind() == VarKind::Currency) return v.GetCurrency().Raw() != 0;
    return NumberOf(v) != 0.0;
}

Variant CVar(const Variant& value) { return value.Deref(); }

bool IsNull(const Variant& value) noexcept { return value.Kind() == VarKind::Null; }
bool IsEmpty(const Variant& value) noexcept { return value.Kind() == VarKind::Empty; }
bool IsObject(const Variant& value) noexcept { return value.Kind() == VarKind::Object; }
bool IsArray(const Variant& value) noexcept { return value.Kind() == VarKind::Array; }
bool IsError(const Variant& value) noexcept { return value.Kind() == VarKind::Error; }

bool IsMissing(const Variant& value) noexcept {
    // Other error values are ordinary ones; only this code marks an argument that was left out.
    return value.Kind() == VarKind::Error && value.GetError() == kParamNotFound;
}

// Answers by kind and converts nothing but text. A Date is not numeric here although CDbl accepts
// one, and Null gives False instead of raising.
bool IsNumeric(const Variant& value) {
    const Variant& v = value.Deref();
    switch (v.Kind()) {
    case VarKind::Empty:
    case VarKind::Integer:
    case VarKind::Long:
    case VarKind::Single:
    case VarKind::Double:
    case VarKind::Currency:
    case VarKind::Boolean:
    case VarKind::Byte:
        return true;
    case VarKind::String:
        return detail::ParseNumber(v.GetString(), CurrentLocale()).has_value();
    default:
        return false;
    }
}

// Asks whether the value is a date or reads as one. Plain numbers give False, even though CDate
// converts them.
bool IsDate(const Variant& value) {
    const Variant& v = value.Deref();
    if (v.Kind() == VarKind::Date) return true;
    if (v.Kind() == VarKind::String) return detail::ParseDate(v.GetString(), CurrentLocale()).has_value();
    return false;
}

int VarType(const Variant& value) noexcept {
    const Variant& v = value.Deref();
    // The numeric values of VarKind are the result callers see, so renumbering that enumeration
    // would change it. An array adds the kind of its elements to vbArray.
    if (v.Kind() == VarKind::Array) return vbArray + static_cast<int>(v.GetArray().ElementKind());
    return static_cast<int>(v.Kind());
}

std::string TypeName(const Variant& value) {
    const Variant& v = value.Deref();
    auto name = [](VarKind kind) -> std::string {
        switch (kind) {
        case VarKind::Empty: return "Empty";
        case VarKind::Null: return "Null";
        case VarKind::Integer: return "Integer";
        case VarKind::Long: return "Long";
        case VarKind::Single: return "Single";
        case VarKind::Double: return "Double";
        case VarKind::Currency: return "Currency";
        case VarKind::Date: return "Date";
        case VarKind::String: return "String";
        case VarKind::Object: return "Object";
        case VarKind::Error: return "Error";
        case VarKind::Boolean: return "Boolean";
        case VarKind::Byte: return "Byte";
        // Reached for element kinds without a name above, so an array of those is called
        // "Variant()".
        default: return "Variant";
        }
    };
    if (v.Kind() == VarKind::Object) {
        const ObjectRef& object = v.GetObject();
        // An object variable may hold no object; that is "Nothing", and only a real object is
        // asked for its own name.
        return object ? object->TypeName() : "Nothing";
    }
    if (v.Kind() == VarKind::Array) return name(v.GetArray().ElementKind()) + "()";
    return name(v.Kind());
}

// Reads the longest number at the start of the text and ignores the rest: "12abc" gives 12 and
// "abc" gives 0. Only '.' counts as the decimal point; CurrentLocale() is not consulted, unlike in
// CDbl.
double Val(std::string_view text) {
    // Blanks, tabs and line feeds are skipped anywhere in the number, as the
    // runtime does ("1 2" is 12).
    std::string s;
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') s += c;
    }
    std::size_t i = 0;
    if (s.size() >= 2 && s[0] == '&') {
        // &H is hexadecimal and &O octal. An & without either letter is octal too, with its digits
        // starting right after it: "&10" gives 8.
        int radix = (s[1] == 'h' || s[1] == 'H') ? 16 : ((s[1] == 'o' || s[1] == 'O') ? 8 : 0);
        std::size_t start = radix == 0 ? 1 : 2;
        if (radix == 0) radix = 8;
        std::size_t end = start;
        while (end < s.size()) {
            char c = s[end];
            bool ok = radix == 16 ? std::isxdigit(static_cast<unsigned char>(c)) != 0 : (c >= '0' && c <= '7');
            if (!ok) break;
            ++end;
        }
        if (end == start) return 0.0;
        std::uint64_t v = 0;
        // Stops as soon as the value passes 32 bits. The largest value multiplied is then
        // 0xFFFFFFFF, so the 64-bit sum cannot wrap, however many digits follow, and the test
        // below still sees the overflow.
        for (std::size_t k = start; k < end && v <= 0xFFFFFFFFull; ++k) {
            char c = s[k];
            int d = (c >= '0' && c <= '9') ? c - '0' : (std::toupper(static_cast<unsigned char>(c)) - 'A' + 10);
            v = v * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(d);
        }
        if (v > 0xFFFFFFFFull) Raise(6);
        // Small values are read as signed 16-bit numbers. For hexadecimal the count of digits
        // decides: "&HFFFF" is -1, but "&H0FFFF" has five digits and is 65535. For octal the value
        // decides: "&177777" is 65535 and so becomes -1.
        bool small = radix == 16 ? (end - start) <= 4 : v <= 0xFFFF;
        if (small) return static_cast<std::int16_t>(static_cast<std::uint16_t>(v));
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    }
    std::string number;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) number += s[i++];
    bool digits = false, point = false;
    while (i < s.size()) {
        char c = s[i];
        if (c >= '0' && c <= '9') {
            digits = true;
            number += c;
        } else if (c == '.' && !point) {
            point = true;
            number += c;
        } else {
            break;
        }
        ++i;
    }
    // A sign or a point alone is no number and gives 0.
    if (!digits) return 0.0;
    // D is accepted as an exponent letter like E and rewritten as e for strtod: "1D3" gives 1000.
    // An exponent without digits is dropped, so "5e+" gives 5.
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
        std::size_t j = i + 1;
        std::string exponent = "e";
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) exponent += s[j++];
        bool expDigits = false;
        while (j < s.size() && s[j] >= '0' && s[j] <= '9') {
            exponent += s[j++];
            expDigits = true;
        }
        if (expDigits) number += exponent;
    }
    double value = std::strtod(number.c_str(), nullptr);
    // strtod answers an overflow such as "1e400" with infinity.
    if (std::isinf(value)) Raise(6);
    return value;
}

namespace {

// Int and Fix share their kinds: whole kinds stay, a text becomes a Double.
Variant RoundWith(const Variant& value, bool down) {
    // The two differ only below zero: -2.5 goes to -3 with floor (Int) and to -2 with trunc (Fix).
    auto round = [down](double d) { return down ? std::floor(d) : std::trunc(d); };
    Variant v = ValueOf(value);
    switch (v.Kind()) {
    case VarKind::Null: return Variant::Null();
    case VarKind::Empty: return Variant(std::int16_t{0});
    case VarKind::Integer:
    case VarKind::Long:
    case VarKind::Byte:
        return v;
    case VarKind::Boolean: return Variant(v.GetBooleanRaw());
    case VarKind::Single: return Variant(static_cast<float>(round(v.GetSingle())));
    case VarKind::Currency: {
        std::int64_t raw = v.GetCurrency().Raw();
        std::int64_t q = raw / 10000;
        // The division cuts toward zero, so Int must go one lower when a negative amount has a
        // fraction: -2.5 is raw -25000, q is -2 and the result -3. An exact -2 has no remainder
        // and stays.
        if (down && raw % 10000 < 0) q -= 1;
        return Variant(Currency::FromWhole(q));
    }
    case VarKind::Date: return Variant(Date(round(v.GetDate().Serial())));
    default: return Variant(round(NumberOf(v)));
    }
}

// Writes the bit pattern, not a signed number. Integer and Boolean are taken as 16 bits and a Long
// as 32, so -1 gives "FFFF" as an Integer and "FFFFFFFF" as a Long in hexadecimal. Other kinds are
// rounded by CLng, which raises 6 beyond the range of a Long.
std::string Radix(const Variant& value, int radix) {
    Variant v = ValueOf(value);
    std::uint32_t bits;
    switch (v.Kind()) {
    case VarKind::Null: Raise(94);
    case VarKind::Empty: bits = 0; break;
    case VarKind::Byte: bits = v.GetByte(); break;
    case VarKind::Integer: bits = static_cast<std::uint16_t>(v.GetInteger()); break;
    case VarKind::Boolean: bits = static_cast<std::uint16_t>(v.GetBooleanRaw()); break;
    default: bits = static_cast<std::uint32_t>(CLng(v)); break;
    }
    // The loop below would write no digit at all for zero.
    if (bits == 0) return "0";
    std::string out;
    while (bits) {
        unsigned d = bits % static_cast<unsigned>(radix);
        // Digits come out lowest first, so each goes in front of the last: 26 in hexadecimal gives
        // A, then 1, making "1A".
        out.insert(out.begin(), static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10));
        bits /= static_cast<unsigned>(radix);
    }
    return out;
}

} // namespace

Variant Int(const Variant& value) { return RoundWith(value, true); }

Variant Fix(const Variant& value) { return RoundWith(value, false); }

// Keeps the kind where the result fits it. Null stays Null, Empty becomes 0, and a text becomes a
// Double.
Variant Abs(const Variant& value) {
    Variant v = ValueOf(value);
    switch (v.Kind()) {
    case VarKind::Null: return Variant::Null();
    case VarKind::Empty: return Variant(std::int16_t{0});
    case VarKind::Integer: {
        // Computed in a wider type, since -32768 has no positive counterpart in 16 bits; 32768 is
        // then returned as an int.
        int a = std::abs(static_cast<int>(v.GetInteger()));
        return a > 32767 ? Variant(a) : Variant(static_cast<std::int16_t>(a));
    }
    case VarKind::Long: {
        // Widened for the same reason: the lowest Long, -2147483648, gives 2147483648, which is
        // returned as a Double.
        std::int64_t a = std::abs(static_cast<std::int64_t>(v.GetLong()));
        return a > std::numeric_limits<std::int32_t>::max() ? Variant(static_cast<double>(a))
                                                            : Variant(static_cast<int>(a));
    }
    case VarKind::Byte: return v;
    case VarKind::Boolean: return Variant(static_cast<std::int16_t>(std::abs(v.GetBooleanRaw())));
    case VarKind::Single: return Variant(std::fabs(v.GetSingle()));
    case VarKind::Currency: {
        Currency c = v.GetCurrency();
        return Variant(c.Raw() < 0 ? -c : c);
    }
    case VarKind::Date: return Variant(Date(std::fabs(v.GetDate().Serial())));
    default: return Variant(std::fabs(NumberOf(v)));
    }
}

// Null raises 94 through NumberOf, whereas Abs, Int and Fix pass it on.
int Sgn(const Variant& value) {
    Variant v = ValueOf(value);
    if (v.Kind() == VarKind::Currency) {
        // The sign of the raw count is the sign of the amount, so no conversion to Double is
        // needed.
        std::int64_t raw = v.GetCurrency().Raw();
        return raw > 0 ? 1 : (raw < 0 ? -1 : 0);
    }
    double d = NumberOf(v);
    return d > 0 ? 1 : (d < 0 ? -1 : 0);
}

std::string Hex(const Variant& value) { return Radix(value, 16); }

std::string Oct(const Variant& value) { return Radix(value, 8); }

// Anything but an array raises 13; the dimension is passed to the array as it is.
std::int32_t LBound(const Variant& array, int dimension) {
    if (array.Kind() != VarKind::Array) Raise(13);
    return array.GetArray().LBound(dimension);
}

std::int32_t UBound(const Variant& array, int dimension) {
    if (array.Kind() != VarKind::Array) Raise(13);
    return array.GetArray().UBound(dimension);
}

} // namespace vx::vb
