// Guid.cpp - parsing and formatting identifiers.
#include "platform/com/Guid.h"

#include <stdexcept>

namespace vx::com {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads `count` hex digits at `pos`; false when one is not a digit.
bool ReadHex(std::string_view text, std::size_t pos, int count, std::uint64_t& value) {
    value = 0;
    for (int i = 0; i < count; ++i) {
        const int digit = HexDigit(text[pos + i]);
        if (digit < 0) return false;
        value = value << 4 | static_cast<std::uint64_t>(digit);
    }
    return true;
}

} // namespace

std::optional<Guid> ParseGuid(std::string_view text) {
    if (text.size() == 38) {
        if (text.front() != '{' || text.back() != '}') return std::nullopt;
        text = text.substr(1, 36);
    }
    if (text.size() != 36) return std::nullopt;
    if (text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') return std::nullopt;
    Guid guid;
    std::uint64_t v = 0;
    if (!ReadHex(text, 0, 8, v)) return std::nullopt;
    guid.data1 = static_cast<std::uint32_t>(v);
    if (!ReadHex(text, 9, 4, v)) return std::nullopt;
    guid.data2 = static_cast<std::uint16_t>(v);
    if (!ReadHex(text, 14, 4, v)) return std::nullopt;
    guid.data3 = static_cast<std::uint16_t>(v);
    const std::size_t bytePos[8] = {19, 21, 24, 26, 28, 30, 32, 34};
    for (int i = 0; i < 8; ++i) {
        if (!ReadHex(text, bytePos[i], 2, v)) return std::nullopt;
        guid.data4[i] = static_cast<std::uint8_t>(v);
    }
    return guid;
}

Guid GuidOf(std::string_view text) {
    auto guid = ParseGuid(text);
    if (!guid) throw std::invalid_argument("malformed identifier: " + std::string(text));
    return *guid;
}

std::string ToString(const Guid& g) {
    // Written digit by digit: a class key is spelled out at every creation
    // by ProgID, and a formatted print of eleven fields cost more than the
    // look-up it keys.
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out(38, '-');
    auto put = [&out](std::size_t at, std::uint64_t value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value >>= 4) out[at + static_cast<std::size_t>(i)] = kHex[value & 15];
    };
    out[0] = '{';
    put(1, g.data1, 8);
    put(10, g.data2, 4);
    put(15, g.data3, 4);
    const std::size_t bytePos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) put(bytePos[i], g.data4[static_cast<std::size_t>(i)], 2);
    out[37] = '}';
    return out;
}

} // namespace vx::com
