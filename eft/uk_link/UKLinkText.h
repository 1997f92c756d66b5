// UKLinkText.h - the trace log and the translation table as the exchange
// procedures use them (private to eft/uk_link).
//
// Exports: LinkLog, LinkTranslate.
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

} // namespace vx::eft
