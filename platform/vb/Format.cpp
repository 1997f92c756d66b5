// Format.cpp - VB's Format family over the regional settings.
#include "platform/vb/Format.h"

#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"
#include "platform/vb/detail/TextForms.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vx::vb {

using detail::DecimalNumber;

namespace {

// --- Exact decimal digits of a value ------------------------------------------

DecimalNumber FromDouble(double value, int significant) {
    // The value is digits times ten to the exponent. 12.345 at 15 digits prints as
    // "1.23450000000000e+01"; without the point that is 15 digits, so the exponent becomes 1 - 14
    // = -13. Zero and non-finite values return the default number, which the callers treat as
    // zero.
    DecimalNumber n;
    if (value == 0.0 || !std::isfinite(value)) return n;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*e", significant - 1, std::fabs(value));
    std::string text = buffer;
    std::size_t e = text.find('e');
    std::string mantissa = text.substr(0, e);
    int exponent = std::stoi(text.substr(e + 1));
    n.negative = value < 0;
    n.digits.clear();
    for (char c : mantissa) {
        if (c != '.') n.digits += c;
    }
    n.exponent = exponent - (static_cast<int>(n.digits.size()) - 1);
    return n;
}

DecimalNumber FromWhole(std::int64_t value) {
    DecimalNumber n;
    n.negative = value < 0;
    // The negation is done in unsigned arithmetic, since negating the lowest 64-bit value as a
    // signed number would overflow. That value gives 9223372036854775808 here.
    std::uint64_t magnitude = n.negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    n.digits = std::to_string(magnitude);
    return n;
}

// The digits of a numeric value; nothing for a text that is not a number.
// Doubles give their 15 significant digits (Singles 7), as the runtime
// reads them before rounding, so 12.345 rounds to 12.35.
std::optional<DecimalNumber> DigitsOf(const Variant& value) {
    Variant v = detail::ValueOf(value);
    switch (v.Kind()) {
    case VarKind::Empty: return DecimalNumber{};
    case VarKind::Integer: return FromWhole(v.GetInteger());
    case VarKind::Long: return FromWhole(v.GetLong());
    case VarKind::Byte: return FromWhole(v.GetByte());
    case VarKind::Boolean: return FromWhole(v.GetBooleanRaw());
    // Currency is a whole count of ten-thousandths, so its digits are exact and need no trip
    // through a double: 12.34 is held as 123400 and becomes those digits with exponent -4.
    case VarKind::Currency: {
        DecimalNumber n = FromWhole(v.GetCurrency().Raw());
        n.exponent = -4;
        return n;
    }
    // A Single widened to double shows digits it never had: 0.1 becomes 0.100000001490116. Cutting
    // to 7 significant digits gives 0.1 back.
    case VarKind::Single: return FromDouble(v.GetSingle(), 7);
    case VarKind::Double: return FromDouble(v.GetDouble(), 15);
    case VarKind::Date: return FromDouble(v.GetDate().Serial(), 15);
    case VarKind::String: return detail::ParseNumber(v.GetString(), CurrentLocale());
    default: return std::nullopt;
    }
}

DecimalNumber Scaled(DecimalNumber n, int powerOfTen) {
    // Moving the exponent multiplies by a power of ten with no rounding. Zero is left as it is,
    // because its digits "0" mean the same at any scale.
    if (n.digits != "0") n.exponent += powerOfTen;
    return n;
}

// A number cut to a fixed count of decimals, as ToFixed returns it. The sign is kept apart, so
// each form can place it or turn it into parentheses.
struct Fixed {
    bool negative = false;
    std::string whole;  // without leading zeros; "" for a zero whole part
    std::string fraction;  // exactly `places` digits
    bool IsZero() const {
        return whole.find_first_not_of('0') == std::string::npos && fraction.find_first_not_of('0') == std::string::npos;
    }
};

// Rounds half away from zero to `places` decimals.
Fixed ToFixed(const DecimalNumber& n, int places) {
    // The extra "0" in front gives a carry somewhere to go, and intLen counts it among the
    // characters before the point. 99.95 to one place keeps "0999", sees the 5 after it and
    // carries to "1000": whole part "100", fraction "0".
    std::string digits = "0" + n.digits;
    long intLen = static_cast<long>(n.digits.size()) + n.exponent + 1;
    long keep = intLen + places;
    // The first dropped digit would lie left of all digits held, so the value is far below half a
    // unit of the last place and becomes zero. 0.00001 to two places has intLen -3 and keep -1.
    if (keep < 0) {
        digits = "0";
        intLen = 1;
    } else if (keep < static_cast<long>(digits.size())) {
        // The first dropped digit alone decides the rounding, whatever the sign. 12.345 to two
        // places has intLen 3 and keep 5: "01234" is kept, the next digit is 5, and the result is
        // "01235", read as 12 and 35.
        bool up = digits[static_cast<std::size_t>(keep)] >= '5';
        digits.resize(static_cast<std::size_t>(keep));
        if (up) {
            long i = keep - 1;
            while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9') digits[static_cast<std::size_t>(i--)] = '0';
            if (i >= 0) {
                ++digits[static_cast<std::size_t>(i)];
            } else {
                digits.insert(digits.begin(), '1');
                ++intLen;
            }
        }
    }
    Fixed f;
    f.negative = n.negative;
    for (long i = 0; i < intLen; ++i) f.whole += i < static_cast<long>(digits.size()) ? digits[static_cast<std::size_t>(i)] : '0';
    // Positions outside the digits held read as zero, on both sides. 0.005 with digits "5" and
    // exponent -3 has intLen -1, so at three places index -1 gives "0" and the next two give "05".
    // The fraction therefore has exactly `places` characters, which FormatWithNumberPattern relies
    // on when it indexes it.
    for (long i = intLen; i < intLen + places; ++i)
        f.fraction += (i >= 0 && i < static_cast<long>(digits.size())) ? digits[static_cast<std::size_t>(i)] : '0';
    std::size_t first = f.whole.find_first_not_of('0');
    f.whole = first == std::string::npos ? std::string() : f.whole.substr(first);
    // A value that rounds to zero loses its sign, so -0.001 at two places shows as "0.00" and not
    // "-0.00" or "(0.00)".
    if (f.IsZero()) f.negative = false;
    return f;
}

std::string Group(const std::string& digits, const std::string& separator) {
    std::string out;
    std::size_t n = digits.size();
    for (std::size_t i = 0; i < n; ++i) {
        out += digits[i];
        // Counting the digits still to come puts the separators in from the right without
        // reversing the text: "1234567" gets one with 6 left and one with 3 left. An empty whole
        // part stays empty.
        std::size_t left = n - 1 - i;
        if (left > 0 && left % 3 == 0) out += separator;
    }
    return out;
}

// --- Number patterns ------------------------------------------------------------

struct NumToken {
    enum Kind { Zero, Hash, Point, Comma, Literal } kind;
    std::string text;
    bool IsDigit() const { return kind == Zero || kind == Hash; }
};

// Splits a number pattern into tokens and raises 5 for a character outside the grammar, such as
// ";" or "%", for a second point, an open quote or a final backslash. Whether a comma stands in a
// valid place is decided in FormatWithNumberPattern, which knows the placeholders around it.
std::vector<NumToken> ParseNumberPattern(std::string_view pattern) {
    std::vector<NumToken> tokens;
    bool point = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        switch (c) {
        case '0': tokens.push_back({NumToken::Zero, {}}); break;
        case '#': tokens.push_back({NumToken::Hash, {}}); break;
        case '.':
            if (point) Raise(5);
            point = true;
            tokens.push_back({NumToken::Point, {}});
            break;
        case ',': tokens.push_back({NumToken::Comma, {}}); break;
        case '"': {
            std::size_t end = pattern.find('"', i + 1);
            if (end == std::string_view::npos) Raise(5);
            tokens.push_back({NumToken::Literal, std::string(pattern.substr(i + 1, end - i - 1))});
            i = end;
            break;
        }
        case '\\':
            if (i + 1 >= pattern.size()) Raise(5);
            tokens.push_back({NumToken::Literal, std::string(1, pattern[++i])});
            break;
        case '-':
        case '+':
        case '$':
        case '(':
        case ')':
        case ' ':
            tokens.push_back({NumToken::Literal, std::string(1, c)});
            break;
        default:
            Raise(5);
        }
    }
    return tokens;
}

