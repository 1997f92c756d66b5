// Codecs.cpp - BCD, hexadecimal, Base64, date and time conversions, the
// decomposition of records into text and the hexadecimal dump.
#include "utility/Codecs.h"

#include "utility/LogSinks.h"
#include "utility/Reports.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Converts raw bytes and numbers to text and back for packed decimal, hexadecimal, Base64, dates
// and times, and prints a hexadecimal dump. The packed decimal functions address half bytes by one
// running index through Nibble and SetNibble, while the date and time parsers cut their fields out
// with Digits. decode_asciihex and encode_asciihex wrap to_asciihex and from_asciihex. Output goes
// to buffers the caller supplies, except for decode_date and decode_time, whose thread-local texts
// are the only state kept between calls.
constexpr const char kNibbleText[] = "0123456789:+,-.?";
constexpr const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Nibble(const unsigned char* bcd, int k) { return k % 2 == 0 ? bcd[k / 2] >> 4 : bcd[k / 2] & 0x0F; }
// Changes one half of the byte and keeps the other, so neighbouring nibbles can be set in any
// order: 0xFF with k 0 and value 3 becomes 0x3F.
void SetNibble(unsigned char* bcd, int k, int value) {
    unsigned char& byte = bcd[k / 2];
    byte = k % 2 == 0 ? static_cast<unsigned char>((byte & 0x0F) | (value << 4))
                      : static_cast<unsigned char>((byte & 0xF0) | (value & 0x0F));
}

// 0-15 for 0-9 and the upper-case A-F; -1 for anything else.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

int Base64Value(char c) {
    // strchr also matches the terminating NUL and would answer 64 for it, hence the separate test.
    // Characters outside the alphabet, "=" among them, give 0 and so add no bits to a group.
    const char* at = std::strchr(kBase64, c);
    return c != '\0' && at != nullptr ? static_cast<int>(at - kBase64) : 0;
}

// The number in the `count` characters of `text` at `offset` (fewer where
// the text ends).
int Digits(const std::string& text, std::size_t offset, std::size_t count) {
    // substr throws when the offset lies past the end, so a missing field answers 0 here. atoi
    // stops at the first character that is not a digit.
    if (offset >= text.size()) return 0;
    return std::atoi(text.substr(offset, count).c_str());
}

} // namespace

