// modSessionTokens.h - the text token readers of the session module: one
// shared buffer from which callers take a delimited record one field per
// call.
//
// Exports: GetNextToken, GetLastCharBeforeEquals, ResetTokenBuffer.
//
// Model. The buffer holds the text being read and the 1-based position at
// which the next token starts. A call with a text replaces the buffer for
// every caller in the process; a call with Null reads on. Nothing clears the
// buffer; an empty token ends a caller's loop, so an empty field and the end
// of the text read alike. The position addresses any text length (the
// original's 16-bit position broke texts over 32,767 characters).
#pragma once

#include <string>

#include "platform/vb/Variant.h"

namespace vx::eft {

// The next token of the buffer. `vText` not Null starts a new buffer with
// its text at position 1; `strDelim` (one or more characters) is searched
// from the position exactly; the token is the text up to it (the rest of the
// text when it is missing, "" past the end), and the position moves past the
// delimiter. A run-time error (a `vText` that is no text, for instance)
// shows its description in an OK box and answers the token as it stood.
std::string GetNextToken(const vb::Variant& vText, const std::string& strDelim);

// The last character of the text before its first "=" ("" when that part is
// empty); the buffer then holds `strText` with the position after the "=",
// so GetNextToken(Null, ...) reads the value.
std::string GetLastCharBeforeEquals(const std::string& strText);

// Empties the buffer, as in a freshly loaded add-in (tests).
void ResetTokenBuffer();

} // namespace vx::eft