// Tells whether a digit placeholder or a point stands outside quotes and escapes. Format calls it
// after IsDatePattern has said no; a pattern of literals alone fails both tests and raises 5.
bool IsNumberPattern(std::string_view pattern) {
    bool quoted = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == '\\') {
            ++i;
            continue;
        }
        if (c == '0' || c == '#' || c == '.') return true;
    }
    return false;
}

std::string FormatWithNumberPattern(const DecimalNumber& value, std::string_view pattern, const LocaleInfo& locale) {
    std::vector<NumToken> tokens = ParseNumberPattern(pattern);
    // Without a point, pointAt stays at tokens.size(). The loops over the whole part then cover
    // all tokens and the loops over the fraction cover none, so no separate case is needed.
    std::size_t pointAt = tokens.size();
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].kind == NumToken::Point) pointAt = i;
    }
    // Commas: between digit placeholders of the whole part they group; right
    // after the last one (before the point or the end) each divides by 1000.
    std::size_t firstDigit = tokens.size(), lastDigit = tokens.size();
    for (std::size_t i = 0; i < pointAt; ++i) {
        if (tokens[i].IsDigit()) {
            if (firstDigit == tokens.size()) firstDigit = i;
            lastDigit = i;
        }
    }
    bool group = false;
    int scale = 0;
    for (std::size_t i = 0; i < pointAt; ++i) {
        if (tokens[i].kind != NumToken::Comma) continue;
        // "#,##0" has its comma between placeholders and groups. "0,," has two after the last one,
        // so scale is 6 and 12345678 shows as "12". A comma before the first placeholder, or with
        // no placeholder at all, raises 5.
        if (firstDigit != tokens.size() && i > firstDigit && i < lastDigit) group = true;
        else if (lastDigit != tokens.size() && i > lastDigit) scale += 3;
        else Raise(5);
    }
    for (std::size_t i = pointAt; i < tokens.size(); ++i) {
        if (tokens[i].kind == NumToken::Comma) Raise(5);
    }
    int places = 0;
    for (std::size_t i = pointAt; i < tokens.size(); ++i) {
        if (tokens[i].IsDigit()) ++places;
    }
    // Scaling comes before rounding, so the value is rounded once, at the places really shown:
    // 1500 with "0," becomes 1.5 and then "2".
    Fixed f = ToFixed(Scaled(value, -scale), places);

    // Whole part: pad to the placeholders from the first "0" on, then lay the
    // digits into the placeholders from the right; the leftmost takes any
    // digits left over.
    std::string out;
    if (firstDigit != tokens.size()) {
        // Counts the digits that must show even when the number has fewer. "0##" needs three, so 5
        // gives "005"; "###" needs none, so zero gives an empty text, as ToFixed returns no digits
        // for a zero whole part.
        std::size_t required = 0;
        bool seenZero = false;
        for (std::size_t i = firstDigit; i < pointAt; ++i) {
            if (tokens[i].kind == NumToken::Zero) seenZero = true;
            if (seenZero && tokens[i].IsDigit()) ++required;
        }
        std::string digits = f.whole;
        if (digits.size() < required) digits.insert(0, required - digits.size(), '0');
        if (group) {
            for (std::size_t i = 0; i < firstDigit; ++i)
                if (tokens[i].kind == NumToken::Literal) out += tokens[i].text;
            out += Group(digits, locale.thousand);
            for (std::size_t i = lastDigit + 1; i < pointAt; ++i)
                if (tokens[i].kind == NumToken::Literal) out += tokens[i].text;
        } else {
            std::string built;
            std::size_t remaining = digits.size();
            // Runs from right to left so that literals stay between the right digits: 5551234 with
            // "000-0000" gives "555-1234". The placeholder at firstDigit takes all that remains,
            // so a longer number is never cut. Once the digits are used up the other placeholders
            // add nothing, while literals are still written.
            for (std::size_t k = pointAt; k-- > 0;) {
                const NumToken& t = tokens[k];
                if (t.kind == NumToken::Literal) {
                    built.insert(0, t.text);
                } else if (t.IsDigit()) {
                    if (k == firstDigit) {
                        built.insert(0, digits.substr(0, remaining));
                        remaining = 0;
                    } else if (remaining > 0) {
                        built.insert(0, 1, digits[--remaining]);
                    }
                }
            }
            out = built;
        }
    } else {
        // No placeholder before the point: a whole part that is not zero
        // still shows, just before it (12.4 with ".##" is "12.4").
        for (std::size_t i = 0; i < pointAt; ++i)
            if (tokens[i].kind == NumToken::Literal) out += tokens[i].text;
        out += f.whole;
    }

    // Fraction: "0" always shows its digit, a trailing "#" only a digit that
    // is not a trailing zero.
    if (pointAt < tokens.size()) {
        // Each slot is a placeholder after the point, and slot k goes with f.fraction[k], since
        // places was counted from the same tokens.
        std::vector<std::size_t> slots;
        for (std::size_t i = pointAt + 1; i < tokens.size(); ++i)
            if (tokens[i].IsDigit()) slots.push_back(i);
        std::size_t shown = slots.size();
        while (shown > 0 && tokens[slots[shown - 1]].kind == NumToken::Hash && f.fraction[shown - 1] == '0') --shown;
        // The decimal sign is written even when no digit follows: 5 with "0.##" gives "5" and the
        // bare sign.
        out += locale.decimal;
        std::size_t d = 0;
        for (std::size_t i = pointAt + 1; i < tokens.size(); ++i) {
            const NumToken& t = tokens[i];
            if (t.kind == NumToken::Literal) {
                out += t.text;
            } else if (t.IsDigit()) {
                if (d < shown) out += f.fraction[d];
                ++d;
            }
        }
    }
    // The minus goes before the whole text, literals included: -5 with "$0.00" is "-$5.00". The
    // sign is taken from the rounded number.
    return f.negative ? "-" + out : out;
}

