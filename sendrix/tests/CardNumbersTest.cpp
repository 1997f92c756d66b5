// CardNumbersTest.cpp - the card number helpers, as tables of texts. The
// helpers are internal to the library; TransactionTest checks them again
// through Validate.
#include <gtest/gtest.h>

#include "platform/vb/VbError.h"
#include "sendrix/CardNumbers.h"

namespace vx::sendrix {
namespace {

// The rows pin both edges of each rule. Between the start sentinel and the separator 13 to 19
// digits pass: 13 digits put the equals sign at character 15, and 12 digits put it at 14, which
// fails. Month 00 passes and month 13 does not. The character after the end sentinel may be a
// digit or a question mark, while its neighbours in ASCII, the slash just below 0 and the at sign
// just above the question mark, are refused.
TEST(CardNumbersTest, TrackTwoTextIsRecognisedByItsFieldsInOrder) {
    struct Row {
        const char* id;
        const char* text;
        bool track;
    } rows[] = {
        {"sixteen-digits", ";4111111111111111=2812101?0", true},
        {"month-00", ";4111111111111111=2800101?0", true},
        {"month-12", ";4111111111111111=2812?0", true},
        {"month-13", ";4111111111111111=2813101?0", false},
        {"separator-at-14", ";411111111111=2812101?0", false},
        {"separator-at-15", ";4222222222222=2812101?0", true},
        {"nineteen-digits", ";4111111111111111111=2812101?0", true},
        {"twenty-digits", ";41111111111111111111=2812101?0", false},
        {"letter-in-number", ";41111111111111A1=2812101?0", false},
        {"blank-in-number", ";4111111111111 11=2812101?0", false},
        {"letter-in-expiry", ";4111111111111111=28A2101?0", false},
        {"short-expiry", ";4111111111111111=28?0", false},
        {"no-end-sentinel", ";4111111111111111=2812101X0", false},
        {"check-character-?", ";4111111111111111=2812101??", true},
        {"check-character-@", ";4111111111111111=2812101?@", false},
        {"check-character-/", ";4111111111111111=2812101?/", false},
        {"no-start-sentinel", "%4111111111111111=2812101?0", false},
        {"no-separator", ";4111111111111111D2812101?0", false},
        {"keyed-number", "4111111111111111", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(ParseTrackPan(row.text), row.track);
    }
    EXPECT_EQ(TrackPan(";4111111111111111=2812101?0"), "4111111111111111");
    EXPECT_EQ(TrackPan(";4222222222222=2812101?0"), "4222222222222");
    // Empty text is a caller's error and raises number 5 instead of answering false. Without the
    // ADD_FAILURE a plain return would leave the test green.
    try {
        ParseTrackPan("");
        ADD_FAILURE() << "an empty text passed";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number(), 5);
    }
}

// Doubling has to start from the right, which the odd lengths prove. For 79927398713 the doubled
// digits give 2+7+6+4+9=28 and the others 42, so the sum 70 passes; with a last digit of 0 it is
// 67 and fails. Blanks around a number are ignored but one inside it fails, and empty text answers
// false here where ParseTrackPan raises.
TEST(CardNumbersTest, CheckDigitOfKeyedNumbersAndTrackTwoText) {
    struct Row {
        const char* id;
        const char* text;
        bool passes;
    } rows[] = {
        {"visa-test-card", "4111111111111111", true},
        {"last-digit-changed", "4111111111111112", false},
        {"mastercard", "5105105105105100", true},
        {"odd-length", "79927398713", true},
        {"odd-length-changed", "79927398710", false},
        {"fifteen-digits", "510510510510515", true},
        {"empty", "", false},
        {"single-zero", "0", true},
        {"single-five", "5", false},
        {"blanks-around", "  4111111111111111 ", true},
        {"blank-inside", "4111 111111111111", false},
        {"sign", "+4111111111111111", false},
        {"decimal-point", "411111111111111.1", false},
        {"only-blanks", "   ", false},
        {"track-two", ";4111111111111111=2812101?0", true},
        {"track-two-bad-digit", ";4111111111111112=2812101?0", false},
        {"track-two-twelve-digits", ";411111111113=2512101?0", false},
        {"letters", "ABCD", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(CheckLuhn(row.text), row.passes);
    }
}

// Text that is already doubled is doubled again, as the last row shows with two apostrophes
// becoming four, so a value must go through just one of the helpers, and once.
TEST(CardNumbersTest, ApostrophesAreDoubledByBothHelpers) {
    struct Row {
        const char* id;
        const char* text;
        const char* doubled;
    } rows[] = {
        {"two", "D'Arcy's", "D''Arcy''s"}, {"one", "O'Neil", "O''Neil"}, {"none", "Smith", "Smith"},
        {"empty", "", ""},                 {"only", "''", "''''"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(DoubleQuotes(row.text), row.doubled);
        EXPECT_EQ(EscapeSqlText(row.text), row.doubled);
    }
}

} // namespace
} // namespace vx::sendrix
