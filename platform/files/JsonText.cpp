// JsonText.cpp - writing and reading the text values of the root's JSON
// Lines files.
#include "platform/files/JsonText.h"

#include <cstdint>
#include <cstring>

namespace vx::files {

namespace {

// Whether any of the eight bytes of `w` must be escaped: a control
// character (below 0x20), 0x7F and above, '"' or '\\'.
constexpr bool AnyToEscape(std::uint64_t w) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    auto hasZero = [](std::uint64_t v) { return ((v - kOnes) & ~v & kHigh) != 0; };
    const bool below0x20 = ((w - kOnes * 0x20) & ~w & kHigh) != 0;
    return below0x20 || (w & kHigh) != 0 || hasZero(w ^ (kOnes * 0x7F)) || hasZero(w ^ (kOnes * '"')) ||
           hasZero(w ^ (kOnes * '\\'));
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

void AppendJsonText(std::string& out, std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.reserve(out.size() + bytes.size() + 2);
    out += '"';
    // Runs of characters written as they are go in at once: a receipt's
    // text is hundreds of them between its escapes, passed over eight at a
    // time.
    std::size_t run = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i + 8 <= bytes.size()) {
            std::uint64_t w;
            std::memcpy(&w, bytes.data() + i, sizeof w);
            if (!AnyToEscape(w)) {
                i += 7;
                continue;
            }
        }
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') continue;
        out.append(bytes, run, i - run);
        run = i + 1;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else {
            const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
            out.append(escape, sizeof escape);
        }
    }
    out.append(bytes, run, bytes.size() - run);
    out += '"';
}

bool ReadJsonText(std::string_view text, std::size_t& at, std::string& out) {
    if (at >= text.size() || text[at] != '"') return false;
    ++at;
    while (at < text.size()) {
        const char c = text[at++];
        if (c == '"') return true;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (at >= text.size()) return false;
        switch (text[at++]) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
            if (at + 4 > text.size()) return false;
            unsigned code = 0;
            for (int k = 0; k < 4; ++k) {
                const int digit = HexDigit(text[at++]);
                if (digit < 0) return false;
                code = code * 16 + static_cast<unsigned>(digit);
            }
            // Every character this system writes is one byte.
            out += code <= 0xFF ? static_cast<char>(code) : '?';
            break;
        }
        default: return false;
        }
    }
    return false;
}

} // namespace vx::files
