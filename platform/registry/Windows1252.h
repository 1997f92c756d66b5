// Windows1252.h - conversion between the system's Windows-1252 text and UTF-8,
// and the upper-casing the registry uses to compare names.
//
// Exports: Utf8FromWindows1252, Windows1252FromUtf8, UpperWindows1252.
//
// Every system text is a string of Windows-1252 bytes; only the edges over
// UTF-8 libraries (SQLite, pugixml, a terminal) convert. The five bytes that
// 1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the control
// characters of the same number, as Windows does, so every byte survives a
// round trip. A character that 1252 cannot hold becomes "?", and so does a
// malformed UTF-8 sequence.
#pragma once

#include <string>
#include <string_view>

namespace vx::registry {

// Takes 1252 bytes; returns the same text as UTF-8. Never fails.
std::string Utf8FromWindows1252(std::string_view text);

// Takes UTF-8; returns the text as 1252 bytes, "?" for each character 1252
// lacks or each malformed sequence. Never fails.
std::string Windows1252FromUtf8(std::string_view text);

// Takes 1252 bytes; returns them upper-cased as Windows upper-cases names:
// a-z, the accented small letters and the small s/z with caron, oe and
// y with diaeresis. Never fails.
std::string UpperWindows1252(std::string_view text);

} // namespace vx::registry
