/*
 * Checks that Currency holds money as an integer count of ten-thousandths, so sums stay exact and
 * the other operations round to four places with ties going to the even digit. Values enter mostly
 * as text through CCur, and Raw() exposes the scaled integer, so the comparisons need no
 * floating-point tolerance. Results outside the 64-bit range must raise VB error 6, and a zero
 * divisor error 11.
 */
#include "platform/vb/Currency.h"
#include "platform/vb/Variant.h"

#include "platform/vb/testing/VbTesting.h"

#include <gtest/gtest.h>

#include <limits>

namespace vx::vb {
namespace {

using testing::ExpectVbError;

TEST(CurrencyTest, SumsOfMoneyAreExact) {
    // 0.1 + 0.2 is not 0.3 in Double; in Currency it is.
    Currency sum = CCur("0.1") + CCur("0.2");
    EXPECT_EQ(sum, CCur("0.3"));
    EXPECT_EQ(sum.Raw(), 3000);
    Currency many;
    for (int i = 0; i < 1000; ++i) many += CCur("0.01");
    EXPECT_EQ(many, Currency::FromWhole(10));
    EXPECT_EQ((CCur("12.34") - CCur("12.35")).Raw(), -100);
}

TEST(CurrencyTest, ConversionsRoundHalfToEvenAtFourPlaces) {
    struct Row {
        const char* id;
        Variant in;
        std::int64_t raw;
    };
    // In ten-thousandths, 0.00015 is 1.5 and 0.00025 is 2.5, and both go to the even 2, while
    // 0.000051 is just over half and goes to 1. True counts as -1 in VB, hence -10000.
    const Row rows[] = {
        {"text-half-down", "0.00005", 0},
        {"text-half-up", "0.00015", 2},
        {"text-half-even", "0.00025", 2},
        {"text-negative-half", "-0.00015", -2},
        {"text-above-half", "0.000051", 1},
        {"double-eighth", 0.125, 1250},
        {"double-fifth-place", 1.23456, 12346},
        {"double-negative", -2.71828, -27183},
        {"integer", std::int16_t{-7}, -70000},
        {"boolean", true, -10000},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(CCur(row.in).Raw(), row.raw);
    }
}

TEST(CurrencyTest, OverflowAndDivisionByZeroRaise) {
    const Currency max = Currency::FromRaw(std::numeric_limits<std::int64_t>::max());
    ExpectVbError(6, [&] { (void)(max + Currency::FromRaw(1)); });
    // The 64-bit minimum has no positive counterpart, so negation must raise instead of wrapping.
    ExpectVbError(6, [&] { (void)(-Currency::FromRaw(std::numeric_limits<std::int64_t>::min())); });
    ExpectVbError(6, [] { (void)Currency::FromDouble(1e15); });
    // The largest value is 922337203685477.5807, so the next whole number is already out of range.
    ExpectVbError(6, [] { (void)CCur("922337203685478"); });
    EXPECT_EQ(CCur("922337203685477.5807").Raw(), std::numeric_limits<std::int64_t>::max());
    ExpectVbError(11, [] { (void)(Currency::FromWhole(1) / Currency()); });
}

TEST(CurrencyTest, ProductAndQuotientRoundToFourPlaces) {
    EXPECT_EQ((CCur("1.5") * CCur("1.5")).Raw(), 22500);
    EXPECT_EQ((CCur("0.0001") * CCur("0.5")).Raw(), 0);   // 0.00005 to even
    EXPECT_EQ((CCur("0.0003") * CCur("0.5")).Raw(), 2);   // 0.00015 to even
    EXPECT_EQ((CCur("10") / CCur("3")).Raw(), 33333);
    EXPECT_EQ((CCur("-10") / CCur("3")).Raw(), -33333);
    EXPECT_EQ((CCur("2") / CCur("-0.5")).Raw(), -40000);
}

} // namespace
} // namespace vx::vb
