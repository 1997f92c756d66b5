// RegFile.h - registry fixtures as REGEDIT4 text: import into the open root's
// registry and export a key tree, to seed host keys and hook lists and to
// compare states.
//
// Exports: RegFileError, ImportRegText, ImportRegFile, ExportRegText.
//
// The text (1252 bytes, lines ending CR LF or LF) starts with the line
// "REGEDIT4"; blank lines and lines starting with ";" are skipped. Then:
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Key]   creates the key and every key above it
//   [-HKEY_LOCAL_MACHINE\SOFTWARE\Key]  deletes the key with its tree
//   "Name"="text"                      REG_SZ, stored with its NUL
//   @="text"                           the key's default value
//   "Name"=dword:0000001e              REG_DWORD, eight hexadecimal digits
//   "Name"=hex:61,62 / hex(N):61,62    REG_BINARY / type N, bytes in hex
//   "Name"=-                           deletes the value
// In quoted texts "\\" stands for a backslash and "\"" for a quote; a hex list
// may go on over lines that end with "\". Root names are written in full.
// Export writes the same form, CR LF, a blank line after each key, keys in
// enumeration order depth first and values in their stored order; a text value
// uses the quoted form only when it is exactly a text and one NUL, every other
// REG_SZ the hex(1) form, so an export keeps the bytes exactly.
#pragma once

#include "platform/registry/Registry.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vx::registry {

// A fixture that does not parse, or a key it cannot write; line is the line
// of the text (1 = first), 0 when the failure is not tied to a line.
class RegFileError : public std::runtime_error {
public:
    RegFileError(int line, const std::string& message);
    int Line() const noexcept { return line_; }

private:
    int line_;
};

// Parses the whole text first, so a text that does not parse changes
// nothing, then applies it in order. Throws RegFileError for a line that does
// not parse or for a registry call that fails (with its status in the message).
void ImportRegText(std::string_view text);

// Imports the file at `file` (a host path). Throws RegFileError, also when
// the file cannot be read.
void ImportRegFile(const std::filesystem::path& file);

// The REGEDIT4 text of the key `path` below `root` and everything below it,
// key names spelled as stored. Throws RegFileError when the key is missing,
// or when a key or value name in the tree holds a line break (the text could
// not be imported back).
std::string ExportRegText(HKEY root, std::string_view path);

} // namespace vx::registry