extern "C" {

APIRET bcd_to_string(const unsigned char* bcd, int count, char* text, int size) {
    // Equality fails too, because the NUL needs its own place: a count of 3 needs a size of at
    // least 7.
    if (size <= 2 * count) return UTILITY_REPORT(65001, "bcd_to_string failed - destination too small"), 65001;
    for (int k = 0; k < 2 * count; ++k) text[k] = kNibbleText[Nibble(bcd, k)];
    text[2 * count] = '\0';
    return 0;
}

APIRET string_to_bcd(unsigned char* bcd, const char* text, int count) {
    // Nibbles the text does not reach stay F: "123" with a count of 2 gives 12 3F. A negative
    // count must not reach memset, where it would become a huge size.
    std::memset(bcd, 0xFF, static_cast<std::size_t>(count > 0 ? count : 0));
    // The low four bits undo kNibbleText, whose characters are ordered by them: "7" is 0x37 and
    // gives 7, "+" is 0x2B and gives 11, "?" is 0x3F and gives 15.
    for (int k = 0; k < 2 * count && text[k] != '\0' && text[k] != ' '; ++k) SetNibble(bcd, k, text[k] & 0x0F);
    return 0;
}

APIRET to_bcd(unsigned char* bcd, std::int32_t value, int count, int decimals) {
    // In 64 bits the smallest 32-bit value can be negated, and any 32-bit value can take nine
    // decimals without overflow.
    long long scaled = value;
    for (int d = 0; d < decimals; ++d) scaled *= 10;
    const bool negative = scaled < 0;
    const std::string digits = std::to_string(negative ? -scaled : scaled);
    // The sign takes one nibble: -5 with a count of 2 and 2 decimals becomes -500, which just
    // fills the room of 3 as D5 00.
    const int room = 2 * count - (negative ? 1 : 0);
    if (count <= 0 || static_cast<int>(digits.size()) > room) {
        return UTILITY_REPORT(65001, "to_bcd failed - destination too small"), 65001;
    }
    int k = 0;
    if (negative) SetNibble(bcd, k++, 0xD);
    // Zeros go between the sign and the digits, which keeps the number at the right end: -42 in
    // two bytes is D0 42.
    for (int pad = room - static_cast<int>(digits.size()); pad > 0; --pad) SetNibble(bcd, k++, 0);
    for (char digit : digits) SetNibble(bcd, k++, digit - '0');
    return 0;
}

APIRET from_bcd(std::int32_t* result, const unsigned char* bcd, int count, int decimals) {
    long long number = 0;
    bool negative = false;
    for (int k = 0; k < 2 * count; ++k) {
        const int nibble = Nibble(bcd, k);
        // C and D count as a sign only in the first place; later they end the number like any
        // other nibble above 9.
        if (k == 0 && (nibble == 0xC || nibble == 0xD)) {
            negative = nibble == 0xD;
            continue;
        }
        if (nibble > 9) break;
        // The digits beyond what a 32-bit result holds cannot be kept.
        if (number < 1'000'000'000'000LL) number = number * 10 + nibble;
    }
    // Dividing the magnitude before the sign is applied drops the extra decimals: D0 12 99 with 2
    // decimals goes from 1299 to 12 and is answered as -12.
    for (int d = 0; d < decimals; ++d) number /= 10;
    *result = static_cast<std::int32_t>(negative ? -number : number);
    return 0;
}

int to_asciihex(char* text, std::int32_t* length, const unsigned char* bytes, int count) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (int i = 0; i < count; ++i) {
        text[2 * i] = kHex[bytes[i] >> 4];
        text[2 * i + 1] = kHex[bytes[i] & 0x0F];
    }
    text[2 * (count > 0 ? count : 0)] = '\0';
    *length = 2 * count;
    return count;
}

void from_asciihex(unsigned char* bytes, std::int32_t* count, const char* text, int length) {
    int written = 0;
    // An odd length reads text[length], so that character must be readable. From encode_asciihex
    // it is the NUL, which makes "ABC" give AB FF.
    for (int i = 0; i < length; i += 2, ++written) {
        const int high = HexValue(text[i]);
        const int low = HexValue(text[i + 1]);
        bytes[written] = high < 0 || low < 0 ? 255 : static_cast<unsigned char>(high << 4 | low);
    }
    *count = written;
}

void decode_asciihex(const unsigned char* bytes, int count, char* text, std::int32_t* length) {
    if (count <= 0) return;
    // The work buffer lets `text` and `bytes` overlap: written in place, two characters for each
    // byte would overwrite input not yet read.
    char* work = static_cast<char*>(std::malloc(static_cast<std::size_t>(2 * count + 10)));
    if (work == nullptr) {
        ::event('2', __FILE__, __func__, __LINE__, 32051, "malloc failure");
        return;
    }
    std::int32_t produced = 0;
    to_asciihex(work, &produced, bytes, count);
    std::memcpy(text, work, static_cast<std::size_t>(produced) + 1);
    *length = produced;
    std::free(work);
}

void encode_asciihex(unsigned char* bytes, const char* text) {
    bytes[0] = 0;
    if (text[0] == '\0') return;
    std::int32_t count = 0;
    from_asciihex(bytes, &count, text, static_cast<int>(std::strlen(text)));
}

