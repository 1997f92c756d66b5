// Windows1252.h - the edge between the system's Windows-1252 texts and the
// UTF-8 that SQLite and the ODBC driver store.
//
// Exports: ToUtf8, FromUtf8.
//
// Every text of the system is one byte per character in Windows-1252; only
// the stand-ins over UTF-8 libraries convert, here. A character that
// Windows-1252 cannot hold becomes "?".
#pragma once

#include <string>
#include <string_view>

namespace vx::ado {

// Windows-1252 bytes to UTF-8. The five bytes 1252 leaves undefined map to
// the C1 controls of the same value, so nothing is lost.
std::string ToUtf8(std::string_view cp1252);

// UTF-8 to Windows-1252; a character outside 1252, or a broken sequence,
// becomes "?".
std::string FromUtf8(std::string_view utf8);

} // namespace vx::ado
