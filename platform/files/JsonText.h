// JsonText.h - the text values of the JSON Lines files the system keeps in
// its root (the printer spools, the event log, the offline library's
// journal): one writer and one reader, so that every file spells a text the
// same way.
//
// Exports: AppendJsonText, ReadJsonText.
//
// Model. A system text is Windows-1252 bytes, one byte per character. The
// writer keeps every byte: '"' and '\' go behind a backslash, and every byte
// outside printable ASCII (below 0x20, 0x7F and above) is written as
// \u00xx (lower-case hex), so the file stays plain ASCII and any JSON
// reader takes it. The reader gives the bytes back: \u00xx is the byte xx,
// the short escapes (\n, \r, \t, \b, \f, \/, \", \\) what JSON says, and a
// \u escape above 00ff, which no system text holds, a "?".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vx::files {

// Appends `bytes` to `out` as one JSON string, quotes included.
void AppendJsonText(std::string& out, std::string_view bytes);

// Reads the JSON string that starts at text[at] (its opening quote) into
// `out` (appended) and moves `at` past its closing quote. Answers false,
// with `at` somewhere inside it, when no whole string stands there: no
// opening quote, no closing one, an escape cut short or one JSON does not
// know.
bool ReadJsonText(std::string_view text, std::size_t& at, std::string& out);

} // namespace vx::files
