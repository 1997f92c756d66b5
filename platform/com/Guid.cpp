// Guid.cpp - parsing and formatting identifiers.
#include "platform/com/Guid.h"

#include <cstdio>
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
    char buffer[39];
    std::snprintf(buffer, sizeof buffer, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.data1, g.data2,
                  g.data3, g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6],
                  g.data4[7]);
    return buffer;
}

} // namespace vx::com
