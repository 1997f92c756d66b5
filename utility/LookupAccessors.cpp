// LookupAccessors.cpp - the typed getters and setters over the lookup engine.
//
// The number accessors are one rule over a table of kinds (type, width and
// their four messages); the string and lstring getters add the reference
// resolution and its limits.
#include "utility/LookupAccessors.h"

#include "utility/DnaLayout.h"
#include "utility/Lookup.h"
#include "utility/LookupInternal.h"
#include "utility/Reports.h"

#include <cstring>
#include <string>

namespace vx::utility {

namespace {

namespace dna = utility::dna;
using detail::FieldView;
using detail::GetField;
using detail::SameName;

// The library's one empty text, answered by every string accessor that fails.
const char kEmptyText[2] = "";

// A stored string is copied in 496 bytes.
constexpr std::size_t kMaxStoredString = 495;
// The length of an lstring is kept in one leading byte, which cannot count higher than this.
constexpr std::size_t kMaxLString = 255;

// One class-0 line naming the key: `format` holds one "%s".
void Log(int line, APIRET code, const char* format, const char* key) {
    std::string text = format;
    // The key is put in by hand and the finished line passed as an argument, so a percent sign in
    // a key is not taken as a format. Only the first "%s" is replaced.
    if (const auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, key);
    logit(0, __FILE__, "", line, code, "%s", text.c_str());
}

std::string Tagged(const char* tag, const char* keyName) {
    // The dot is always there: a null tag with "SIZE" gives ".SIZE".
    return std::string(tag ? tag : "") + "." + (keyName ? keyName : "");
}

// Describes one numeric type for ReadNumber and SetNumber. `width` is the exact length a field
// must have, and each message holds one "%s" for the key.
struct NumberKind {
    unsigned char type;
    USHORT width;
    const char* getMissing;
    const char* notDefined;
    const char* setMissing;
    const char* setFailed;
};

constexpr NumberKind kSignedKind{dna::kSigned, 4, "could not find lookup signed field %s, default is 0",
                                 "lookup field %s is not defined as a signed numeric, default is 0",
                                 "could not find lookup signed field %s, default is 0",
                                 "could not set lookup signed field %s"};
constexpr NumberKind kUnsignedKind{dna::kUnsigned, 4, "could not find lookup unsigned field %s, default is 0",
                                   "lookup field %s is not defined as an unsigned numeric, default is 0",
                                   "could not find lookup unsigned field %s, default is 0",
                                   "could not set lookup unsigned field %s"};
constexpr NumberKind kByteKind{dna::kByte, 1, "could not find lookup byte field %s, default is 0",
                               "lookup field %s is not defined as a byte, default is 0",
                               "could not find lookup byte field %s, default is 0",
                               "could not set lookup byte field %s"};
// The one kind whose not-found lines differ between get and set, which is why both are kept.
constexpr NumberKind kClockKind{dna::kClock, 4, "could not find lookup clock field %s, default is 0L",
                                "lookup field %s is not defined as a clock, default is 0",
                                "could not find lookup clock field %s, default is NULL",
                                "could not set lookup clock field %s"};

// The get and the three checks; `missing` is the getter's or the setter's
// not-found line.
bool ReadNumber(const NumberKind& kind, const char* key, const char* missing, std::uint32_t& value) {
    FieldView field;
    // The name must be compared because a get of a missing key succeeds with a neighbouring
    // record. Any failure of the get is logged as not found, whatever its own code was.
    if (GetField(key, field) != NO_ERROR || !SameName(field.name, key)) {
        Log(__LINE__, LOOKUP_NOT_FOUND, missing, key);
        return false;
    }
    // The type alone is not enough: the width test also guarantees that the bytes read below are
    // present. Clock and unsigned fields are both 4 bytes wide but do not stand in for each other.
    if (field.type != kind.type || field.length != kind.width) {
        Log(__LINE__, LOOKUP_NOT_FOUND, kind.notDefined, key);
        return false;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(field.value.data());
    value = kind.width == 1 ? bytes[0] : dna::Get32(bytes);
    return true;
}

std::uint32_t GetNumber(const NumberKind& kind, const char* key) {
    // A null key becomes an empty one, because SameName and Log read the key directly.
    key = key ? key : "";
    std::uint32_t value = 0;
    // A failed get and a stored 0 look alike to the caller; is_lookup_field_present can tell
    // whether the key exists.
    return ReadNumber(kind, key, kind.getMissing, value) ? value : 0;
}

std::uint32_t SetNumber(const NumberKind& kind, const char* key, std::uint32_t value) {
    key = key ? key : "";
    std::uint32_t previous = 0;
    // Reading first checks type and width before anything is written, and supplies the old value
    // to return.
    if (!ReadNumber(kind, key, kind.setMissing, previous)) return 0;
    unsigned char bytes[4];
    // All four bytes are prepared, but the set takes only as many as the record's length. A byte
    // field receives bytes[0] alone, so this relies on Put32 placing the low byte first.
    dna::Put32(bytes, value);
    char name[dna::kNameWidth] = {};
    // The 0 asks for the volatile half only, so the value returns to the permanent one when the
    // halves are next copied at a first open.
    if (lookup_set_field(key, bytes, name, 0) != NO_ERROR) {
        Log(__LINE__, LOOKUP_NOT_FOUND, kind.setFailed, key);
        return 0;
    }
    return previous;
}

// The shared tail of the string getters: limits, resolution, the result left
// in the cache entry.
const char* Resolved(const char* key, const FieldView& field, std::string text, bool counted) {
    // Checked before resolution. Text without references may have up to 495 characters; the 255
    // limit of the resolver applies only once something is substituted.
    if (text.size() > kMaxStoredString) {
        Log(__LINE__, LOOKUP_VALUE_EXCEEDED, "error resolving concatenated string field %s, default is empty", key);
        return kEmptyText;
    }
    USHORT position = 0;
    if (const APIRET rc = lookup_resolve_references(&position, text); rc != NO_ERROR) {
        Log(__LINE__, rc, "error resolving concatenated string field %s, default is empty", key);
        return kEmptyText;
    }
    // One byte is kept for the NUL: a field of 10 bytes delivers at most 9 characters, even though
    // the text goes to the cache and not to the file.
    if (!counted && text.size() >= field.length) {
        Log(__LINE__, NO_ERROR, "concatenated string too large for field %s", key);
        return kEmptyText;
    }
    // Here the byte kept back is the count: a field of 10 bytes again holds 9 characters.
    if (counted && (text.size() >= field.length || text.size() > kMaxLString)) {
        Log(__LINE__, NO_ERROR, "concatenated lstring too large for field %s or exceeds 255 characters in length",
            key);
        return kEmptyText;
    }
    // An lstring result is count, text and NUL. In a field of 10 bytes that can make 11, which
    // fits because a cache buffer has at least one byte more than the field.
    std::string bytes = counted ? static_cast<char>(text.size()) + text : text;
    bytes += '\0';
    // The caller gets a pointer into the cache entry, so it must copy the text if it needs it
    // beyond later lookups.
    const char* stored = detail::StoreValue(field.slot, bytes);
    return stored ? stored : kEmptyText;
}

// Keeps the old text alive after lookup_set_string returns. Each thread has its own, replaced by
// that thread's next successful set.
thread_local std::string tPreviousText;

} // namespace

} // namespace vx::utility

using namespace vx::utility;

extern "C" const char* lookup_get_string(const char* key) {
    key = key ? key : "";
    FieldView field;
    if (GetField(key, field) != NO_ERROR || !SameName(field.name, key)) {
        Log(__LINE__, NO_ERROR, "could not find lookup string field %s, default is empty", key);
        return kEmptyText;
    }
    if (field.type != dna::kString || field.length < 1) {
        Log(__LINE__, LOOKUP_NOT_FOUND, "lookup field %s is not defined as a string, default is empty", key);
        return kEmptyText;
    }
    return Resolved(key, field, field.value.c_str(), false);
}

extern "C" const char* lookup_tagged_get_string(const char* tag, const char* key_name) {
    // The temporary key lives until the call returns, and the result does not point into it.
    return lookup_get_string(Tagged(tag, key_name).c_str());
}

// Returns the previous text as stored, with its references unresolved, or an empty text on
// failure. An empty result can therefore also mean that the old value was empty.
extern "C" const char* lookup_set_string(const char* key, const char* text) {
    key = key ? key : "";
    text = text ? text : "";
    FieldView field;
    if (GetField(key, field) != NO_ERROR || !SameName(field.name, key)) {
        Log(__LINE__, LOOKUP_NOT_FOUND, "could not find lookup string field %s, default is NULL", key);
        return kEmptyText;
    }
    if (field.type != dna::kString || field.length < 1) {
        Log(__LINE__, LOOKUP_NOT_FOUND, "lookup field %s is not defined as a string, default is NULL", key);
        return kEmptyText;
    }
    std::string previous = field.value.c_str();
    const std::size_t size = std::strlen(text);
    // The length is at least 1 here, so the subtraction cannot wrap. A field of 10 bytes accepts 9
    // characters and the NUL.
    if (size > field.length - 1u) {
        Log(__LINE__, LOOKUP_NOT_FOUND, "lookup field %s is not large enough to receive new value", key);
        return kEmptyText;
    }
    std::string bytes(text, size);
    // The set copies the record's full length, so the buffer must be that long; the zeros also
    // clear what is left of a longer old value.
    bytes.resize(field.length, '\0');
    char name[dna::kNameWidth] = {};
    if (lookup_set_field(key, bytes.data(), name, 0) != NO_ERROR) {
        Log(__LINE__, LOOKUP_NOT_FOUND, "could not set lookup string field %s", key);
        return kEmptyText;
    }
    // Replaced only after the set succeeded. The new text was copied into `bytes` earlier, so a
    // caller may pass in the pointer returned by a previous call.
    tPreviousText = std::move(previous);
    return tPreviousText.c_str();
}

extern "C" const char* lookup_tagged_set_string(const char* tag, const char* key_name, const char* text) {
    return lookup_set_string(Tagged(tag, key_name).c_str(), text);
}

// The result starts with its count byte and the text follows at the next one. The empty text
// returned on failure reads as a count of 0.
extern "C" const char* lookup_get_lstring(const char* key) {
    key = key ? key : "";
    FieldView field;
    if (GetField(key, field) != NO_ERROR || !SameName(field.name, key)) {
        Log(__LINE__, LOOKUP_NOT_FOUND, "could not find lookup lstring field %s, default is empty", key);
        return kEmptyText;
    }
    // An lstring needs its count byte and room for at least one more.
    if (field.type != dna::kLString || field.length < 2) {
        Log(__LINE__, LOOKUP_NOT_FOUND, "lookup field %s is not defined as an lstring, default is empty", key);
        return kEmptyText;
    }
    // The count never reaches past the field; the text ends at a NUL, as a C text does.
    const std::size_t count = std::min<std::size_t>(static_cast<unsigned char>(field.value[0]), field.length - 1u);
    const std::string counted = field.value.substr(1, count);
    // A NUL inside the counted part shortens the text, so the count returned can be lower than the
    // stored one: a count of 5 over "AB", NUL, "CD" comes back as 2.
    return Resolved(key, field, counted.c_str(), true);
}

extern "C" const char* lookup_tagged_get_lstring(const char* tag, const char* key_name) {
    return lookup_get_lstring(Tagged(tag, key_name).c_str());
}

extern "C" std::int32_t lookup_get_signed(const char* key) {
    // The 32 bits are kept and only read as signed: a stored 4294967295 is returned as -1.
    return static_cast<std::int32_t>(GetNumber(kSignedKind, key));
}
extern "C" std::int32_t lookup_tagged_get_signed(const char* tag, const char* key_name) {
    return lookup_get_signed(Tagged(tag, key_name).c_str());
}
extern "C" std::int32_t lookup_set_signed(const char* key, std::int32_t value) {
    // The value travels as its unsigned bit pattern and the previous one is turned back to signed,
    // so negative numbers survive both ways.
    return static_cast<std::int32_t>(SetNumber(kSignedKind, key, static_cast<std::uint32_t>(value)));
}
extern "C" std::int32_t lookup_tagged_set_signed(const char* tag, const char* key_name, std::int32_t value) {
    return lookup_set_signed(Tagged(tag, key_name).c_str(), value);
}

extern "C" ULONG lookup_get_unsigned(const char* key) {
    return GetNumber(kUnsignedKind, key);
}
extern "C" ULONG lookup_tagged_get_unsigned(const char* tag, const char* key_name) {
    return lookup_get_unsigned(Tagged(tag, key_name).c_str());
}
extern "C" ULONG lookup_set_unsigned(const char* key, ULONG value) {
    // Returns the previous value, or 0 when the field is missing, of another kind or could not be
    // written.
    return SetNumber(kUnsignedKind, key, value);
}
extern "C" ULONG lookup_tagged_set_unsigned(const char* tag, const char* key_name, ULONG value) {
    return lookup_set_unsigned(Tagged(tag, key_name).c_str(), value);
}

extern "C" unsigned char lookup_get_byte(const char* key) {
    // The cast loses nothing, because ReadNumber takes a single byte for this kind.
    return static_cast<unsigned char>(GetNumber(kByteKind, key));
}
extern "C" unsigned char lookup_tagged_get_byte(const char* tag, const char* key_name) {
    return lookup_get_byte(Tagged(tag, key_name).c_str());
}
extern "C" unsigned char lookup_set_byte(const char* key, unsigned char value) {
    return static_cast<unsigned char>(SetNumber(kByteKind, key, value));
}
extern "C" unsigned char lookup_tagged_set_byte(const char* tag, const char* key_name, unsigned char value) {
    return lookup_set_byte(Tagged(tag, key_name).c_str(), value);
}

extern "C" ULONG lookup_get_clock(const char* key) {
    return GetNumber(kClockKind, key);
}
extern "C" ULONG lookup_tagged_get_clock(const char* tag, const char* key_name) {
    return lookup_get_clock(Tagged(tag, key_name).c_str());
}
extern "C" ULONG lookup_set_clock(const char* key, ULONG value) {
    // Differs from the unsigned setter only in the type demanded of the field and in the messages
    // logged.
    return SetNumber(kClockKind, key, value);
}
extern "C" ULONG lookup_tagged_set_clock(const char* tag, const char* key_name, ULONG value) {
    return lookup_set_clock(Tagged(tag, key_name).c_str(), value);
}