// --- Regional number and currency forms ---------------------------------------

bool Choose(int tristate, bool regional) { return tristate == vbUseDefault ? regional : tristate != vbFalse; }

// Fills a pattern in one pass over its own characters. Text already put in is not looked at again,
// so a currency symbol holding an "n" is not mistaken for the place of the number.
std::string Apply(std::string_view pattern, const std::string& number, const std::string& symbol) {
    std::string out;
    for (char c : pattern) {
        if (c == 'n') out += number;
        else if (c == '$') out += symbol;
        else out += c;
    }
    return out;
}

// The order of these three tables is that of the Windows regional settings for negative numbers,
// positive currency and negative currency. The locale's values index them directly, so entries
// must not be moved; the callers check the range first.
const char* const kNegNumber[] = {"(n)", "-n", "- n", "n-", "n -"};
const char* const kPosCurrency[] = {"$n", "n$", "$ n", "n $"};
const char* const kNegCurrency[] = {"($n)", "-$n", "$-n", "$n-", "(n$)", "-n$",  "n-$",  "n$-",
                                    "-n $", "-$ n", "n $-", "$ n-", "$ -n", "n- $", "($ n)", "(n $)"};

// Null is tested before the digits are read, so that it raises 94 and not the 13 of a value that
// is not numeric. Empty counts as zero.
DecimalNumber NumericArgument(const Variant& value) {
    if (IsNull(value)) Raise(94);
    auto digits = DigitsOf(value);
    if (!digits) Raise(13);
    return *digits;
}

