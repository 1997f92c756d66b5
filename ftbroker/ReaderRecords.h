// ReaderRecords.h - the packed records that the agent proxy hands to the
// card-reader library and reads back, and the C types of the library's
// entry points. Header only and free of the proxy's own types, so that a
// reader library can be built against it without linking the proxy.
//
// Exports: reader_transaction_record, reader_card_record,
// reader_terminal_record, reader_completion_request,
// reader_completion_result, reader_serial_item, reader_serial_items,
// reader_account_entries, the slot tables vx::ftbroker::reader::*Slots and
// the entry-point types FTREADER_*_FN.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct reader_transaction_record { unsigned char bytes[971]; };
struct reader_card_record { unsigned char bytes[1140]; };
struct reader_terminal_record { unsigned char bytes[716]; };
struct reader_completion_request { unsigned char bytes[571]; };
struct reader_completion_result { unsigned char bytes[308]; };
struct reader_serial_item {
    char value[32];
    std::uint32_t length;
    std::uint32_t present;
};
// Three items at 0, 40 and 80; the rest of the area stays zero.
struct reader_serial_items {
    reader_serial_item item[3];
    unsigned char rest[2446 - 3 * sizeof(reader_serial_item)];
};
struct reader_account_entry {
    std::uint32_t digit;
    std::uint32_t zero;
};
// Handed to the library by value.
struct reader_account_entries { reader_account_entry entry[15]; };
#pragma pack(pop)

static_assert(sizeof(reader_transaction_record) == 971);
static_assert(sizeof(reader_card_record) == 1140);
static_assert(sizeof(reader_terminal_record) == 716);
static_assert(sizeof(reader_completion_request) == 571);
static_assert(sizeof(reader_completion_result) == 308);
static_assert(sizeof(reader_serial_item) == 40);
static_assert(sizeof(reader_serial_items) == 2446);
static_assert(sizeof(reader_account_entries) == 120);

namespace vx::ftbroker::reader {

// A text slot of a record: its offset and its room (terminator included).
struct Slot {
    std::size_t offset;
    std::size_t room;
};

// The texts of the transaction record, arguments 5 to 26 of the EMV
// transaction in order.
inline constexpr Slot kTransactionTexts[] = {
    {20, 2},   {22, 2},   {24, 13},  {37, 3},   {40, 3},   {43, 13},  {56, 11},  {67, 11},
    {78, 11},  {89, 129}, {218, 129}, {347, 21}, {368, 11}, {379, 3},  {382, 3},  {385, 3},
    {388, 500}, {888, 7}, {895, 41}, {936, 9},  {945, 11}, {956, 2}};
inline constexpr Slot kTransactionTail{968, 3};

// Every text of the card record by offset; a slot's room runs to the next.
inline constexpr Slot kCardTexts[] = {
    {0, 5},    {5, 3},    {8, 3},    {11, 2},   {13, 19},  {32, 5},   {37, 7},   {44, 13},  {57, 7},
    {64, 11},  {75, 9},   {84, 13},  {97, 8},   {105, 76}, {181, 7},  {188, 50}, {238, 18}, {256, 4},
    {260, 32}, {292, 20}, {312, 5},  {317, 3},  {320, 10}, {330, 3},  {333, 7},  {340, 7},  {347, 4},
    {351, 30}, {381, 30}, {411, 159}, {570, 2}, {572, 2},  {574, 512}, {1086, 54}};

inline constexpr Slot kTerminalTexts[] = {{0, 5},     {5, 3},     {8, 3},     {11, 100}, {111, 34},
                                          {145, 2},   {147, 2},   {149, 2},   {151, 11}, {162, 7},
                                          {169, 17},  {186, 514}, {700, 5},   {705, 11}};

inline constexpr Slot kCompletionRequestTexts[] = {{0, 6}, {6, 2}, {8, 3}, {11, 40}, {51, 260}, {311, 257}};

inline constexpr Slot kCompletionResultTexts[] = {
    {0, 5},   {5, 3},   {8, 3},   {11, 4},   {15, 19},  {34, 5},   {39, 7},  {46, 13},  {59, 7},  {66, 11},
    {77, 9},  {86, 13}, {99, 4},  {103, 66}, {169, 5},  {174, 16}, {190, 4}, {194, 54}, {248, 4}, {252, 56}};

// The card-record offsets that the arm and the EMV transaction copy out,
// in the order of their outputs.
inline constexpr std::size_t kArmOffsets[] = {0,   5,   8,   570, 572, 574, 1086, 260, 330, 333,
                                              340, 312, 320, 181, 347, 351, 411,  381, 292};
inline constexpr std::size_t kEmvOffsets[] = {0,  5,   8,   11,  13,  32,  37,  44,  57,  64, 75,
                                              84, 97, 105, 188, 238, 256, 260, 312, 317, 320};

// The room of the card-record text at `offset` (0 when none is there).
constexpr std::size_t CardRoom(std::size_t offset) {
    for (const Slot& slot : kCardTexts) {
        if (slot.offset == offset) return slot.room;
    }
    return 0;
}

} // namespace vx::ftbroker::reader

