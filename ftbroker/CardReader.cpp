// CardReader.cpp - the card-reader exports (see CardReader.h): the binding
// of the library's entry points per thread, and the forwarding of each
// export with its records and copy-outs.
#include "ftbroker/CardReader.h"

#include "ftbroker/Ftbroker.h"
#include "utility/LogSinks.h"
#include "utility/LookupAccessors.h"
#include "utility/Reports.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

using namespace vx::ftbroker::reader;

// Equals the size of `reader_tag` in FTBROKER_INSTANCE. Bind and ftreader_attach copy tags between
// the two on that footing, so the sizes must change together.
constexpr std::size_t kNameRoom = 100; // the composed name and the tag, terminator included
// The DosQueryProcAddr code that Bind takes to mean that this thread has no library yet. It is the
// one code that starts a load; other nonzero codes fail at once.
constexpr APIRET kNoModule = 6;

#define READER_EVENT(code, ...) ::event('5', __FILE__, __func__, __LINE__, (code), __VA_ARGS__)

// The library name configured for `tag`, composed as the module name
// "<libpath>/<id>.dll"; false when the tag or its id is not served.
bool ComposeName(const char* tag, char (&name)[kNameRoom]) {
    // The length test also protects ftreader_attach, which copies the tag after this check: 99
    // characters pass and leave room for the terminator, 100 are refused.
    if (tag == nullptr || std::strlen(tag) >= kNameRoom) return false;
    // A copy: the next lookup reuses the accessor's buffer.
    const std::string id = lookup_tagged_get_string(tag, "reader_dll_id");
    // The id must stay a single file name. An id "pad" passes, while "a/pad" and "..pad" are
    // refused.
    if (id.empty() || id.find_first_of("/\\") != std::string::npos || id.find("..") != std::string::npos) {
        return false;
    }
    // snprintf answers the length the full text would have had, so a result of 100 or more means
    // the name was cut, and it is refused rather than loaded under a wrong name. With libpath
    // "lib" and id "pad" the name is "lib/pad.dll", 11 characters.
    const int length = std::snprintf(name, sizeof name, "%s/%s.dll", lookup_get_string("general.libpath"), id.c_str());
    return length > 0 && static_cast<std::size_t>(length) < sizeof name;
}

// Finds the entry point `entry` in the calling thread's reader library,
// loading it first when the thread has none. `logName` names the export in
// the failure line.
template <class Fn>
APIRET Bind(const char* entry, const char* logName, Fn& function) {
    // Each failure ends through here, so the log shows the specific cause where one is written,
    // followed by a line that names the export.
    const auto fail = [logName](APIRET rc) {
        READER_EVENT(rc, "load_reader failed (%s)", logName);
        return rc;
    };
    ULONG index = 0;
    // Looks up an entry but never allocates one: a thread without an instance is refused, and the
    // code of find_instance goes back unchanged.
    if (const APIRET rc = find_instance(&index)) return fail(rc);
    ULONG count = 0;
    FTBROKER_INSTANCE& self = vx::ftbroker::InstanceTable(&count)[index];
    char tag[kNameRoom] = {};
    // Copies at most 99 bytes into a zeroed array, so the local tag is terminated whatever the
    // shared table holds.
    std::memcpy(tag, self.reader_tag, sizeof tag - 1);
    char name[kNameRoom] = {};
    // Runs on every call, even when the library is already loaded, so a tag whose configuration no
    // longer yields a name fails here.
    if (!ComposeName(tag, name)) {
        READER_EVENT(FT_SUBSYSTEM_FAILURE, "reader tag %.99s names no library", tag);
        return fail(FT_SUBSYSTEM_FAILURE);
    }
    PFN address = nullptr;
    // The lookup doubles as the test for a loaded library: ReaderModule gives null when the entry
    // has none, and kNoModule then leads to the load. Later calls on the thread find the entry
    // point at this first attempt.
    APIRET rc = DosQueryProcAddr(vx::ftbroker::ReaderModule(index), 0, entry, &address);
    if (rc == kNoModule) {
        char failed[kNameRoom] = {};
        HMODULE module = nullptr;
        // `failed` receives from the loader the name of the module that could not be loaded, which
        // may be a dependency rather than the library itself. The loader's code goes to the log,
        // while the caller gets FT_SUBSYSTEM_FAILURE.
        rc = DosLoadModule(failed, sizeof failed, name, &module);
        if (rc != 0) {
            READER_EVENT(rc, "DosLoadModule failed");
            display_txt(failed);
            return fail(FT_SUBSYSTEM_FAILURE);
        }
        // Recorded before the entry point is looked up, so a library that lacks one entry stays
        // known and the next call does not load it again.
        vx::ftbroker::SetReaderModule(index, module);
        rc = DosQueryProcAddr(module, 0, entry, &address);
    }
    if (rc != 0 || address == nullptr) {
        if (std::strcmp(entry, "ftreader_attach") == 0) {
            READER_EVENT(rc, "DosQueryProcAddr failed looking for %s in %s", entry, name);
        } else {
            READER_EVENT(rc, "DosQueryProcAddr failed");
        }
        return fail(FT_SUBSYSTEM_FAILURE);
    }
    // Nothing checks the signature. The function type given to BIND must match the library's entry
    // in parameters and calling convention, or the call corrupts its arguments.
    function = reinterpret_cast<Fn>(address);
    return 0;
}

