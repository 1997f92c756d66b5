// LookupInternal.h - what the typed accessors need of the lookup engine
// beyond its exports: a get that also names the cache entry it used, and a
// way to leave a resolved text in that entry.
#pragma once

#include "utility/SystemLayer.h"

#include <string>

namespace vx::utility::detail {

struct FieldView {
    unsigned char type = 9;
    USHORT length = 0;
    std::string value; // the value's bytes, copied while the entry was the caller's
    char name[80] = {};
    int slot = -1; // the cache entry holding the value; -1 when none
};

// A get of `key` (lookup_get_field) that copies the value under the lookup
// mutex: another thread may reuse the entry as soon as the get returns.
APIRET GetField(const char* key, FieldView& field);

// Copies `bytes` into the buffer of cache entry `slot` and answers a pointer
// to it, valid like any value pointer of a get. The entry's buffer holds at
// least 512 bytes, so a resolved text of a string or lstring getter always
// fits, even when a nested get of a reference has reused the entry meanwhile.
// Null when the configuration is not open or the lookup mutex is not had.
char* StoreValue(int slot, const std::string& bytes);

// Letter case ignored, as the lookup's callers compare names.
bool SameName(const char* a, const char* b);

} // namespace vx::utility::detail
