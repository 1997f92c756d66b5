// Locale.h - the regional settings that conversions and Format follow, and
// the Windows calls that read them.
//
// Exports: LocaleInfo, CurrentLocale, ReloadLocale, LocaleProfile,
// ApplyLocaleProfile, GetUserDefaultLCID, GetLocaleInfoA and the LOCALE_*
// types, kInternationalKey.
//
// Model: as on Windows, the values live under HKEY_CURRENT_USER "Control
// Panel\International" with the Windows value names (sDecimal, sThousand,
// iCurrDigits, sCurrency, iCurrency, iNegCurr, sShortDate, sTimeFormat,
// s1159, s2359, iMeasure, sCountry, Locale, iDigits...), all as text. They are
// read through the settings store (SettingsStore.h) on first use and again by
// ReloadLocale (the test hook, and what installing a store does); a value the
// store lacks takes the en-US value. A fresh root is seeded from a named
// profile (LocaleProfile): "en-US" (1033, the default), "en-GB" (2057) or
// "es-ES" (3082). Texts are Windows-1252 ("\x80" is the euro sign, "\xA3" the
// pound sign).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vx::vb {

inline constexpr std::string_view kInternationalKey = "Control Panel\\International";

// The regional settings in use, parsed.
struct LocaleInfo {
    std::uint32_t lcid = 1033;
    std::string decimal = ".";      // sDecimal
    std::string thousand = ",";     // sThousand
    int digits = 2;                 // iDigits
    int leadingZero = 1;            // iLZero: 1 writes "0.5", 0 ".5"
    int negNumber = 1;              // iNegNumber: 0 "(1.1)", 1 "-1.1", 2 "- 1.1", 3 "1.1-", 4 "1.1 -"
    std::string currency = "$";     // sCurrency
    int currDigits = 2;             // iCurrDigits
    int currPositive = 0;           // iCurrency: 0 "$1.1", 1 "1.1$", 2 "$ 1.1", 3 "1.1 $"
    int currNegative = 0;           // iNegCurr: 0 "($1.1)" ... 15 "(1.1 $)", Windows' table
    std::string monDecimal = ".";   // sMonDecimalSep
    std::string monThousand = ",";  // sMonThousandSep
    std::string shortDate = "M/d/yyyy";            // sShortDate
    std::string longDate = "dddd, MMMM d, yyyy";   // sLongDate
    std::string timeFormat = "h:mm:ss tt";         // sTimeFormat
    std::string dateSeparator = "/";               // sDate
    std::string timeSeparator = ":";               // sTime
    std::string am = "AM";                         // s1159
    std::string pm = "PM";                         // s2359
    int measure = 1;                               // iMeasure: 0 metric, 1 U.S.
    std::string country = "United States";         // sCountry
    // Every value as read, by Windows value name (for GetLocaleInfoA).
    std::vector<std::pair<std::string, std::string>> values;

    // The value of a Windows value name (case-insensitive), or "" if absent.
    std::string Value(std::string_view name) const;
};

// The regional settings in use. The reference stays valid for the process's
// life, also across reloads (a reload makes a new LocaleInfo).
const LocaleInfo& CurrentLocale();
// Reads the regional settings again from the current settings store.
void ReloadLocale();

// The values of a named profile ("en-US", "en-GB", "es-ES", any case) as
// (Windows value name, text) pairs, for seeding "Control Panel\International"
// of a fresh root; empty for an unknown name.
std::vector<std::pair<std::string, std::string>> LocaleProfile(std::string_view name);
// Writes a profile's values into the current store and reloads: how a test
// switches the root to another locale. Raises 5 for an unknown name.
void ApplyLocaleProfile(std::string_view name);

// --- Windows calls ------------------------------------------------------------

inline constexpr std::uint32_t LOCALE_USER_DEFAULT = 0x0400;
inline constexpr std::uint32_t LOCALE_SYSTEM_DEFAULT = 0x0800;
inline constexpr std::uint32_t LOCALE_NOUSEROVERRIDE = 0x80000000u;
inline constexpr std::uint32_t LOCALE_ILANGUAGE = 0x0001;
inline constexpr std::uint32_t LOCALE_SABBREVLANGNAME = 0x0003;
inline constexpr std::uint32_t LOCALE_ICOUNTRY = 0x0005;
inline constexpr std::uint32_t LOCALE_SCOUNTRY = 0x0006;
inline constexpr std::uint32_t LOCALE_SLIST = 0x000C;
inline constexpr std::uint32_t LOCALE_IMEASURE = 0x000D;
inline constexpr std::uint32_t LOCALE_SDECIMAL = 0x000E;
inline constexpr std::uint32_t LOCALE_STHOUSAND = 0x000F;
inline constexpr std::uint32_t LOCALE_SGROUPING = 0x0010;
inline constexpr std::uint32_t LOCALE_IDIGITS = 0x0011;
inline constexpr std::uint32_t LOCALE_ILZERO = 0x0012;
inline constexpr std::uint32_t LOCALE_SCURRENCY = 0x0014;
inline constexpr std::uint32_t LOCALE_SMONDECIMALSEP = 0x0016;
inline constexpr std::uint32_t LOCALE_SMONTHOUSANDSEP = 0x0017;
inline constexpr std::uint32_t LOCALE_SMONGROUPING = 0x0018;
inline constexpr std::uint32_t LOCALE_ICURRDIGITS = 0x0019;
inline constexpr std::uint32_t LOCALE_ICURRENCY = 0x001B;
inline constexpr std::uint32_t LOCALE_INEGCURR = 0x001C;
inline constexpr std::uint32_t LOCALE_SDATE = 0x001D;
inline constexpr std::uint32_t LOCALE_STIME = 0x001E;
inline constexpr std::uint32_t LOCALE_SSHORTDATE = 0x001F;
inline constexpr std::uint32_t LOCALE_SLONGDATE = 0x0020;
inline constexpr std::uint32_t LOCALE_IDATE = 0x0021;
inline constexpr std::uint32_t LOCALE_ITIME = 0x0023;
inline constexpr std::uint32_t LOCALE_S1159 = 0x0028;
inline constexpr std::uint32_t LOCALE_S2359 = 0x0029;
inline constexpr std::uint32_t LOCALE_SENGCOUNTRY = 0x1002;
inline constexpr std::uint32_t LOCALE_STIMEFORMAT = 0x1003;
inline constexpr std::uint32_t LOCALE_IDEFAULTANSICODEPAGE = 0x1004;
inline constexpr std::uint32_t LOCALE_INEGNUMBER = 0x1010;

// The current user's locale identifier (from the "Locale" value, e.g.
// "00000409" is 1033).
std::uint32_t GetUserDefaultLCID();
// Copies the locale value of type `type` with its terminating NUL into
// `buffer` of `size` characters and returns the count copied, NUL included.
// With size 0 it copies nothing and returns the size needed (the NUL
// counted). Returns 0 when the buffer is too small, the type is unknown or
// the locale is neither the user's (LOCALE_USER_DEFAULT, LOCALE_SYSTEM_DEFAULT
// or its own identifier) nor one of the profiles. LOCALE_NOUSEROVERRIDE reads
// the profile's own value instead of the user's.
int GetLocaleInfoA(std::uint32_t locale, std::uint32_t type, char* buffer, int size);

} // namespace vx::vb
