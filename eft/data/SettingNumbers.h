// SettingNumbers.h - the add-in's numeric settings read from their text.
//
// Exports: IntegerSetting, LongSetting.
//
// Model. A setting is kept as text (the registry, the settings table); the
// procedures that need its number convert it as VB's CInt and CLng do. A
// text that is no number, or one out of the number's range, raises the same
// run-time error (13 Type mismatch, 6 Overflow) with a description that names
// the setting and the text it holds, so the error box and the log say which
// setting to correct.
#pragma once

#include <cstdint>
#include <string>

namespace vx::eft {

// `text` of setting `name` as an Integer (CInt) / a Long (CLng). Raises 13 or
// 6 naming the setting and its value.
std::int16_t IntegerSetting(const std::string& name, const std::string& text);
std::int32_t LongSetting(const std::string& name, const std::string& text);

} // namespace vx::eft