// The magnitude text: grouped whole part, decimal sign and digits.
std::string Magnitude(const Fixed& f, int digits, bool leading, bool group, const std::string& decimal,
                      const std::string& thousand) {
    // ToFixed gives an empty whole part below one, so the leading zero is added here on request:
    // 0.5 at two digits is "0.50" with it and ".50" without.
    std::string whole = f.whole.empty() ? (leading ? "0" : "") : f.whole;
    std::string text = group ? Group(whole, thousand) : whole;
    if (digits > 0) text += decimal + f.fraction;
    return text;
}

std::string NumberForm(const DecimalNumber& n, int digits, int leading, int parens, int group,
                       const LocaleInfo& locale) {
    if (digits < -1) Raise(5);
    if (digits == -1) digits = locale.digits;
    Fixed f = ToFixed(n, digits);
    std::string text = Magnitude(f, digits, Choose(leading, locale.leadingZero != 0), Choose(group, true),
                                 locale.decimal, locale.thousand);
    if (!f.negative) return text;
    // A regional value out of range falls back to 1, the plain "-n". vbTrue forces parentheses,
    // while vbFalse replaces only a regional pattern that has them: a region using "n-" keeps it.
    int pattern = locale.negNumber >= 0 && locale.negNumber <= 4 ? locale.negNumber : 1;
    if (parens == vbTrue) pattern = 0;
    else if (parens == vbFalse && pattern == 0) pattern = 1;
    return Apply(kNegNumber[pattern], text, "");
}

std::string CurrencyForm(const DecimalNumber& n, int digits, int leading, int parens, int group,
                         const LocaleInfo& locale) {
    if (digits < -1) Raise(5);
    if (digits == -1) digits = locale.currDigits;
    Fixed f = ToFixed(n, digits);
    std::string text = Magnitude(f, digits, Choose(leading, locale.leadingZero != 0), Choose(group, true),
                                 locale.monDecimal, locale.monThousand);
    int positive = locale.currPositive >= 0 && locale.currPositive <= 3 ? locale.currPositive : 0;
    if (!f.negative) return Apply(kPosCurrency[positive], text, locale.currency);
    int negative = locale.currNegative >= 0 && locale.currNegative <= 15 ? locale.currNegative : 0;
    std::string_view pattern = kNegCurrency[negative];
    // Parentheses are switched on or off by wrapping the positive pattern, so the symbol stays
    // where the region puts it. With "-n $" and "n $", vbTrue gives "(5.00 $)"; with "($n)" and
    // "$n", vbFalse gives "-$5.00". If the region already agrees with the switch, its own negative
    // pattern is used.
    bool regionalParens = pattern.front() == '(';
    if (parens == vbTrue && !regionalParens) return "(" + Apply(kPosCurrency[positive], text, locale.currency) + ")";
    if (parens == vbFalse && regionalParens) return "-" + Apply(kPosCurrency[positive], text, locale.currency);
    return Apply(pattern, text, locale.currency);
}