// Declares `fn` in the export's own scope and returns from the export when binding fails, so it
// must stand directly in the function body and not under an `if`. The exports use it before they
// clear any output; a failed binding therefore leaves the caller's buffers as they were.
#define BIND(entry, log, type)                                      \
    type fn = nullptr;                                              \
    if (const APIRET bound = Bind(entry, log, fn)) return bound

// The library's result: logged with "<name> failed" when nonzero.
APIRET Checked(APIRET rc, const char* logName) {
    if (rc != 0) READER_EVENT(rc, "%s failed", logName);
    return rc;
}

// A text input into its slot: false (nothing written) when it does not fit.
bool PutText(unsigned char* record, const Slot& slot, const char* text) {
    // A null text counts as success and leaves its slot as it is, which is all zeros in the
    // freshly initialised records used here.
    if (text == nullptr) return true;
    const std::size_t length = std::strlen(text);
    // The comparison keeps one byte for the terminator: a slot with room 13 takes 12 characters.
    // The terminator itself is not written but is the zero already in the record, so the record
    // must be zeroed beforehand.
    if (length >= slot.room) return false;
    std::memcpy(record + slot.offset, text, length);
    return true;
}

// `argument` is the position in the export's parameter list, counted from 1. The log gets this
// number and not the text itself.
APIRET TooLong(const char* logName, unsigned argument) {
    ::event('3', __FILE__, __func__, __LINE__, FT_INVALID_ARGUMENT, "%s: text argument %u passes its slot", logName,
            argument);
    return FT_INVALID_ARGUMENT;
}

// A slot's text into an output: at most room - 1 characters and the
// terminator, never past the slot.
void CopyOut(char* out, const unsigned char* record, const Slot& slot) {
    if (out == nullptr) return;
    const char* text = reinterpret_cast<const char*>(record + slot.offset);
    // The library may fill a slot to its last byte without a terminator, so the search is bounded.
    // A slot of room 5 holding "ABCDE" comes out as "ABCD". The room must be at least 1, or the
    // subtraction wraps round.
    const std::size_t length = strnlen(text, slot.room - 1);
    std::memcpy(out, text, length);
    out[length] = '\0';
}

