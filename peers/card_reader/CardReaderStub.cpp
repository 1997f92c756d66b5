// CardReaderStub.cpp - the stand-in card-reader library. Every entry point
// reads "card_reader.script" in the folder VX_CARD_READER_FOLDER names,
// appends one line with its name and arguments to "card_reader.calls"
// there, writes what the script gives and answers the script's result.
//
// Script lines ("key value...", one a line, read afresh on every call):
//   <entry point> <code>          the entry point's result (0 without one)
//   handle|key|selection|status N the number that attach, key, account
//                                 selection and arm write
//   card|terminal|completion OFFSET TEXT
//                                 a text at OFFSET of the record filled
//   serial ITEM LENGTH PRESENT TEXT
//                                 serial item 1 to 3
//   track N TEXT                  track 1 to 3 of a magnetic-stripe read
//   bytes TEXT                    the output bytes of auxiliary details and
//                                 PIN block, the text's characters
#include "ftbroker/ReaderRecords.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using u32 = std::uint32_t;

// Without the variable, both files are looked for in the process's current directory. The variable
// is consulted on every call, so a change made between two calls takes effect at once.
std::string Folder() {
    const char* folder = std::getenv("VX_CARD_READER_FOLDER");
    return folder == nullptr ? std::string(".") : std::string(folder);
}

// Keys that may occur several times go to records in the order of the file. Everything else goes
// to values, where a later line with the same key replaces the earlier one.
struct Script {
    std::map<std::string, std::string> values;                  // key -> rest of the line
    std::vector<std::pair<std::string, std::string>> records;   // "card 12" -> text
};

// When the script file is missing the loop does not run and the result is empty: every entry point
// then answers 0 and fills in no text.
Script Read() {
    Script script;
    std::ifstream file(Folder() + "/card_reader.script");
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream in(line);
        std::string key;
        in >> key;
        std::string rest;
        // A key with nothing after it leaves rest empty, which Number later reads as 0.
        std::getline(in >> std::ws, rest);
        if (key == "card" || key == "terminal" || key == "completion" || key == "serial" || key == "track") {
            // Only the first blank splits, so the text keeps its inner blanks: "card 12 AB CD"
            // becomes where "card 12" and text "AB CD". Without a blank the whole rest belongs to
            // where and the text is empty.
            const std::size_t blank = rest.find(' ');
            std::string where = key + " " + rest.substr(0, blank);
            std::string text = blank == std::string::npos ? "" : rest.substr(blank + 1);
            // The order of insertion matters to the users of this list: Fill and FillSerial let a
            // later line overwrite an earlier one, while Track stops at the first match.
            script.records.emplace_back(where, text);
        } else {
            script.values[key] = rest;
        }
    }
    return script;
}

// The value is read as a signed 64-bit number and then cut to 32 bits, so a script may give
// negative codes: -1 becomes 4294967295. Text that does not start with a number reads as 0.
u32 Number(const Script& script, const std::string& key) {
    const auto found = script.values.find(key);
    return found == script.values.end() ? 0 : static_cast<u32>(std::strtoll(found->second.c_str(), nullptr, 10));
}

// An absent key gives an empty string, so callers copy nothing and report a length of 0.
std::string Text(const Script& script, const std::string& key) {
    const auto found = script.values.find(key);
    return found == script.values.end() ? std::string() : found->second;
}

// Append mode keeps the lines of earlier calls. The stream is a temporary that closes at the end
// of the statement, so the line is handed to the system before the entry point goes on.
void Record(const std::string& line) {
    std::ofstream(Folder() + "/card_reader.calls", std::ios::app) << line << "\n";
}

// Reading ends at the first zero byte or after 64 bytes, whichever comes first, so a longer
// argument is logged only in part.
std::string Bytes(const unsigned char* bytes) {
    if (bytes == nullptr) return "(null)";
    return std::string(reinterpret_cast<const char*>(bytes), strnlen(reinterpret_cast<const char*>(bytes), 64));
}

