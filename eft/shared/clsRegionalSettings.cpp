// clsRegionalSettings.cpp - the locale readers, conversions, formats and the
// host's version.
#include "eft/shared/clsRegionalSettings.h"

#include "eft/shared/SessionObjects.h"
#include "platform/files/FileSystemObject.h"
#include "platform/vb/Locale.h"
#include "platform/vb/Strings.h"

#include <vector>

namespace vx::eft {

namespace {

// Reads the user's locale settings as text, uses them to convert numbers and build number formats,
// and finds the version of a host library. The getters ask the system at each call through
// ReadLocale, whereas GlobalVal and GetDotSeparatedValue use the decimal separator stored by the
// constructor, so a locale changed later shows in the getters but not in those conversions.
// GetRMSVersion works through the shared registry object instead.
vb::Variant ReadLocale(std::uint32_t type) {
    const std::uint32_t locale = vb::GetUserDefaultLCID();
    // Called without a buffer, the function answers the size needed, terminating zero included;
    // the second call fills the buffer and the zero is cut off below. A failure of either call
    // gives an empty text.
    const int size = vb::GetLocaleInfoA(locale, type, nullptr, 0);
    if (size <= 0) return vb::Variant(std::string());
    std::vector<char> buffer(static_cast<std::size_t>(size), '\0');
    if (vb::GetLocaleInfoA(locale, type, buffer.data(), size) == 0) return vb::Variant(std::string());
    std::string text(buffer.data(), buffer.size());
    if (const auto nul = text.find('\0'); nul != std::string::npos) text.erase(nul);
    return vb::Variant(std::move(text));
}

bool EqualsZero(const vb::Variant& value) {
    // The comparison may yield no order at all; such a value counts as not zero and goes on to the
    // text conversion.
    const auto order = vb::Compare(value, vb::Variant(0));
    return order && *order == 0;
}

constexpr std::int16_t kZero = 0;

} // namespace

clsRegionalSettings::clsRegionalSettings() : decimalSeparator_(vb::CStr(DecimalSeparator())) {}

vb::Variant clsRegionalSettings::GetMeasurementSystem() const { return ReadLocale(vb::LOCALE_IMEASURE); }
vb::Variant clsRegionalSettings::GetDecimalSeparator() const { return ReadLocale(vb::LOCALE_SDECIMAL); }
vb::Variant clsRegionalSettings::GetDecimalDigits() const { return ReadLocale(vb::LOCALE_IDIGITS); }
vb::Variant clsRegionalSettings::CurrencySymbol() const { return ReadLocale(vb::LOCALE_SCURRENCY); }
vb::Variant clsRegionalSettings::GetCountry() const { return ReadLocale(vb::LOCALE_SENGCOUNTRY); }
vb::Variant clsRegionalSettings::DecimalSeparator() const { return ReadLocale(vb::LOCALE_SDECIMAL); }

vb::Variant clsRegionalSettings::GlobalVal(const vb::Variant& value) const {
    // Zero comes back as a 16-bit number, any other value as a text. With a comma as separator,
    // 12.5 is first turned into "12,5" and then into "12.5".
    if (EqualsZero(value)) return vb::Variant(kZero);
    return vb::Variant(vb::Replace(vb::CStr(value), decimalSeparator_, "."));
}

vb::Variant clsRegionalSettings::GetDotSeparatedValue(const vb::Variant& value) const {
    if (EqualsZero(value)) return vb::Variant(kZero);
    // The reverse direction: with a comma as separator, the text "12.5" becomes "12,5".
    return vb::Variant(vb::Replace(vb::CStr(value), ".", decimalSeparator_));
}

std::string clsRegionalSettings::FormatOf(char digit) const {
    const std::int16_t count = vb::CInt(GetDecimalDigits());
    // Two decimal digits give ".##" or ".00"; with none the format is the point alone.
    std::string format = ".";
    for (std::int16_t i = 0; i < count; ++i) format += digit;
    return format;
}

std::string clsRegionalSettings::ReportNumberFormat() const { return FormatOf('#'); }
std::string clsRegionalSettings::GeneralNumberFormat() const { return FormatOf('0'); }

vb::Variant clsRegionalSettings::GetRMSVersion() const {
    // The object created here stays in the shared variable for later users.
    if (!gobjRegistry) gobjRegistry = vb::MakeObject<clsRegistry>();
    std::string addIns;
    gobjRegistry->GetData(2, kHostPathKey, "AddIns", addIns);
    // Replaces the last seven characters of the value by the file name: "C:\Host\AddIns\" gives
    // "C:\Host\QSRules.dll". This relies on the value ending with its backslash.
    const std::string path = vb::Left(addIns, vb::Len(vb::Trim(addIns)) - 7) + "QSRules.dll";
    const auto fso = vb::MakeObject<files::FileSystemObject>();
    if (!fso->FileExists(path)) return vb::Variant();
    const std::string version = fso->GetFileVersion(path);
    // A version starting with "2" is cut to three characters, others to four: "2.0.1" gives "2.0"
    // and "1.30.2" gives "1.30".
    return vb::Variant(vb::Left(version, 1) == "2" ? vb::Left(version, 3) : vb::Left(version, 4));
}

} // namespace vx::eft
