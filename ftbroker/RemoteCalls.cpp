// RemoteCalls.cpp - every remote-call function of the table, run by one
// pattern: the request line formatted into the call's 2048-byte line buffer
// ("?|name|" and each sent field closed by "|", then a line feed), sent on
// the thread's agent link, the reply awaited into the same buffer, the
// return code read, and on 0 the outputs converted field by field.
//
// Only the reply that names the call's own function is taken, and its
// return code must be a number (an optional sign and decimal digits,
// nothing else): a code without digits, in hexadecimal or a word is no
// answer at all, never 0, and the call ends with FT_COMMS_INVALID_ARGUMENT.
#include "ftbroker/Ftbroker.h"

#include "utility/Codecs.h"
#include "utility/LookupAccessors.h"
#include "utility/Reports.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <string_view>

namespace {

using vx::ftbroker::CallRow;

// Counts the terminating NUL, so a request line has at most 2047 characters.
constexpr ULONG kLineBytes = 2048;
// Holds the hexadecimal text of one byte input, two characters a byte plus the NUL: 2047 bytes,
// the most Run lets through, need 4095.
constexpr ULONG kScratchBytes = 4096;
// Must not be less than the parameter count of the widest table row: Run sizes its kinds and
// scratch arrays by it and indexes them by count.
constexpr std::size_t kMaxParameters = 12;

// A macro, so that the logged line number is that of the failing check. The function name is
// always Run's, which is why most messages also carry row.name.
#define CALL_EVENT(cls, code, ...) ::event((cls), __FILE__, __func__, __LINE__, (code), __VA_ARGS__)

// The kind list is stored as text by stringizing the variadic part, commas included; Run splits it
// again with NextToken.
#define FTBROKER_ROW(name, bytes, sent, received, ...) {#name, bytes, sent, received, #__VA_ARGS__},
const CallRow kRows[] = {FTBROKER_REMOTE_CALLS(FTBROKER_ROW)};
#undef FTBROKER_ROW

// Expanded from the same table as kRows and so in the same order: k_name is the position of that
// call's row.
#define FTBROKER_INDEX(name, bytes, sent, received, ...) k_##name,
enum RowIndex { FTBROKER_REMOTE_CALLS(FTBROKER_INDEX) };
#undef FTBROKER_INDEX

// Kinds starting with o are outputs and hold a pointer to write through; the others are inputs.
// For b the parameter right after it holds the byte count. Neither switch in Run has a case for
// bad.
enum class Kind { u, i, h, t, d, dp, T, b, on, oh, ot, od, oT, ob, bad };

Kind KindOf(std::string_view token) {
    static constexpr std::pair<std::string_view, Kind> kNames[] = {
        {"u", Kind::u},   {"i", Kind::i},   {"h", Kind::h},   {"t", Kind::t},   {"d", Kind::d},
        {"dp", Kind::dp}, {"T", Kind::T},   {"b", Kind::b},   {"on", Kind::on}, {"oh", Kind::oh},
        {"ot", Kind::ot}, {"od", Kind::od}, {"oT", Kind::oT}, {"ob", Kind::ob}};
    // The match is exact and case matters: t is text, T a time.
    for (const auto& [name, kind] : kNames) {
        if (name == token) return kind;
    }
    return Kind::bad;
}

// One parameter as the call received it.
struct Param {
    // Integers of either sign and times; a negative number is kept as its two's complement and
    // cast back when Run formats kind i.
    std::uint32_t word = 0;
    // Text, bytes, a date or an output's destination. The type is lost here, so the row's kind
    // alone decides what Run casts it back to.
    const void* pointer = nullptr;
    FT_DATE date{};
};
Param Arg(std::uint32_t value) { return Param{value, nullptr, {}}; }
Param Arg(std::int32_t value) { return Param{static_cast<std::uint32_t>(value), nullptr, {}}; }
Param Arg(FT_DATE value) { return Param{0, nullptr, value}; }
template <class T>
Param Arg(T* value) {
    return Param{0, value, {}};
}

// The next whitespace-separated token of `text` from `at`.
std::string_view NextToken(std::string_view text, std::size_t& at, char also = ' ') {
    while (at < text.size() && (text[at] == ' ' || text[at] == also)) ++at;
    const std::size_t start = at;
    while (at < text.size() && text[at] != ' ' && text[at] != also) ++at;
    // Empty once the text is used up, which Run's loops over sent and received take as the end.
    return text.substr(start, at - start);
}

// The request line as it is formatted: never past the buffer.
class Line {
public:
    explicit Line(char* buffer) : buffer_(buffer) {}
    // Adds a piece whole or not at all. At length 2040 a piece of 7 still fits and one of 8 is
    // left out; a later shorter piece may still go in, so the line is usable only if Overflow() is
    // false at the end.
    void Put(std::string_view text) {
        if (length_ + text.size() > kLineBytes - 1) {
            overflow_ = true;
            return;
        }
        std::memcpy(buffer_ + length_, text.data(), text.size());
        length_ += text.size();
        buffer_[length_] = '\0';
    }
    void Number(const char* format, long long value) {
        char digits[24];
        std::snprintf(digits, sizeof digits, format, value);
        Put(digits);
    }
    bool Overflow() const { return overflow_; }

private:
    char* buffer_;
    std::size_t length_ = 0;
    bool overflow_ = false;
};

// The next field after the cursor, terminated in place; null when no
// separator closes it.
char* NextField(char*& cursor, char separator) {
    // The cursor stands on the separator before the field and moves to the one closing it. From
    // the first separator of "|0|250|" the calls give "0", "250", then null, and a null leaves the
    // cursor where it was.
    char* start = cursor + 1;
    char* end = std::strchr(start, separator);
    if (end == nullptr) return nullptr;
    *end = '\0';
    cursor = end;
    return start;
}

// Decimal text to 32 bits: blanks, a sign, digits to the first other
// character; none give 0.
std::uint32_t FieldNumber(const char* field) {
    // Converted at 64 bits, then cut to the low 32: "-1" gives 0xFFFFFFFF and "4294967296" gives
    // 0.
    return static_cast<std::uint32_t>(std::strtoll(field, nullptr, 10));
}

// The reply's return code: an optional sign and decimal digits within 32
// bits (a negative code as its two's complement), nothing else.
bool ReadReturnCode(const char* field, std::uint32_t& code) {
    const char* at = field;
    const bool negative = *at == '-';
    if (*at == '+' || *at == '-') ++at;
    // Refuses both an empty field and a bare sign.
    if (*at == '\0') return false;
    std::uint64_t value = 0;
    for (; *at != '\0'; ++at) {
        if (*at < '0' || *at > '9') return false;
        value = value * 10 + static_cast<unsigned>(*at - '0');
        // Tested after each digit, so the 64-bit sum cannot overflow however long the field is.
        // The limits let through -2147483648 to 4294967295.
        if (value > (negative ? 0x80000000ULL : 0xFFFFFFFFULL)) return false;
    }
    code = static_cast<std::uint32_t>(negative ? 0 - value : value);
    return true;
}

// Any of these inside a text would end its field or the whole line early and shift what follows.
bool HoldsLineBreaker(const char* text) { return std::strpbrk(text, "|\r\n") != nullptr; }

// Returns its own error, the link's, or the agent's code. Outputs are written only after the
// agent's 0, one at a time, so an error in a later field leaves the earlier outputs already
// filled.
APIRET Run(const CallRow& row, const Param* params, std::size_t count) {
    Kind kinds[kMaxParameters] = {};
    {
        std::size_t at = 0;
        const std::string_view list = row.kinds;
        for (std::size_t i = 0; i < count; ++i) kinds[i] = KindOf(NextToken(list, at, ','));
    }

    // Byte inputs as hexadecimal text, each in a scratch area of its own.
    std::unique_ptr<char[]> scratch[kMaxParameters];
    for (std::size_t i = 0; i < count; ++i) {
        if (kinds[i] != Kind::b) continue;
        const std::uint32_t bytes = i + 1 < count ? params[i + 1].word : 0;
        if (bytes > 0 && params[i].pointer == nullptr) {
            CALL_EVENT('3', FT_INVALID_ARGUMENT, "%s: parameter %u has no bytes", row.name,
                       static_cast<unsigned>(i + 1));
            return FT_INVALID_ARGUMENT;
        }
        if (bytes >= kScratchBytes / 2) {
            CALL_EVENT('3', FT_INVALID_ARGUMENT, "%s: request line would pass %u characters", row.name,
                       static_cast<unsigned>(kLineBytes - 1));
            return FT_INVALID_ARGUMENT;
        }
        // The nothrow form turns a failed allocation into a return code instead of an exception
        // leaving the extern "C" function.
        scratch[i].reset(new (std::nothrow) char[kScratchBytes]());
        if (!scratch[i]) {
            CALL_EVENT('3', FT_SUBSYSTEM_FAILURE, "malloc failure");
            return FT_SUBSYSTEM_FAILURE;
        }
        std::int32_t length = 0;
        decode_asciihex(static_cast<const unsigned char*>(params[i].pointer), static_cast<int>(bytes),
                        scratch[i].get(), &length);
    }

    // One byte more than a line may hold, so that the wait sees an agent
    // request of 2048 characters as too long rather than cut.
    char buffer[kLineBytes + 1];
    Line line(buffer);
    line.Put("?|");
    line.Put(row.name);
    line.Put("|");
    const std::string_view sent = row.sent;
    // A token is the 1-based number of a parameter, or "-" for an empty field. With parameters 7
    // and 5, "1 - 2" gives "7||5|" after the name.
    for (std::size_t at = 0;;) {
        const std::string_view token = NextToken(sent, at);
        if (token.empty()) break;
        if (token == "-") {
            line.Put("|");
            continue;
        }
        const std::size_t n = static_cast<std::size_t>(std::atoi(std::string(token).c_str())) - 1;
        const Param& p = params[n];
        switch (kinds[n]) {
        case Kind::u: line.Number("%llu", p.word); break;
        case Kind::i: line.Number("%lld", static_cast<std::int32_t>(p.word)); break;
        case Kind::h: line.Number("%llu", p.word & 0xFFFF); break;
        case Kind::t: {
            const char* text = static_cast<const char*>(p.pointer);
            if (text == nullptr || HoldsLineBreaker(text)) {
                CALL_EVENT('3', FT_INVALID_ARGUMENT, "%s: text parameter %u is missing or holds a separator or a line end",
                           row.name, static_cast<unsigned>(n + 1));
                return FT_INVALID_ARGUMENT;
            }
            line.Put(text);
            break;
        }
        case Kind::d: line.Put(decode_date(p.date)); break;
        case Kind::dp: {
            if (p.pointer == nullptr) {
                CALL_EVENT('3', FT_INVALID_ARGUMENT, "%s: date parameter %u is missing", row.name,
                           static_cast<unsigned>(n + 1));
                return FT_INVALID_ARGUMENT;
            }
            line.Put(decode_date(*static_cast<const FT_DATE*>(p.pointer)));
            break;
        }
        case Kind::T: line.Put(decode_time(static_cast<std::time_t>(p.word))); break;
        case Kind::b: line.Put(scratch[n].get()); break;
        default: break;
        }
        line.Put("|");
    }
    for (auto& area : scratch) area.reset();
    line.Put("\n");
    // One check is enough for all the pieces, as the flag stays set; nothing has been sent yet.
    if (line.Overflow()) {
        CALL_EVENT('3', FT_INVALID_ARGUMENT, "%s: request line would pass %u characters", row.name,
                   static_cast<unsigned>(kLineBytes - 1));
        return FT_INVALID_ARGUMENT;
    }

    if (const APIRET rc = agent_send_request(buffer)) return rc;
    char separator = '|';
    char* cursor = nullptr;
    // The reply overwrites the request in the same buffer. The separator is set by the reply,
    // which may use another than "|", so the fields below are split by that one.
    if (const APIRET rc = vx::ftbroker::AwaitReplyTo(row.name, buffer, kLineBytes + 1,
                                                     lookup_get_unsigned("ftbroker.receive_ms_timeout"), &separator,
                                                     &cursor)) {
        return rc;
    }
    const char* code = NextField(cursor, separator);
    if (code == nullptr) return FT_INVALID_ARGUMENT;
    std::uint32_t agent = 0;
    if (!ReadReturnCode(code, agent)) {
        // The field is whatever the agent sent, so the log gets at most 64 characters of it, with
        // card numbers masked.
        const std::string shown(code, std::min<std::size_t>(std::strlen(code), 64));
        CALL_EVENT('2', FT_COMMS_INVALID_ARGUMENT, "%s: the agent's return code \"%s\" is no number", row.name,
                   vx::utility::MaskCardData(shown).c_str());
        return FT_COMMS_INVALID_ARGUMENT;
    }
    // A refusal goes to the caller unchanged; any fields after the code are not read and the
    // outputs keep their values.
    if (agent != 0) return agent;

    const std::string_view received = row.received;
    for (std::size_t at = 0;;) {
        const std::string_view token = NextToken(received, at);
        if (token.empty()) break;
        // The field is taken before the null test on the output, so an output the caller left out
        // still uses up its field and the later ones stay aligned.
        const char* field = NextField(cursor, separator);
        if (field == nullptr) return FT_INVALID_ARGUMENT;
        const std::string spec(token);
        const std::size_t n = static_cast<std::size_t>(std::atoi(spec.c_str())) - 1;
        const std::size_t colon = spec.find(':');
        void* out = const_cast<void*>(params[n].pointer);
        if (out == nullptr) continue;
        switch (kinds[n]) {
        case Kind::on: *static_cast<std::int32_t*>(out) = static_cast<std::int32_t>(FieldNumber(field)); break;
        case Kind::oh: *static_cast<USHORT*>(out) = static_cast<USHORT>(FieldNumber(field) & 0xFFFF); break;
        case Kind::ot: {
            // The number after the colon counts characters without the NUL, so the caller's array
            // needs one byte more. Without a colon only an empty text fits.
            const std::size_t room = colon == std::string::npos ? 0 : std::strtoul(spec.c_str() + colon + 1, nullptr, 10);
            const std::size_t length = std::strlen(field);
            if (length > room) {
                CALL_EVENT('3', FT_INVALID_ARGUMENT, "%s: output %u of %u characters passes its %u", row.name,
                           static_cast<unsigned>(n + 1), static_cast<unsigned>(length), static_cast<unsigned>(room));
                return FT_INVALID_ARGUMENT;
            }
            std::memcpy(out, field, length + 1);
            break;
        }
        case Kind::od: encode_date(static_cast<FT_DATE*>(out), field, 0, ""); break;
        case Kind::oT: {
            std::time_t value = 0;
            encode_time(&value, field);
            *static_cast<ULONG*>(out) = static_cast<ULONG>(value);
            break;
        }
        case Kind::ob: {
            // Here the character after the colon is skipped and the rest is the 1-based number of
            // the parameter that holds the capacity in bytes.
            const std::size_t bound = colon == std::string::npos ? 0
                                          : params[std::strtoul(spec.c_str() + colon + 2, nullptr, 10) - 1].word;
            const std::size_t length = std::strlen(field);
            // Rounded up, so an odd digit counts as a whole byte: 5 digits need 3.
            if ((length + 1) / 2 > bound) {
                CALL_EVENT('3', FT_INVALID_ARGUMENT, "%s: output %u of %u bytes passes its %u", row.name,
                           static_cast<unsigned>(n + 1), static_cast<unsigned>((length + 1) / 2),
                           static_cast<unsigned>(bound));
                return FT_INVALID_ARGUMENT;
            }
            // An empty field converts nothing, so this zero keeps the caller from reading an old
            // first byte as the answer.
            if (bound > 0) static_cast<unsigned char*>(out)[0] = 0;
            std::int32_t written = 0;
            if (length > 0) from_asciihex(static_cast<unsigned char*>(out), &written, field, static_cast<int>(length));
            break;
        }
        default: break;
        }
    }
    return 0;
}

template <class... A>
APIRET Call(RowIndex index, A... arguments) {
    // The overloads of Arg pick the member by C++ type; the order is that of the declaration,
    // which the numbers in sent and received count from 1.
    const Param params[] = {Arg(arguments)...};
    return Run(kRows[index], params, sizeof...(A));
}

} // namespace

namespace vx::ftbroker {

// Gives out the static table itself, valid for the whole run; count may be null.
const CallRow* CallRows(std::size_t* count) {
    if (count != nullptr) *count = sizeof kRows / sizeof kRows[0];
    return kRows;
}

} // namespace vx::ftbroker

extern "C" {

// Defines the exported function of each row from the same kind list Run parses, so signature and
// conversion change together when a row is edited.
#define FTBROKER_DEFINE(name, bytes, sent, received, ...) \
    APIRET name(FT_PARAMETERS(__VA_ARGS__)) { return Call(k_##name, FT_ARGUMENTS(__VA_ARGS__)); }
FTBROKER_REMOTE_CALLS(FTBROKER_DEFINE)
#undef FTBROKER_DEFINE

char* gf_translate_rc(ULONG code, char* buffer) { return translate_rc(code, buffer, 1); }

} // extern "C"
