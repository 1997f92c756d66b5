/*
 * Checks the Variant operators by tables of small callables: one table for the value and kind of
 * each result, one for the run-time error each bad operand raises. A last test covers comparisons,
 * where the kinds of both operands decide whether they are compared as text or as numbers. The
 * kind is checked apart from the value because equality coerces and would accept a Long where a
 * Double is due.
 */
#include "platform/vb/Variant.h"

#include "platform/vb/testing/VbTesting.h"

#include <gtest/gtest.h>

#include <functional>

namespace vx::vb {
namespace {

using testing::ExpectVbError;

TEST(OperatorsTest, ResultsAndTheirKinds) {
    struct Row {
        const char* id;
        // The operation is stored and not run while the table is built, so that it runs under the
        // trace of its row.
        std::function<Variant()> op;
        Variant expect;
        int varType;
    };
    // Typed as 16-bit on purpose, because a plain literal would make a Long. The sum 30000 + 30000
    // = 60000 exceeds 32767, which is what forces the wider result.
    const std::int16_t i2 = 2, big = 30000;
    // Results widen when they do not fit: Integer to Long, and Long to Double, as 2147483647 + 1
    // shows. IntDivide rounds its operands first and sends halves to the even neighbour, so 2.5
    // becomes 2 and 3.5 becomes 4. With Null, And and Or still give a definite answer when the
    // other operand settles it: False for And, True for Or.
    const Row rows[] = {
        {"concat-number", [] { return Variant("a") & 1.5; }, "a1.5", vbString},
        {"concat-null-text", [] { return Variant::Null() & ""; }, "", vbString},
        {"concat-null-null", [] { return Variant::Null() & Variant::Null(); }, Variant::Null(), vbNull},
        {"concat-empty", [] { return Variant() & "x"; }, "x", vbString},
        {"plus-texts-join", [] { return Variant("1") + "2"; }, "12", vbString},
        {"plus-text-number", [] { return Variant("1") + 2; }, 3.0, vbDouble},
        {"plus-integer-widens", [=] { return Variant(big) + Variant(big); }, 60000, vbLong},
        {"plus-integers", [=] { return Variant(i2) + Variant(i2); }, std::int16_t{4}, vbInteger},
        {"plus-long-widens", [] { return Variant(2147483647) + 1; }, 2147483648.0, vbDouble},
        {"plus-currency", [] { return Variant(CCur("0.1")) + 1; }, CCur("1.1"), vbCurrency},
        {"plus-null", [] { return Variant::Null() + 1; }, Variant::Null(), vbNull},
        {"plus-empty", [] { return Variant() + Variant(); }, std::int16_t{0}, vbInteger},
        {"single-long-double", [] { return Variant(1.5f) * 2; }, 3.0, vbDouble},
        {"date-plus-days", [] { return Variant(MakeDate(2024, 3, 5)) + 1; }, MakeDate(2024, 3, 6), vbDate},
        {"date-minus-date", [] { return Variant(MakeDate(2024, 3, 5)) - MakeDate(2024, 3, 1); }, 4.0, vbDouble},
        {"divide-gives-double", [=] { return Variant(i2) / Variant(i2); }, 1.0, vbDouble},
        {"intdiv-rounds-even", [] { return IntDivide(2.5, 1); }, 2, vbLong},
        {"intdiv-rounds-even-up", [] { return IntDivide(3.5, 1); }, 4, vbLong},
        {"intdiv-integers", [=] { return IntDivide(Variant(std::int16_t{7}), Variant(i2)); }, std::int16_t{3}, vbInteger},
        {"mod-rounds", [] { return Variant(5.5) % 4; }, 2, vbLong},  // 6 Mod 4
        {"mod-sign-of-dividend", [] { return Variant(-7) % 3; }, -1, vbLong},
        {"negate-integer-min", [] { return -Variant(std::int16_t{-32768}); }, 32768, vbLong},
        {"not-boolean", [] { return Not(true); }, false, vbBoolean},
        {"and-booleans", [] { return And(true, false); }, false, vbBoolean},
        {"or-numbers", [] { return Or(12, 3); }, 15, vbLong},
        {"null-and-false", [] { return And(Variant::Null(), false); }, false, vbBoolean},
        {"null-or-true", [] { return Or(Variant::Null(), true); }, true, vbBoolean},
        {"null-and-true", [] { return And(Variant::Null(), true); }, Variant::Null(), vbNull},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        Variant got = row.op();
        EXPECT_EQ(VarType(got), row.varType);
        // Null equals nothing, not even Null, so rows that expect it are checked by their kind
        // alone.
        if (!IsNull(row.expect)) {
            EXPECT_TRUE(got == row.expect) << CStr(got);
        }
    }
}

TEST(OperatorsTest, ErrorsOfTheOperators) {
    struct Row {
        const char* id;
        std::function<void()> op;
        int error;
    };
    // Dividing by zero gives 11, but 0 / 0 gives 6. IntDivide(-32768, -1) would be 32768, which no
    // Integer holds, and it raises 6 where negating the same value widens to Long.
    const Row rows[] = {
        {"divide-by-zero", [] { (void)(Variant(1) / 0); }, 11},
        {"zero-by-zero", [] { (void)(Variant(0) / 0); }, 6},
        {"intdiv-by-zero", [] { (void)IntDivide(1, 0.4); }, 11},  // 0.4 rounds to 0
        {"mod-by-zero", [] { (void)(Variant(1) % 0); }, 11},
        {"text-not-numeric", [] { (void)(Variant("abc") + 1); }, 13},
        {"minus-texts", [] { (void)(Variant("a") - "b"); }, 13},
        {"compare-text-number", [] { (void)(Variant("abc") == 1); }, 13},
        {"intdiv-overflow", [] { (void)IntDivide(std::int16_t{-32768}, std::int16_t{-1}); }, 6},
        {"database-compare", [] { (void)Compare("a", "b", CompareMethod::Database); }, 5},
        {"array-plus", [] { (void)(Variant(VbArray({{0, 0}})) + 1); }, 13},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        ExpectVbError(row.error, row.op);
    }
}

TEST(OperatorsTest, ComparisonsCoerceAsTheRuntimeDoes) {
    EXPECT_FALSE(Variant("ZIVA") == "ziva");  // binary by default
    EXPECT_EQ(Compare("ZIVA", "ziva", CompareMethod::Text), 0);
    EXPECT_EQ(Compare("\xC9", "\xE9", CompareMethod::Text), 0);  // E acute in both cases
    EXPECT_TRUE(Variant("10") == 10);   // text against a number is read as a number
    // The first bytes decide: '9' is 0x39 and '1' is 0x31, so "9" is the greater text although 9
    // is the smaller number.
    EXPECT_FALSE(Variant("9") < "10");  // two texts compare by bytes
    // Empty equals both 0 and the empty text, taking the kind of the other side.
    EXPECT_TRUE(Variant() == 0);
    EXPECT_TRUE(Variant() == "");
    EXPECT_TRUE(Variant(CCur("1.5")) == 1.5);
    EXPECT_TRUE(Variant(true) == -1);
    // A comparison with Null has no order to report, so the optional is empty; as a result both ==
    // and != give false in the next lines.
    EXPECT_FALSE(Compare(Variant::Null(), 1).has_value());
    EXPECT_FALSE(Variant::Null() == Variant::Null());
    EXPECT_FALSE(Variant::Null() != 1);
    // The text stands for 5 March, so month-first order is in force here.
    EXPECT_TRUE(Variant(MakeDate(2024, 3, 5)) == "3/5/2024");
    EXPECT_TRUE(Variant(2) > 1.5);
}

} // namespace
} // namespace vx::vb
