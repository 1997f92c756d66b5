// Strings.h - VB's string functions over Windows-1252 texts.
//
// Exports: UCase, LCase.
//
// Model: a text is a std::string of Windows-1252 bytes, one byte per VB
// character. Case mapping follows the 1252 letters (accented letters, Š, Œ,
// Ž, Ÿ included).
#pragma once

#include <string>
#include <string_view>

namespace vx::vb {

std::string UCase(std::string_view text);
std::string LCase(std::string_view text);

} // namespace vx::vb
