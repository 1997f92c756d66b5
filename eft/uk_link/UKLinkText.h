// UKLinkText.h - the trace log and the translation table as the exchange
// procedures use them (private to eft/uk_link).
//
// Exports: LinkLog, LinkTranslate, VerificationTexts, kVerificationNeglected.
//
// Both work before the add-in's start-up has made its service objects: a
// line without a log object is dropped, a text without a translation table
// is shown as it stands.
#pragma once

#include <string>

namespace vx::eft {

// Appends `line` to the trace log (gobjLog.AppendNL).
void LinkLog(const std::string& line);

// The translation of `text` (gobjTranslate.TranslateString).
std::string LinkTranslate(const std::string& text);

// The texts of the verification results that characters 2 to 5 of a result
// code carry (security code, post code, house number, authorising entity;
// a missing or non-digit character reads as 0), each preceded by
// `separator`; a value that names nothing adds nothing. The table is the
// server result record's (TesselResult.cpp), which the link record shares.
std::string VerificationTexts(const std::string& resultCode, const std::string& separator);

// The message of a one-character result 5 or 6 while the register asks for
// the address or security-code check.
inline constexpr const char* kVerificationNeglected =
    "AVS/CV2 values neglected by Server: Either Server not configured for AVS/CV2 - OR - AVS/CV2 value not required "
    "for current Card/Transaction Type";

} // namespace vx::eft
