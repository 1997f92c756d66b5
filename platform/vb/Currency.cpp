// Currency.cpp - exact 64-bit scaled arithmetic with banker's rounding.
#include "platform/vb/Currency.h"

#include "platform/vb/VbError.h"

#include <cmath>
#include <limits>

namespace vx::vb {

namespace {

using Wide = __int128;

constexpr Wide kMax = std::numeric_limits<std::int64_t>::max();
constexpr Wide kMin = std::numeric_limits<std::int64_t>::min();

Currency Checked(Wide raw) {
    if (raw > kMax || raw < kMin) Raise(6);
    return Currency::FromRaw(static_cast<std::int64_t>(raw));
}

// num / den rounded half to even; den > 0.
Wide DivideHalfEven(Wide num, Wide den) {
    Wide q = num / den;
    Wide r = num % den;
    if (r < 0) r = -r;
    Wide twice = r * 2;
    if (twice > den || (twice == den && (q % 2) != 0)) q += (num < 0) ? -1 : 1;
    return q;
}

} // namespace

Currency Currency::FromWhole(std::int64_t units) {
    return Checked(static_cast<Wide>(units) * kScale);
}

Currency Currency::FromDouble(double value) {
    if (!std::isfinite(value)) Raise(6);
    double scaled = value * static_cast<double>(kScale);
    // 2^63 is exactly representable; anything at or past it overflows.
    if (scaled >= 9223372036854775808.0 || scaled < -9223372036854775808.0) Raise(6);
    // Rounded half to even on the scaled Double, as the runtime does (the
    // default floating-point rounding mode is to nearest, ties to even).
    double rounded = std::nearbyint(scaled);
    if (rounded >= 9223372036854775808.0 || rounded < -9223372036854775808.0) Raise(6);
    return FromRaw(static_cast<std::int64_t>(rounded));
}

double Currency::ToDouble() const noexcept {
    // Split so that whole amounts above 2^53 ten-thousandths lose as little
    // as possible.
    std::int64_t whole = raw_ / kScale;
    std::int64_t frac = raw_ % kScale;
    return static_cast<double>(whole) + static_cast<double>(frac) / static_cast<double>(kScale);
}

Currency Currency::operator+(Currency other) const { return Checked(static_cast<Wide>(raw_) + other.raw_); }

Currency Currency::operator-(Currency other) const { return Checked(static_cast<Wide>(raw_) - other.raw_); }

Currency Currency::operator-() const { return Checked(-static_cast<Wide>(raw_)); }

Currency Currency::operator*(Currency other) const {
    return Checked(DivideHalfEven(static_cast<Wide>(raw_) * other.raw_, kScale));
}

Currency Currency::operator/(Currency other) const {
    if (other.raw_ == 0) Raise(11);
    Wide num = static_cast<Wide>(raw_) * kScale;
    Wide den = other.raw_;
    if (den < 0) {
        num = -num;
        den = -den;
    }
    return Checked(DivideHalfEven(num, den));
}

} // namespace vx::vb
