// clsRegionalSettings.h - number conventions of the current user's locale,
// number texts between the locale's decimal separator and the dot, number
// format texts, and the classic host's version from its business-rules file.
//
// Exports: clsRegionalSettings, kHostPathKey.
//
// Model: the locale readers ask Windows afresh at every call
// (GetUserDefaultLCID, then GetLocaleInfoA with a size probe and a buffer of
// that size) and answer a variant holding the text, "" when the call fails.
// The decimal separator used by GlobalVal and GetDotSeparatedValue is read
// once, when the instance is made, as the original does. The host's version
// is the file version of "QSRules.dll" in the folder above the host's add-ins
// folder (registry "AddIns"), cut to "2.0"-style (first character "2") or
// "1.30"-style text.
//
// No member catches run-time errors: a digit count that is no number raises
// 13 in the format members, an "AddIns" value shorter than 7 characters
// raises 5 in GetRMSVersion.
#pragma once

#include "platform/vb/Object.h"
#include "platform/vb/Variant.h"

#include <cstdint>
#include <string>

namespace vx::eft {

// The host's key holding its add-ins folder (value "AddIns").
inline constexpr const char* kHostPathKey =
    "SOFTWARE\\Microsoft\\Retail Management System\\Dozez Ezezezedud\\Manager\\Path";

class clsRegionalSettings : public vb::Object {
public:
    // Reads and keeps the locale's decimal separator.
    clsRegionalSettings();

    // LOCALE_IMEASURE: "0" metric, "1" U.S. measures.
    vb::Variant GetMeasurementSystem() const;
    // LOCALE_SDECIMAL.
    vb::Variant GetDecimalSeparator() const;
    // 0 (a 16-bit whole number) for a value equal to 0 (Empty too); else the
    // value's text with every kept decimal separator replaced by ".".
    vb::Variant GlobalVal(const vb::Variant& value) const;
    // LOCALE_IDIGITS.
    vb::Variant GetDecimalDigits() const;
    // LOCALE_SCURRENCY.
    vb::Variant CurrencySymbol() const;
    // LOCALE_SENGCOUNTRY.
    vb::Variant GetCountry() const;
    // "." and one "#" per locale digit.
    std::string ReportNumberFormat() const;
    // "." and one "0" per locale digit.
    std::string GeneralNumberFormat() const;
    // 0 for a value equal to 0; else the value's text with every "."
    // replaced by the kept decimal separator.
    vb::Variant GetDotSeparatedValue(const vb::Variant& value) const;
    // LOCALE_SDECIMAL, as GetDecimalSeparator.
    vb::Variant DecimalSeparator() const;
    // The version text of the host's "QSRules.dll" ("2.0", "1.30"), or Empty
    // when the file is not there. Reads "AddIns" through gobjRegistry,
    // creating it when it is Nothing.
    vb::Variant GetRMSVersion() const;

private:
    std::string FormatOf(char digit) const;
    std::string decimalSeparator_;
};

} // namespace vx::eft
