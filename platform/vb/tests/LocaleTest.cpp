/*
 * Checks that locale profiles drive both the Windows-style GetLocaleInfoA query and the VB
 * conversions between text and values. A profile supplies the defaults, user values in the
 * settings store override them, and the current locale is a loaded copy that changes only on a
 * reload or a profile switch. LocaleScope applies a profile for one block, after which the en-US
 * behaviour is back.
 */
#include "platform/vb/Locale.h"
#include "platform/vb/SettingsStore.h"
#include "platform/vb/Variant.h"

#include "platform/vb/testing/VbTesting.h"

#include <gtest/gtest.h>

namespace vx::vb {
namespace {

using testing::LocaleScope;

std::string Info(std::uint32_t type, std::uint32_t locale = LOCALE_USER_DEFAULT) {
    // The first call passes no buffer and returns the size needed, and the second fills a buffer
    // of that size. The size includes the closing NUL, which is cut off before returning. A failed
    // query yields a marker text, so it shows up as a plain mismatch in the caller.
    int size = GetLocaleInfoA(locale, type, nullptr, 0);
    if (size <= 0) return "<fail>";
    std::string buffer(static_cast<std::size_t>(size), '\0');
    int copied = GetLocaleInfoA(locale, type, buffer.data(), size);
    EXPECT_EQ(copied, size);
    buffer.resize(static_cast<std::size_t>(size - 1));
    return buffer;
}

TEST(LocaleTest, ProfilesAnswerGetLocaleInfoA) {
    struct Row {
        const char* profile;
        std::uint32_t lcid;
        const char* measure;
        const char* decimal;
        const char* digits;
        const char* currency;
        const char* country;
    };
    // Measure "1" is the US system and "0" the metric one. The pound and euro signs are single
    // Windows-1252 bytes.
    const Row rows[] = {
        {"en-US", 1033, "1", ".", "2", "$", "United States"},
        {"en-GB", 2057, "0", ".", "2", "\xA3", "United Kingdom"},
        {"es-ES", 3082, "0", ",", "2", "\x80", "Spain"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.profile);
        LocaleScope scope(row.profile);
        EXPECT_EQ(GetUserDefaultLCID(), row.lcid);
        EXPECT_EQ(Info(LOCALE_IMEASURE), row.measure);
        EXPECT_EQ(Info(LOCALE_SDECIMAL), row.decimal);
        EXPECT_EQ(Info(LOCALE_IDIGITS), row.digits);
        EXPECT_EQ(Info(LOCALE_SCURRENCY), row.currency);
        EXPECT_EQ(Info(LOCALE_SENGCOUNTRY), row.country);
        // Asking by the profile's own number must agree with asking for the user default while
        // that profile is active.
        EXPECT_EQ(Info(LOCALE_SDECIMAL, row.lcid), row.decimal);
    }
}

TEST(LocaleTest, SizeProbeCountsTheNulAndSmallBuffersFail) {
    EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SENGCOUNTRY, nullptr, 0), 14);  // "United States" + NUL
    char small[4] = {'x', 'x', 'x', 'x'};
    // A buffer that is too small gives 0, not a shortened text.
    EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SENGCOUNTRY, small, 4), 0);
    char exact[2];
    // Two bytes are just enough for the sign and its NUL.
    EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, exact, 2), 2);
    EXPECT_STREQ(exact, ".");
    EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, 0x7777, nullptr, 0), 0);  // unknown type
    EXPECT_EQ(GetLocaleInfoA(1031, LOCALE_SDECIMAL, nullptr, 0), 0);       // no such profile
    EXPECT_EQ(Info(LOCALE_SDECIMAL, 3082), ",");  // another profile's own values
}

TEST(LocaleTest, UserValuesOverrideAndReloadRereads) {
    SettingsStore& store = CurrentSettingsStore();
    EXPECT_EQ(Info(LOCALE_SCURRENCY), "$");
    store.WriteText(kInternationalKey, "sCurrency", "EUR");
    EXPECT_EQ(Info(LOCALE_SCURRENCY), "$");  // not yet re-read
    ReloadLocale();
    EXPECT_EQ(Info(LOCALE_SCURRENCY), "EUR");
    // This flag bypasses the user's value and returns the one from the profile.
    EXPECT_EQ(Info(LOCALE_SCURRENCY | LOCALE_NOUSEROVERRIDE), "$");
    // Deleting the value also cleans up for later tests, which expect the dollar sign.
    store.DeleteValue(kInternationalKey, "sCurrency");
    ReloadLocale();
    EXPECT_EQ(CurrentLocale().currency, "$");  // a missing value takes the default
}

TEST(LocaleTest, SwitchingToSpanishChangesConversions) {
    {
        LocaleScope spain("es-ES");
        EXPECT_EQ(Info(LOCALE_SDECIMAL), ",");
        EXPECT_EQ(CCur("12,5"), CCur(12.5));
        EXPECT_EQ(CStr(CCur("12,5")), "12,5");
        // In Spanish text the dot groups thousands and the comma is the decimal sign, so this is
        // 1234.5, not 1.2345.
        EXPECT_EQ(CDbl("1.234,5"), 1234.5);
        EXPECT_EQ(CDbl("-1,1 \x80"), -1.1);
        EXPECT_EQ(CStr(MakeDate(2024, 3, 5, 14, 5, 9)), "05/03/2024 14:05:09");
        EXPECT_EQ(CDate("05/03/2024"), MakeDate(2024, 3, 5));
    }
    EXPECT_EQ(CStr(12.5), "12.5");
    // The same text was 5 March in the Spanish block; en-US reads the month first and gets 3 May.
    EXPECT_EQ(CDate("05/03/2024"), MakeDate(2024, 5, 3));
}

TEST(LocaleTest, UnknownProfile) {
    // Looking up an unknown profile gives an empty result, but applying one raises error 5.
    // Profile names match in either case.
    EXPECT_TRUE(LocaleProfile("de-DE").empty());
    EXPECT_FALSE(LocaleProfile("EN-gb").empty());
    testing::ExpectVbError(5, [] { ApplyLocaleProfile("xx"); });
}

} // namespace
} // namespace vx::vb
