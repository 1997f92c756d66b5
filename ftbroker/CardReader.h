// CardReader.h - the card-reader operations of the agent proxy: each export
// binds the library's entry point of the same name on the calling thread
// (loading the library on the thread's first use) and forwards to it,
// packing arguments into the records of ReaderRecords.h and copying texts
// out of the records the library fills.
//
// Library. The thread's reader tag (set by ftreader_attach, empty before)
// names it: the module "<general.libpath>/<tag.reader_dll_id>.dll", found by
// its base name in the module directories, so general.libpath chooses no
// folder here. A tag is served only when it has at most 99 characters and
// its reader_dll_id is a plain name (no "/", "\" or ".."); any other tag,
// and a library that cannot be loaded, give 32051 with "load_reader failed
// (name)".
//
// Outputs. Text outputs are written only on success, each cut to its
// record slot's room (terminator included), so an output of that room
// always suffices; a text input longer than its slot allows is refused with
// 32020 before the library is called. Lengths, buffers and serial texts that
// an operation zero-fills stay zero when the library fails.
#pragma once

#include "ftbroker/ReaderRecords.h"
#include "utility/SystemLayer.h"

extern "C" {
APIRET ftreader_attach(ULONG* handle, const char* tag);
APIRET ftreader_detach(ULONG handle);
// Each output holds 5 bytes: at most 4 characters of an item.
APIRET ftreader_query_serial_number(ULONG handle, char* item2, char* item1, char* item3);
APIRET ftreader_erase(ULONG handle);
APIRET ftreader_display(ULONG handle, const unsigned char* bytes, ULONG length);
APIRET ftreader_beep(ULONG handle);
// The three serial outputs hold 33 bytes each.
APIRET ftreader_get_pinblock(ULONG handle, const char* t2, const char* t3, unsigned char* block, ULONG size,
                             ULONG* length, char* item2, char* item1, char* item3);
// Outputs 10 to 28 take the card-record slots of the offsets in order.
APIRET ftreader_arm(ULONG a1, ULONG a2, ULONG a3, ULONG a4, ULONG a5, ULONG a6, ULONG a7, ULONG a8, ULONG* status,
                    char* o10, char* o11, char* o12, char* o13, char* o14, char* o15, char* o16, char* o17,
                    char* o18, char* o19, char* o20, char* o21, char* o22, char* o23, char* o24, char* o25,
                    char* o26, char* o27, char* o28);
APIRET ftreader_read_magstripe(ULONG a1, unsigned char* track1, ULONG size1, ULONG* length1, unsigned char* track2,
                               ULONG size2, ULONG* length2, unsigned char* track3, ULONG size3, ULONG* length3);
APIRET ftreader_account_selection(ULONG a1, const char* digits, ULONG count, ULONG* selection);
APIRET ftreader_term_id(ULONG a1, char* o2, char* o3, char* o4, char* o5, char* o6, char* o7, char* o8, char* o9,
                        char* o10, char* o11, char* o12, char* o13, char* o14, char* o15);
// Argument 3 needs 12 bytes (a signed 32-bit number as text).
APIRET ftreader_keypad_string(ULONG a1, ULONG a2, char* text, ULONG unused, ULONG* length);
APIRET ftreader_key(ULONG a1, ULONG a2, ULONG* key);
APIRET ftreader_load_encryption_key(ULONG a1, const unsigned char* b2, ULONG a3, const unsigned char* b4, ULONG a5);
APIRET ftreader_auxiliary_details(ULONG a1, ULONG a2, const unsigned char* in, ULONG in_length, unsigned char* out,
                                  ULONG out_size, ULONG* got);
APIRET ftreader_load_configuration(ULONG a1, const char* t2, const unsigned char* b3, ULONG a4, const char* t5,
                                   const char* t6);
APIRET ftreader_load_parm_tables(ULONG a1, const unsigned char* b2, ULONG length);
APIRET ftreader_load_app_parm_table(ULONG a1, ULONG a2, ULONG a3, const char* t4, ULONG a5, ULONG a6);
APIRET ftreader_emv_transaction(ULONG a1, ULONG a2, ULONG a3, ULONG a4, const char* t5, const char* t6,
                                const char* t7, const char* t8, const char* t9, const char* t10, const char* t11,
                                const char* t12, const char* t13, const char* t14, const char* t15,
                                const char* t16, const char* t17, const char* t18, const char* t19,
                                const char* t20, const char* t21, const char* t22, const char* t23,
                                const char* t24, const char* t25, const char* t26, ULONG a27, unsigned char a28,
                                unsigned char a29, ULONG a30, const char* t31, char* o32, char* o33, char* o34,
                                char* o35, char* o36, char* o37, char* o38, char* o39, char* o40, char* o41,
                                char* o42, char* o43, char* o44, char* o45, char* o46, char* o47, char* o48,
                                char* o49, char* o50, char* o51, char* o52);
APIRET ftreader_emv_completion(ULONG a1, const char* t2, const char* t3, const char* t4, const char* t5,
                               const char* t6, const char* t7, char* o8, char* o9, char* o10, char* o11, char* o12,
                               char* o13, char* o14, char* o15, char* o16, char* o17, char* o18, char* o19,
                               char* o20, char* o21, char* o22, char* o23, char* o24, char* o25, char* o26,
                               char* o27);
APIRET ftreader_prompt(ULONG a1, const unsigned char* b2, ULONG length);
APIRET ftreader_scroll_menu(ULONG a1, ULONG a2, ULONG a3, ULONG a4, ULONG a5, ULONG a6, ULONG a7, ULONG a8,
                            ULONG a9, ULONG a10, ULONG a11, ULONG a12, ULONG a13);
APIRET ftreader_get_amount(ULONG a1, ULONG a2, ULONG a3, ULONG a4, ULONG a5);
APIRET ftreader_get_info(ULONG a1, ULONG a2, ULONG a3, ULONG a4, ULONG a5, ULONG a6);
APIRET ftreader_print(ULONG a1, const unsigned char* b2, ULONG length);
}
