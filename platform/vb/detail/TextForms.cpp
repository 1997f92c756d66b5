// TextForms.cpp - reading and writing the text forms of numbers and dates.
#include "platform/vb/detail/TextForms.h"

#include "platform/vb/Clock.h"
#include "platform/vb/Object.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace vx::vb::detail {

namespace {

// Converts between text and numbers, currency amounts and dates, under a LocaleInfo that supplies
// separators, currency sign and date pictures. ParseNumber reduces a text to sign, decimal digits
// and a power of ten, which DecimalToDouble or DecimalToCurrency then turns into a value, so
// currency never passes through binary fractions. ParseDate splits its text into tokens, claims
// the time first and reads the date from the rest; the other way, GeneralDateText chooses the
// pictures and DatePicture fills them in. Unreadable text gives an empty optional, while currency
// overflow raises a VbError. The tables are constant, but a date without a year takes the current
// one from the clock.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
// Plain comparison instead of the C library's isdigit, which must not be given a negative char
// such as an accented letter.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The whole number of a hexadecimal or octal text, as the runtime sizes it:
// up to 4 hex digits (6 octal) is a 16-bit Integer, more a 32-bit Long, so
// "&HFFFF" is -1.
std::optional<std::int32_t> RadixNumber(std::string_view digits, int radix) {
    // A bare "&H" or "&O" is no number.
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        int d;
        if (IsDigit(c)) d = c - '0';
        else if (radix == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (radix == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return std::nullopt;
        // Stops the digits 8 and 9 in an octal text, which IsDigit has let through.
        if (d >= radix) return std::nullopt;
        value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(d);
        // Testing after each digit keeps value below 2^32 before the next multiplication, so the
        // 64-bit sum cannot wrap however long the text is.
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    // Hexadecimal goes by the count of digits, octal by the value. "&HFFFF" is -1 but "&H0FFFF",
    // with five digits, is 65535; "&O177777" is -1 with or without a leading zero.
    bool small = radix == 16 ? digits.size() <= 4 : value <= 0xFFFF;
    if (small) return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

DecimalNumber FromInteger(std::int64_t value) {
    DecimalNumber n;
    n.negative = value < 0;
    // The subtraction is unsigned because the smallest 64-bit integer has no positive counterpart
    // in the signed type.
    std::uint64_t magnitude = n.negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    n.digits = std::to_string(magnitude);
    return n;
}

// Strips leading and trailing zeros without changing the value. "01500" with exponent -2 becomes
// "15" with exponent 0: the leading zero goes, and the two trailing ones each raise the exponent
// by one.
void Normalize(DecimalNumber& n) {
    std::size_t first = n.digits.find_first_not_of('0');
    // Zero gets a single form, "0" without sign or exponent, so "-0.00" loses its minus;
    // DecimalToCurrency relies on this when it tests for "0".
    if (first == std::string::npos) {
        n.digits = "0";
        n.exponent = 0;
        n.negative = false;
        return;
    }
    n.digits.erase(0, first);
    std::size_t last = n.digits.find_last_not_of('0');
    n.exponent += static_cast<int>(n.digits.size() - 1 - last);
    n.digits.erase(last + 1);
}

bool EqualsNoCase(std::string_view a, std::string_view b) { return UCase(a) == UCase(b); }

// The low ten bits of a Windows locale number are the primary language, and 0x0A is Spanish, so
// 0x040A and 0x080A both qualify whatever the country.
bool IsSpanish(const LocaleInfo& locale) { return (locale.lcid & 0x3FF) == 0x0A; }

// Index 0 is Sunday, to fit VB's weekday numbers, which start at 1 for Sunday.
const char* const kDaysEn[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kMonthsEn[] = {"January", "February", "March",     "April",   "May",      "June",
                                 "July",    "August",   "September", "October", "November", "December"};
// The accented letters are 1252 bytes. The octal \341 is deliberate: a hexadecimal escape would
// take in the "bad" that follows as more hex digits.
const char* const kDaysEs[] = {"domingo", "lunes", "martes", "mi\xE9rcoles", "jueves", "viernes", "s\341bado"};
const char* const kDaysEsShort[] = {"dom.", "lun.", "mar.", "mi\xE9.", "jue.", "vie.", "s\341b."};
const char* const kMonthsEs[] = {"enero", "febrero", "marzo",      "abril",   "mayo",      "junio",
                                 "julio", "agosto",  "septiembre", "octubre", "noviembre", "diciembre"};
// Used for writing. When such a form is read back, Tokenize splits off the full stop, and
// MonthOfWord matches the three letters left against the start of the full name.
const char* const kMonthsEsShort[] = {"ene.", "feb.", "mar.", "abr.", "may.", "jun.",
                                      "jul.", "ago.", "sep.", "oct.", "nov.", "dic."};

// The month a word names (full or first three letters, English or the
// locale's), or 0.
int MonthOfWord(std::string_view word, const LocaleInfo& locale) {
    for (int m = 1; m <= 12; ++m) {
        std::string en = kMonthsEn[m - 1];
        // An abbreviation must have exactly three letters: "sep" is September, but "sept" names no
        // month. English names are tried under each locale.
        if (EqualsNoCase(word, en) || (word.size() == 3 && EqualsNoCase(word, en.substr(0, 3)))) return m;
        if (IsSpanish(locale)) {
            std::string es = kMonthsEs[m - 1];
            if (EqualsNoCase(word, es) || (word.size() == 3 && EqualsNoCase(word, es.substr(0, 3)))) return m;
        }
    }
    return 0;
}

bool IsDayWord(std::string_view word, const LocaleInfo& locale) {
    for (int d = 0; d < 7; ++d) {
        std::string en = kDaysEn[d];
        if (EqualsNoCase(word, en) || (word.size() == 3 && EqualsNoCase(word, en.substr(0, 3)))) return true;
        if (IsSpanish(locale) && EqualsNoCase(word, kDaysEs[d])) return true;
    }
    return false;
}

int DaysIn(int y, int m) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // By the Gregorian rule 2000 is a leap year and 1900 is not.
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // The month indexes the table unchecked, so it must be 1 to 12; ValidDate tests the month
    // before it calls here.
    return (m == 2 && leap) ? 29 : kDays[m - 1];
}

// For a Number or Word, text holds the whole run and separator stays 0; for a Separator both hold
// the one character.
struct Token {
    enum Kind { Number, Word, Separator } kind;
    std::string text;
    char separator = 0;
};

// Never rejects anything: a character it does not know becomes a Separator, which ParseDate judges
// later. Blanks only divide tokens, so "10 : 30" reads like "10:30", and "5PM" splits into a
// number and a word.
std::vector<Token> Tokenize(std::string_view text) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (IsBlank(c)) {
            ++i;
            continue;
        }
        if (IsDigit(c)) {
            std::size_t start = i;
            while (i < text.size() && IsDigit(text[i])) ++i;
            tokens.push_back({Token::Number, std::string(text.substr(start, i - start))});
            continue;
        }
        unsigned char u = static_cast<unsigned char>(c);
        // Bytes from 0xC0 up count as letters, so that an accented word such as the Spanish for
        // Wednesday stays in one piece.
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u >= 0xC0) {
            std::size_t start = i;
            while (i < text.size()) {
                unsigned char w = static_cast<unsigned char>(text[i]);
                if (!((w >= 'A' && w <= 'Z') || (w >= 'a' && w <= 'z') || w >= 0xC0)) break;
                ++i;
            }
            tokens.push_back({Token::Word, std::string(text.substr(start, i - start))});
            continue;
        }
        tokens.push_back({Token::Separator, std::string(1, c), c});
        ++i;
    }
    return tokens;
}

// Needs a short, non-empty run of digits, since std::stoi throws on anything else; ParseDate has
// by then refused runs of more than four.
int FullYear(const std::string& digits) {
    int y = std::stoi(digits);
    // The count of digits decides the century, not the value: "29" is 2029 and "30" is 1930, but
    // "0029" stays 29, which ValidDate refuses.
    if (digits.size() <= 2) y += y < 30 ? 2000 : 1900;
    return y;
}

// The order of day, month and year in a short date picture: "MDY", "DMY"
// or "YMD".
std::string FieldOrder(std::string_view picture) {
    std::string order;
    bool quoted = false;
    for (char c : picture) {
        // Letters inside quotes are literal text and must not count as fields, for example the d
        // of 'de' in a Spanish picture.
        if (c == '\'') quoted = !quoted;
        if (quoted) continue;
        char f = c == 'M' ? 'M' : (c == 'd' ? 'D' : (c == 'y' ? 'Y' : 0));
        // A repeated letter counts once, so "dd/MM/yyyy" gives "DMY".
        if (f && order.find(f) == std::string::npos) order += f;
    }
    return order.size() == 3 ? order : "MDY";
}

bool ValidDate(int y, int m, int d) { return y >= 100 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= DaysIn(y, m); }

} // namespace