// A std::string cannot be built from a null pointer, so null is logged as a word of its own.
std::string Str(const char* text) { return text == nullptr ? "(null)" : std::string(text); }

// Writes the script's texts of `kind` into a record of `size` bytes.
void Fill(const Script& script, const std::string& kind, unsigned char* record, std::size_t size) {
    // Lines are applied in script order, so where two texts overlap the later one wins. Bytes that
    // no line covers keep what the caller put there.
    for (const auto& [where, text] : script.records) {
        // With start position 0, rfind matches only at the beginning. The blank belongs to the
        // prefix, so a kind never matches a longer key that starts with the same letters.
        if (where.rfind(kind + " ", 0) != 0) continue;
        // The offset starts after the kind and its blank: in "card 12" that is index 5, giving 12.
        const std::size_t offset = std::strtoul(where.c_str() + kind.size() + 1, nullptr, 10);
        if (offset >= size) continue;
        // The copy is cut at the end of the record: in a record of 100 bytes, a text of 10
        // characters at offset 96 writes 4. No terminating zero is added.
        const std::size_t length = text.size() < size - offset ? text.size() : size - offset;
        std::memcpy(record + offset, text.data(), length);
    }
}

void FillSerial(const Script& script, reader_serial_items* items) {
    for (const auto& [where, text] : script.records) {
        if (where.rfind("serial ", 0) != 0) continue;
        const int item = std::atoi(where.c_str() + 7);
        // Items count from 1 in the script but from 0 in the array. Other numbers, including words
        // that atoi turns into 0, are skipped.
        if (item < 1 || item > 3) continue;
        // For "serial 2 8 1 AB12" the text is "8 1 AB12", which gives length 8, present 1 and
        // value "AB12". The value is a single word, since extraction stops at a blank.
        std::istringstream in(text);
        u32 length = 0, present = 0;
        std::string value;
        in >> length >> present >> value;
        reader_serial_item& slot = items->item[item - 1];
        // At most 32 bytes are copied and no terminator is written. After a shorter value the rest
        // of the slot keeps its earlier bytes.
        std::memcpy(slot.value, value.data(), value.size() < 32 ? value.size() : 32);
        // The length comes from the script and is not derived from the value, so the two can be
        // made to disagree.
        slot.length = length;
        slot.present = present;
    }
}

// The first line for a track wins, and the comparison is on text, so "track 01" does not count as
// track 1. A track without a line is empty.
std::string Track(const Script& script, int n) {
    for (const auto& [where, text] : script.records) {
        if (where == "track " + std::to_string(n)) return text;
    }
    return {};
}

// Line("ftreader_key", 1, 2) gives "ftreader_key 1 2". Parts are not quoted: a text with blanks
// looks like several arguments, and an empty one leaves two blanks in a row.
template <class... A>
std::string Line(const char* name, const A&... parts) {
    std::ostringstream out;
    out << name;
    ((out << ' ' << parts), ...);
    return out.str();
}

} // namespace

