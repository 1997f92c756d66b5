// Currency.h - VB's Currency: a signed 64-bit count of ten-thousandths.
//
// Exports: Currency (exact add, subtract, negate and compare; multiply and
// divide rounded half to even to 4 places), with conversions from and to
// Double and from whole numbers.
//
// Model: the value is stored as an integer scaled by 10000, so sums of money
// are exact. A conversion that must drop digits rounds half to even (banker's
// rounding), as the VB runtime does; a result outside the 64-bit range raises
// run-time error 6 "Overflow". Text conversions live with the other
// conversions (CCur, CStr), because they depend on the regional settings.
#pragma once

#include <compare>
#include <cstdint>

namespace vx::vb {

class Currency {
public:
    static constexpr std::int64_t kScale = 10000;

    constexpr Currency() noexcept = default;

    // A whole amount (12 becomes 12.0000). Raises 6 if it does not fit.
    static Currency FromWhole(std::int64_t units);
    // The value with the given count of ten-thousandths (123456 is 12.3456).
    static constexpr Currency FromRaw(std::int64_t tenThousandths) noexcept {
        Currency c;
        c.raw_ = tenThousandths;
        return c;
    }
    // A Double rounded half to even to 4 places. Raises 6 for a value outside
    // the range or not a number.
    static Currency FromDouble(double value);

    constexpr std::int64_t Raw() const noexcept { return raw_; }
    double ToDouble() const noexcept;

    // Exact; raise 6 when the result leaves the range.
    Currency operator+(Currency other) const;
    Currency operator-(Currency other) const;
    Currency operator-() const;
    Currency& operator+=(Currency other) { return *this = *this + other; }
    Currency& operator-=(Currency other) { return *this = *this - other; }
    // Product and quotient rounded half to even to 4 places; raise 6 on
    // overflow, 11 for a division by zero.
    Currency operator*(Currency other) const;
    Currency operator/(Currency other) const;

    constexpr bool operator==(const Currency&) const noexcept = default;
    constexpr auto operator<=>(const Currency&) const noexcept = default;

private:
    std::int64_t raw_ = 0;
};

} // namespace vx::vb
