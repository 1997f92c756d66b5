// Lookup.h - the lookup engine over the compiled configuration file
// "system.dna" (layout in DnaLayout.h).
//
// Exports (C names): lookup_open_configuration, lookup_find_field,
// lookup_get_field, lookup_set_field, is_lookup_field_present,
// is_tagged_lookup_field_present, lookup_hits. C++: lookup_resolve_references,
// vx::utility::CloseConfiguration.
//
// The file is ".\system.dna" in the process's Windows current directory
// (platform/files: "C:\" in a freshly opened root), opened "rb+" through the
// Windows C runtime over the system root, once per process and kept open for
// the life of the process. Lookups read the volatile half of the value area;
// a set writes the volatile half, and the permanent half too when asked. The
// first process on the machine to open the file copies the permanent half
// over the volatile half, so volatile changes last until then. Every
// operation holds the process's lookup mutex "\LOOKUP\%08d" (the process id)
// for 750 ms at most; processes are not serialised against each other, and
// every get reads the value from the file again, so a value set by one
// process is seen by the others at their next get.
//
// A search for a key not in the file does not fail: it answers the record
// where it stopped, and callers decide "found" by comparing the name reached
// with the key without regard to letter case. The binary search compares
// names exactly (unsigned bytes, letter case significant) and reaches every
// record of the index; it adds 1 to an exactly matched record's hit count
// (past 4294967290 the count starts again at 0) and writes the record back.
// A small per-process cache of MAX_INDEX_DEPTH entries (at most the first
// 100 scanned, letter case ignored) answers recently found keys of a get
// without the search and without touching hit counts. A link record (type 7)
// is followed to the record it names, in the cache too.
//
// Codes: 0; 60001 LOOKUP_SUBSYSTEM_FAILURE (file, read, write, seek or
// allocation failure); 60004 LOOKUP_NOT_FOUND (a set of a key that is not in
// the file, a reference to a missing key); 60007 LOOKUP_SYNTAX_ERROR (a bad
// reference, a link chain that returns to itself); 60008
// LOOKUP_UNINITIALISED (not open, or being opened); 65001 when the process
// id cannot be read at opening; a lookup mutex failure passes through.
#pragma once

#include "utility/SystemLayer.h"

#include <string>

extern "C" {

// Opens ".\system.dna" once per process; later calls answer 0 at once.
// `first` is 1 in the first process on the machine to initialise the
// library: it copies the permanent half over the volatile half. `banner`
// (at least 100 bytes, or null) receives "[ DNA ID: %s ] [ COMPILED DATE: %s
// ] [ DNA SIZE: %dKB ]". Failures print one line on standard output
// ("cannot open file .\system.dna", "could not read header from file",
// "could not read permanent values from file", "could not write volatile
// values to file", "cannot allocate vector space") and answer 60001; the file
// is then not open and a later call tries again.
APIRET lookup_open_configuration(int first, char* banner);

// The engine's one search-and-transfer routine. `name` (80 bytes) receives
// the name of the record reached; `mode` 0 gets: `type_or_value` is an
// unsigned char that receives the type (9 when no record was reached),
// `length`, `value` (a pointer into the cache, valid until the entry is
// reused) and `field89` receive the rest; `mode` 1 sets the record's length
// bytes from `type_or_value` into the volatile half, and into the permanent
// half too when `permanent` is set. `reserved` is not read.
APIRET lookup_find_field(char* name, const char* key, int permanent, ULONG reserved, int mode, void* type_or_value,
                         USHORT* length, char** value, ULONG* field89);

// A get of `key`: its type, length, value pointer, the name reached and the
// record's 32-bit field at offset 89.
APIRET lookup_get_field(const char* key, unsigned char* type, USHORT* length, char** value, char* name,
                        ULONG* field89);

// A set of the record's length bytes from `value`; `name` receives the name
// reached. A key that is not in the file (letter case ignored) is refused
// with 60004 and nothing is written.
APIRET lookup_set_field(const char* key, const void* value, char* name, int permanent);

// 1 when a get answers 0 and reaches a record named `key` (letter case
// ignored), else 0. The tagged form looks up tag + "." + key_name.
int is_lookup_field_present(const char* key);
int is_tagged_lookup_field_present(const char* tag, const char* key_name);

// Writes "name,hits" (hits as a signed number) for every record in index
// order to the text file `path` (a Windows path, made anew). Holds the
// lookup mutex for 10 s at most.
APIRET lookup_hits(const char* path);

} // extern "C"

// Replaces every reference "\[" key "\]" in `text`, from *position on, by
// the text of that string or lstring key; a key text that holds references
// is built from their values first, and a value that holds references is
// resolved in its turn. A "\]" ends a nested call (its end is handed back in
// *position). Answers 0; 60004 for a key that is not in the file, 60007 for a
// "\[" without "\]", a key of another type or of length 0, and a reference
// that keeps coming back (more than 256 substitutions); 60003 when a
// substitution would make the text longer than 255 characters; a get's
// failure is logged ("error finding string field %s") and passed on. On a
// failure the text is left part-resolved.
APIRET lookup_resolve_references(USHORT* position, std::string& text);

namespace vx::utility {

// Closes the file and forgets the process's control block and cache, as a
// process end would; the next lookup_open_configuration opens it again.
// For tests that open several configurations in one process.
void CloseConfiguration();

} // namespace vx::utility