extern "C" {

// C linkage and default visibility keep the plain name exported, so that it can be found by name
// in the shared library. The call is logged before the result is looked up, so failing calls are
// recorded too. The handle is written only on result 0.
__attribute__((visibility("default"))) u32 ftreader_attach(u32* handle, const char* tag) {
    const Script script = Read();
    Record(Line("ftreader_attach", Str(tag)));
    const u32 rc = Number(script, "ftreader_attach");
    if (rc == 0 && handle != nullptr) *handle = Number(script, "handle");
    return rc;
}

// The macro turns the function's name into both the logged name and the script key, so the three
// cannot drift apart.
#define STUB_HANDLE(name)                                               \
    __attribute__((visibility("default"))) u32 name(u32 handle) {       \
        const Script script = Read();                                   \
        Record(Line(#name, handle));                                    \
        return Number(script, #name);                                   \
    }
STUB_HANDLE(ftreader_detach)
STUB_HANDLE(ftreader_erase)
STUB_HANDLE(ftreader_beep)
#undef STUB_HANDLE

#define STUB_BYTES(name)                                                                  \
    __attribute__((visibility("default"))) u32 name(u32 handle, const unsigned char* b) { \
        const Script script = Read();                                                     \
        Record(Line(#name, handle, Bytes(b)));                                            \
        return Number(script, #name);                                                     \
    }
STUB_BYTES(ftreader_display)
STUB_BYTES(ftreader_load_parm_tables)
STUB_BYTES(ftreader_prompt)
STUB_BYTES(ftreader_print)
#undef STUB_BYTES

__attribute__((visibility("default"))) u32 ftreader_query_serial_number(u32 handle, reader_serial_items* items) {
    const Script script = Read();
    Record(Line("ftreader_query_serial_number", handle));
    const u32 rc = Number(script, "ftreader_query_serial_number");
    // A failing result leaves the caller's items untouched, and so does a script without serial
    // lines.
    if (rc == 0) FillSerial(script, items);
    return rc;
}

__attribute__((visibility("default"))) u32 ftreader_key(u32 a1, u32 a2, u32* key) {
    const Script script = Read();
    Record(Line("ftreader_key", a1, a2));
    const u32 rc = Number(script, "ftreader_key");
    // On success a script without a "key" line writes 0; on failure the caller's value stays.
    if (rc == 0 && key != nullptr) *key = Number(script, "key");
    return rc;
}

__attribute__((visibility("default"))) u32 ftreader_read_magstripe(u32 a1, u32* s1, unsigned char* t1, u32 z1,
                                                                   u32* l1, u32* s2, unsigned char* t2, u32 z2,
                                                                   u32* l2, u32* s3, unsigned char* t3, u32 z3,
                                                                   u32* l3) {
    const Script script = Read();
    // The values behind s1, s2 and s3 are inputs here: they are logged after the three sizes and
    // never written. They are read before the result is known, so these pointers must be valid
    // even for a scripted failure.
    Record(Line("ftreader_read_magstripe", a1, z1, z2, z3, *s1, *s2, *s3));
    const u32 rc = Number(script, "ftreader_read_magstripe");
    // On failure no buffer and no length is written.
    if (rc != 0) return rc;
    // Each row pairs a track's buffer with its room and the place for its length, so one loop
    // serves all three.
    const std::pair<unsigned char*, std::pair<u32, u32*>> tracks[] = {{t1, {z1, l1}}, {t2, {z2, l2}}, {t3, {z3, l3}}};
    for (int i = 0; i < 3; ++i) {
        const std::string text = Track(script, i + 1);
        // The text is cut to the caller's room: 37 characters into a buffer of 20 give length 20.
        // No terminator is added, so the reported length alone tells where the track ends; a
        // missing track reports 0.
        const u32 length = text.size() < tracks[i].second.first ? static_cast<u32>(text.size()) : tracks[i].second.first;
        std::memcpy(tracks[i].first, text.data(), length);
        *tracks[i].second.second = length;
    }
    return 0;
}

__attribute__((visibility("default"))) u32 ftreader_arm(u32 a1, u32 a2, u32* status, reader_transaction_record* t,
                                                        reader_card_record* card) {
    const Script script = Read();
    u32 n[5];
    const std::size_t offsets[] = {0, 4, 8, 16, 958};
    // The numbers are copied out bytewise because offset 958 is not a multiple of 4, so reading a
    // u32 there through a pointer could be misaligned.
    for (int i = 0; i < 5; ++i) std::memcpy(&n[i], t->bytes + offsets[i], 4);
    Record(Line("ftreader_arm", a1, a2, n[0], n[1], n[2], n[3], n[4]));
    const u32 rc = Number(script, "ftreader_arm");
    if (rc != 0) return rc;
    // The status may be null and is then skipped, but the card record is used without a check and
    // must be present on success.
    if (status != nullptr) *status = Number(script, "status");
    Fill(script, "card", card->bytes, sizeof card->bytes);
    return 0;
}

__attribute__((visibility("default"))) u32 ftreader_auxiliary_details(u32 a1, u32 a2, const unsigned char* in,
                                                                      u32 in_length, unsigned char* out,
                                                                      u32 out_size, u32* got) {
    const Script script = Read();
    // The input is taken by its length and not up to a zero byte, so zero bytes inside it reach
    // the log as well.
    Record(Line("ftreader_auxiliary_details", a1, a2, std::string(reinterpret_cast<const char*>(in), in_length),
                in_length, out_size));
    const u32 rc = Number(script, "ftreader_auxiliary_details");
    if (rc != 0) return rc;
    const std::string bytes = Text(script, "bytes");
    // The length reported is the number of bytes copied: a script text of 300 characters with an
    // out_size of 256 gives 256.
    const u32 length = bytes.size() < out_size ? static_cast<u32>(bytes.size()) : out_size;
    std::memcpy(out, bytes.data(), length);
    *got = length;
    return 0;
}

__attribute__((visibility("default"))) u32 ftreader_get_pinblock(u32 handle, const char* t2, const char* t3, u32 four,
                                                                 unsigned char* block, u32 size, u32* length,
                                                                 reader_serial_items* items) {
    const Script script = Read();
    Record(Line("ftreader_get_pinblock", handle, Str(t2), Str(t3), four, size));
    const u32 rc = Number(script, "ftreader_get_pinblock");
    if (rc != 0) return rc;
    // This is the same "bytes" value that ftreader_auxiliary_details uses. A run that needs
    // different output for the two must rewrite the script between the calls.
    const std::string bytes = Text(script, "bytes");
    const u32 count = bytes.size() < size ? static_cast<u32>(bytes.size()) : size;
    std::memcpy(block, bytes.data(), count);
    *length = count;
    // The serial items come from the same script lines as in ftreader_query_serial_number.
    FillSerial(script, items);
    return 0;
}

__attribute__((visibility("default"))) u32 ftreader_account_selection(u32 a1, u32* selection,
                                                                      reader_account_entries entries) {
    const Script script = Read();
    std::string digits;
    // The entries are run together into one word, with "!" after each whose zero field is not 0:
    // digit values 1, 2 and 3 with the second so marked give "12!3".
    for (const auto& entry : entries.entry) digits += std::to_string(entry.digit) + (entry.zero == 0 ? "" : "!");
    Record(Line("ftreader_account_selection", a1, digits));
    const u32 rc = Number(script, "ftreader_account_selection");
    if (rc == 0 && selection != nullptr) *selection = Number(script, "selection");
    return rc;
}

__attribute__((visibility("default"))) u32 ftreader_term_id(u32 a1, reader_terminal_record* terminal) {
    const Script script = Read();
    Record(Line("ftreader_term_id", a1));
    const u32 rc = Number(script, "ftreader_term_id");
    // Terminal bytes without a script text stay as the caller set them, so what the caller reads
    // back depends on how it initialised the record.
    if (rc == 0) Fill(script, "terminal", terminal->bytes, sizeof terminal->bytes);
    return rc;
}

__attribute__((visibility("default"))) u32 ftreader_load_app_parm_table(u32 a1, u32 a2, u32 a3, const char* t4, u32 a5,
                                                                        u32 a6) {
    const Script script = Read();
    Record(Line("ftreader_load_app_parm_table", a1, a2, a3, Str(t4), a5, a6));
    // Nothing but the result goes back to the caller.
    return Number(script, "ftreader_load_app_parm_table");
}

__attribute__((visibility("default"))) u32 ftreader_emv_transaction(u32 a1, reader_transaction_record* t,
                                                                    reader_card_record* card) {
    const Script script = Read();
    std::string texts;
    for (const auto& slot : vx::ftbroker::reader::kTransactionTexts) {
        // Each text ends at its first zero byte or at the slot's room. The comma follows even an
        // empty text, so positions stay readable: "A", "" and "B" give "A,,B,".
        texts += std::string(reinterpret_cast<const char*>(t->bytes + slot.offset), strnlen(reinterpret_cast<const char*>(t->bytes + slot.offset), slot.room)) + ",";
    }
    u32 n27 = 0, n30 = 0;
    // The fields lie close together: a number in bytes 958 to 961, two single bytes at 962 and
    // 963, a number from 964 and a text of at most 3 characters from 968.
    std::memcpy(&n27, t->bytes + 958, 4);
    std::memcpy(&n30, t->bytes + 964, 4);
    // The single bytes are cast to unsigned because a stream would print an unsigned char as a
    // character.
    Record(Line("ftreader_emv_transaction", a1, texts, n27, static_cast<unsigned>(t->bytes[962]),
                static_cast<unsigned>(t->bytes[963]), n30, std::string(reinterpret_cast<const char*>(t->bytes + 968), strnlen(reinterpret_cast<const char*>(t->bytes + 968), 3))));
    const u32 rc = Number(script, "ftreader_emv_transaction");
    // The card record is filled from the same "card" lines as in ftreader_arm.
    if (rc == 0) Fill(script, "card", card->bytes, sizeof card->bytes);
    return rc;
}

__attribute__((visibility("default"))) u32 ftreader_emv_completion(u32 a1, reader_completion_request* request,
                                                                   reader_completion_result* result) {
    const Script script = Read();
    std::string texts;
    for (const auto& slot : vx::ftbroker::reader::kCompletionRequestTexts) {
        // The texts are joined as in ftreader_emv_transaction, in the order of the slot table.
        texts += std::string(reinterpret_cast<const char*>(request->bytes + slot.offset), strnlen(reinterpret_cast<const char*>(request->bytes + slot.offset), slot.room)) + ",";
    }
    Record(Line("ftreader_emv_completion", a1, texts));
    const u32 rc = Number(script, "ftreader_emv_completion");
    // The request is only read; the script's texts go into the separate result record.
    if (rc == 0) Fill(script, "completion", result->bytes, sizeof result->bytes);
    return rc;
}

__attribute__((visibility("default"))) u32 ftreader_load_configuration(u32 a1, const char* t2, const unsigned char* b3,
                                                                       const char* t5, const char* t6) {
    const Script script = Read();
    // Null arguments appear as "(null)", so each one keeps its place in the line.
    Record(Line("ftreader_load_configuration", a1, Str(t2), Bytes(b3), Str(t5), Str(t6)));
    return Number(script, "ftreader_load_configuration");
}

__attribute__((visibility("default"))) u32 ftreader_load_encryption_key(u32 a1, const unsigned char* b2, u32 a3) {
    const Script script = Read();
    // The number a3 is logged as given; how much of b2 is shown is decided by Bytes alone.
    Record(Line("ftreader_load_encryption_key", a1, Bytes(b2), a3));
    return Number(script, "ftreader_load_encryption_key");
}

__attribute__((visibility("default"))) u32 ftreader_scroll_menu(u32 a1, u32 a2, u32 a3, u32 a4, u32 a5, u32 a6, u32 a7,
                                                                u32 a8, u32 a9, u32 a10, u32 a11, u32 a12, u32 a13) {
    const Script script = Read();
    // The numbers are logged in the order of the parameters, so a line can be compared with the
    // call position by position.
    Record(Line("ftreader_scroll_menu", a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13));
    return Number(script, "ftreader_scroll_menu");
}

__attribute__((visibility("default"))) u32 ftreader_get_amount(u32 a1, u32 a2, u32 a3, u32 a4, u32 a5) {
    const Script script = Read();
    Record(Line("ftreader_get_amount", a1, a2, a3, a4, a5));
    // With no output pointer among the arguments, the script can set only the result.
    return Number(script, "ftreader_get_amount");
}

__attribute__((visibility("default"))) u32 ftreader_get_info(u32 a1, u32 a2, u32 a3, u32 a4, u32 a5, u32 a6) {
    const Script script = Read();
    Record(Line("ftreader_get_info", a1, a2, a3, a4, a5, a6));
    return Number(script, "ftreader_get_info");
}

} // extern "C"