// Moves one position, i, from left to right through leading signs, digits, exponent and trailing
// signs, and accepts the text only if nothing is left. With "," and "." as separators,
// "(1,234.50)" collects "1234" and "50", then normalises to digits "12345", exponent -1, negative.
std::optional<DecimalNumber> ParseNumber(std::string_view s, const LocaleInfo& locale) {
    std::size_t i = 0;
    const std::size_t n = s.size();
    auto skipBlanks = [&] {
        while (i < n && IsBlank(s[i])) ++i;
    };
    auto match = [&](std::string_view token) {
        // An empty token must not match, since a locale may leave a separator empty and it would
        // then fit everywhere. On failure i does not move.
        if (!token.empty() && s.substr(i, token.size()) == token) {
            i += token.size();
            return true;
        }
        return false;
    };
    skipBlanks();
    // A radix number stands alone, with no sign or currency before it. Without a letter after the
    // "&" it is octal, so "&10" is 8.
    if (i < n && s[i] == '&') {
        ++i;
        int radix = 8;
        if (i < n && (s[i] == 'h' || s[i] == 'H')) {
            radix = 16;
            ++i;
        } else if (i < n && (s[i] == 'o' || s[i] == 'O')) {
            ++i;
        }
        std::size_t start = i;
        while (i < n && !IsBlank(s[i])) ++i;
        auto value = RadixNumber(s.substr(start, i - start), radix);
        skipBlanks();
        if (!value || i != n) return std::nullopt;
        return FromInteger(*value);
    }

    bool negative = false, sign = false, openParen = false, closedParen = false, currency = false;
    // Sign, opening bracket and currency sign may come in varying order with blanks between, but
    // each at most once; a second one ends the loop and then fails as a missing digit.
    for (;;) {
        skipBlanks();
        if (i >= n) break;
        if (!openParen && !sign && s[i] == '(') {
            openParen = true;
            ++i;
        } else if (!sign && (s[i] == '-' || s[i] == '+')) {
            sign = true;
            negative = s[i] == '-';
            ++i;
        } else if (!currency && match(locale.currency)) {
            currency = true;
        } else {
            break;
        }
    }
    std::string whole, fraction;
    bool anyDigit = false;
    while (i < n) {
        if (IsDigit(s[i])) {
            whole += s[i++];
            anyDigit = true;
            continue;
        }
        // A group separator counts only between digits.
        std::size_t save = i;
        // The size of the groups is not checked, so "1,2,3" reads as 123. A separator without a
        // digit after it is given back through save, because it may be the decimal sign or an
        // error.
        if (anyDigit && (match(locale.thousand) || match(locale.monThousand)) && i < n && IsDigit(s[i])) continue;
        i = save;
        break;
    }
    // Digits are needed on one side only: "5." and ".5" both pass, while a lone decimal sign fails
    // the anyDigit test.
    if (match(locale.decimal) || match(locale.monDecimal)) {
        while (i < n && IsDigit(s[i])) {
            fraction += s[i++];
            anyDigit = true;
        }
    }
    if (!anyDigit) return std::nullopt;
    long exponent = 0;
    if (i < n && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
        std::size_t save = i++;
        bool expNegative = false;
        if (i < n && (s[i] == '+' || s[i] == '-')) expNegative = s[i++] == '-';
        if (i < n && IsDigit(s[i])) {
            while (i < n && IsDigit(s[i])) {
                // Once the exponent reaches 100000 further digits are read but not added, so it
                // stays below a million and cannot overflow.
                if (exponent < 100000) exponent = exponent * 10 + (s[i] - '0');
                ++i;
            }
            if (expNegative) exponent = -exponent;
        } else {
            // A letter without digits after it is no exponent. Going back lets the loop below try
            // it as a currency sign, as in "5EUR" where that is the locale's.
            i = save;
        }
    }
    // The same marks may follow the digits if they did not come before, so "5-" is -5.
    for (;;) {
        skipBlanks();
        if (i >= n) break;
        if (!currency && match(locale.currency)) {
            currency = true;
        } else if (!sign && !openParen && (s[i] == '-' || s[i] == '+')) {
            sign = true;
            negative = s[i] == '-';
            ++i;
        } else if (openParen && !closedParen && s[i] == ')') {
            closedParen = true;
            ++i;
        } else {
            break;
        }
    }
    // Refuses leftover text, an unclosed bracket such as "(5", and a bracket together with a sign,
    // as in "(-5)".
    if (i != n || openParen != closedParen || (openParen && sign)) return std::nullopt;
    DecimalNumber number;
    number.negative = negative || openParen;
    number.digits = whole + fraction;
    // Each fraction digit joined to the whole part lowers the exponent by one: "12.34e3" gives
    // "1234" with exponent 3 - 2 = 1, that is 12340.
    number.exponent = static_cast<int>(exponent) - static_cast<int>(fraction.size());
    Normalize(number);
    return number;
}