void encode_base64(char* text, int room, std::int32_t* length, const unsigned char* bytes, int count,
                   int line_length, int indent) {
    int at = 0;
    // `room` is counted down below as an estimate of what is left, so the real limit is kept apart
    // for `put`, which drops characters beyond it.
    const int size = room;
    auto put = [&](char c) {
        if (at < size) text[at++] = c;
    };
    int budget = line_length;
    int i = 0;
    for (; count - i >= 3 && room > 5; i += 3) {
        // Three bytes form 24 bits, cut into four 6-bit indexes from the top: 4D 61 6E gives 19,
        // 22, 5, 46, which is "TWFu".
        const unsigned value = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6) put(kBase64[(value >> shift) & 0x3F]);
        room -= 4;
        budget -= 4;
        // Breaks fall only between groups, so a line may run past the budget: a line_length of 10
        // goes 6, 2, -2 and breaks after 12 characters.
        if (budget <= 0) {
            put('\n');
            for (int b = 0; b < indent; ++b) put(' ');
            room -= indent + 1;
            budget = line_length;
        }
    }
    const int rest = count - i;
    // The loop may also have stopped for lack of room with three or more bytes left; those must
    // not be written as a padded last group.
    if (rest > 0 && rest < 3 && room > 5) {
        const unsigned value = bytes[i] << 16 | (rest == 2 ? bytes[i + 1] << 8 : 0);
        put(kBase64[(value >> 18) & 0x3F]);
        put(kBase64[(value >> 12) & 0x3F]);
        put(rest == 2 ? kBase64[(value >> 6) & 0x3F] : '=');
        put('=');
        put('\n');
    }
    *length = at;
}

void decode_base64(const char* text, unsigned char* bytes, int room, std::int32_t* count) {
    int written = 0;
    // `written` is at most room - 4 on entry, so the three bytes of a group fit without a further
    // check. A room of 4 takes one group, a room of 3 none.
    for (const char* at = text; at[0] != '\0' && at[1] != '\0' && written < room - 3;) {
        // A group cut short by the NUL reads its missing places as padding.
        const char third = at[2];
        // at[3] is read only when at[2] is not the NUL, which keeps the read inside the text.
        const char fourth = third == '\0' ? '\0' : at[3];
        const unsigned value = Base64Value(at[0]) << 18 | Base64Value(at[1]) << 12 | Base64Value(third) << 6 |
                               Base64Value(fourth);
        int produced = 3;
        // "TWE=" yields two bytes and "TQ==" one.
        if (third == '=' || third == '\0') --produced;
        if (fourth == '=' || fourth == '\0') --produced;
        for (int b = 0; b < produced; ++b) bytes[written++] = static_cast<unsigned char>(value >> (16 - 8 * b));
        // Stepping on by four from a short group would jump over the NUL.
        if (third == '\0' || fourth == '\0') break;
        at += 4;
    }
    *count = written;
}

// The date and time texts are kept for each thread: the agent proxy formats
// them on every calling thread, and a buffer shared by the process let two
// threads swap their texts.
char* decode_date(FT_DATE date) {
    thread_local char text[16];
    // The remainders hold each field to its width, so the text is always 8 characters and fits.
    std::snprintf(text, sizeof text, "%04d%02d%02d", date.year % 10000, date.month % 100, date.day % 100);
    return text;
}

void encode_date(FT_DATE* date, const char* text, int mask_flag, const char* mask) {
    *date = FT_DATE{};
    std::string field(text, strnlen(text, 9));
    if (mask_flag == 0) {
        if (field.size() > 8) field.resize(8);
        // Fields are peeled off the end, and a day is taken only from more than 6 characters.
        // "20240315" gives 15, then 3, then 2024; "202403" gives month 3 and year 2024 and leaves
        // the day 0.
        if (field.size() > 6) {
            date->day = static_cast<USHORT>(Digits(field, field.size() - 2, 2));
            field.resize(field.size() - 2);
        }
        if (field.size() > 2) {
            if (field.size() > 6) field.resize(6);
            date->month = static_cast<USHORT>(Digits(field, field.size() - 2, 2));
            field.resize(field.size() - 2);
        }
        if (!field.empty()) {
            int year = Digits(field, 0, field.size());
            if (year < 100) year += 2000;
            date->year = static_cast<USHORT>(year);
        }
        return;
    }
    const std::string layout(mask, strnlen(mask, 11));
    // A letter's position in the mask is the position of its field in the text: with DDMMYYYY,
    // "15032024" is read at 0, 2 and 4.
    const auto day = layout.find('D');
    const auto month = layout.find('M');
    date->day = static_cast<USHORT>(day == std::string::npos ? 1 : Digits(field, day, 2));
    date->month = static_cast<USHORT>(month == std::string::npos ? 1 : Digits(field, month, 2));
    const auto year = layout.find('Y');
    const auto years = std::count(layout.begin(), layout.end(), 'Y');
    if (years == 2) {
        date->year = static_cast<USHORT>(2000 + Digits(field, year, 2));
    } else if (years == 4) {
        date->year = static_cast<USHORT>(Digits(field, year, 4));
    } else if (years == 0) {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        ::localtime_r(&now, &local);
        date->year = static_cast<USHORT>(local.tm_year + 1900);
    }
}

