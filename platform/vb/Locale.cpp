// Locale.cpp - regional settings: profiles, reading them from the settings
// store, and GetLocaleInfoA.
#include "platform/vb/Locale.h"

#include "platform/vb/SettingsStore.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

namespace vx::vb {

namespace {

using Values = std::vector<std::pair<std::string, std::string>>;

// One built-in locale. The lcid must agree with the hexadecimal "Locale" text in values (1033 is
// 00000409, 3082 is 00000C0A): FindProfile matches the number, while Parse derives the user's
// identifier from the text.
struct Profile {
    const char* name;
    std::uint32_t lcid;
    Values values;
};

// The regional settings of the three profiles, by Windows value name, as a
// fresh Windows installation of that locale has them.
const std::vector<Profile>& Profiles() {
    // Built once and never changed, so pointers returned by FindProfile stay valid. The en-US list
    // also decides which names ReadValues asks the store for: a name added only to another profile
    // would be written by ApplyLocaleProfile but not read back.
    static const std::vector<Profile> profiles = {
        {"en-US", 1033,
         {{"Locale", "00000409"}, {"LocaleName", "en-US"}, {"sLanguage", "ENU"}, {"sCountry", "United States"},
          {"iCountry", "1"}, {"sList", ","}, {"iMeasure", "1"}, {"iPaperSize", "1"}, {"sDecimal", "."},
          {"sThousand", ","}, {"sGrouping", "3;0"}, {"iDigits", "2"}, {"iLZero", "1"}, {"iNegNumber", "1"},
          {"sNativeDigits", "0123456789"}, {"sCurrency", "$"}, {"sMonDecimalSep", "."}, {"sMonThousandSep", ","},
          {"sMonGrouping", "3;0"}, {"iCurrDigits", "2"}, {"iCurrency", "0"}, {"iNegCurr", "0"},
          {"sShortDate", "M/d/yyyy"}, {"sLongDate", "dddd, MMMM d, yyyy"}, {"sDate", "/"}, {"iDate", "0"},
          {"sTimeFormat", "h:mm:ss tt"}, {"sShortTime", "h:mm tt"}, {"sTime", ":"}, {"iTime", "0"},
          {"iTLZero", "0"}, {"s1159", "AM"}, {"s2359", "PM"}, {"iFirstDayOfWeek", "6"}}},
        {"en-GB", 2057,
         {{"Locale", "00000809"}, {"LocaleName", "en-GB"}, {"sLanguage", "ENG"}, {"sCountry", "United Kingdom"},
          {"iCountry", "44"}, {"sList", ","}, {"iMeasure", "0"}, {"iPaperSize", "9"}, {"sDecimal", "."},
          {"sThousand", ","}, {"sGrouping", "3;0"}, {"iDigits", "2"}, {"iLZero", "1"}, {"iNegNumber", "1"},
          {"sNativeDigits", "0123456789"}, {"sCurrency", "\xA3"}, {"sMonDecimalSep", "."},
          {"sMonThousandSep", ","}, {"sMonGrouping", "3;0"}, {"iCurrDigits", "2"}, {"iCurrency", "0"},
          {"iNegCurr", "1"}, {"sShortDate", "dd/MM/yyyy"}, {"sLongDate", "dd MMMM yyyy"}, {"sDate", "/"},
          {"iDate", "1"}, {"sTimeFormat", "HH:mm:ss"}, {"sShortTime", "HH:mm"}, {"sTime", ":"}, {"iTime", "1"},
          {"iTLZero", "1"}, {"s1159", "AM"}, {"s2359", "PM"}, {"iFirstDayOfWeek", "0"}}},
        {"es-ES", 3082,
         {{"Locale", "00000C0A"}, {"LocaleName", "es-ES"}, {"sLanguage", "ESN"}, {"sCountry", "Spain"},
          {"iCountry", "34"}, {"sList", ";"}, {"iMeasure", "0"}, {"iPaperSize", "9"}, {"sDecimal", ","},
          {"sThousand", "."}, {"sGrouping", "3;0"}, {"iDigits", "2"}, {"iLZero", "1"}, {"iNegNumber", "1"},
          {"sNativeDigits", "0123456789"}, {"sCurrency", "\x80"}, {"sMonDecimalSep", ","},
          {"sMonThousandSep", "."}, {"sMonGrouping", "3;0"}, {"iCurrDigits", "2"}, {"iCurrency", "3"},
          {"iNegCurr", "8"}, {"sShortDate", "dd/MM/yyyy"}, {"sLongDate", "dddd, d' de 'MMMM' de 'yyyy"},
          {"sDate", "/"}, {"iDate", "1"}, {"sTimeFormat", "H:mm:ss"}, {"sShortTime", "H:mm"}, {"sTime", ":"},
          {"iTime", "1"}, {"iTLZero", "0"}, {"s1159", ""}, {"s2359", ""}, {"iFirstDayOfWeek", "0"}}},
    };
    return profiles;
}

// Ignores case, so "EN-us" finds en-US. Returns null for an unknown name, which callers taking
// outside names must test.
const Profile* FindProfile(std::string_view name) {
    for (const auto& p : Profiles()) {
        if (UCase(p.name) == UCase(name)) return &p;
    }
    return nullptr;
}

const Profile* FindProfile(std::uint32_t lcid) {
    for (const auto& p : Profiles()) {
        if (p.lcid == lcid) return &p;
    }
    return nullptr;
}

// The whole text must be a number: "2" gives 2, while "", "2x", " 2" and a value too large for int
// all give the fallback.
int ToInt(const std::string& text, int fallback) {
    int value = fallback;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return fallback;
    return value;
}

// Turns name and text pairs into a LocaleInfo. The values are moved in first because the lookups
// below search info->values, and they stay there for GetLocaleInfoA to answer from.
std::unique_ptr<LocaleInfo> Parse(Values values) {
    auto info = std::make_unique<LocaleInfo>();
    info->values = std::move(values);
    const LocaleInfo defaults;
    // The fallback is for an absent name only. A value that is present but empty is kept, so with
    // es-ES, whose s1159 is "", the am text becomes "" and not "AM". The first match wins, and the
    // result is a copy.
    auto text = [&](const char* name, const std::string& fallback) {
        for (const auto& [n, v] : info->values) {
            if (UCase(n) == UCase(name)) return v;
        }
        return fallback;
    };
    // An absent name and a text that is not a number both end at the same fallback.
    auto number = [&](const char* name, int fallback) { return ToInt(text(name, std::to_string(fallback)), fallback); };
    std::string locale = text("Locale", "00000409");
    std::uint32_t lcid = 0;
    // Base 16 without a prefix: "00000809" gives 2057. Anything left over after the digits makes
    // the next line use the default identifier.
    auto [end, ec] = std::from_chars(locale.data(), locale.data() + locale.size(), lcid, 16);
    info->lcid = (ec == std::errc() && end == locale.data() + locale.size()) ? lcid : defaults.lcid;
    info->decimal = text("sDecimal", defaults.decimal);
    info->thousand = text("sThousand", defaults.thousand);
    info->digits = number("iDigits", defaults.digits);
    info->leadingZero = number("iLZero", defaults.leadingZero);
    info->negNumber = number("iNegNumber", defaults.negNumber);
    info->currency = text("sCurrency", defaults.currency);
    info->currDigits = number("iCurrDigits", defaults.currDigits);
    info->currPositive = number("iCurrency", defaults.currPositive);
    info->currNegative = number("iNegCurr", defaults.currNegative);
    // The monetary separators fall back to the ordinary ones just read, not to the defaults, so
    // decimal and thousand must be set before these two lines.
    info->monDecimal = text("sMonDecimalSep", info->decimal);
    info->monThousand = text("sMonThousandSep", info->thousand);
    info->shortDate = text("sShortDate", defaults.shortDate);
    info->longDate = text("sLongDate", defaults.longDate);
    info->timeFormat = text("sTimeFormat", defaults.timeFormat);
    info->dateSeparator = text("sDate", defaults.dateSeparator);
    info->timeSeparator = text("sTime", defaults.timeSeparator);
    info->am = text("s1159", defaults.am);
    info->pm = text("s2359", defaults.pm);
    info->measure = number("iMeasure", defaults.measure);
    info->country = text("sCountry", defaults.country);
    return info;
}

// The mutex guards history, while current can be read without it. History holds pointers, so
// growth of the vector moves those and not the LocaleInfo objects that callers refer to.
struct LocaleState {
    std::mutex mutex;
    // Every LocaleInfo ever made stays alive, so references handed out by
    // CurrentLocale never dangle; reloads are rare.
    std::vector<std::unique_ptr<LocaleInfo>> history;
    // Null until the first load, afterwards the newest entry of history.
    std::atomic<const LocaleInfo*> current{nullptr};
};

LocaleState& State() {
    static LocaleState state;
    return state;
}

// The user's values: the store's, with the en-US value for any it lacks.
Values ReadValues() {
    SettingsStore& store = CurrentSettingsStore();
    Values values;
    // Walks the en-US names, so the result has each of them once and in that order, whatever else
    // the store's key contains. The pointer needs no test because en-US is in the built-in table.
    for (const auto& [name, fallback] : FindProfile("en-US")->values) {
        auto stored = store.ReadText(kInternationalKey, name);
        values.emplace_back(name, stored ? *stored : fallback);
    }
    return values;
}

// The value name answering a LOCALE_* type, or null for a type not served.
const char* ValueNameOf(std::uint32_t type) {
    // The names returned here must exist in the profile lists; otherwise Lookup yields "" and the
    // caller gets an empty answer instead of a failure. LOCALE_ILANGUAGE and
    // LOCALE_IDEFAULTANSICODEPAGE are missing because GetLocaleInfoA answers them itself.
    switch (type) {
    case LOCALE_SABBREVLANGNAME: return "sLanguage";
    case LOCALE_ICOUNTRY: return "iCountry";
    case LOCALE_SCOUNTRY: return "sCountry";
    case LOCALE_SENGCOUNTRY: return "sCountry";
    case LOCALE_SLIST: return "sList";
    case LOCALE_IMEASURE: return "iMeasure";
    case LOCALE_SDECIMAL: return "sDecimal";
    case LOCALE_STHOUSAND: return "sThousand";
    case LOCALE_SGROUPING: return "sGrouping";
    case LOCALE_IDIGITS: return "iDigits";
    case LOCALE_ILZERO: return "iLZero";
    case LOCALE_INEGNUMBER: return "iNegNumber";
    case LOCALE_SCURRENCY: return "sCurrency";
    case LOCALE_SMONDECIMALSEP: return "sMonDecimalSep";
    case LOCALE_SMONTHOUSANDSEP: return "sMonThousandSep";
    case LOCALE_SMONGROUPING: return "sMonGrouping";
    case LOCALE_ICURRDIGITS: return "iCurrDigits";
    case LOCALE_ICURRENCY: return "iCurrency";
    case LOCALE_INEGCURR: return "iNegCurr";
    case LOCALE_SDATE: return "sDate";
    case LOCALE_STIME: return "sTime";
    case LOCALE_SSHORTDATE: return "sShortDate";
    case LOCALE_SLONGDATE: return "sLongDate";
    case LOCALE_IDATE: return "iDate";
    case LOCALE_ITIME: return "iTime";
    case LOCALE_S1159: return "s1159";
    case LOCALE_S2359: return "s2359";
    case LOCALE_STIMEFORMAT: return "sTimeFormat";
    default: return nullptr;
    }
}

// Does for a bare value list what LocaleInfo::Value does for a LocaleInfo, since a profile's
// values have no LocaleInfo around them.
std::string Lookup(const Values& values, const char* name) {
    for (const auto& [n, v] : values) {
        if (UCase(n) == UCase(name)) return v;
    }
    return {};
}

} // namespace

std::string LocaleInfo::Value(std::string_view name) const {
    for (const auto& [n, v] : values) {
        if (UCase(n) == UCase(name)) return v;
    }
    return {};
}

const LocaleInfo& CurrentLocale() {
    LocaleState& s = State();
    // The usual path takes no lock. The acquire load pairs with the release store in ReloadLocale,
    // so a thread that sees the pointer also sees the finished LocaleInfo.
    if (const LocaleInfo* info = s.current.load(std::memory_order_acquire)) return *info;
    // Two threads may both get here on first use. Each then loads its own LocaleInfo, and both
    // stay in history, so either reference remains valid.
    ReloadLocale();
    return *s.current.load(std::memory_order_acquire);
}

void ReloadLocale() {
    // The store is read and parsed before the mutex is taken, so the lock covers only the
    // publishing, and an exception from the store leaves the former settings in use.
    auto info = Parse(ReadValues());
    LocaleState& s = State();
    std::lock_guard lock(s.mutex);
    s.history.push_back(std::move(info));
    // Published only once history owns the object, so a reader cannot get a pointer that nothing
    // keeps alive.
    s.current.store(s.history.back().get(), std::memory_order_release);
}

std::vector<std::pair<std::string, std::string>> LocaleProfile(std::string_view name) {
    const Profile* p = FindProfile(name);
    return p ? p->values : Values{};
}

void ApplyLocaleProfile(std::string_view name) {
    const Profile* p = FindProfile(name);
    // Checked before the first write, so an unknown name leaves the store as it was.
    if (!p) Raise(5);
    SettingsStore& store = CurrentSettingsStore();
    for (const auto& [n, v] : p->values) store.WriteText(kInternationalKey, n, v);
    // A single reload after the last write, so the LocaleInfo it builds has the whole profile.
    // References obtained earlier still show the old settings; callers must ask CurrentLocale
    // again.
    ReloadLocale();
}

std::uint32_t GetUserDefaultLCID() { return CurrentLocale().lcid; }

int GetLocaleInfoA(std::uint32_t locale, std::uint32_t type, char* buffer, int size) {
    bool noOverride = (type & LOCALE_NOUSEROVERRIDE) != 0;
    // The flag is removed before the type is compared: 0x8000000E becomes 0x000E, LOCALE_SDECIMAL,
    // with noOverride set.
    type &= ~LOCALE_NOUSEROVERRIDE;
    const LocaleInfo& user = CurrentLocale();
    // The two default identifiers and 0 stand for the user's locale; any other number is taken
    // literally.
    std::uint32_t lcid = (locale == LOCALE_USER_DEFAULT || locale == LOCALE_SYSTEM_DEFAULT || locale == 0)
                             ? user.lcid
                             : locale;
    const Profile* profile = FindProfile(lcid);
    const Values* values = nullptr;
    // With es-ES as the user's locale, 3082 reads the user's values including changes, 3082 with
    // the flag reads the built-in profile, and 1033 reads the en-US profile. An identifier that is
    // not a profile works only when it is the user's and the flag is absent.
    if (lcid == user.lcid && !noOverride) values = &user.values;
    else if (profile) values = &profile->values;
    if (!values || size < 0) return 0;

    std::string answer;
    if (type == LOCALE_ILANGUAGE) {
        char hex[8];
        // Four hexadecimal digits, so 1033 gives "0409". The mask keeps the identifier's upper
        // bits out, and the text with its NUL fits in the array.
        std::snprintf(hex, sizeof hex, "%04X", lcid & 0xFFFFu);
        answer = hex;
    } else if (type == LOCALE_IDEFAULTANSICODEPAGE) {
        answer = "1252";
    } else if (const char* name = ValueNameOf(type)) {
        answer = Lookup(*values, name);
    } else {
        return 0;
    }
    // Counts the NUL: "0409" needs 5, so a size of 5 succeeds, while 4 returns 0 and leaves the
    // buffer untouched.
    int needed = static_cast<int>(answer.size()) + 1;
    if (size == 0) return needed;
    if (!buffer || size < needed) return 0;
    // c_str() ends in a NUL, so copying needed bytes brings the terminator along.
    std::memcpy(buffer, answer.c_str(), static_cast<std::size_t>(needed));
    return needed;
}

} // namespace vx::vb
