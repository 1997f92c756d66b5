// JsonText.cpp - writing and reading the text values of the root's JSON
// Lines files.
#include "platform/files/JsonText.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The first byte at or after `i` (of the `n` at `p`) that must be escaped,
// or `n`. A receipt's text is runs of dozens of plain characters between
// its line ends and printer escapes: they are passed over sixteen at a time
// where the processor compares sixteen at once, else eight.
std::size_t NextToEscape(const char* p, std::size_t i, std::size_t n) {
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(0x20), del = _mm_set1_epi8(0x7F);
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        // Signed, the bytes from 0x80 up are below 0x20 as well.
        const __m128i escaped = _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(v, space), _mm_cmpeq_epi8(v, del)),
                                             _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)));
        if (const int mask = _mm_movemask_epi8(escaped)) return i + static_cast<std::size_t>(__builtin_ctz(mask));
    }
#endif
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, sizeof w);
        if (AnyToEscape(w)) break;
    }
    for (; i < n; ++i) {
        const auto c = static_cast<unsigned char>(p[i]);
        if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') return i;
    }
    return n;
}

} // namespace

void AppendJsonText(std::string& out, std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    const char* p = bytes.data();
    const std::size_t n = bytes.size();
    std::size_t i = NextToEscape(p, 0, n);
    if (i == n) {
        // Most texts (names, numbers, plain values) need no escape: quotes
        // and text go in with one resize.
        const std::size_t at = out.size();
        out.resize(at + n + 2);
        char* d = out.data() + at;
        d[0] = '"';
        if (n) std::memcpy(d + 1, p, n);
        d[n + 1] = '"';
        return;
    }
    out.reserve(out.size() + n + 2);
    out += '"';
    // Runs of characters written as they are go in at once.
    std::size_t run = 0;
    for (; i < n; i = NextToEscape(p, i, n)) {
        const auto c = static_cast<unsigned char>(p[i]);
        out.append(bytes, run, i - run);
        run = ++i;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else {
            const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
            out.append(escape, sizeof escape);
        }
    }
    out.append(bytes, run, n - run);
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