char* decode_time(std::time_t value) {
    thread_local char text[20] = "00000000000000";
    std::tm local{};
    if (value != 0 && ::localtime_r(&value, &local) != nullptr) {
        // Formatting goes to a separate buffer so that a failed conversion leaves the thread's
        // last text whole. The length test also turns away years that do not have four digits; 15
        // bytes include the NUL.
        char produced[sizeof text];
        if (std::strftime(produced, sizeof produced, "%Y%m%d%H%M%S", &local) == 14) std::memcpy(text, produced, 15);
    }
    return text;
}

std::time_t encode_time(std::time_t* value, const char* text) {
    const std::size_t size = std::strlen(text);
    if (size < 14) return *value = -1;
    // Only the tail is read, so anything may stand before the 14 digits.
    const std::string last(text + size - 14, 14);
    std::tm local{};
    local.tm_year = Digits(last, 0, 4) - 1900;
    local.tm_mon = Digits(last, 4, 2) - 1;
    local.tm_mday = Digits(last, 6, 2);
    local.tm_hour = Digits(last, 8, 2);
    local.tm_min = Digits(last, 10, 2);
    local.tm_sec = Digits(last, 12, 2);
    // Summer time as the platform has it on that day.
    local.tm_isdst = -1;
    // mktime carries fields that are out of range into the next: 31 April becomes 1 May instead of
    // failing.
    return *value = std::mktime(&local);
}

struct tm* ft_date_to_localtime(const FT_DATE* date, struct tm* out) {
    *out = std::tm{};
    out->tm_mday = date->day;
    out->tm_mon = date->month - 1;
    out->tm_year = date->year - 1900;
    // The weekday and the day of the year stay 0, as nothing here computes them.
    out->tm_sec = 1;
    return out;
}

void display_dump(int level, const void* data, int count) {
    if (data == nullptr || count <= 0) return;
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::string prefix;
    for (int l = 0; l < level; ++l) prefix += "   |";
    if (level > 0) prefix += ' ';
    // Taking the line by value gives display_txt a writable buffer of its own and leaves `prefix`
    // untouched.
    auto show = [](std::string line) { display_txt(line.data()); };
    show(prefix + "--------------------HEXDUMP--------------------  ------ASCII-----");
    for (int start = 0; start < count; start += 16) {
        std::string line = prefix;
        // The row runs to 16 places even past the data, with three blanks for each missing byte,
        // so the ASCII column stays aligned.
        for (int i = start; i < start + 16; ++i) {
            char hex[4] = "   ";
            if (i < count) std::snprintf(hex, sizeof hex, "%02X ", bytes[i]);
            line += hex;
        }
        line += ' ';
        for (int i = start; i < start + 16; ++i) {
            // Control characters become dots; a NUL copied as it is would end the line early.
            line += i >= count ? ' ' : bytes[i] < 32 ? '.' : static_cast<char>(bytes[i]);
        }
        show(line);
    }
    show(prefix + "-----------------------------------------------  ----------------");
}

} // extern "C"
