// Operators.cpp - VB's operators over Variants, with the runtime's coercions
// and widening.
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"
#include "platform/vb/Variant.h"
#include "platform/vb/detail/TextForms.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

namespace vx::vb {

using detail::ValueOf;

namespace {

// The runtime's order of precision for + - * (Byte, Integer, Long, Single,
// Currency, Double), with Date apart.
enum class Rank { Byte = 1, Integer = 2, Long = 3, Single = 4, Currency = 5, Double = 6, Date = 7 };

// An operand reduced to its rank plus a value in the one field that rank uses; the other fields
// keep their defaults. Read it through AsDouble or AsCurrency unless the rank is known, because
// `whole` is 0 for a Double and `real` is 0 for a Long.
struct Number {
    Number() = default;
    Number(Rank r, std::int64_t w = 0, double d = 0.0, Currency c = {}) : rank(r), whole(w), real(d), money(c) {}

    Rank rank = Rank::Integer;
    std::int64_t whole = 0;  // Byte, Integer, Long
    double real = 0.0;       // Single, Double, Date
    Currency money;          // Currency

    // Dates share `real` with Single and Double, so a Date answers with its serial number of days.
    double AsDouble() const {
        switch (rank) {
        case Rank::Byte:
        case Rank::Integer:
        case Rank::Long: return static_cast<double>(whole);
        case Rank::Currency: return money.ToDouble();
        default: return real;
        }
    }
    Currency AsCurrency() const {
        switch (rank) {
        case Rank::Byte:
        case Rank::Integer:
        case Rank::Long: return Currency::FromWhole(whole);
        case Rank::Currency: return money;
        default: return Currency::FromDouble(real);
        }
    }
};

// Reads text under the current locale. Raises 13 when it is not a number and 6 when it is one too
// large for a Double, such as 1E400.
double TextNumber(const std::string& text) {
    auto number = detail::ParseNumber(text, CurrentLocale());
    if (!number) Raise(13);
    double d = detail::DecimalToDouble(*number);
    if (std::isinf(d)) Raise(6);
    return d;
}

// Null lands in the default branch and raises 13, so the operators test for Null before calling
// this.
Number ToNumber(const Variant& v) {
    switch (v.Kind()) {
    case VarKind::Empty: return {Rank::Integer, 0};
    // The raw 16-bit value goes into the sum, so a Boolean stored as -1 counts as -1, not 1.
    case VarKind::Boolean: return {Rank::Integer, v.GetBooleanRaw()};
    case VarKind::Byte: return {Rank::Byte, v.GetByte()};
    case VarKind::Integer: return {Rank::Integer, v.GetInteger()};
    case VarKind::Long: return {Rank::Long, v.GetLong()};
    case VarKind::Single: return {Rank::Single, 0, v.GetSingle()};
    case VarKind::Double: return {Rank::Double, 0, v.GetDouble()};
    case VarKind::Currency: return {Rank::Currency, 0, 0.0, v.GetCurrency()};
    case VarKind::Date: return {Rank::Date, 0, v.GetDate().Serial()};
    // Text is a Double whatever it looks like: "1" + 2 gives a Double 3, not an Integer.
    case VarKind::String: return {Rank::Double, 0, TextNumber(v.GetString())};
    default: Raise(13);
    }
}

// A whole result at least as wide as `rank`, widened while it does not fit.
Variant FitWhole(std::int64_t value, Rank rank) {
    // A Byte result outside 0 to 255 falls through to the next test: 200 + 100 becomes Integer
    // 300, and 3 - 5 becomes Integer -2.
    if (rank == Rank::Byte && value >= 0 && value <= 255) return Variant(static_cast<std::uint8_t>(value));
    if (rank <= Rank::Integer && value >= -32768 && value <= 32767) return Variant(static_cast<std::int16_t>(value));
    // Reached by Long operands and by smaller ones that overflowed, as when Integers 30000 + 10000
    // give Long 40000.
    if (value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max())
        return Variant(static_cast<int>(value));
    // Past the Long range the result turns into a Double instead of raising: 2147483647 + 1 gives
    // 2147483648.
    return Variant(static_cast<double>(value));
}

Variant FitReal(double value, Rank rank) {
    // Tested before the Single check, so an overflowed Double product such as 1E200 * 1E200 raises
    // 6 instead of yielding infinity.
    if (std::isinf(value) || std::isnan(value)) Raise(6);
    // The sum was made in double precision, so a Single result beyond FLT_MAX is still exact
    // enough to return as a Double.
    if (rank == Rank::Single && std::fabs(value) <= FLT_MAX) return Variant(static_cast<float>(value));
    return Variant(value);
}

Variant FitDate(double serial) {
    // Written as a negated range test so that NaN, which fails both comparisons, also raises 6.
    if (!(serial >= -657434.0 && serial <= 2958465.99999)) Raise(6);
    return Variant(Date(serial));
}

enum class Op { Add, Subtract, Multiply };

// Shared core of + - and *. The wider rank decides the type to compute in, and the Fit functions
// then choose the type of the result, which may be wider still.
Variant Arithmetic(const Number& a, const Number& b, Op op) {
    // Relies on the numeric order of Rank; reordering the enumerators would change result types.
    Rank rank = std::max(a.rank, b.rank);
    if (rank == Rank::Date) {
        double r = op == Op::Add ? a.AsDouble() + b.AsDouble()
                 : op == Op::Subtract ? a.AsDouble() - b.AsDouble()
                                      : a.AsDouble() * b.AsDouble();
        // A date less a date is a count of days; a product is a number.
        if (op == Op::Multiply || (op == Op::Subtract && a.rank == Rank::Date && b.rank == Rank::Date))
            return FitReal(r, Rank::Double);
        // Date plus or minus a number stays a Date, and so does a number minus a Date.
        return FitDate(r);
    }
    // A Single has 24 significant bits and cannot hold every Long (16777217 is the first to be
    // lost), so this pair is computed and returned as a Double. Single with Integer stays Single.
    if ((a.rank == Rank::Single && b.rank == Rank::Long) || (a.rank == Rank::Long && b.rank == Rank::Single))
        rank = Rank::Double;
    switch (rank) {
    case Rank::Byte:
    case Rank::Integer:
    case Rank::Long: {
        // 64 bits hold any of these results: the largest product, -2147483648 squared, is 2 to the
        // power 62. Narrowing is left to FitWhole.
        std::int64_t r = op == Op::Add ? a.whole + b.whole : op == Op::Subtract ? a.whole - b.whole : a.whole * b.whole;
        return FitWhole(r, rank);
    }
    case Rank::Currency: {
        // Currency outranks Single, so a Single operand is converted to Currency here, while a
        // Double operand would have taken the default branch.
        Currency x = a.AsCurrency(), y = b.AsCurrency();
        return Variant(op == Op::Add ? x + y : op == Op::Subtract ? x - y : x * y);
    }
    default: {
        double x = a.AsDouble(), y = b.AsDouble();
        return FitReal(op == Op::Add ? x + y : op == Op::Subtract ? x - y : x * y, rank);
    }
    }
}

bool IsWholeSmall(VarKind k) {
    return k == VarKind::Byte || k == VarKind::Integer || k == VarKind::Boolean || k == VarKind::Empty;
}

// An operand of \, Mod and the logical operators: rounded half to even to a
// Long.
std::int64_t WholeOperand(const Variant& v) { return CLng(v); }

// Result type for \, Mod and the logical operators. Byte needs two Bytes; Byte with Integer,
// Boolean or Empty gives Integer; anything else, including text and Double, gives Long.
Rank WholeRank(const Variant& a, const Variant& b) {
    if (a.Kind() == VarKind::Byte && b.Kind() == VarKind::Byte) return Rank::Byte;
    if (IsWholeSmall(a.Kind()) && IsWholeSmall(b.Kind())) return Rank::Integer;
    return Rank::Long;
}

Variant FitWholeStrict(std::int64_t value, Rank rank) {
    if (rank == Rank::Byte) return Variant(static_cast<std::uint8_t>(value & 0xFF));
    if (rank == Rank::Integer) {
        if (value < -32768 || value > 32767) Raise(6);
        return Variant(static_cast<std::int16_t>(value));
    }
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) Raise(6);
    return Variant(static_cast<int>(value));
}

// Returns exactly -1, 0 or 1. Bytes compare as unsigned values, and when one text is a prefix of
// the other the shorter sorts first, so "ab" comes before "abc". The Text method uppercases both
// sides first.
int CompareText(const std::string& a, const std::string& b, CompareMethod method) {
    if (method == CompareMethod::Text) {
        std::string x = UCase(a), y = UCase(b);
        int c = std::memcmp(x.data(), y.data(), std::min(x.size(), y.size()));
        if (c != 0) return c < 0 ? -1 : 1;
        return x.size() < y.size() ? -1 : (x.size() > y.size() ? 1 : 0);
    }
    int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    if (c != 0) return c < 0 ? -1 : 1;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// Empty and String are left out although ToNumber accepts them, because Compare gives each its own
// treatment.
bool IsNumberKind(VarKind k) {
    switch (k) {
    case VarKind::Integer:
    case VarKind::Long:
    case VarKind::Single:
    case VarKind::Double:
    case VarKind::Currency:
    case VarKind::Date:
    case VarKind::Boolean:
    case VarKind::Byte:
        return true;
    default:
        return false;
    }
}

int CompareNumbers(const Number& a, const Number& b) {
    if (a.rank == Rank::Currency || b.rank == Rank::Currency) {
        // Currency against a whole number or another Currency is compared as Currency, avoiding
        // rounding through a Double. With a Single, Double or Date on either side both go through
        // AsDouble below.
        if (a.rank != Rank::Double && a.rank != Rank::Single && a.rank != Rank::Date && b.rank != Rank::Double &&
            b.rank != Rank::Single && b.rank != Rank::Date) {
            Currency x = a.AsCurrency(), y = b.AsCurrency();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
    }
    if (a.rank <= Rank::Long && b.rank <= Rank::Long) return a.whole < b.whole ? -1 : (a.whole > b.whole ? 1 : 0);
    double x = a.AsDouble(), y = b.AsDouble();
    return x < y ? -1 : (x > y ? 1 : 0);
}

} // namespace

// A single Null joins as empty text, and only two Nulls give Null; the arithmetic operators return
// Null for either one.
Variant Concat(const Variant& a, const Variant& b) {
    Variant x = ValueOf(a), y = ValueOf(b);
    if (x.Kind() == VarKind::Null && y.Kind() == VarKind::Null) return Variant::Null();
    std::string text = x.Kind() == VarKind::Null ? std::string() : CStr(x);
    text += y.Kind() == VarKind::Null ? std::string() : CStr(y);
    return Variant(std::move(text));
}

Variant Add(const Variant& a, const Variant& b) {
    Variant x = ValueOf(a), y = ValueOf(b);
    if (x.Kind() == VarKind::Null || y.Kind() == VarKind::Null) return Variant::Null();
    // Two texts are joined, as is a text with Empty, so "1" + "2" is "12". A text with a number is
    // added instead: "1" + 2 is 3.
    bool xs = x.Kind() == VarKind::String, ys = y.Kind() == VarKind::String;
    if ((xs && ys) || (xs && y.Kind() == VarKind::Empty) || (ys && x.Kind() == VarKind::Empty))
        return Variant(CStr(x) + CStr(y));
    return Arithmetic(ToNumber(x), ToNumber(y), Op::Add);
}

Variant Subtract(const Variant& a, const Variant& b) {
    Variant x = ValueOf(a), y = ValueOf(b);
    if (x.Kind() == VarKind::Null || y.Kind() == VarKind::Null) return Variant::Null();
    return Arithmetic(ToNumber(x), ToNumber(y), Op::Subtract);
}

Variant Multiply(const Variant& a, const Variant& b) {
    Variant x = ValueOf(a), y = ValueOf(b);
    if (x.Kind() == VarKind::Null || y.Kind() == VarKind::Null) return Variant::Null();
    return Arithmetic(ToNumber(x), ToNumber(y), Op::Multiply);
}

Variant Divide(const Variant& a, const Variant& b) {
    Variant x = ValueOf(a), y = ValueOf(b);
    if (x.Kind() == VarKind::Null || y.Kind() == VarKind::Null) return Variant::Null();
    double n = ToNumber(x).AsDouble(), d = ToNumber(y).AsDouble();
    // Must precede the division, which would otherwise give infinity or NaN and make FitReal raise
    // 6 for both. This way 5 / 0 raises 11 and 0 / 0 raises 6.
    if (d == 0.0) Raise(n == 0.0 ? 6 : 11);
    return FitReal(n / d, Rank::Double);
}

Variant IntDivide(const Variant& a, const Variant& b) {
    Variant x = ValueOf(a), y = ValueOf(b);
    if (x.Kind() == VarKind::Null || y.Kind() == VarKind::Null) return Variant::Null();
    std::int64_t n = WholeOperand(x), d = WholeOperand(y);
    if (d == 0) Raise(11);
    return FitWholeStrict(n / d, WholeRank(x, y));
}

Variant Mod(const Variant& a, const Variant& b) {
    Variant x = ValueOf(a), y = ValueOf(b);
    if (x.Kind() == VarKind::Null || y.Kind() == VarKind::Null) return Variant::Null();
    std::int64_t n = WholeOperand(x), d = WholeOperand(y);
    if (d == 0) Raise(11);
    // The remainder takes the sign of the dividend: -7 Mod 3 is -1.
    return FitWholeStrict(n % d, WholeRank(x, y));
}

Variant Negate(const Variant& a) {
    Variant x = ValueOf(a);
    switch (x.Kind()) {
    case VarKind::Null: return Variant::Null();
    case VarKind::Currency: return Variant(-x.GetCurrency());
    // The negated serial is still a Date, so it has to pass the Date range check again.
    case VarKind::Date: return FitDate(-x.GetDate().Serial());
    case VarKind::Single: return Variant(-x.GetSingle());
    case VarKind::Double: return Variant(-x.GetDouble());
    case VarKind::String: return Variant(-TextNumber(x.GetString()));
    default: {
        Number n = ToNumber(x);
        // Byte is raised to Integer so that even a zero Byte negates to an Integer. The lowest
        // Integer, -32768, widens to Long 32768.
        return FitWhole(-n.whole, n.rank == Rank::Byte ? Rank::Integer : n.rank);
    }
    }
}

Variant Not(const Variant& a) {
    Variant x = ValueOf(a);
    switch (x.Kind()) {
    case VarKind::Null: return Variant::Null();
    case VarKind::Boolean: return Variant::Boolean(static_cast<std::int16_t>(~x.GetBooleanRaw()));
    // The complement is cut back to eight bits: Not 5 is 250 for a Byte but -6 for an Integer.
    case VarKind::Byte: return Variant(static_cast<std::uint8_t>(~x.GetByte()));
    case VarKind::Empty: return Variant(std::int16_t{-1});
    case VarKind::Integer: return Variant(static_cast<std::int16_t>(~x.GetInteger()));
    // Other kinds are rounded to a Long first, so Not 2.5 works on 2 and gives -3.
    default: return Variant(static_cast<int>(~CLng(x)));
    }
}

namespace {

enum class Logic { And, Or, Xor };

// Bitwise on whole operands, with Null settled first. Null And a zero number returns zero in that
// number's own whole type, and False when the operand is a Boolean.
Variant Logical(const Variant& a, const Variant& b, Logic op) {
    Variant x = ValueOf(a), y = ValueOf(b);
    bool xn = x.Kind() == VarKind::Null, yn = y.Kind() == VarKind::Null;
    if (xn || yn) {
        if (xn && yn) return Variant::Null();
        const Variant& other = xn ? y : x;
        std::int64_t v = WholeOperand(other);
        // Null And False is False and Null Or True is True; the rest stays Null.
        if (op == Logic::And && v == 0) return other.Kind() == VarKind::Boolean ? Variant(false) : FitWholeStrict(0, WholeRank(other, other));
        if (op == Logic::Or && other.Kind() == VarKind::Boolean && v != 0) return Variant(true);
        return Variant::Null();
    }
    std::int64_t p = WholeOperand(x), q = WholeOperand(y);
    std::int64_t r = op == Logic::And ? (p & q) : op == Logic::Or ? (p | q) : (p ^ q);
    if (x.Kind() == VarKind::Boolean && y.Kind() == VarKind::Boolean)
        return Variant::Boolean(static_cast<std::int16_t>(r));
    Rank rank = WholeRank(x, y);
    // Operands of this rank are sign-extended 16-bit or smaller values, so the combined bits fit
    // an Integer without a check.
    if (rank == Rank::Integer) return Variant(static_cast<std::int16_t>(r));
    return FitWholeStrict(rank == Rank::Byte ? (r & 0xFF) : static_cast<std::int32_t>(r), rank);
}

} // namespace

Variant And(const Variant& a, const Variant& b) { return Logical(a, b, Logic::And); }
Variant Or(const Variant& a, const Variant& b) { return Logical(a, b, Logic::Or); }
Variant Xor(const Variant& a, const Variant& b) { return Logical(a, b, Logic::Xor); }

// Returns -1, 0 or 1, or no value when either side is Null, so callers must handle an empty result
// before using the order.
std::optional<int> Compare(const Variant& a, const Variant& b, CompareMethod method) {
    if (method == CompareMethod::Database) Raise(5);
    Variant x = ValueOf(a), y = ValueOf(b);
    VarKind xk = x.Kind(), yk = y.Kind();
    if (xk == VarKind::Null || yk == VarKind::Null) return std::nullopt;
    if (xk == VarKind::Empty && yk == VarKind::Empty) return 0;
    bool xs = xk == VarKind::String, ys = yk == VarKind::String;
    if (xs || ys) {
        // Empty against a text counts as empty text, whereas against a number it counts as 0
        // further down.
        if ((xs && ys) || xk == VarKind::Empty || yk == VarKind::Empty) {
            std::string p = xs ? x.GetString() : std::string(), q = ys ? y.GetString() : std::string();
            return CompareText(p, q, method);
        }
        const Variant& number = xs ? y : x;
        if (!IsNumberKind(number.Kind())) Raise(13);
        const std::string& text = xs ? x.GetString() : y.GetString();
        // Against a date a text is read as a date; against a number, as a
        // number (13 if it is not one).
        Number t;
        if (number.Kind() == VarKind::Date) {
            auto date = detail::ParseDate(text, CurrentLocale());
            // Text that does not parse as a date gets a second chance as a number, compared with
            // the date's serial; TextNumber raises 13 if that fails too.
            t = date ? Number{Rank::Date, 0, date->Serial()} : Number{Rank::Double, 0, TextNumber(text)};
        } else {
            // The comparison is numeric, so "10" is greater than the number 9, although "10" sorts
            // before "9" as text.
            t = Number{Rank::Double, 0, TextNumber(text)};
        }
        Number n = ToNumber(number);
        // Operand order is restored here, since `t` holds the text side whichever side it came
        // from.
        return xs ? CompareNumbers(t, n) : CompareNumbers(n, t);
    }
    if ((!IsNumberKind(xk) && xk != VarKind::Empty) || (!IsNumberKind(yk) && yk != VarKind::Empty)) Raise(13);
    return CompareNumbers(ToNumber(x), ToNumber(y));
}

} // namespace vx::vb