// --- Date patterns --------------------------------------------------------------

struct DateToken {
    // One element of a date pattern; length is the number of letters and picks the form.
    // MonthOrMinute is provisional: ParseDatePattern settles each one as Month or Minute before it
    // returns.
    enum Kind { Day, Month, MonthOrMinute, Year, Hour, Minute, Second, AmPm, Literal } kind;
    int length = 0;
    std::string text;  // literal text, or the AM/PM form
};

// One date letter outside quotes and escapes makes the whole pattern a date pattern, even beside
// "0" or "#", because Format asks this before IsNumberPattern. Such a letter meant as text in a
// number pattern has to be quoted or escaped. An "a" counts only if something follows it.
bool IsDatePattern(std::string_view pattern) {
    bool quoted = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(pattern[i])));
        if (pattern[i] == '"') quoted = !quoted;
        if (quoted) continue;
        if (pattern[i] == '\\') {
            ++i;
            continue;
        }
        if (c == 'd' || c == 'm' || c == 'y' || c == 'h' || c == 'n' || c == 's') return true;
        if (c == 'a' && (i + 1 < pattern.size())) return true;
    }
    return false;
}

std::vector<DateToken> ParseDatePattern(std::string_view pattern) {
    std::vector<DateToken> tokens;
    // The words are ASCII, and no other character upper-cases to an ASCII
    // letter: comparing ASCII upper cases needs no upper-cased copies.
    auto matchNoCase = [&](std::size_t i, std::string_view word) {
        if (pattern.size() - i < word.size()) return false;
        for (std::size_t k = 0; k < word.size(); ++k) {
            if (std::toupper(static_cast<unsigned char>(pattern[i + k])) != std::toupper(static_cast<unsigned char>(word[k])))
                return false;
        }
        return true;
    };
    std::size_t i = 0;
    while (i < pattern.size()) {
        char c = pattern[i];
        char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // The designators are matched before the letter runs, since an "a" on its own is no known
        // letter and would raise 5. The case of the first letter sets the case of the output for
        // "AM/PM" and "A/P"; "AMPM" in any case stands for the regional texts.
        if (matchNoCase(i, "AM/PM")) {
            bool upper = c == 'A';
            tokens.push_back({DateToken::AmPm, 5, upper ? "AM/PM" : "am/pm"});
            i += 5;
            continue;
        }
        if (matchNoCase(i, "AMPM")) {
            tokens.push_back({DateToken::AmPm, 4, "AMPM"});
            i += 4;
            continue;
        }
        if (matchNoCase(i, "A/P")) {
            tokens.push_back({DateToken::AmPm, 3, c == 'A' ? "A/P" : "a/p"});
            i += 3;
            continue;
        }
        if (c == '"') {
            std::size_t end = pattern.find('"', i + 1);
            if (end == std::string_view::npos) Raise(5);
            tokens.push_back({DateToken::Literal, 0, std::string(pattern.substr(i + 1, end - i - 1))});
            i = end + 1;
            continue;
        }
        if (c == '\\') {
            if (i + 1 >= pattern.size()) Raise(5);
            tokens.push_back({DateToken::Literal, 0, std::string(1, pattern[i + 1])});
            i += 2;
            continue;
        }
        // A run ignores case, so "Mm" is one token of length 2. Its length is checked per letter
        // below; "y" has no upper limit, and three or more print the full year.
        std::size_t run = 1;
        while (i + run < pattern.size() &&
               std::tolower(static_cast<unsigned char>(pattern[i + run])) == static_cast<unsigned char>(lower))
            ++run;
        switch (lower) {
        case 'd':
            if (run > 6) Raise(5);
            tokens.push_back({DateToken::Day, static_cast<int>(run), {}});
            break;
        case 'm':
            if (run > 4) Raise(5);
            tokens.push_back({run <= 2 ? DateToken::MonthOrMinute : DateToken::Month, static_cast<int>(run), {}});
            break;
        case 'y':
            tokens.push_back({DateToken::Year, static_cast<int>(run), {}});
            break;
        case 'h':
            if (run > 2) Raise(5);
            tokens.push_back({DateToken::Hour, static_cast<int>(run), {}});
            break;
        case 'n':
            if (run > 2) Raise(5);
            tokens.push_back({DateToken::Minute, static_cast<int>(run), {}});
            break;
        case 's':
            if (run > 2) Raise(5);
            tokens.push_back({DateToken::Second, static_cast<int>(run), {}});
            break;
        case '/':
        case ':':
        case ' ':
        case '-':
        case '.':
        case ',':
            tokens.push_back({DateToken::Literal, 0, std::string(run, c)});
            break;
        default:
            Raise(5);
        }
        i += run;
    }
    // "m" is a minute right after an hour or right before a second.
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        // The nearest token that is not a literal decides, first to the left, then to the right.
        // In "dd/mm/yyyy hh:mm" the first "mm" follows a day and precedes a year, so it is a
        // month; the second follows an hour and is a minute. In "mm:ss" the second to its right
        // decides.
        if (tokens[k].kind != DateToken::MonthOrMinute) continue;
        bool minute = false;
        for (std::size_t p = k; p-- > 0;) {
            if (tokens[p].kind == DateToken::Literal) continue;
            minute = tokens[p].kind == DateToken::Hour;
            break;
        }
        for (std::size_t q = k + 1; !minute && q < tokens.size(); ++q) {
            if (tokens[q].kind == DateToken::Literal) continue;
            minute = tokens[q].kind == DateToken::Second;
            break;
        }
        tokens[k].kind = minute ? DateToken::Minute : DateToken::Month;
    }
    return tokens;
}

