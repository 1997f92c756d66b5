/*
 * Checks how values become text: Format with number, date and named patterns, and the
 * FormatCurrency, FormatNumber, FormatPercent and FormatDateTime functions. Most tests are tables
 * run through Check, which formats each value and compares the exact text. The result depends on
 * the current locale, so tests that need another one switch with LocaleScope or rewrite the
 * settings store, and the en-US forms apply again afterwards. Several cases read the text back
 * through CCur or CDate to show that formatting and parsing agree.
 */
#include "platform/vb/Clock.h"
#include "platform/vb/Format.h"
#include "platform/vb/SettingsStore.h"

#include "platform/vb/testing/VbTesting.h"

#include <gtest/gtest.h>

namespace vx::vb {
namespace {

using testing::ExpectVbError;
using testing::LocaleScope;

// A Variant value lets one table mix numbers, text, dates, Empty and Null.
struct Row {
    const char* id;
    Variant value;
    const char* pattern;
    const char* expect;
};

void Check(const std::vector<Row>& rows) {
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(Format(row.value, row.pattern), row.expect);
    }
}

TEST(FormatTest, NumberPatterns) {
    // Ties round away from zero here, unlike in CCur: 0.125 under ".00" gives ".13" and -2.5 under
    // "###" gives "-3". A "#" prints nothing for a missing digit, so 0 under "###" is empty, while
    // "0" pads. Text that reads as a number is formatted as one, and other text passes through.
    // The sign is decided after rounding, so -0.001 shows as "0.00".
    Check({
        {"halves-away", 12.345, "######.00", "12.35"},
        {"negative", -15.5, "######.00", "-15.50"},
        {"no-leading-zero", 0.4, "########.00", ".40"},
        {"zero-hash", 0, "###", ""},
        {"pad-zeros", 5, "0000", "0005"},
        {"text-unchanged", "abc", "0.00", "abc"},
        {"numeric-text", "7.5", "0.00", "7.50"},
        {"two", 7, "00", "07"},
        {"three", 1234, "000", "1234"},
        {"six", 42, "000000", "000042"},
        {"money", 1234.5, "#######.00", "1234.50"},
        {"leading-zero-placeholder", 0.4, "######0.00", "0.40"},
        {"seven-zero", 0, "#######0.00", "0.00"},
        {"eight-zero", 99.999, "########0.00", "100.00"},
        {"point-hash", 0.4, ".##", ".4"},
        {"point-zero", 0.125, ".00", ".13"},
        {"point-hash-whole", 12.4, ".##", "12.4"},
        {"point-alone", 12, ".", "12."},
        {"point-zero-whole", 3.25, ".00", "3.25"},
        {"hash-rounds", 2.5, "###", "3"},
        {"hash-rounds-neg", -2.5, "###", "-3"},
        {"currency-value", CCur("1234.5678"), "0.00", "1234.57"},
        {"grouping", 1234567.891, "#,##0.00", "1,234,567.89"},
        {"literal", 5, "\"No. \"000", "No. 005"},
        {"negative-zero-drops-sign", -0.001, "0.00", "0.00"},
        {"empty-is-zero", Variant(), "0.00", "0.00"},
        {"null", Variant::Null(), "0.00", ""},
        {"boolean", true, "0", "-1"},
    });
}

TEST(FormatTest, GeneralAndNamedForms) {
    // With an empty pattern, text that reads as a number is still converted, so "&h0010" becomes
    // 16. Percent multiplies by 100 first, and the On/Off form treats a nonzero value such as 2 as
    // On. The names match in either case.
    Check({
        {"hex-text", "&h0010", "", "16"},
        {"plain-text", "abc", "", "abc"},
        {"double", 0.125, "", "0.125"},
        {"currency-named", -1234.5, "Currency", "($1,234.50)"},
        {"currency-positive", 3, "currency", "$3.00"},
        {"fixed", 1234.5, "Fixed", "1234.50"},
        {"standard", 1234.5, "Standard", "1,234.50"},
        {"percent", 0.125, "Percent", "12.50%"},
        {"scientific", 123.456, "Scientific", "1.23E+02"},
        {"yes-no", 0, "Yes/No", "No"},
        {"on-off", 2, "On/Off", "On"},
    });
    ExpectVbError(5, [] { (void)Format(1, "zz"); });
    ExpectVbError(5, [] { (void)Format(1, "0.0.0"); });
    ExpectVbError(5, [] { (void)Format(1, "0%"); });
    ExpectVbError(5, [] { (void)Format(MakeDate(2024, 1, 1), "dd/qq"); });
}

TEST(FormatTest, DatePatternsOnTheClock) {
    FixClock(MakeDate(2024, 3, 5, 14, 5, 9));
    // The moment is taken once and the real clock restored at once, so no failing row below can
    // leave the clock fixed.
    Variant now = Now();
    UseRealClock();
    // "mm" means minutes after an hour field and the month elsewhere: with this moment "HH:MM:SS"
    // prints 05 for it but "ddmmyyyy" prints 03. "n" avoids the ambiguity by meaning minutes. An
    // AM/PM marker switches the hour to the 12-hour form, so 14 prints as 02 and half past
    // midnight as 12:30.
    Check({
        {"hh-mm-ss", now, "HH:MM:SS", "14:05:09"},
        {"hh-mm-ss-ampm", now, "HH:MM:SS AM/PM", "02:05:09 PM"},
        {"hh-mm-ampm", now, "hh:mm AM/PM", "02:05 PM"},
        {"iso-ampm", now, "yyyy-mm-dd Hh:Mm:Ss AMPM", "2024-03-05 02:05:09 PM"},
        {"ddmmyyyy", now, "ddmmyyyy", "05032024"},
        {"mmyy", now, "mmyy", "0324"},
        {"dd-mm-yyyy", now, "dd/mm/yyyy", "05/03/2024"},
        {"d-yy", now, "d/m/yy", "5/3/24"},
        {"names", now, "dddd d mmmm yyyy", "Tuesday 5 March 2024"},
        {"short-names", now, "ddd d-mmm", "Tue 5-Mar"},
        {"lower-ampm", now, "h:nn am/pm", "2:05 pm"},
        {"short-date", now, "Short Date", "3/5/2024"},
        {"long-time", now, "Long Time", "2:05:09 PM"},
        {"general-date", now, "General Date", "3/5/2024 2:05:09 PM"},
        {"medium-date", now, "Medium Date", "05-Mar-24"},
        {"date-text-read-first", "2024-03-05 14:05:09", "dd/mm/yyyy hh:mm", "05/03/2024 14:05"},
        {"non-date-text", "soon", "dd/mm/yyyy", "soon"},
        {"morning-ampm", MakeDate(2024, 3, 5, 0, 30), "hh:mm AMPM", "12:30 AM"},
    });
    EXPECT_EQ(Format(now), "3/5/2024 2:05:09 PM");  // a Date's own text
    // The general form keeps whole seconds, which is all this moment has, so reading it back gives
    // an equal Date.
    EXPECT_EQ(CDate(Format(now, "General Date")), now.GetDate());
    EXPECT_EQ(FormatDateTime(now, vbShortTime), "14:05");
    EXPECT_EQ(FormatDateTime(now, vbLongDate), "Tuesday, March 5, 2024");
}

TEST(FormatTest, CurrencyAndNumberFormsReadBackThroughCCur) {
    struct CRow {
        const char* id;
        const char* profile;
        double value;
        int digits;
        int leading;
        const char* currency;
        const char* number;
    };
    // A digits value of -1 asks for the locale's own count. The pound and euro signs are single
    // Windows-1252 bytes, and the pound literal is split in two because a hex escape would
    // otherwise swallow the digits after it.
    const CRow rows[] = {
        {"us-negative", "en-US", -1234.5, -1, vbUseDefault, "($1,234.50)", "-1,234.50"},
        {"us-positive", "en-US", 1234.5, 2, vbUseDefault, "$1,234.50", "1,234.50"},
        {"us-no-leading", "en-US", 0.5, 1, vbFalse, "$.5", ".5"},
        {"us-no-digits", "en-US", 1234.5, 0, vbUseDefault, "$1,235", "1,235"},
        {"gb-negative", "en-GB", -1.1, -1, vbUseDefault, "-\xA3" "1.10", "-1.10"},
        {"es-negative", "es-ES", -1234.5, -1, vbUseDefault, "-1.234,50 \x80", "-1.234,50"},
        {"es-positive", "es-ES", 1.1, -1, vbUseDefault, "1,10 \x80", "1,10"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        LocaleScope scope(row.profile);
        std::string currency = FormatCurrency(row.value, row.digits, row.leading);
        EXPECT_EQ(currency, row.currency);
        EXPECT_EQ(FormatNumber(row.value, row.digits, row.leading), row.number);
        // The currency text carries only the rounded amount, so the expected value is rounded to
        // the same places before the comparison; -1 stands for 2, the count in these three
        // profiles. Both sides are parsed under the row's locale.
        int places = row.digits == -1 ? 2 : row.digits;
        EXPECT_EQ(CCur(currency), CCur(Format(row.value, places == 0 ? "0" : (places == 1 ? "0.0" : "0.00"))));
    }
    EXPECT_EQ(FormatNumber(1234.5, 2), "1,234.50");
    EXPECT_EQ(CCur(FormatCurrency(-1234.5)), CCur(-1234.5));
    // The last argument here chooses parentheses for negatives; switching it off replaces the
    // locale's default ($5.00) form with a minus sign.
    EXPECT_EQ(FormatCurrency(-5, -1, vbUseDefault, vbFalse), "-$5.00");
    EXPECT_EQ(FormatNumber(-5, 0, vbUseDefault, vbTrue), "(5)");
    EXPECT_EQ(FormatNumber(1234567, 0, vbUseDefault, vbUseDefault, vbFalse), "1234567");
    EXPECT_EQ(FormatPercent(0.5, 0), "50%");
    ExpectVbError(13, [] { (void)FormatCurrency("abc"); });
    // FormatNumber refuses Null with error 94, whereas Format turns it into empty text.
    ExpectVbError(94, [] { (void)FormatNumber(Variant::Null()); });
}

TEST(FormatTest, CurrencyDigitsMayDifferFromNumberDigits) {
    SettingsStore& store = CurrentSettingsStore();
    store.WriteText(kInternationalKey, "iCurrDigits", "3");
    store.WriteText(kInternationalKey, "iDigits", "1");
    // Written settings take effect only after a reload. With three currency digits and one number
    // digit, 1.25 prints as "$1.250" but "1.3", which shows that the two counts are read
    // separately.
    ReloadLocale();
    EXPECT_EQ(FormatCurrency(1.25), "$1.250");
    EXPECT_EQ(FormatNumber(1.25), "1.3");
    EXPECT_EQ(Format(1.25, "Currency"), "$1.250");
    // Applying the profile overwrites the changed settings, so later tests see the usual two
    // digits again.
    ApplyLocaleProfile("en-US");
    EXPECT_EQ(FormatCurrency(1.25), "$1.25");
}

TEST(FormatTest, SpanishDecimalSignAndBack) {
    {
        LocaleScope spain("es-ES");
        // The "." in a pattern marks where the decimal sign goes; the sign printed comes from the
        // locale.
        EXPECT_EQ(Format(1.5, "0.00"), "1,50");
        EXPECT_EQ(Format(12.345, "######.00"), "12,35");
        EXPECT_EQ(Format(MakeDate(2024, 3, 5), "Short Date"), "05/03/2024");
        // This profile has no AM/PM text, so the marker prints nothing: the hour is still in
        // 12-hour form and the blank before the marker remains.
        EXPECT_EQ(Format(MakeDate(2024, 3, 5, 14, 5, 9), "HH:MM AMPM"), "02:05 ");
    }
    EXPECT_EQ(Format(1.5, "0.00"), "1.50");
}

} // namespace
} // namespace vx::vb
