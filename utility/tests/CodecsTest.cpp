// CodecsTest.cpp - BCD, hexadecimal, Base64, date and time conversions,
// the decomposition masks and the hexadecimal dump, with the events their
// failures write.
#include "utility/Codecs.h"

#include "utility/tests/LogTest.h"

#include <gtest/gtest.h>

#include <barrier>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace vx::utility {
namespace {

// Calls the conversion routines on fixed inputs and compares their outputs, return codes and error
// messages with expected text. SetUp starts the library and notes in started_ how much standard
// error already holds, so that the dump tests see their own output alone. The two table tests
// instead take the length of standard error before each row and look at what that row added. The
// last test uses two threads and a barrier to show whose text a returned pointer refers to.
class CodecsTest : public testing::LogTest {
protected:
    void SetUp() override {
        // The base fixture has to be set up before Start, and started_ is taken after it. Taken
        // earlier, anything the start writes would land in Shown() and break the exact comparisons
        // of the dump tests.
        LogTest::SetUp();
        // The failures' events (classes '2' and '5') are shown.
        ASSERT_EQ(Start({{"logging.show_level_1", 1}, {"logging.show_level_4", 1}}), 0u);
        started_ = ErrSoFar().size();
    }
    // Standard error since the library started.
    std::string Shown() { return Err().substr(started_); }
    std::size_t started_ = 0;