void CopyItem(char* out, const reader_serial_item& item) {
    // An item that is not marked present leaves the output untouched, so callers zero it first and
    // an absent item reads as an empty string.
    if (out == nullptr || item.present != 1) return;
    // The length comes from the library and is capped at 4, so at most 5 bytes are written,
    // terminator included. A length of 9 copies 4 characters.
    const std::size_t length = item.length < 4 ? item.length : 4;
    std::memcpy(out, item.value, length);
    out[length] = '\0';
}

// `bytes` must not exceed what the export promises its callers in the header: 5 for the serial
// query, 33 for the pinblock call.
void Zero(char* out, std::size_t bytes) {
    if (out != nullptr) std::memset(out, 0, bytes);
}

void SetZero(ULONG* out) {
    if (out != nullptr) *out = 0;
}

} // namespace

extern "C" {

APIRET ftreader_attach(ULONG* handle, const char* tag) {
    ULONG index = 0;
    if (const APIRET rc = find_instance(&index)) return rc;
    char name[kNameRoom];
    // The tag is checked before the table is touched, so a refused tag, null included, leaves the
    // thread's earlier one in force. The composed name is not used further; Bind composes it
    // again.
    if (!ComposeName(tag, name)) {
        READER_EVENT(FT_SUBSYSTEM_FAILURE, "reader tag %.99s names no library", tag == nullptr ? "" : tag);
        READER_EVENT(FT_SUBSYSTEM_FAILURE, "load_reader failed (ftreader_attach)");
        return FT_SUBSYSTEM_FAILURE;
    }
    ULONG count = 0;
    FTBROKER_INSTANCE& self = vx::ftbroker::InstanceTable(&count)[index];
    // Clears the whole field first, since the copy below brings no terminator. Without this, "AB"
    // stored over "WXYZ" would read "ABYZ".
    std::memset(self.reader_tag, 0, sizeof self.reader_tag);
    std::memcpy(self.reader_tag, tag, std::strlen(tag));
    // Must follow the storing of the tag, because Bind reads the tag from the instance entry and
    // not from this argument.
    BIND("ftreader_attach", "ftreader_attach", FTREADER_ATTACH_FN);
    return Checked(fn(handle, tag), "ftreader_attach");
}

// The export, the library entry and the log name all come from one macro argument, so they cannot
// drift apart.
#define READER_HANDLE_CALL(name)                    \
    APIRET name(ULONG handle) {                     \
        BIND(#name, #name, FTREADER_HANDLE_FN);     \
        return Checked(fn(handle), #name);          \
    }
// These just forward the handle. Detach leaves the stored tag and the loaded module in place, so
// the thread can attach again without a new load.
READER_HANDLE_CALL(ftreader_detach)
READER_HANDLE_CALL(ftreader_erase)
READER_HANDLE_CALL(ftreader_beep)
#undef READER_HANDLE_CALL

#define READER_BYTES_CALL(name)                                        \
    APIRET name(ULONG handle, const unsigned char* bytes, ULONG) {     \
        BIND(#name, #name, FTREADER_BYTES_FN);                         \
        return Checked(fn(handle, bytes), #name);                      \
    }
READER_BYTES_CALL(ftreader_display)
READER_BYTES_CALL(ftreader_load_parm_tables)
READER_BYTES_CALL(ftreader_prompt)
READER_BYTES_CALL(ftreader_print)
#undef READER_BYTES_CALL

APIRET ftreader_query_serial_number(ULONG handle, char* item2, char* item1, char* item3) {
    BIND("ftreader_query_serial_number", "ftreader_query_serial_number", FTREADER_QUERY_SERIAL_FN);
    // Done after binding and before the call: when the library reports a failure the caller finds
    // empty strings.
    for (char* out : {item2, item1, item3}) Zero(out, 5);
    reader_serial_items items{};
    if (const APIRET rc = Checked(fn(handle, &items), "ftreader_query_serial_number")) return rc;
    // The parameters run item2, item1, item3 while the array counts from 0, hence the indexes 1,
    // 0, 2. Sorting either side would swap the callers' values.
    CopyItem(item2, items.item[1]);
    CopyItem(item1, items.item[0]);
    CopyItem(item3, items.item[2]);
    return 0;
}

APIRET ftreader_get_pinblock(ULONG handle, const char* t2, const char* t3, unsigned char* block, ULONG size,
                             ULONG* length, char* item2, char* item1, char* item3) {
    BIND("ftreader_get_pinblock", "ftreader_get_pinblock", FTREADER_GET_PINBLOCK_FN);
    // Clears the full `size`, so that must be the true size of the buffer and not just an upper
    // limit.
    if (block != nullptr) std::memset(block, 0, size);
    SetZero(length);
    // Clears 33 bytes of each output although CopyItem later writes at most 5, so a caller with a
    // shorter buffer would be overrun here.
    for (char* out : {item2, item1, item3}) Zero(out, 33);
    reader_serial_items items{};
    // The 4 is fixed by this layer and callers have no parameter for it. `block` and `length` are
    // filled by the library directly, while the serial items go through the local record.
    if (const APIRET rc = Checked(fn(handle, t2, t3, 4, block, size, length, &items), "ftreader_get_pinblock")) {
        return rc;
    }
    CopyItem(item2, items.item[1]);
    CopyItem(item1, items.item[0]);
    CopyItem(item3, items.item[2]);
    return 0;
}

APIRET ftreader_arm(ULONG a1, ULONG a2, ULONG a3, ULONG a4, ULONG a5, ULONG, ULONG a7, ULONG a8, ULONG* status,
                    char* o10, char* o11, char* o12, char* o13, char* o14, char* o15, char* o16, char* o17,
                    char* o18, char* o19, char* o20, char* o21, char* o22, char* o23, char* o24, char* o25,
                    char* o26, char* o27, char* o28) {
    BIND("ftreader_arm", "ftreader_arm", FTREADER_ARM_FN);
    reader_transaction_record transaction{};
    // Pairs of record offset and value. The sixth argument is ignored, and the bytes from 12 to 15
    // stay zero.
    const std::pair<std::size_t, ULONG> numbers[] = {{0, a3}, {4, a4}, {8, a5}, {16, a7}, {958, a8}};
    // The record is a plain byte array and offset 958 is not a multiple of 4, so the values are
    // copied bytewise instead of stored through a ULONG pointer.
    for (const auto& [offset, value] : numbers) std::memcpy(transaction.bytes + offset, &value, 4);
    reader_card_record card{};
    // `status` goes to the library as it is and is not cleared first, unlike the lengths in other
    // calls. On failure the function returns before any text output is touched.
    if (const APIRET rc = Checked(fn(a1, a2, status, &transaction, &card), "ftreader_arm")) return rc;
    char* outputs[] = {o10, o11, o12, o13, o14, o15, o16, o17, o18, o19,
                       o20, o21, o22, o23, o24, o25, o26, o27, o28};
    // Output i + 10 takes the slot at kArmOffsets[i], so o10 is index 0 and o28 index 18. The list
    // above and the offset table must keep the same order and length.
    for (std::size_t i = 0; i < std::size(outputs); ++i) {
        CopyOut(outputs[i], card.bytes, {kArmOffsets[i], CardRoom(kArmOffsets[i])});
    }
    return 0;
}

APIRET ftreader_read_magstripe(ULONG a1, unsigned char* track1, ULONG size1, ULONG* length1, unsigned char* track2,
                               ULONG size2, ULONG* length2, unsigned char* track3, ULONG size3, ULONG* length3) {
    BIND("ftreader_read_magstripe", "ftreader_read_magstripe", FTREADER_READ_MAGSTRIPE_FN);
    // The lengths are cleared but the track buffers are not, so after a failure the lengths, and
    // not the buffers' contents, tell that nothing was read.
    SetZero(length1);
    SetZero(length2);
    SetZero(length3);
    // The library needs somewhere to put a status for each track. These are dropped on return, so
    // the caller sees just the lengths, the data and the overall code.
    std::uint32_t status1 = 0, status2 = 0, status3 = 0;
    return Checked(fn(a1, &status1, track1, size1, length1, &status2, track2, size2, length2, &status3, track3, size3,
                      length3),
                   "ftreader_read_magstripe");
}

APIRET ftreader_account_selection(ULONG a1, const char* digits, ULONG count, ULONG* selection) {
    BIND("ftreader_account_selection", "ftreader_account_selection", FTREADER_ACCOUNT_SELECTION_FN);
    reader_account_entries entries{};
    // Stops at whichever comes first: the count, 15 entries or the end of the text. A null
    // `digits` gives a record of zeros, and anything after the fifteenth character is ignored
    // without an error.
    for (ULONG i = 0; digits != nullptr && i < count && i < 15 && digits[i] != '\0'; ++i) {
        const char c = digits[i];
        // A character that is not a digit becomes 0, the same as an unused entry: "1A3" gives 1,
        // 0, 3.
        entries.entry[i].digit = c >= '0' && c <= '9' ? static_cast<std::uint32_t>(c - '0') : 0;
    }
    return Checked(fn(a1, selection, entries), "ftreader_account_selection");
}

APIRET ftreader_term_id(ULONG a1, char* o2, char* o3, char* o4, char* o5, char* o6, char* o7, char* o8, char* o9,
                        char* o10, char* o11, char* o12, char* o13, char* o14, char* o15) {
    // The library entry is ftreader_term_id but failures are logged as ftreader_terminal_id, so
    // search the log for the second name.
    BIND("ftreader_term_id", "ftreader_terminal_id", FTREADER_TERM_ID_FN);
    reader_terminal_record terminal{};
    if (const APIRET rc = Checked(fn(a1, &terminal), "ftreader_terminal_id")) return rc;
    char* outputs[] = {o2, o3, o4, o5, o6, o7, o8, o9, o10, o11, o12, o13, o14, o15};
    // Output i + 2 takes row i of kTerminalTexts, from o2 at index 0 to o15 at index 13. CopyOut
    // skips null outputs, so callers may leave out the ones they don't need.
    for (std::size_t i = 0; i < std::size(outputs); ++i) CopyOut(outputs[i], terminal.bytes, kTerminalTexts[i]);
    return 0;
}

APIRET ftreader_keypad_string(ULONG a1, ULONG a2, char* text, ULONG, ULONG* length) {
    // Has no library entry of its own: it calls ftreader_key and turns the key into text, so its
    // failures are logged under that name.
    BIND("ftreader_key", "ftreader_key", FTREADER_KEY_FN);
    std::uint32_t key = 0;
    if (const APIRET rc = Checked(fn(a1, a2, &key), "ftreader_key")) return rc;
    // The longest result, "-2147483648", has 11 characters and so fits the 12 bytes exactly with
    // its terminator. The key is printed as signed: 0xFFFFFFFF becomes "-1".
    if (text != nullptr) std::snprintf(text, 12, "%d", static_cast<std::int32_t>(key));
    if (length != nullptr) *length = 1;
    return 0;
}

APIRET ftreader_key(ULONG a1, ULONG a2, ULONG* key) {
    BIND("ftreader_key", "ftreader_key", FTREADER_KEY_FN);
    return Checked(fn(a1, a2, key), "ftreader_key");
}

APIRET ftreader_load_encryption_key(ULONG a1, const unsigned char* b2, ULONG a3, const unsigned char*, ULONG) {
    BIND("ftreader_load_encryption_key", "ftreader_load_encryption_key", FTREADER_LOAD_ENCRYPTION_KEY_FN);
    // The last two arguments are accepted for the callers' sake and go no further.
    return Checked(fn(a1, b2, a3), "ftreader_load_encryption_key");
}

APIRET ftreader_auxiliary_details(ULONG a1, ULONG a2, const unsigned char* in, ULONG in_length, unsigned char* out,
                                  ULONG out_size, ULONG* got) {
    BIND("ftreader_auxiliary_details", "ftreader_auxiliary_details", FTREADER_AUXILIARY_DETAILS_FN);
    // `out` and `got` are not cleared beforehand, so after a failure they hold whatever the
    // library or the caller left there.
    return Checked(fn(a1, a2, in, in_length, out, out_size, got), "ftreader_auxiliary_details");
}

APIRET ftreader_load_configuration(ULONG a1, const char* t2, const unsigned char* b3, ULONG, const char* t5,
                                   const char* t6) {
    BIND("ftreader_load_configuration", "ftreader_load_configuration", FTREADER_LOAD_CONFIGURATION_FN);
    // The fourth argument is not forwarded; the library gets the other five in their order.
    return Checked(fn(a1, t2, b3, t5, t6), "ftreader_load_configuration");
}

APIRET ftreader_load_app_parm_table(ULONG a1, ULONG a2, ULONG a3, const char* t4, ULONG a5, ULONG a6) {
    BIND("ftreader_load_app_parm_table", "ftreader_load_app_parm_table", FTREADER_LOAD_APP_PARM_TABLE_FN);
    return Checked(fn(a1, a2, a3, t4, a5, a6), "ftreader_load_app_parm_table");
}

APIRET ftreader_emv_transaction(ULONG a1, ULONG a2, ULONG a3, ULONG a4, const char* t5, const char* t6,
                                const char* t7, const char* t8, const char* t9, const char* t10, const char* t11,
                                const char* t12, const char* t13, const char* t14, const char* t15,
                                const char* t16, const char* t17, const char* t18, const char* t19,
                                const char* t20, const char* t21, const char* t22, const char* t23,
                                const char* t24, const char* t25, const char* t26, ULONG a27, unsigned char a28,
                                unsigned char a29, ULONG a30, const char* t31, char* o32, char* o33, char* o34,
                                char* o35, char* o36, char* o37, char* o38, char* o39, char* o40, char* o41,
                                char* o42, char* o43, char* o44, char* o45, char* o46, char* o47, char* o48,
                                char* o49, char* o50, char* o51, char* o52) {
    BIND("ftreader_emv_transaction", "ftreader_emv_transaction", FTREADER_EMV_TRANSACTION_FN);
    reader_transaction_record transaction{};
    // The same record as in ftreader_arm, but the arguments sit one place earlier: a2 goes to
    // offset 0 here, where arm puts a3.
    const std::pair<std::size_t, ULONG> numbers[] = {{0, a2}, {4, a3}, {8, a4}, {958, a27}, {964, a30}};
    for (const auto& [offset, value] : numbers) std::memcpy(transaction.bytes + offset, &value, 4);
    // The two single bytes fill the gap between the numbers: the one at 958 ends at 961, and the
    // next begins at 964.
    transaction.bytes[962] = a28;
    transaction.bytes[963] = a29;
    const char* texts[] = {t5,  t6,  t7,  t8,  t9,  t10, t11, t12, t13, t14, t15,
                           t16, t17, t18, t19, t20, t21, t22, t23, t24, t25, t26};
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        if (!PutText(transaction.bytes, kTransactionTexts[i], texts[i])) {
            // Text i is argument i + 5, so a failure at index 0 names argument 5 and one at index
            // 21 names argument 26. Returning here drops the half-filled record before the library
            // has seen any of it.
            return TooLong("ftreader_emv_transaction", static_cast<unsigned>(i + 5));
        }
    }
    // Handled apart from the loop because its argument, 31, does not follow on from 26; i + 5
    // would give the wrong number in the log.
    if (!PutText(transaction.bytes, kTransactionTail, t31)) return TooLong("ftreader_emv_transaction", 31);
    reader_card_record card{};
    if (const APIRET rc = Checked(fn(a1, &transaction, &card), "ftreader_emv_transaction")) return rc;
    char* outputs[] = {o32, o33, o34, o35, o36, o37, o38, o39, o40, o41, o42,
                       o43, o44, o45, o46, o47, o48, o49, o50, o51, o52};
    // The 21 outputs o32 to o52 pair with kEmvOffsets by index. CardRoom derives each slot's room
    // from its offset, so a changed offset also changes how much text is copied.
    for (std::size_t i = 0; i < std::size(outputs); ++i) {
        CopyOut(outputs[i], card.bytes, {kEmvOffsets[i], CardRoom(kEmvOffsets[i])});
    }
    return 0;
}

APIRET ftreader_emv_completion(ULONG a1, const char* t2, const char* t3, const char* t4, const char* t5,
                               const char* t6, const char* t7, char* o8, char* o9, char* o10, char* o11, char* o12,
                               char* o13, char* o14, char* o15, char* o16, char* o17, char* o18, char* o19,
                               char* o20, char* o21, char* o22, char* o23, char* o24, char* o25, char* o26,
                               char* o27) {
    BIND("ftreader_emv_completion", "ftreader_emv_completion", FTREADER_EMV_COMPLETION_FN);
    // The request and the result are separate records with their own slot tables. Both start
    // zeroed, so slots that nobody fills read as empty texts.
    reader_completion_request request{};
    const char* texts[] = {t2, t3, t4, t5, t6, t7};
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        if (!PutText(request.bytes, kCompletionRequestTexts[i], texts[i])) {
            // Text i is argument i + 2, because the first argument is the number a1, which goes to
            // the library outside the record.
            return TooLong("ftreader_emv_completion", static_cast<unsigned>(i + 2));
        }
    }
    reader_completion_result result{};
    if (const APIRET rc = Checked(fn(a1, &request, &result), "ftreader_emv_completion")) return rc;
    char* outputs[] = {o8,  o9,  o10, o11, o12, o13, o14, o15, o16, o17,
                       o18, o19, o20, o21, o22, o23, o24, o25, o26, o27};
    // Each row of the table carries both offset and room. Output i + 8 takes row i, so the 20
    // outputs need 20 rows in this order.
    for (std::size_t i = 0; i < std::size(outputs); ++i) CopyOut(outputs[i], result.bytes, kCompletionResultTexts[i]);
    return 0;
}

APIRET ftreader_scroll_menu(ULONG a1, ULONG a2, ULONG a3, ULONG a4, ULONG a5, ULONG a6, ULONG a7, ULONG a8,
                            ULONG a9, ULONG a10, ULONG a11, ULONG a12, ULONG a13) {
    BIND("ftreader_scroll_menu", "ftreader_scroll_menu", FTREADER_SCROLL_MENU_FN);
    // All thirteen arguments are plain numbers of one type, so the compiler would not notice two
    // of them exchanged; keep the order.
    return Checked(fn(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13), "ftreader_scroll_menu");
}

APIRET ftreader_get_amount(ULONG a1, ULONG a2, ULONG a3, ULONG a4, ULONG a5) {
    BIND("ftreader_get_amount", "ftreader_get_amount", FTREADER_GET_AMOUNT_FN);
    // Nothing is packed or copied back: the arguments go through as numbers, and the return code
    // is all this layer hands to the caller.
    return Checked(fn(a1, a2, a3, a4, a5), "ftreader_get_amount");
}

APIRET ftreader_get_info(ULONG a1, ULONG a2, ULONG a3, ULONG a4, ULONG a5, ULONG a6) {
    BIND("ftreader_get_info", "ftreader_get_info", FTREADER_GET_INFO_FN);
    return Checked(fn(a1, a2, a3, a4, a5, a6), "ftreader_get_info");
}

} // extern "C"
