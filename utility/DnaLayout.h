// DnaLayout.h - the layout of the compiled configuration file "system.dna",
// shared by the lookup engine that reads it and by `vxdna`, which writes it.
//
// Exports: vx::utility::dna (header and record offsets and widths, the value
// types, Get32/Put32 and Get16/Put16).
//
// All integers are little-endian; offsets count from the start of the file.
//   header, 52 bytes: 0..6 not interpreted, 7 DNA ID (9, NUL-terminated),
//     16 compiled date (20, NUL-terminated), 36 value-area offset, 40 value
//     area size (both halves), 44 index offset, 48 index size (N x 97);
//   index: N records of 97 bytes, sorted by name as unsigned bytes: 0 name
//     (80, NUL-terminated), 80 type, 81 value length (16-bit), 83 value
//     offset within either half, 87 reserved (2), 89 a 32-bit field handed
//     back by a get, 93 hit count;
//   value area: the volatile half, then the permanent half of the same size;
//     a value lies at the same offset in both.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vx::utility::dna {

constexpr std::size_t kHeaderSize = 52;
constexpr std::size_t kIdOffset = 7;
constexpr std::size_t kIdWidth = 9;
constexpr std::size_t kDateOffset = 16;
constexpr std::size_t kDateWidth = 20;
constexpr std::size_t kValueAreaOffset = 36;
constexpr std::size_t kValueAreaSize = 40;
constexpr std::size_t kIndexOffset = 44;
constexpr std::size_t kIndexSize = 48;

constexpr std::size_t kRecordSize = 97;
constexpr std::size_t kNameWidth = 80;
constexpr std::size_t kTypeOffset = 80;
constexpr std::size_t kLengthOffset = 81;
constexpr std::size_t kValueOffset = 83;
constexpr std::size_t kField89Offset = 89;
constexpr std::size_t kHitsOffset = 93;

enum Type : unsigned char {
    kString = 0,
    kLString = 1,
    kSigned = 2,
    kUnsigned = 3,
    kByte = 4,
    kClock = 5,
    kLink = 7,
    kNone = 9, // never stored: a get that reached no record
};

inline std::uint32_t Get32(const unsigned char* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}
inline std::uint16_t Get16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
inline void Put32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline void Put16(unsigned char* p, std::uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

} // namespace vx::utility::dna