    // Bytes as upper-case hexadecimal, for comparing with the table.
    static std::string Hex(const unsigned char* bytes, int count) {
        std::string text;
        // Two digits and the terminator. The bytes must be unsigned: a signed char holding 0xAB
        // would be widened to FFFFFFAB and cut to "FF" by snprintf.
        char pair[3];
        for (int i = 0; i < count; ++i) {
            std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
            text += pair;
        }
        return text;
    }
    static std::string Hex(const std::string& bytes) {
        return Hex(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    }
};

// One conversion with its expectation. run folds outputs and return code into one string, so a
// single comparison covers them. A null event is a check of its own: the row must then write
// nothing to standard error.
struct CodecRow {
    const char* id;
    std::function<std::string()> run; // the outputs and the code as one text
    std::string expected;
    const char* event; // the failure's message, or null
};

TEST_F(CodecsTest, ConversionsGiveTheirTextsValuesAndCodes) {
    const std::vector<CodecRow> rows = {
        {"to_asciihex", [] {
             // 171 is 0xAB, so the text is "00AB". count receives the 4 characters written, while
             // the return value is 2, the number of bytes converted.
             const unsigned char bytes[] = {0, 171};
             char text[8];
             std::int32_t count = 0;
             const int n = to_asciihex(text, &count, bytes, 2);
             return std::string(text) + " " + std::to_string(count) + " " + std::to_string(n);
         }, "00AB 4 2", nullptr},
        {"from_asciihex", [] {
             unsigned char bytes[4] = {};
             std::int32_t count = 0;
             from_asciihex(bytes, &count, "00AB", 4);
             return Hex(bytes, count);
         }, "00AB", nullptr},
        {"from_asciihex-lower-case", [] {
             unsigned char bytes[4] = {};
             std::int32_t count = 0;
             // A pair with one unusable digit gives FF for the whole byte: "0g" becomes FF
             // although 0 is valid. "ab" becomes FF too, because lower-case letters are not
             // accepted as digits.
             from_asciihex(bytes, &count, "0gab", 4);
             return Hex(bytes, count);
         }, "FFFF", nullptr},
        {"from_asciihex-odd-length-reads-the-NUL", [] {
             unsigned char bytes[4] = {};
             std::int32_t count = 0;
             // Three characters still make two bytes: "1A" gives 1A, then "7" is paired with the
             // literal's terminator and gives FF. An odd length therefore reads one character past
             // the stated count, which must exist.
             from_asciihex(bytes, &count, "1A7", 3);
             return Hex(bytes, count);
         }, "1AFF", nullptr},
        {"decode_asciihex", [] {
             const unsigned char bytes[] = {0x12, 0xEF, 0x00};
             // The filler shows that a terminator is written after the six digits; without it the
             // text would run on into the x characters. The zero as last byte shows that the
             // count, not a zero byte, ends the input.
             char text[16] = "xxxxxxxxxxxxxx";
             std::int32_t length = 0;
             decode_asciihex(bytes, 3, text, &length);
             return std::string(text) + " " + std::to_string(length);
         }, "12EF00 6", nullptr},
        {"decode_asciihex-of-nothing-leaves-the-outputs", [] {
             char text[4] = "abc";
             std::int32_t length = 7;
             // With a count of 0 neither output is written, not even a terminator or a length of
             // 0, so a caller has to initialise both beforehand.
             decode_asciihex(nullptr, 0, text, &length);
             return std::string(text) + " " + std::to_string(length);
         }, "abc 7", nullptr},
        {"encode_asciihex", [] {
             unsigned char bytes[4] = {9, 9, 9, 9};
             // Five digits fill three bytes: C0, FF, and FF for the lone E, which becomes neither
             // 0E nor E0. The fourth byte keeps its 9, so nothing is written past the last started
             // pair.
             encode_asciihex(bytes, "C0FFE");
             return Hex(bytes, 4);
         }, "C0FFFF09", nullptr},
        {"encode_asciihex-of-empty-clears-the-first-byte", [] {
             unsigned char bytes[2] = {9, 9};
             // Empty text still writes one zero byte, so the destination needs room for at least
             // one byte. The second byte keeps its 9.
             encode_asciihex(bytes, "");
             return Hex(bytes, 2);
         }, "0009", nullptr},
        {"bcd_to_string", [] {
             // The half-bytes 1 D A B C E F 0 cover the six non-decimal values: D is "-", A is
             // ":", B is "+", C is ",", E is "." and F is "?".
             const unsigned char bcd[] = {0x1D, 0xAB, 0xCE, 0xF0};
             char text[9];
             // Four bytes give eight characters, and the ninth place is for the terminator.
             const APIRET rc = bcd_to_string(bcd, 4, text, 9);
             return std::string(text) + " " + std::to_string(rc);
         }, "1-:+,.?0 0", nullptr},
        {"bcd_to_string-buffer-of-twice-the-count", [] {
             const unsigned char bcd[] = {0x1D};
             char text[2] = "x";
             // The size must be twice the count plus one: one byte needs 3, so 2 is refused. The
             // text is still "x" afterwards, which shows that the size is checked before anything
             // is written.
             return std::to_string(bcd_to_string(bcd, 1, text, 2)) + text;
         }, "65001x", "bcd_to_string failed - destination too small"},
        {"to_bcd-positive", [] {
             unsigned char bcd[2];
             // Digits are right-aligned and padded with zeros on the left: 123 in two bytes is 01
             // 23.
             const APIRET rc = to_bcd(bcd, 123, 2, 0);
             return Hex(bcd, 2) + " " + std::to_string(rc);
         }, "0123 0", nullptr},
        {"to_bcd-negative", [] {
             unsigned char bcd[2];
             // A negative value puts D in the first half-byte, ahead of the padding zeros, so two
             // bytes hold D, 0, 1, 2.
             const APIRET rc = to_bcd(bcd, -12, 2, 0);
             return Hex(bcd, 2) + " " + std::to_string(rc);
         }, "D012 0", nullptr},
        {"to_bcd-decimals", [] {
             unsigned char bcd[3];
             // The last argument is a number of decimals: 45 with 2 decimals is stored as 4500,
             // and in three bytes that reads 00 45 00.
             const APIRET rc = to_bcd(bcd, 45, 3, 2);
             return Hex(bcd, 3) + " " + std::to_string(rc);
         }, "004500 0", nullptr},
        {"to_bcd-too-small", [] {
             unsigned char bcd[2] = {};
             // 12345 has five digits, but two bytes offer four half-bytes.
             return std::to_string(to_bcd(bcd, 12345, 2, 0));
         }, "65001", "to_bcd failed - destination too small"},
        {"to_bcd-negative-too-small", [] {
             unsigned char bcd[2] = {};
             // The four digits alone would fill both bytes, which leaves no half-byte for the D of
             // the sign.
             return std::to_string(to_bcd(bcd, -1234, 2, 0));
         }, "65001", "to_bcd failed - destination too small"},
        {"from_bcd-negative", [] {
             const unsigned char bcd[] = {0xD0, 0x12};
             std::int32_t value = 0;
             // The leading D makes the value negative and the zero after it adds nothing: D0 12 is
             // -12, the reverse of the to_bcd row for the same number.
             const APIRET rc = from_bcd(&value, bcd, 2, 0);
             return std::to_string(value) + " " + std::to_string(rc);
         }, "-12 0", nullptr},
        {"from_bcd-ends-at-the-fill-and-divides", [] {
             const unsigned char bcd[] = {0xC1, 0x23, 0x4F, 0x56};
             std::int32_t value = 0;
             // The leading C leaves the value positive, and the digits 1 2 3 4 are read up to the
             // F. 1234 with 2 decimals is divided by 100 and cut to 12. Had reading gone on past
             // the F, the 56 would have given 1234.
             from_bcd(&value, bcd, 4, 2);
             return std::to_string(value);
         }, "12", nullptr},
        {"string_to_bcd", [] {
             unsigned char bcd[3];
             // Unlike to_bcd, text is left-aligned and the free half-bytes are filled with F, the
             // value at which from_bcd stops reading.
             const APIRET rc = string_to_bcd(bcd, "123", 3);
             return Hex(bcd, 3) + " " + std::to_string(rc);
         }, "123FFF 0", nullptr},
        {"string_to_bcd-stops-at-a-blank-and-cuts", [] {
             unsigned char bcd[2];
             // The blank ends the digits after the 4, so 56 is not taken over. The next call drops
             // the fifth digit of 98765 and keeps 9876, with no message written, whereas to_bcd
             // refuses a number that is too long.
             string_to_bcd(bcd, "4 56", 2);
             std::string first = Hex(bcd, 2);
             string_to_bcd(bcd, "98765", 2);
             return first + " " + Hex(bcd, 2);
         }, "4FFF 9876", nullptr},
        {"encode_base64-three-bytes", [] {
             char text[16];
             std::int32_t length = 0;
             // The arguments after the input are its byte count, the characters per line and the
             // indent of continuation lines. A full group of three bytes ends without padding and,
             // as the result shows, without a line break.
             encode_base64(text, 16, &length, reinterpret_cast<const unsigned char*>("abc"), 3, 76, 0);
             return std::string(text, length);
         }, "YWJj", nullptr},
        {"encode_base64-one-byte", [] {
             char text[16];
             std::int32_t length = 0;
             // A padded last group is followed by a line break, and length counts it: "YQ==" and
             // the break make 5.
             encode_base64(text, 16, &length, reinterpret_cast<const unsigned char*>("a"), 1, 76, 0);
             return std::string(text, length);
         }, "YQ==\n", nullptr},
        {"encode_base64-line-budget-and-indent", [] {
             char text[64];
             std::int32_t length = 0;
             // With 8 characters per line, abcdef fills the first line as YWJjZGVm. Then come a
             // break and an indent of 2 blanks, ghi as Z2hp, and j as the padded group ag== with
             // its closing break.
             encode_base64(text, 64, &length, reinterpret_cast<const unsigned char*>("abcdefghij"), 10, 8, 2);
             return std::string(text, length);
         }, "YWJjZGVm\n  Z2hpag==\n", nullptr},
        {"encode_base64-out-of-room-is-cut-off", [] {
             char text[16];
             std::int32_t length = 0;
             // Nine bytes need 12 characters but the room is 9. One group is written, although a
             // second would end at 8, and length reports the 4 characters produced. The cut shows
             // in the length alone; no message is written.
             encode_base64(text, 9, &length, reinterpret_cast<const unsigned char*>("abcdefghi"), 9, 76, 0);
             return std::string(text, length);
         }, "YWJj", nullptr},
        {"decode_base64", [] {
             unsigned char bytes[16];
             std::int32_t count = 0;
             decode_base64("YWJj", bytes, 16, &count);
             return std::string(reinterpret_cast<char*>(bytes), count);
         }, "abc", nullptr},
        {"decode_base64-padding", [] {
             unsigned char bytes[16];
             std::int32_t count = 0;
             // ZA== carries a single byte and ZGU= carries two, so count must shrink with the
             // padding: 3 + 1 = 4 here and 3 + 2 = 5 in the next call.
             decode_base64("YWJjZA==", bytes, 16, &count);
             std::string first(reinterpret_cast<char*>(bytes), count);
             decode_base64("YWJjZGU=", bytes, 16, &count);
             return first + " " + std::string(reinterpret_cast<char*>(bytes), count);
         }, "abcd abcde", nullptr},
        {"decode_base64-stops-below-room-less-three", [] {
             unsigned char bytes[16];
             std::int32_t count = 0;
             // A room of 7 gives a limit of 7 - 3 = 4: decoding goes on at counts 0 and 3 and
             // stops at 6. The last three bytes are left out without a message.
             decode_base64("YWJjZGVmZ2hp", bytes, 7, &count);
             return std::string(reinterpret_cast<char*>(bytes), count);
         }, "abcdef", nullptr},
        {"encode_date-year-first", [] {
             FT_DATE date{};
             // With 0 as third argument the text is read year first and the mask is not needed.
             encode_date(&date, "20070308", 0, "");
             return std::to_string(date.day) + "." + std::to_string(date.month) + "." + std::to_string(date.year);
         }, "8.3.2007", nullptr},
        {"encode_date-two-digit-year", [] {
             FT_DATE date{};
             // Four characters are read as a two-digit year and a month, not as the year 703: 07
             // becomes 2007, 03 is March, and the day comes out as 0.
             encode_date(&date, "0703", 0, "");
             return std::to_string(date.day) + "." + std::to_string(date.month) + "." + std::to_string(date.year);
         }, "0.3.2007", nullptr},
        {"encode_date-mask-DDMMYY", [] {
             FT_DATE date{};
             // With 1 as third argument the letters of the mask say where day, month and year
             // stand; two Y again give a year in the 2000s.
             encode_date(&date, "080307", 1, "DDMMYY");
             return std::to_string(date.day) + "." + std::to_string(date.month) + "." + std::to_string(date.year);
         }, "8.3.2007", nullptr},
        {"encode_date-mask-YYYYMMDD", [] {
             FT_DATE date{};
             encode_date(&date, "20070308", 1, "YYYYMMDD");
             return std::to_string(date.day) + "." + std::to_string(date.month) + "." + std::to_string(date.year);
         }, "8.3.2007", nullptr},
        {"encode_date-mask-three-Y-leaves-the-year", [] {
             FT_DATE date{};
             // A run of three Y is not taken as a year, so the zero from date{} remains while day
             // and month are still set.
             encode_date(&date, "0803007", 1, "DDMMYYY");
             return std::to_string(date.day) + "." + std::to_string(date.month) + "." + std::to_string(date.year);
         }, "8.3.0", nullptr},
        {"decode_date", [] { return std::string(decode_date(FT_DATE{8, 3, 2007})); }, "20070308", nullptr},
        {"ft_date_to_localtime", [] {
             const FT_DATE date{8, 3, 2007};
             std::tm out{};
             // The hour is preset to show that the routine overwrites it with 0. In the result the
             // month counts from 0 (March is 2), the year from 1900 (2007 is 107), and the seconds
             // are 1, not 0.
             out.tm_hour = 5;
             const std::tm* answered = ft_date_to_localtime(&date, &out);
             return std::to_string(out.tm_mday) + " " + std::to_string(out.tm_mon) + " " +
                    std::to_string(out.tm_year) + " " + std::to_string(out.tm_sec) + " " +
                    std::to_string(out.tm_hour) + (answered == &out ? " same" : " other");
         }, "8 2 107 1 0 same", nullptr},
        {"encode_time-decode_time-round-trip", [] {
             std::time_t value = 0;
             // The text has 16 characters and the date and time take the last 14, so the leading
             // "xx" is skipped. Comparing the text after a round trip avoids naming a numeric
             // time, which can depend on the time zone.
             const std::time_t answered = encode_time(&value, "xx20070308142530");
             return std::string(decode_time(value)) + (answered == value ? " same" : " other");
         }, "20070308142530 same", nullptr},
        {"encode_time-short-text", [] {
             std::time_t value = 0;
             // Text too short for a date and time gives -1 both as return value and through the
             // pointer, so the caller's previous value is lost.
             const std::time_t answered = encode_time(&value, "2007");
             return std::to_string(answered) + " " + std::to_string(value);
         }, "-1 -1", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // Standard error keeps growing over the whole loop, so the length before the call marks
        // where this row's own messages begin.
        const std::string before = ErrSoFar();
        EXPECT_EQ(row.run(), row.expected);
        const std::string reported = ErrSoFar().substr(before.size());
        if (row.event != nullptr) {
            EXPECT_NE(reported.find(row.event), std::string::npos) << reported;
        } else {
            EXPECT_EQ(reported, "");
        }
    }
}

TEST_F(CodecsTest, TheDumpWritesHeadingLinesAndClosing) {
    unsigned char data[20];
    // Gives A to P for the first 16 bytes and 2, 3, 4 for the next ones. The last byte is replaced
    // by 200 to have a value above the ASCII range.
    for (int i = 0; i < 20; ++i) data[i] = static_cast<unsigned char>(i < 16 ? 'A' + i : i - 14);
    data[19] = 200;
    // Twenty bytes make a line of 16 and a line of 4, which is padded so the text column stays
    // aligned. Bytes 2 to 4 appear as dots, but 200 is passed through unchanged.
    display_dump(0, data, 20);
    // Neither a length of 0 nor null data writes anything, not even the heading; the exact
    // comparison below would fail on one extra line.
    display_dump(0, data, 0);
    display_dump(0, nullptr, 20);
    EXPECT_EQ(Shown(), "--------------------HEXDUMP--------------------  ------ASCII-----\n"
                     "41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50  ABCDEFGHIJKLMNOP\n"
                     "02 03 04 C8                                      ...\xC8            \n"
                     "-----------------------------------------------  ----------------\n");
}

TEST_F(CodecsTest, TheDumpIndentsItsLinesByLevel) {
    const unsigned char data[] = {'x'};
    // Level 2 puts two bars in front of the heading, the data line and the closing line alike.
    display_dump(2, data, 1);
    EXPECT_EQ(Shown(), "   |   | --------------------HEXDUMP--------------------  ------ASCII-----\n"
                     "   |   | 78                                               x               \n"
                     "   |   | -----------------------------------------------  ----------------\n");
}

// One mask with its expected code, text, message and position. Offsets in the messages count
// characters of the mask from 0.
struct MaskRow {
    const char* id;
    std::string mask;
    APIRET rc;
    std::string text;  // appended on success
    const char* event; // the failure's message
    int position;      // the caller's position afterwards (it starts at 100)
};

TEST_F(CodecsTest, DecompositionMasksFormatTheirFieldsOrNameTheFault) {
    unsigned char data[24] = {};
    data[0] = 'O';
    data[1] = 'K';
    const std::int16_t minusFive = -5;
    // The values are copied in because offsets 6, 10 and 14 are not aligned for their types. The
    // layout is: text at 0, then numbers at 2, 4, 6, 10 and 14, ending at 22 of the 24 bytes.
    std::memcpy(data + 2, &minusFive, 2);
    // Above the signed 16-bit range, so reading it as signed would print -536. The 4000000000
    // further down does the same for 32 bits and would print -294967296.
    const std::uint16_t big = 65000;
    std::memcpy(data + 4, &big, 2);
    const std::int32_t long_ = -70000;
    std::memcpy(data + 6, &long_, 4);
    const std::uint32_t ulong = 4000000000u;
    std::memcpy(data + 10, &ulong, 4);
    const double half = 0.5;
    std::memcpy(data + 14, &half, 8);
    const std::string longText(99, 'q');
    // A field is a type, an offset into the data, a text before and a text after: S:2,"[":"]";
    // reads the -5 at offset 2 and gives [-5]. In B2 the number is a length, so it takes the bytes
    // OK. A failing mask leaves the text empty, even where an earlier field was valid. The
    // position moves when a closing parenthesis ends the call: ten characters and the parenthesis
    // make 111.
    const std::vector<MaskRow> rows = {
        {"S", R"(S:2,"[":"]";)", 0, "[-5]", nullptr, 100},
        {"all-numbers", R"(S:2,"s=":" ";  US:4,"u=":" "; L:6,"l=":" "; UU:10,"uu=":" "; D:14,"d=":" "; X:14,"x=":"";)",
         0, "s=-5 u=65000 l=-70000 uu=4000000000 d=0.5 x=0.5", nullptr, 100},
        {"raw-bytes", R"(B2,"<":">";)", 0, "<OK>", nullptr, 100},
        {"group", R"($("{":S:2,"":"";)x"}";)", 0, "{-5}", nullptr, 100},
        {"escaped-quote-and-percent", R"(S:2,"\"100%% ":"\"";)", 0, "\"100% -5\"", nullptr, 100},
        {"per-cent-conversions-stay-text", R"(S:2,"%s%n":"%x";)", 0, "%s%n-5%x", nullptr, 100},
        {"closing-ends-the-call", R"(S:2,"":"";)rest)", 0, "-5", nullptr, 100 + 11},
        {"bad-designator", R"(S:2,"":""; Q:2,"":"";)", 65001, "", "bad <type_designator> at offset 11 in decomposition mask",
         100},
        {"missing-comma", R"(S:2x"":"";)", 65001, "", "syntax error at offset 3 in decomposition mask", 100},
        {"missing-semicolon", R"(S:2,"":"",)", 65001, "", "syntax error at offset 9 in decomposition mask", 100},
        {"missing-quote", R"(S:2,x:"";)", 65001, "", "syntax error at offset 4 in decomposition mask", 100},
        {"unclosed-quote", R"(S:2,"[:)", 65001, "", "incomplete decomposition mask", 100},
        {"ends-after-designator", "S", 65001, "", "incomplete decomposition mask", 100},
        {"unclosed-group", R"($("{":S:2,"":"";)", 65001, "", "incomplete decomposition mask", 100},
        {"pre-format-too-long", "S:2,\"" + longText + "\":\"\";", 65001, "",
         "pre-format at offset 4 in decomposition mask cannot exceed 99 characters", 100},
        {"post-format-too-long", "S:2,\"\":\"" + longText + "\";", 65001, "",
         "post-format at offset 7 in decomposition mask cannot exceed 99 characters", 100},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        const std::string before = ErrSoFar();
        char text[512];
        // The buffer holds no terminator, so the comparison works only if decompose starts at the
        // first character and ends the text itself, also when it fails.
        std::memset(text, 'z', sizeof text);
        int position = 100;
        EXPECT_EQ(decompose(text, row.mask.c_str(), data, &position), row.rc);
        EXPECT_EQ(std::string(text), row.text);
        EXPECT_EQ(position, row.position);
        const std::string reported = ErrSoFar().substr(before.size());
        if (row.event != nullptr) {
            EXPECT_NE(reported.find(row.event), std::string::npos) << reported;
        }
    }
}

// Each thread keeps its own date and time texts: a second thread's
// conversion no longer overwrites the text the first one holds.
TEST_F(CodecsTest, DateAndTimeTextsSharedBetweenThreadsNoLongerSwap) {
    // Two meetings are needed: at the first the first thread's texts exist, at the second the
    // other thread has finished its own conversions.
    std::barrier step(2);
    std::string firstDate, firstTime, freshTime;
    std::thread first([&] {
        const char* date = decode_date(FT_DATE{8, 3, 2007});
        std::time_t value = 0;
        const char* time = decode_time(encode_time(&value, "20070308142530"));
        step.arrive_and_wait(); // the other thread converts now
        step.arrive_and_wait();
        // The pointers are turned into strings after the second meeting. Copied before it, they
        // would match even if both threads shared one buffer.
        firstDate = date;
        firstTime = time;
    });
    std::thread second([&] {
        step.arrive_and_wait();
        // Must come before this thread's other conversions: with 0 as argument decode_time returns
        // the text the thread already has, which is fourteen zeros on a fresh thread.
        freshTime = decode_time(0);
        decode_date(FT_DATE{31, 12, 1999});
        std::time_t value = 0;
        decode_time(encode_time(&value, "19991231235959"));
        step.arrive_and_wait();
    });
    // The strings are written by the threads, so they may be read here only after both have ended.
    first.join();
    second.join();
    EXPECT_EQ(firstDate, "20070308");
    EXPECT_EQ(firstTime, "20070308142530");
    EXPECT_EQ(freshTime, "00000000000000");
    std::time_t value = 0;
    // Copied into a string, since the next call may return the same buffer. There 0 again means
    // the last text of this thread, not the start of 1970.
    const std::string last = decode_time(encode_time(&value, "20070308142530"));
    EXPECT_EQ(std::string(decode_time(0)), last);
}

} // namespace
} // namespace vx::utility