// The library's entry points.
extern "C" {
typedef std::uint32_t (*FTREADER_ATTACH_FN)(std::uint32_t* handle, const char* tag);
typedef std::uint32_t (*FTREADER_HANDLE_FN)(std::uint32_t handle); // detach, erase, beep
typedef std::uint32_t (*FTREADER_QUERY_SERIAL_FN)(std::uint32_t handle, reader_serial_items* items);
typedef std::uint32_t (*FTREADER_BYTES_FN)(std::uint32_t handle, const unsigned char* bytes); // display, prompt, print, parm tables
typedef std::uint32_t (*FTREADER_KEY_FN)(std::uint32_t a1, std::uint32_t a2, std::uint32_t* key);
typedef std::uint32_t (*FTREADER_READ_MAGSTRIPE_FN)(std::uint32_t a1, std::uint32_t* status1, unsigned char* track1,
                                                    std::uint32_t size1, std::uint32_t* length1,
                                                    std::uint32_t* status2, unsigned char* track2,
                                                    std::uint32_t size2, std::uint32_t* length2,
                                                    std::uint32_t* status3, unsigned char* track3,
                                                    std::uint32_t size3, std::uint32_t* length3);
typedef std::uint32_t (*FTREADER_ARM_FN)(std::uint32_t a1, std::uint32_t a2, std::uint32_t* status,
                                         reader_transaction_record* transaction, reader_card_record* card);
typedef std::uint32_t (*FTREADER_AUXILIARY_DETAILS_FN)(std::uint32_t a1, std::uint32_t a2, const unsigned char* in,
                                                       std::uint32_t in_length, unsigned char* out,
                                                       std::uint32_t out_size, std::uint32_t* got);
typedef std::uint32_t (*FTREADER_GET_PINBLOCK_FN)(std::uint32_t handle, const char* t2, const char* t3,
                                                  std::uint32_t four, unsigned char* block, std::uint32_t size,
                                                  std::uint32_t* length, reader_serial_items* items);
typedef std::uint32_t (*FTREADER_ACCOUNT_SELECTION_FN)(std::uint32_t a1, std::uint32_t* selection,
                                                       reader_account_entries entries);
typedef std::uint32_t (*FTREADER_TERM_ID_FN)(std::uint32_t a1, reader_terminal_record* terminal);
typedef std::uint32_t (*FTREADER_LOAD_APP_PARM_TABLE_FN)(std::uint32_t a1, std::uint32_t a2, std::uint32_t a3,
                                                         const char* t4, std::uint32_t a5, std::uint32_t a6);
typedef std::uint32_t (*FTREADER_EMV_TRANSACTION_FN)(std::uint32_t a1, reader_transaction_record* transaction,
                                                     reader_card_record* card);
typedef std::uint32_t (*FTREADER_EMV_COMPLETION_FN)(std::uint32_t a1, reader_completion_request* request,
                                                    reader_completion_result* result);
typedef std::uint32_t (*FTREADER_LOAD_CONFIGURATION_FN)(std::uint32_t a1, const char* t2, const unsigned char* b3,
                                                        const char* t5, const char* t6);
typedef std::uint32_t (*FTREADER_LOAD_ENCRYPTION_KEY_FN)(std::uint32_t a1, const unsigned char* b2, std::uint32_t a3);
typedef std::uint32_t (*FTREADER_SCROLL_MENU_FN)(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                                                 std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                                                 std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                                                 std::uint32_t);
typedef std::uint32_t (*FTREADER_GET_AMOUNT_FN)(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                                                std::uint32_t);
typedef std::uint32_t (*FTREADER_GET_INFO_FN)(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                                              std::uint32_t, std::uint32_t);
}
