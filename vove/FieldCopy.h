// FieldCopy.h - copies into the interpreters' fixed-size, NUL-ended text
// fields, cut to the room of the field.
//
// Exports: PutText, PutBytes, PutField.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace vx::vove {

// A C text (null counts as empty).
template <std::size_t N>
void PutText(char (&field)[N], const char* text) {
    std::snprintf(field, N, "%s", text ? text : "");
}

// Exactly `width` bytes of a record.
template <std::size_t N>
void PutBytes(char (&field)[N], const char* from, std::size_t width) {
    const std::size_t n = width < N - 1 ? width : N - 1;
    std::memcpy(field, from, n);
    field[n] = '\0';
}

// Another field, up to its NUL or its room.
template <std::size_t N, std::size_t M>
void PutField(char (&field)[N], const char (&from)[M]) {
    PutBytes(field, from, strnlen(from, M));
}

} // namespace vx::vove