double DecimalToDouble(const DecimalNumber& number) {
    // Rebuilt as text so that from_chars rounds once from the full decimal value; it also ignores
    // the C locale, so no separator can disturb it.
    std::string text = number.digits + "e" + std::to_string(number.exponent);
    double value = 0.0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Too small rounds to zero, too large is infinite.
        value = (number.exponent < 0) ? 0.0 : std::numeric_limits<double>::infinity();
    }
    return number.negative ? -value : value;
}

Currency DecimalToCurrency(const DecimalNumber& number) {
    const std::string& digits = number.digits;
    long shift = static_cast<long>(number.exponent) + 4;  // to ten-thousandths
    if (digits == "0") return Currency();
    __int128 value = 0;
    // The limit is 2^63, one more than the largest positive value, because the magnitude of the
    // smallest negative amount must pass until the sign is applied.
    const __int128 limit = static_cast<__int128>(std::numeric_limits<std::int64_t>::max()) + 1;
    auto push = [&](int d) {
        value = value * 10 + d;
        // Raising at the first excess keeps the 128-bit value from overflowing and ends the loop
        // early for a huge exponent.
        if (value > limit) Raise(6);
    };
    // The count of digits that stay in the scaled integer. For 1.23456 (digits "123456", exponent
    // -5) shift is -1 and keep is 5: 12345 stays, the 6 rounds it up to 12346, and the amount is
    // 1.2346.
    long keep = static_cast<long>(digits.size()) + shift;
    // Below zero the amount is under a tenth of the smallest unit and rounds to nothing. At
    // exactly zero it must go on, since 0.00006 still rounds up to 0.0001.
    if (keep < 0) return Currency();
    for (long k = 0; k < keep; ++k) push(k < static_cast<long>(digits.size()) ? digits[static_cast<std::size_t>(k)] - '0' : 0);
    if (keep < static_cast<long>(digits.size())) {
        // Round the dropped digits half to even.
        int first = digits[static_cast<std::size_t>(keep)] - '0';
        bool rest = digits.find_first_not_of('0', static_cast<std::size_t>(keep) + 1) != std::string::npos;
        // An exact half goes to the even neighbour: 0.00015 becomes 0.0002 and so does 0.00025. A
        // non-zero digit after the 5 makes it more than half and rounds up.
        if (first > 5 || (first == 5 && (rest || (value % 2) != 0))) {
            value += 1;
            if (value > limit) Raise(6);
        }
    }
    if (number.negative) value = -value;
    // With the sign in place, +2^63 is refused and -2^63 is allowed.
    if (value > std::numeric_limits<std::int64_t>::max() || value < std::numeric_limits<std::int64_t>::min()) Raise(6);
    return Currency::FromRaw(static_cast<std::int64_t>(value));
}

