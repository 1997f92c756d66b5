// Cp1252.h - Windows-1252 texts at the edge of the host file system.
//
// Exports: Utf8FromCp1252, Cp1252FromUtf8, FoldCase1252, EqualNoCase1252.
//
// Every system text is Windows-1252 bytes; the host's file names are UTF-8.
// Names cross that edge here: a byte becomes its Unicode character (the five
// bytes 1252 leaves undefined become the C1 controls of the same value, as
// Windows converts them, so every byte survives the round trip) and a host
// character outside 1252, or a byte that is not UTF-8, becomes "?".
// Letter case is compared as Windows compares file names: each 1252 letter
// against its capital.
#pragma once

#include <string>
#include <string_view>

namespace vx::files {

// The UTF-8 form of a Windows-1252 text; never fails.
std::string Utf8FromCp1252(std::string_view text);

// The Windows-1252 form of a UTF-8 text; characters outside 1252 and bytes
// that are not UTF-8 become "?".
std::string Cp1252FromUtf8(std::string_view text);

// The capital of a 1252 letter; any other byte unchanged.
unsigned char FoldCase1252(unsigned char c);

// True when the texts are equal without regard to letter case.
bool EqualNoCase1252(std::string_view a, std::string_view b);

} // namespace vx::files
