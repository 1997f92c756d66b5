// Windows1252.h - the system's one Windows-1252 character set: its Unicode
// characters, its letter case, and its conversion to and from UTF-8.
//
// Exports: CharToUnicode, UnicodeToChar, Upper1252, Lower1252,
// EqualNoCase1252, UpperWindows1252, Utf8FromWindows1252, Windows1252FromUtf8.
//
// Every system text is a string of Windows-1252 bytes; only the edges over
// UTF-8 libraries (the host file system, SQLite, pugixml, a terminal)
// convert, through here. The five bytes that 1252 leaves undefined (0x81,
// 0x8D, 0x8F, 0x90, 0x9D) map to the control characters of the same number,
// as Windows does, so every byte survives a round trip. A character that
// 1252 cannot hold becomes "?", and so does each malformed UTF-8 sequence.
// Letter case is Windows' for 1252: a-z, the accented small letters, s and z
// with caron, oe and y with diaeresis pair with their capitals.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vx::vb {

// The Unicode character (one UTF-16 unit) of a 1252 byte; never fails.
std::uint16_t CharToUnicode(unsigned char c);

// The 1252 byte of a Unicode character, '?' when 1252 has none.
char UnicodeToChar(std::uint32_t unit);

// The capital of a 1252 letter, and the small letter of a capital; any other
// byte unchanged.
unsigned char Upper1252(unsigned char c);
unsigned char Lower1252(unsigned char c);

// True when the texts are equal without regard to 1252 letter case.
bool EqualNoCase1252(std::string_view a, std::string_view b);

// Takes 1252 bytes; returns them with every letter upper-cased. Never fails.
std::string UpperWindows1252(std::string_view text);

// Takes 1252 bytes; returns the same text as UTF-8. Never fails.
std::string Utf8FromWindows1252(std::string_view text);

// Takes UTF-8; returns the text as 1252 bytes, "?" for each character 1252
// lacks and for each malformed sequence (a cut or overlong one, a stray
// continuation byte); reading resumes at the first byte that did not belong.
// Never fails.
std::string Windows1252FromUtf8(std::string_view text);

} // namespace vx::vb