std::string DoubleText(double value, int significant, const LocaleInfo& locale) {
    // Returning early also keeps a negative zero from showing as "-0".
    if (value == 0.0 || std::isnan(value)) return "0";
    char buffer[64];
    // The G form drops trailing zeros and turns to an exponent when the number needs more than
    // `significant` digits: with 15, 1e15 shows as "1E+15".
    std::snprintf(buffer, sizeof buffer, "%.*G", significant, value);
    std::string text;
    for (const char* p = buffer; *p; ++p) {
        if (*p == '.') text += locale.decimal;
        else text += *p;
    }
    return text;
}

std::string CurrencyText(Currency value, const LocaleInfo& locale) {
    std::int64_t raw = value.Raw();
    // Works on the unsigned magnitude so that the smallest amount, which has no positive
    // counterpart, can be written too.
    std::uint64_t magnitude = raw < 0 ? 0 - static_cast<std::uint64_t>(raw) : static_cast<std::uint64_t>(raw);
    std::string text = raw < 0 ? "-" : "";
    text += std::to_string(magnitude / 10000);
    std::uint64_t frac = magnitude % 10000;
    if (frac != 0) {
        char digits[8];
        // The zeros in front must be kept before the ones behind are cut: raw 10050 leaves 50,
        // padded to "0050" and trimmed to "005", for 1.005.
        std::snprintf(digits, sizeof digits, "%04u", static_cast<unsigned>(frac));
        std::string f = digits;
        while (!f.empty() && f.back() == '0') f.pop_back();
        text += locale.decimal + f;
    }
    return text;
}

