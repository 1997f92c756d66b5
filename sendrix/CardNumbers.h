// CardNumbers.h - the library's card number helpers: the track-2 test, the
// card number of a track-2 text, the check digit test and the apostrophe
// doubling of texts written into SQL literals.
//
// Exports: ParseTrackPan, TrackPan, CheckLuhn, DoubleQuotes, EscapeSqlText.
//
// Model: a transaction's PAN holds either a keyed card number or the whole
// track-2 text a reader gave: ";", 13 to 19 digits, "=" (at position 15 or
// later), four digits of expiry (year, month), further data, "?" and a check
// character "0" to "?". Only decimal digits count as numeric (no sign, no
// decimal point); the check digit test also takes a number with blanks
// around it.
#pragma once

#include <string>
#include <string_view>

namespace vx::sendrix {

// True when `text` is track-2 text in the form above. The month (the last two
// digits of the expiry) must be at most 12 and is not bounded below. An empty
// text raises 5 (invalid argument).
bool ParseTrackPan(std::string_view text);

// The card number of a track-2 text: from its second character up to the
// first "=". For texts ParseTrackPan accepts.
std::string TrackPan(std::string_view track);

// True when the card number, or the card number of a track-2 text, passes the
// mod 10 check digit test. Anything that is neither a number nor track-2
// text, the empty text included, is False.
bool CheckLuhn(std::string_view text);

// `text` with every apostrophe doubled. The two give the same result; both
// names are the library's own.
std::string DoubleQuotes(std::string_view text);
std::string EscapeSqlText(std::string_view text);

} // namespace vx::sendrix
