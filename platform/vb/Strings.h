// Strings.h - VB's string functions over Windows-1252 texts.
//
// Exports: Len, Left, Right, Mid, MidAssign (the Mid statement), InStr,
// InStrRev, Trim, LTrim, RTrim, UCase, LCase, Replace, Split, Join, String,
// Space, Asc, Chr, AscW, ChrW, StrReverse, StrComp, LSet, RSet (fixed-length
// blank-filled fields), CharToUnicode, UnicodeToChar.
//
// Model: a text is a std::string of Windows-1252 bytes, one byte per VB
// character, and positions count from 1 as in VB. Binary comparison compares
// bytes; text comparison compares the 1252 letters without regard to case
// (accented letters, Š, Œ, Ž, Ÿ included). Trim and its kin remove blanks
// (spaces) only, not tabs or line ends. Invalid positions and lengths raise 5
// as the runtime does. A Null argument is the caller's to handle (these take
// texts, as VB's "$" forms do).
#pragma once

#include "platform/vb/Variant.h"
#include "platform/vb/Windows1252.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vx::vb {

// Mid's length when the rest of the text is wanted.
inline constexpr std::int32_t kToEnd = -1;

std::int32_t Len(std::string_view text);
// The first / last `length` characters (all when longer); raise 5 for a
// negative length.
std::string Left(std::string_view text, std::int32_t length);
std::string Right(std::string_view text, std::int32_t length);
// From 1-based `start`, `length` characters or kToEnd for the rest; "" when
// start is past the end. Raises 5 for start < 1 or a negative length.
std::string Mid(std::string_view text, std::int32_t start, std::int32_t length = kToEnd);
// The Mid statement: overwrites characters of `target` from `start` with
// those of `replacement` (at most `length`), never changing its length.
// Raises 5 for start < 1 or start past the end.
void MidAssign(std::string& target, std::int32_t start, std::string_view replacement,
               std::int32_t length = kToEnd);

// The 1-based position of `find` in `text` from `start`, or 0. An empty
// `find` gives start; a start past the end gives 0; start < 1 raises 5.
std::int32_t InStr(std::int32_t start, std::string_view text, std::string_view find,
                   CompareMethod compare = CompareMethod::Binary);
std::int32_t InStr(std::string_view text, std::string_view find, CompareMethod compare = CompareMethod::Binary);
// The last position of `find` that ends at or before `start` (-1: the end).
std::int32_t InStrRev(std::string_view text, std::string_view find, std::int32_t start = -1,
                      CompareMethod compare = CompareMethod::Binary);

std::string Trim(std::string_view text);
std::string LTrim(std::string_view text);
std::string RTrim(std::string_view text);
std::string UCase(std::string_view text);
std::string LCase(std::string_view text);

// VB's Replace: replaces up to `count` (-1: all) occurrences of `find`,
// searching from `start`. As the runtime does, the result begins at `start`:
// the characters before it are dropped. Raises 5 for start < 1 or count < -1.
std::string Replace(std::string_view text, std::string_view find, std::string_view replaceWith,
                    std::int32_t start = 1, std::int32_t count = -1, CompareMethod compare = CompareMethod::Binary);
// VB's Split: a String array from lower bound 0 of the pieces between
// delimiters (at most `limit` pieces, -1: all, the last holding the rest).
// An empty text gives an empty array (UBound -1); an empty delimiter gives
// the whole text as one piece. Raises 5 for limit < -1.
VbArray Split(std::string_view text, std::string_view delimiter = " ", std::int32_t limit = -1,
              CompareMethod compare = CompareMethod::Binary);
// The elements of a 1-dimensional array as texts (CStr), joined.
std::string Join(const VbArray& items, std::string_view delimiter = " ");

// `count` copies of a character given by code (0-255) or as the first
// character of a text. Raise 5 for a negative count, a code outside 0-255 or
// an empty text.
std::string String(std::int32_t count, int charCode);
std::string String(std::int32_t count, std::string_view character);
std::string Space(std::int32_t count);

// The 1252 code (0-255) of the first character; raises 5 for "".
int Asc(std::string_view text);
// The character of a 1252 code; raises 5 outside 0-255.
std::string Chr(int code);
// The UTF-16 code unit of the first character (the euro sign 0x80 gives
// 0x20AC); raises 5 for "".
int AscW(std::string_view text);
// The 1252 character of a UTF-16 code unit, "?" when 1252 has none; raises 5
// outside -32768..65535 (negative values are taken as their 16-bit form).
std::string ChrW(int code);

std::string StrReverse(std::string_view text);
// -1, 0 or 1; Binary by bytes, Text without regard to case; Database raises
// 5 (there is no database host here).
int StrComp(std::string_view a, std::string_view b, CompareMethod compare = CompareMethod::Binary);

// A fixed-length field of `width` characters: the text left-aligned (LSet)
// or right-aligned (RSet), cut to the width or filled with blanks.
std::string LSet(std::string_view text, std::int32_t width);
std::string RSet(std::string_view text, std::int32_t width);

} // namespace vx::vb
