// Codecs.h - the small conversions between byte values and texts that the
// payment libraries use: packed decimal (BCD), hexadecimal text, Base64,
// dates and times, the mask-driven decomposition of a record into text and
// the hexadecimal dump to the log.
//
// Exports (C names): bcd_to_string, string_to_bcd, to_bcd, from_bcd,
// to_asciihex, from_asciihex, decode_asciihex, encode_asciihex,
// encode_base64, decode_base64, decode_date, encode_date, decode_time,
// encode_time, ft_date_to_localtime, decompose, display_dump; the date
// record FT_DATE.
//
// The names run against the usual sense on purpose, as every caller expects:
// for the hexadecimal and the date and time functions a name beginning with
// decode turns a value into text and one beginning with encode turns text
// into a value. Base64 keeps the usual sense (encode_base64 makes text).
//
// BCD: two nibbles a byte, first nibble high; 0-9 digits, a first nibble C
// plus and D minus, F fills. Hexadecimal texts are upper case. Date text
// "%04d%02d%02d" (year, month, day); time text "%Y%m%d%H%M%S" in local
// time. Failures are reported through `event` (class '5', 65001) before the
// code is answered; bad characters turn into the values stated below.
#pragma once

#include "utility/SystemLayer.h"

#include <cstdint>
#include <ctime>

extern "C" {

// Day, month (1 to 12), four-digit year.
struct FT_DATE {
    USHORT day;
    USHORT month;
    USHORT year;
};

// Each nibble becomes one character of "0123456789:+,-.?". `size` must be
// greater than twice `count`, else 65001.
APIRET bcd_to_string(const unsigned char* bcd, int count, char* text, int size);

// At most 2n characters of `text`, up to the first blank: character k fills
// nibble k with its low four bits; the other nibbles are F. Answers 0.
APIRET string_to_bcd(unsigned char* bcd, const char* text, int count);

// `value` times ten `decimals` times, as 2n digits, or D and 2n - 1 digits
// when negative. 65001 when the magnitude needs more digits.
APIRET to_bcd(unsigned char* bcd, std::int32_t value, int count, int decimals);

// Reads the sign and the digits up to the first other nibble, then divides
// by ten `decimals` times (toward zero). Answers 0.
APIRET from_bcd(std::int32_t* result, const unsigned char* bcd, int count, int decimals);

// Two upper-case digits a byte, NUL-terminated; *length becomes 2n. Answers n.
int to_asciihex(char* text, std::int32_t* length, const unsigned char* bytes, int count);

// A byte for each pair of characters; a pair holding anything but 0-9 and
// A-F gives 255. For an odd length the last pair takes the character after
// the length as its second. *count becomes the number of bytes written.
void from_asciihex(unsigned char* bytes, std::int32_t* count, const char* text, int length);

// to_asciihex through a work buffer: the text and its NUL, *length 2n.
// A count of 0 does nothing.
void decode_asciihex(const unsigned char* bytes, int count, char* text, std::int32_t* length);

// Clears the first byte, then from_asciihex over the whole text.
void encode_asciihex(unsigned char* bytes, const char* text);

// Four characters for every three bytes. A line feed and `indent` blanks
// follow a group that uses up the line budget of `line_length` (0 or less
// breaks after every group); a last short group ends in its pad characters
// and a line feed. A group is written only while more than 5 characters of
// room remain; what does not fit is cut off. No NUL is added.
void encode_base64(char* text, int room, std::int32_t* length, const unsigned char* bytes, int count,
                   int line_length, int indent);

// Four characters at a time, up to the NUL and while the bytes written stay
// below room - 3; each "=" in a group's third or fourth place gives one byte
// fewer. *count becomes the number of bytes written.
void decode_base64(const char* text, unsigned char* bytes, int room, std::int32_t* count);

// The date text of `date` in a buffer of the calling thread, overwritten by
// its next call.
char* decode_date(FT_DATE date);

// The record from `text` (cut to 9 characters; the record is cleared
// first). Mask flag 0: day, month and year from the end of the text, a
// two-digit year in this century. Otherwise the mask's first D, first M and
// its Y run place the fields (DDMMYY, YYYYMMDD...); a missing day or month
// is 1, a mask without Y takes the current year.
void encode_date(FT_DATE* date, const char* text, int mask_flag, const char* mask);

// The 14-digit local time text of `value` in a buffer of the calling thread.
// A value of 0 or one that cannot be converted leaves the thread's last text
// ("00000000000000" before its first conversion).
char* decode_time(std::time_t value);

// The last 14 characters of `text` as a local time; the value is stored in
// *value and answered (-1 when it cannot be represented, or for a text
// shorter than 14 characters).
std::time_t encode_time(std::time_t* value, const char* text);

// Clears *out, then sets the day of the month, the month - 1, the year - 1900
// and the seconds to 1. Answers out.
struct tm* ft_date_to_localtime(const FT_DATE* date, struct tm* out);

// Formats the fields of the record `data` into `text` as `mask` says:
//   field  <type><sep><offset>,"<pre>"<sep>"<post>";   types S US L UU F D X P
//          B<size>,"<pre>"<sep>"<post>";  Z<size>,...  (raw bytes, address)
//   group  $<c>"<pre>"<sep> elements )<c>"<post>"<c>
// Clears the first four bytes of `text`, then appends. A ")" ends the
// elements of a group: *position grows by the mask position after it.
// Answers 0 or 65001 (reported with the mask offset of the fault).
APIRET decompose(char* text, const char* mask, const void* data, int* position);

// A hexadecimal dump through display_txt: heading, one line for 16 bytes,
// closing line, each after "   |" for every indent level (and a blank when
// the level is above 0). Null data or a count of 0 writes nothing.
void display_dump(int level, const void* data, int count);

} // extern "C"