// The tokens of `pattern`, parsed once per thread: the same few patterns are
// formatted over and over (a receipt's at every sale). A bad pattern raises
// and is not kept.
const std::vector<DateToken>& DatePatternTokens(std::string_view pattern) {
    // The std::less<> comparison lets find take the string_view, so a pattern already known is
    // looked up without building a string. The returned reference lasts until a new pattern on
    // this thread finds 64 entries and clears the table, so use it at once and do not store it.
    thread_local std::map<std::string, std::vector<DateToken>, std::less<>> parsed;
    if (auto it = parsed.find(pattern); it != parsed.end()) return it->second;
    std::vector<DateToken> tokens = ParseDatePattern(pattern);
    // A program making up patterns without end does not grow the table without end.
    if (parsed.size() >= 64) parsed.clear();
    return parsed.emplace(std::string(pattern), std::move(tokens)).first->second;
}

std::string FormatWithDatePattern(Date date, const std::vector<DateToken>& tokens, const LocaleInfo& locale) {
    bool twelveHour = false;
    // All tokens are searched before any is written, because AM/PM normally follows the hour whose
    // form it changes.
    for (const auto& t : tokens) twelveHour = twelveHour || t.kind == DateToken::AmPm;
    DateParts p = SplitDate(date);
    // "%02d" when two digits are asked for, "%d" else; written without
    // snprintf, which costs more than the rest of a date.
    auto number = [](int v, int length) {
        char b[16];
        char* end = std::to_chars(b, b + sizeof b, v).ptr;
        std::string text;
        if (length >= 2 && end - b < 2) text += '0';
        text.append(b, static_cast<std::size_t>(end - b));
        return text;
    };
    const std::string& dateSeparator = locale.dateSeparator;
    const std::string& timeSeparator = locale.timeSeparator;
    std::string out;
    for (const auto& t : tokens) {
        switch (t.kind) {
        case DateToken::Day:
            // Lengths 1 and 2 give the day number, 3 the short and 4 the full weekday name, 5 the
            // regional short date and 6 the regional long date.
            if (t.length <= 2) out += number(p.day, t.length);
            else if (t.length <= 4) out += detail::DayName(Weekday(date), t.length == 3, locale);
            else out += detail::DatePicture(date, t.length == 5 ? locale.shortDate : locale.longDate, locale);
            break;
        case DateToken::Month:
        case DateToken::MonthOrMinute:
            if (t.length <= 2) out += number(p.month, t.length);
            else out += detail::MonthName(p.month, t.length == 3, locale);
            break;
        case DateToken::Year:
            if (t.length == 1) {
                // A single "y" is the day of the year: the days since 1 January plus one, so 1
                // February gives 31 + 1 = 32. DateValue drops the time first, so that it adds no
                // fraction of a day.
                out += std::to_string(static_cast<int>(DateValue(date).Serial() -
                                                       MakeDate(p.year, 1, 1).Serial()) + 1);
            } else if (t.length == 2) {
                out += number(p.year % 100, 2);
            } else {
                out += std::to_string(p.year);
            }
            break;
        case DateToken::Hour: {
            // On the 12-hour clock both midnight and noon are 12: hours 0 and 12 leave no
            // remainder and give 12, while 13 gives 1.
            int h = twelveHour ? (p.hour % 12 == 0 ? 12 : p.hour % 12) : p.hour;
            out += number(h, t.length);
            break;
        }
        case DateToken::Minute: out += number(p.minute, t.length); break;
        case DateToken::Second: out += number(p.second, t.length); break;
        case DateToken::AmPm: {
            bool pm = p.hour >= 12;
            if (t.text == "AMPM") out += pm ? locale.pm : locale.am;
            else if (t.text == "AM/PM") out += pm ? "PM" : "AM";
            else if (t.text == "am/pm") out += pm ? "pm" : "am";
            else if (t.text == "A/P") out += pm ? "P" : "A";
            else out += pm ? "p" : "a";
            break;
        }
        case DateToken::Literal:
            // Tokens keep "/" and ":" as the pattern wrote them, and the regional separators go in
            // only here. The tokens kept by DatePatternTokens therefore hold nothing regional and
            // stay valid if the settings change.
            for (char c : t.text) {
                if (c == '/') out += dateSeparator;
                else if (c == ':') out += timeSeparator;
                else out += c;
            }
            break;
        }
    }
    return out;
}

