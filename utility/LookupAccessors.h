// LookupAccessors.h - the typed accessors through which every library reads
// and changes its settings in "system.dna" (Lookup.h).
//
// Exports (C names): lookup_get_string, lookup_set_string,
// lookup_get_lstring, lookup_get_signed, lookup_set_signed,
// lookup_get_unsigned, lookup_set_unsigned, lookup_get_byte,
// lookup_set_byte, lookup_get_clock, lookup_set_clock, each with its
// lookup_tagged_ form (tag, key name, ...: the key tag + "." + key name).
//
// A getter never fails for its caller: it accepts a record only when the
// name reached equals the key (letter case ignored), the type is its own and
// the length keeps its rule (string at least 1, lstring at least 2, byte
// exactly 1, the others exactly 4); otherwise it writes one class-0 line
// through `logit` naming the key and answers its default (0, or the
// library's one shared empty text, which callers must not change). A setter
// makes the same checks, writes the volatile half only and answers the value
// the key held before (0 or the empty text on failure, with its line).
//
// String and lstring results have their references "\[" key "\]" resolved;
// the file keeps the unresolved text. They point into the lookup cache and
// stay valid until the entry is reused by later lookups. A stored string of
// more than 495 characters, or one whose references would make it longer
// than 255, reads as the empty text with "error resolving concatenated
// string field %s, default is empty" and 60003 (LOOKUP_VALUE_EXCEEDED).
#pragma once

#include "utility/SystemLayer.h"

extern "C" {

const char* lookup_get_string(const char* key);
const char* lookup_tagged_get_string(const char* tag, const char* key_name);
// Answers the previous text, kept for the calling thread until its next
// lookup_set_string. The new text needs room for its NUL in the field.
const char* lookup_set_string(const char* key, const char* text);
const char* lookup_tagged_set_string(const char* tag, const char* key_name, const char* text);

// The counted text: the count byte, the characters and a NUL.
const char* lookup_get_lstring(const char* key);
const char* lookup_tagged_get_lstring(const char* tag, const char* key_name);

std::int32_t lookup_get_signed(const char* key);
std::int32_t lookup_tagged_get_signed(const char* tag, const char* key_name);
std::int32_t lookup_set_signed(const char* key, std::int32_t value);
std::int32_t lookup_tagged_set_signed(const char* tag, const char* key_name, std::int32_t value);

ULONG lookup_get_unsigned(const char* key);
ULONG lookup_tagged_get_unsigned(const char* tag, const char* key_name);
ULONG lookup_set_unsigned(const char* key, ULONG value);
ULONG lookup_tagged_set_unsigned(const char* tag, const char* key_name, ULONG value);

unsigned char lookup_get_byte(const char* key);
unsigned char lookup_tagged_get_byte(const char* tag, const char* key_name);
unsigned char lookup_set_byte(const char* key, unsigned char value);
unsigned char lookup_tagged_set_byte(const char* tag, const char* key_name, unsigned char value);

ULONG lookup_get_clock(const char* key);
ULONG lookup_tagged_get_clock(const char* tag, const char* key_name);
ULONG lookup_set_clock(const char* key, ULONG value);
ULONG lookup_tagged_set_clock(const char* tag, const char* key_name, ULONG value);
} // extern "C"