std::optional<Date> ParseDate(std::string_view text, const LocaleInfo& locale) {
    std::vector<Token> tokens = Tokenize(text);
    if (tokens.empty()) return std::nullopt;
    // Time: h:m[:s] with an optional AM/PM word after it, or "h AM".
    int hour = 0, minute = 0, second = 0;
    bool haveTime = false;
    // Marks the tokens the time has claimed; the date pass below skips them, so the time may stand
    // before or after the date.
    std::vector<bool> used(tokens.size(), false);
    auto isDesignator = [&](const Token& t, bool& pm) {
        if (t.kind != Token::Word) return false;
        if ((!locale.am.empty() && EqualsNoCase(t.text, locale.am)) || EqualsNoCase(t.text, "AM") ||
            EqualsNoCase(t.text, "A")) {
            pm = false;
            return true;
        }
        if ((!locale.pm.empty() && EqualsNoCase(t.text, locale.pm)) || EqualsNoCase(t.text, "PM") ||
            EqualsNoCase(t.text, "P")) {
            pm = true;
            return true;
        }
        return false;
    };
    // Looks for the first number followed by a colon and a number, or by an AM/PM word. In "10/5
    // 3:20" the 10 and the 5 are passed over and the time starts at the 3.
    for (std::size_t k = 0; k < tokens.size() && !haveTime; ++k) {
        if (tokens[k].kind != Token::Number) continue;
        std::vector<std::size_t> parts = {k};
        std::size_t j = k + 1;
        while (parts.size() < 3 && j + 1 < tokens.size() && tokens[j].kind == Token::Separator &&
               tokens[j].separator == ':' && tokens[j + 1].kind == Token::Number) {
            parts.push_back(j + 1);
            j += 2;
        }
        bool pm = false;
        bool designator = j < tokens.size() && isDesignator(tokens[j], pm);
        if (parts.size() == 1 && !designator) continue;
        if (parts.size() > 1 && tokens[parts[0]].text.size() > 2) return std::nullopt;
        // Cutting to six digits keeps std::stoi within int, so a long run of digits cannot make it
        // throw.
        hour = std::stoi(tokens[parts[0]].text.substr(0, 6));
        minute = parts.size() > 1 ? std::stoi(tokens[parts[1]].text.substr(0, 6)) : 0;
        second = parts.size() > 2 ? std::stoi(tokens[parts[2]].text.substr(0, 6)) : 0;
        for (std::size_t p = k; p < j; ++p) used[p] = true;
        if (designator) {
            used[j] = true;
            // On the 12-hour clock 12 AM is hour 0 and 12 PM stays 12, while "13 PM" is refused.
            if (hour > 12) return std::nullopt;
            if (pm && hour < 12) hour += 12;
            if (!pm && hour == 12) hour = 0;
        }
        if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
        haveTime = true;
    }
    // Date: the remaining numbers and at most one month name.
    std::vector<std::string> numbers;
    int monthWord = 0;
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        if (used[k]) continue;
        const Token& t = tokens[k];
        if (t.kind == Token::Number) {
            // Also bounds the std::stoi calls below.
            if (t.text.size() > 4) return std::nullopt;
            numbers.push_back(t.text);
        } else if (t.kind == Token::Word) {
            int m = MonthOfWord(t.text, locale);
            // The first month name counts. Any other word must be a weekday, or "de" under a
            // Spanish locale, as in "5 de enero de 2024"; the weekday is not checked against the
            // date.
            if (m && !monthWord) monthWord = m;
            else if (!IsDayWord(t.text, locale) && !(IsSpanish(locale) && EqualsNoCase(t.text, "de"))) return std::nullopt;
        } else if (t.separator != '/' && t.separator != '-' && t.separator != '.' && t.separator != ',') {
            // A colon the time did not claim ends here, so a second time in the text is an error.
            return std::nullopt;
        }
    }
    double serial = 0.0;
    bool haveDate = false;
    if (!numbers.empty() || monthWord) {
        int y = 0, m = 0, d = 0;
        const int currentYear = Year(Now());
        if (monthWord) {
            m = monthWord;
            if (numbers.size() == 1) {
                // One number beside a month name is a year if it has more than two digits, so "May
                // 2024" is 1 May 2024; otherwise it is a day of the current year.
                if (numbers[0].size() > 2) {
                    y = FullYear(numbers[0]);
                    d = 1;
                } else {
                    d = std::stoi(numbers[0]);
                    y = currentYear;
                }
            } else if (numbers.size() == 2) {
                // "2024 May 5" puts the year first; otherwise the first number is the day, as in
                // "5 May 24" and "May 5, 2024".
                bool yearFirst = numbers[0].size() > 2;
                d = std::stoi(yearFirst ? numbers[1] : numbers[0]);
                y = FullYear(yearFirst ? numbers[0] : numbers[1]);
            } else {
                return std::nullopt;
            }
            if (!ValidDate(y, m, d)) return std::nullopt;
        } else if (numbers.size() == 1) {
            return std::nullopt;
        } else {
            std::string order = FieldOrder(locale.shortDate);
            std::vector<std::string> fields = numbers;
            if (fields.size() > 3) return std::nullopt;
            // More than two digits in front can only be a year, so "2024-03-05" is 5 March under
            // any locale.
            if (fields[0].size() > 2) order = "YMD";
            if (fields.size() == 2) {
                // Month and day in the locale's order, in the current year;
                // or month and year when the second cannot be a day.
                std::string md;
                for (char c : order)
                    if (c != 'Y') md += c;
                int a = std::stoi(fields[0]), b = std::stoi(fields[1]);
                if (order == "YMD" && fields[0].size() > 2) {
                    y = FullYear(fields[0]), m = b, d = 1;
                } else if (fields[1].size() > 2 || b > 31) {
                    m = a, y = FullYear(fields[1]), d = 1;
                } else {
                    y = currentYear;
                    m = md == "MD" ? a : b;
                    d = md == "MD" ? b : a;
                    // Under a month-first locale "13/5" has no month 13, so it is read as 13 May;
                    // the check below refuses it if neither order works.
                    if (!ValidDate(y, m, d)) std::swap(m, d);
                }
            } else {
                int values[3];
                for (int k = 0; k < 3; ++k) values[k] = std::stoi(fields[static_cast<std::size_t>(k)]);
                for (int k = 0; k < 3; ++k) {
                    // The year is taken from the text, not from values, because FullYear needs the
                    // count of digits.
                    if (order[static_cast<std::size_t>(k)] == 'Y') y = FullYear(fields[static_cast<std::size_t>(k)]);
                    if (order[static_cast<std::size_t>(k)] == 'M') m = values[k];
                    if (order[static_cast<std::size_t>(k)] == 'D') d = values[k];
                }
                // As the runtime does, a day and month that cannot stand in
                // the locale's order are read the other way round.
                if (!ValidDate(y, m, d)) std::swap(m, d);
            }
            if (!ValidDate(y, m, d)) return std::nullopt;
        }
        serial = MakeDate(y, m, d).Serial();
        haveDate = true;
    }
    if (!haveDate && !haveTime) return std::nullopt;
    double time = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
    // In a negative serial the time still counts away from zero: day -1 at 6:00 is -1.25, not
    // -0.75. A time alone falls on day 0.
    return Date(serial >= 0 ? serial + time : serial - time);
}