// The date a value stands for in a date pattern; nothing for a text that
// holds no date.
std::optional<Date> DateArgument(const Variant& value) {
    // A text is parsed and may give nothing, in which case Format returns it unchanged. Other
    // kinds go through CDate, so for them a failure is an error and not an empty result.
    Variant v = detail::ValueOf(value);
    if (v.Kind() == VarKind::String) return detail::ParseDate(v.GetString(), CurrentLocale());
    return CDate(v);
}

std::string TextOf(const Variant& value) {
    Variant v = detail::ValueOf(value);
    return v.Kind() == VarKind::String ? v.GetString() : CStr(v);
}

} // namespace

std::string Format(const Variant& value, std::string_view pattern) {
    const LocaleInfo& locale = CurrentLocale();
    Variant v = detail::ValueOf(value);
    if (v.Kind() == VarKind::Null) return {};
    // Named formats are compared as whole upper-cased words, and this has to come before the
    // pattern tests: "Fixed" and "Standard" contain a "d" and would otherwise be taken for date
    // patterns.
    const std::string named = UCase(pattern);
    if (pattern.empty() || named == "GENERAL NUMBER") {
        if (v.Kind() == VarKind::String) {
            auto number = detail::ParseNumber(v.GetString(), locale);
            if (!number) return v.GetString();
            return detail::DoubleText(detail::DecimalToDouble(*number), 15, locale);
        }
        // Empty shows as nothing in the general form, but counts as zero for the named number
        // formats and number patterns: with "0.00" it gives a zero with two decimals.
        if (v.Kind() == VarKind::Empty) return {};
        return CStr(v);
    }
    auto numeric = [&]() -> std::optional<DecimalNumber> {
        if (v.Kind() == VarKind::Empty) return DecimalNumber{};
        return DigitsOf(v);
    };
    if (named == "CURRENCY" || named == "FIXED" || named == "STANDARD" || named == "PERCENT" || named == "SCIENTIFIC") {
        auto n = numeric();
        if (!n) return TextOf(v);
        if (named == "CURRENCY") return CurrencyForm(*n, -1, vbUseDefault, vbUseDefault, vbUseDefault, locale);
        if (named == "FIXED") return NumberForm(*n, 2, vbTrue, vbUseDefault, vbFalse, locale);
        if (named == "STANDARD") return NumberForm(*n, 2, vbTrue, vbUseDefault, vbTrue, locale);
        // The value is moved two places before it is rounded, so 0.12345 becomes 12.345 and then
        // 12.35, followed by the percent sign. Grouping is off here, unlike in "Standard".
        if (named == "PERCENT") return NumberForm(Scaled(*n, 2), 2, vbTrue, vbUseDefault, vbFalse, locale) + "%";
        char buffer[64];
        // printf rounds the double itself here, without ToFixed; 12345 gives "1.23E+04". The point
        // it writes is then replaced by the regional decimal sign.
        std::snprintf(buffer, sizeof buffer, "%.2E", detail::DecimalToDouble(*n));
        std::string text = buffer;
        std::size_t point = text.find('.');
        if (point != std::string::npos) text.replace(point, 1, locale.decimal);
        return text;
    }
    if (named == "YES/NO" || named == "TRUE/FALSE" || named == "ON/OFF") {
        auto n = numeric();
        if (!n) return TextOf(v);
        // Any number other than zero is on, negative ones too, so -1 gives "Yes". The digits are
        // compared and not a double, so a small value is not lost.
        bool on = n->digits != "0";
        if (named == "YES/NO") return on ? "Yes" : "No";
        if (named == "TRUE/FALSE") return on ? "True" : "False";
        return on ? "On" : "Off";
    }
    if (named == "GENERAL DATE" || named == "LONG DATE" || named == "MEDIUM DATE" || named == "SHORT DATE" ||
        named == "LONG TIME" || named == "MEDIUM TIME" || named == "SHORT TIME") {
        auto date = DateArgument(v);
        if (!date) return TextOf(v);
        if (named == "GENERAL DATE") return detail::GeneralDateText(*date, locale);
        if (named == "LONG DATE") return detail::DatePicture(*date, locale.longDate, locale);
        // DatePicture reads another notation than the patterns of this function: it takes "tt" for
        // the designator, a letter for which ParseDatePattern raises 5. These pictures and the
        // regional ones must therefore not be sent through DatePatternTokens.
        if (named == "MEDIUM DATE") return detail::DatePicture(*date, "dd-MMM-yy", locale);
        if (named == "SHORT DATE") return detail::DatePicture(*date, locale.shortDate, locale);
        if (named == "LONG TIME") return detail::DatePicture(*date, locale.timeFormat, locale);
        if (named == "MEDIUM TIME") return detail::DatePicture(*date, "hh:mm tt", locale);
        return detail::DatePicture(*date, "HH:mm", locale);
    }
    if (IsDatePattern(pattern)) {
        const std::vector<DateToken>& tokens = DatePatternTokens(pattern);  // a bad pattern raises 5 whatever the value
        auto date = DateArgument(v);
        if (!date) return TextOf(v);
        return FormatWithDatePattern(*date, tokens, locale);
    }
    if (IsNumberPattern(pattern)) {
        // The tokens are thrown away; the call is there to raise 5 for a malformed pattern before
        // the value is looked at. Without it a text that is not numeric would come back unchanged
        // and hide the error.
        ParseNumberPattern(pattern);
        auto n = numeric();
        if (!n) return TextOf(v);
        return FormatWithNumberPattern(*n, pattern, locale);
    }
    Raise(5);
}

