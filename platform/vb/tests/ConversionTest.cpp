/*
 * Tests the conversion functions between Variants, numbers, text, Booleans and dates. Most tests
 * run a table whose rows hold an input and the expected value or error number, and SCOPED_TRACE
 * puts the row's id into a failure message. No test applies a locale, so expected texts such as
 * "3/5/2024" and "$1,234.50" rely on en-US being in force. Error 6 stands for overflow, 13 for a
 * type mismatch and 94 for Null.
 */
#include "platform/vb/Variant.h"

#include "platform/vb/testing/VbTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace vx::vb {
namespace {

using testing::ExpectVbError;

TEST(ConversionTest, WholeNumbersRoundHalfToEvenAndCheckTheirRange) {
    struct Row {
        const char* id;
        std::function<std::int64_t()> convert;
        std::int64_t expect;  // or the error number when error is set
        bool error;
    };
    // Rounding comes before the range check: -32768.4 becomes -32768 and fits an Integer, while
    // 32767.5 is a tie that goes to the even 32768 and overflows. An Empty Variant converts to 0,
    // but an empty text is a type mismatch. 18:00 is three quarters of a day, so the date serial
    // 45356.75 rounds up to 45357.
    const Row rows[] = {
        {"cint-text-2.5", [] { return CInt("2.5"); }, 2, false},
        {"cint-3.5", [] { return CInt(3.5); }, 4, false},
        {"cint-12.5", [] { return CInt(12.5); }, 12, false},
        {"cint-13.5", [] { return CInt(13.5); }, 14, false},
        {"cint-neg-2.5", [] { return CInt(-2.5); }, -2, false},
        {"cint-currency-half", [] { return CInt(CCur("2.5")); }, 2, false},
        {"cint-70000", [] { return CInt(70000); }, 6, true},
        {"cint-32767.5", [] { return CInt(32767.5); }, 6, true},
        {"cint-min", [] { return CInt(-32768.4); }, -32768, false},
        {"clng-x", [] { return CLng("x"); }, 13, true},
        {"clng-eighth-times-100", [] { return CLng(0.125 * 100); }, 12, false},
        {"clng-hex-text", [] { return CLng("&h0010"); }, 16, false},
        {"clng-too-big", [] { return CLng(2147483648.0); }, 6, true},
        {"clng-grouped", [] { return CLng("1,234"); }, 1234, false},
        {"clng-blanks", [] { return CLng("  42  "); }, 42, false},
        {"clng-empty", [] { return CLng(Variant()); }, 0, false},
        {"clng-empty-text", [] { return CLng(""); }, 13, true},
        {"cint-null", [] { return CInt(Variant::Null()); }, 94, true},
        {"cbyte-256", [] { return CByte(256); }, 6, true},
        {"clng-true", [] { return CLng(true); }, -1, false},
        {"clng-date", [] { return CLng(MakeDate(2024, 3, 5, 18)); }, 45357, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        if (row.error) {
            ExpectVbError(static_cast<std::int32_t>(row.expect), row.convert);
        } else {
            EXPECT_EQ(row.convert(), row.expect);
        }
    }
}

TEST(ConversionTest, BooleansFromTextAndNumbers) {
    struct Row {
        const char* id;
        Variant in;
        int expect;  // 1 True, 0 False, else the error number
    };
    // Numbers are tested against zero without rounding, so 0.5 and the smallest Currency step,
    // 0.0001, are both True. The text "0" is read as a number first, while "SI" is neither a
    // number nor a Boolean word here.
    const Row rows[] = {
        {"true-any-case", "tRUE", 1}, {"false", "False", 0},  {"si", "SI", 13},   {"number-text", "0", 0},
        {"nonzero", 0.5, 1},          {"zero", 0, 0},         {"null", Variant::Null(), 94},
        {"empty", Variant(), 0},      {"currency", CCur("0.0001"), 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // Values above 1 can serve as error numbers because the errors in this table are 13 and
        // 94, clear of the two Boolean results.
        if (row.expect > 1) {
            ExpectVbError(row.expect, [&] { (void)CBool(row.in); });
        } else {
            EXPECT_EQ(CBool(row.in), row.expect == 1);
        }
    }
    EXPECT_EQ(CInt(Variant(CBool("tRUE"))), -1);
}

TEST(ConversionTest, NumbersToTextUseTheGeneralForm) {
    struct Row {
        const char* id;
        Variant in;
        const char* text;
    };
    // A Double shows up to 15 significant digits: 123456789012345 is written out, while 1e15 needs
    // sixteen and switches to an exponent. A Single shows fewer, which hides the error in 0.1f. A
    // date without a time part shows the date alone and a time on day zero shows the time alone,
    // so serial 0.0 reads as midnight.
    const Row rows[] = {
        {"whole-double", 50.0, "50"},
        {"half", 4.5, "4.5"},
        {"eighth", 0.125, "0.125"},
        {"currency-trailing-zero", CCur("12.50"), "12.5"},
        {"currency-eighth", CCur(0.125), "0.125"},
        {"currency-negative", CCur("-0.0001"), "-0.0001"},
        {"third", 1.0 / 3.0, "0.333333333333333"},
        {"fifteen-digits", 123456789012345.0, "123456789012345"},
        {"large", 1e15, "1E+15"},
        {"small", 0.00001, "1E-05"},
        {"single", 0.1f, "0.1"},
        {"negative-zero", -0.0, "0"},
        {"integer", std::int16_t{-12}, "-12"},
        {"true", true, "True"},
        {"false", false, "False"},
        {"empty", Variant(), ""},
        {"error", Variant::Error(5), "Error 5"},
        {"date-only", MakeDate(2024, 3, 5), "3/5/2024"},
        {"time-only", Date(0.5), "12:00:00 PM"},
        {"day-zero-midnight", Date(0.0), "12:00:00 AM"},
        {"general-date", MakeDate(2024, 3, 5, 14, 5, 9), "3/5/2024 2:05:09 PM"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(CStr(row.in), row.text);
    }
    ExpectVbError(94, [] { (void)CStr(Variant::Null()); });
    ExpectVbError(13, [] { (void)CStr(VbArray({{0, 1}})); });
}

TEST(ConversionTest, TextToNumbersFollowTheLocale) {
    struct Row {
        const char* id;
        const char* text;
        double value;  // NaN: not numeric
    };
    const double kNo = std::nan("");
    // Hexadecimal text of up to 16 bits is read as a signed Integer, so "&HFFFF" is -1. Group
    // separators belong to the whole part, which is why "1.2,3" is rejected although "$1,234.50"
    // is accepted.
    const Row rows[] = {
        {"plain", "12.5", 12.5},
        {"grouped-currency", "$1,234.50", 1234.5},
        {"parentheses", "($1,234.50)", -1234.5},
        {"trailing-sign", "12-", -12},
        {"exponent", "1.5E3", 1500},
        {"hex", "&HFF", 255},
        {"hex-16-bit", "&HFFFF", -1},
        {"octal", "&O17", 15},
        {"leading-point", ".5", 0.5},
        {"letters", "12a", kNo},
        {"two-points", "1.2.3", kNo},
        {"lone-sign", "-", kNo},
        {"empty", "", kNo},
        {"open-paren", "(5", kNo},
        {"group-after-point", "1.2,3", kNo},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // NaN compares unequal even to itself, so the marker for non-numeric text has to be found
        // with isnan.
        if (std::isnan(row.value)) {
            EXPECT_FALSE(IsNumeric(row.text));
            ExpectVbError(13, [&] { (void)CDbl(row.text); });
        } else {
            EXPECT_TRUE(IsNumeric(row.text));
            EXPECT_DOUBLE_EQ(CDbl(row.text), row.value);
        }
    }
    // Empty counts as numeric because it converts to 0. A Date does not, although it holds a
    // serial number.
    EXPECT_TRUE(IsNumeric(Variant()));
    EXPECT_FALSE(IsNumeric(Variant::Null()));
    EXPECT_FALSE(IsNumeric(MakeDate(2024, 1, 1)));
    // The text is a well-formed number, so the error is overflow and not a type mismatch. Likewise
    // 1e39 fits a Double but exceeds the Single limit of about 3.4E+38.
    ExpectVbError(6, [] { (void)CDbl("1E400"); });
    ExpectVbError(6, [] { (void)CSng(1e39); });
}

TEST(ConversionTest, ValReadsTheLeadingNumber) {
    struct Row {
        const char* id;
        const char* text;
        double value;
    };
    // Val keeps what it has read when the text stops making sense, where CDbl would raise 13. It
    // skips blanks between digits, so " 1 2 3" is 123, and it takes no group separators, so "1,5"
    // is 1. "&HFFFF" is a signed 16-bit value, while "&H10000" needs more bits and stays 65536.
    const Row rows[] = {
        {"decimal-zero", "710.0", 710},  {"letter-first", "x1", 0},    {"empty", "", 0},
        {"stops-at-letter", "12abc", 12}, {"blanks-inside", " 1 2 3", 123}, {"second-point", "1.2.3", 1.2},
        {"sign-exponent", "-1.5e2x", -150}, {"hex", "&H10", 16},     {"hex-16-bit", "&HFFFF", -1},
        {"hex-32-bit", "&H10000", 65536}, {"comma-stops", "1,5", 1},   {"exponent-without-digits", "3e", 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_DOUBLE_EQ(Val(row.text), row.value);
    }
}

TEST(ConversionTest, DatesFromTextAndBack) {
    Date moment = MakeDate(2024, 3, 5, 14, 5, 9);
    struct Row {
        const char* id;
        const char* text;
        Date expect;
    };
    // Slashed dates are read month first, and the order is swapped when that is impossible:
    // "3/5/2024" is 5 March, but "13/5/2024" is 13 May. A time without a date lands on day zero.
    const Row rows[] = {
        {"general-date", "3/5/2024 2:05:09 PM", moment},
        {"iso-ampm", "2024-03-05 02:05:09 PM", moment},
        {"iso-24h", "2024-03-05 14:05:09", moment},
        {"short-date", "3/5/2024", MakeDate(2024, 3, 5)},
        {"day-first-when-month-impossible", "13/5/2024", MakeDate(2024, 5, 13)},
        {"two-digit-year", "3/5/24", MakeDate(2024, 3, 5)},
        {"month-name", "March 5, 2024", MakeDate(2024, 3, 5)},
        {"time-only", "14:05", Date(TimeSerial(14, 5, 0))},
        {"midnight-am", "12:00:00 AM", Date(0.0)},
        {"hour-pm", "3 PM", Date(TimeSerial(15, 0, 0))},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_TRUE(IsDate(row.text));
        // Most times of day have no exact binary fraction, so the serials may differ by 1e-9 of a
        // day, under a tenth of a millisecond.
        EXPECT_NEAR(CDate(row.text).Serial(), row.expect.Serial(), 1e-9);
    }
    // A bare "12" is a number but not a date, and days or hours that do not exist are rejected,
    // not carried over into the next month or day.
    for (const char* bad : {"", "12", "hello", "2/30/2024", "25:00", "1/2/3/4", "13 PM"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(IsDate(bad));
        ExpectVbError(13, [&] { (void)CDate(bad); });
    }
    // The text form carries whole seconds, so this moment, which has no fraction of a second,
    // survives the round trip exactly.
    EXPECT_EQ(CDate(CStr(moment)), moment);
    EXPECT_EQ(CDate(45356.5).Serial(), 45356.5);
    ExpectVbError(6, [] { (void)CDate(1e10); });
}

TEST(ConversionTest, IntFixAbsSgnHex) {
    // Int rounds down and Fix cuts toward zero, so they differ for negative values. The result
    // keeps the type of a numeric argument, while text becomes a Double.
    EXPECT_EQ(CDbl(Int(-2.5)), -3);
    EXPECT_EQ(CDbl(Fix(-2.5)), -2);
    EXPECT_EQ(VarType(Int(std::int16_t{3})), vbInteger);
    EXPECT_EQ(VarType(Int("2.7")), vbDouble);
    EXPECT_EQ(CCur(Int(CCur("-1.5"))), CCur("-2"));
    EXPECT_EQ(CCur(Fix(CCur("-1.5"))), CCur("-1"));
    EXPECT_TRUE(IsNull(Int(Variant::Null())));
    EXPECT_EQ(CDbl(Abs(-4.25)), 4.25);
    // The result 32768 does not fit an Integer, so Abs widens it to a Long.
    EXPECT_EQ(VarType(Abs(std::int16_t{-32768})), vbLong);
    EXPECT_EQ(Sgn(-0.1), -1);
    EXPECT_EQ(Sgn(Variant()), 0);
    EXPECT_EQ(Hex(10), "A");
    EXPECT_EQ(Hex(255.5), "100");  // rounded half to even first
    // The number of digits for a negative value follows its type: -1 gives four as a 16-bit
    // Integer and eight as a 32-bit Long.
    EXPECT_EQ(Hex(std::int16_t{-1}), "FFFF");
    EXPECT_EQ(Hex(-1), "FFFFFFFF");
    EXPECT_EQ(Oct(8), "10");
    ExpectVbError(94, [] { (void)Hex(Variant::Null()); });
}

} // namespace
} // namespace vx::vb