std::string DayName(int weekday, bool abbreviated, const LocaleInfo& locale) {
    // Wraps numbers outside 1 to 7 instead of indexing past the table: 8 is Sunday again and 0 is
    // Saturday.
    int i = ((weekday - 1) % 7 + 7) % 7;
    if (IsSpanish(locale)) return abbreviated ? kDaysEsShort[i] : kDaysEs[i];
    std::string name = kDaysEn[i];
    return abbreviated ? name.substr(0, 3) : name;
}

std::string MonthName(int month, bool abbreviated, const LocaleInfo& locale) {
    // Wraps in the same way: 13 gives January and 0 gives December.
    int i = ((month - 1) % 12 + 12) % 12;
    if (IsSpanish(locale)) return abbreviated ? kMonthsEsShort[i] : kMonthsEs[i];
    std::string name = kMonthsEn[i];
    return abbreviated ? name.substr(0, 3) : name;
}

// Each run of one letter is a field, and its length picks the form: "d/MM/yyyy" for 5 March 2024
// gives "5/03/2024". Case matters, as M is the month and m the minute.
std::string DatePicture(Date date, std::string_view picture, const LocaleInfo& locale) {
    DateParts p = SplitDate(date);
    std::string out;
    auto two = [](int v) {
        char b[8];
        std::snprintf(b, sizeof b, "%02d", v);
        return std::string(b);
    };
    std::size_t i = 0;
    while (i < picture.size()) {
        char c = picture[i];
        if (c == '\'') {
            std::size_t end = picture.find('\'', i + 1);
            // Two quotes side by side stand for one quote character in the output.
            if (end == i + 1) {
                out += '\'';
                i += 2;
                continue;
            }
            // An unclosed quote makes the rest of the picture literal.
            if (end == std::string_view::npos) end = picture.size();
            out += picture.substr(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        std::size_t run = 1;
        while (i + run < picture.size() && picture[i + run] == c) ++run;
        switch (c) {
        case 'd':
            if (run == 1) out += std::to_string(p.day);
            else if (run == 2) out += two(p.day);
            else out += DayName(Weekday(date), run == 3, locale);
            break;
        case 'M':
            if (run == 1) out += std::to_string(p.month);
            else if (run == 2) out += two(p.month);
            else out += MonthName(p.month, run == 3, locale);
            break;
        case 'y':
            // For 2005 "y" gives "5" and "yy" gives "05"; three or more letters give the full
            // year.
            if (run == 1) out += std::to_string(p.year % 100);
            else if (run == 2) out += two(p.year % 100);
            else out += std::to_string(p.year);
            break;
        case 'g':
            out += "A.D.";
            break;
        case 'h': {
            // Hours 0 and 12 both show as 12 on the 12-hour clock.
            int h12 = p.hour % 12 == 0 ? 12 : p.hour % 12;
            out += run >= 2 ? two(h12) : std::to_string(h12);
            break;
        }
        case 'H':
            out += run >= 2 ? two(p.hour) : std::to_string(p.hour);
            break;
        case 'm':
            out += run >= 2 ? two(p.minute) : std::to_string(p.minute);
            break;
        case 's':
            out += run >= 2 ? two(p.second) : std::to_string(p.second);
            break;
        case 't': {
            const std::string& designator = p.hour < 12 ? locale.am : locale.pm;
            out += run >= 2 ? designator : designator.substr(0, designator.empty() ? 0 : 1);
            break;
        }
        default:
            out.append(run, c);
            break;
        }
        i += run;
    }
    // An empty AM/PM designator leaves no trailing blank behind.
    while (!out.empty() && out.back() == ' ' && !picture.empty() && picture.back() == 't') out.pop_back();
    return out;
}

std::string GeneralDateText(Date date, const LocaleInfo& locale) {
    double serial = date.Serial();
    double whole = std::trunc(serial);
    // The fraction is negative for a time before day 0, hence the absolute value; rounding to
    // whole seconds hides the small error of a binary fraction.
    std::int64_t seconds = std::llround(std::fabs(serial - whole) * 86400.0);
    // A fraction just short of a full day rounds to 86400, which counts as midnight like 0.
    bool hasTime = seconds != 0 && seconds != 86400;
    // Day 0 shows as a time only, midnight included ("12:00:00 AM"), as the
    // runtime shows it.
    if (whole == 0.0 && seconds < 86400) return DatePicture(date, locale.timeFormat, locale);
    if (!hasTime) return DatePicture(date, locale.shortDate, locale);
    return DatePicture(date, locale.shortDate, locale) + " " + DatePicture(date, locale.timeFormat, locale);
}

// Gives a plain value as it is and asks an object for its default property. A missing object
// raises error 91; a property that yields another object raises 13 instead of being followed, so
// the look-up is one step deep and cannot loop.
Variant ValueOf(const Variant& value) {
    const Variant& v = value.Deref();
    if (v.Kind() != VarKind::Object) return v;
    ObjectRef object = v.GetObject();
    if (!object) Raise(91);
    Variant result = object->Invoke(kDispidValue, InvokeKind::PropertyGet, {});
    if (result.Kind() == VarKind::Object) Raise(13);
    return result;
}

} // namespace vx::vb::detail