std::string FormatCurrency(const Variant& value, int digits, int includeLeadingDigit, int useParensForNegative,
                           int groupDigits) {
    // NumericArgument runs before the digits are checked, so Null raises 94 even when digits is
    // below -1.
    return CurrencyForm(NumericArgument(value), digits, includeLeadingDigit, useParensForNegative, groupDigits,
                        CurrentLocale());
}

std::string FormatNumber(const Variant& value, int digits, int includeLeadingDigit, int useParensForNegative,
                         int groupDigits) {
    return NumberForm(NumericArgument(value), digits, includeLeadingDigit, useParensForNegative, groupDigits,
                      CurrentLocale());
}

std::string FormatPercent(const Variant& value, int digits, int includeLeadingDigit, int useParensForNegative,
                          int groupDigits) {
    // Scaled shifts the decimal digits instead of multiplying a double, so the factor of 100 adds
    // no error before rounding. The "%" is added after the sign pattern is applied, so it stands
    // outside any parentheses.
    return NumberForm(Scaled(NumericArgument(value), 2), digits, includeLeadingDigit, useParensForNegative,
                      groupDigits, CurrentLocale()) +
           "%";
}

std::string FormatDateTime(const Variant& value, int namedFormat) {
    // Null is refused before CDate sees it, so it raises 94 here, whereas Format returns an empty
    // text for it. The value is also converted before namedFormat is examined, so an error from
    // CDate comes ahead of the 5 for an unknown format.
    if (IsNull(value)) Raise(94);
    const LocaleInfo& locale = CurrentLocale();
    Date date = CDate(value);
    switch (namedFormat) {
    case vbGeneralDate: return detail::GeneralDateText(date, locale);
    case vbLongDate: return detail::DatePicture(date, locale.longDate, locale);
    case vbShortDate: return detail::DatePicture(date, locale.shortDate, locale);
    case vbLongTime: return detail::DatePicture(date, locale.timeFormat, locale);
    case vbShortTime: return detail::DatePicture(date, "HH:mm", locale);
    default: Raise(5);
    }
}

} // namespace vx::vb
