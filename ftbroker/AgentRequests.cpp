// AgentRequests.cpp - the agent's own requests, served while a remote call
// waits for its reply: the card-reader operations, each run on the calling
// thread and answered with one "!|name|code|outputs|" line on the same
// connection.
//
// A request is "?", a separator S of the agent's choosing, the name, S, and
// each field closed by S. Names are matched without regard to case, in the
// table's order; exactly the fields a request takes are read, each as a
// number (decimal, signed 32 bits), hex (ascii-hex into a 2048-byte buffer)
// or text. Nothing of the agent's is trusted past its buffer: a size above
// 2048, hex that decodes to more than 2048 bytes, or byte outputs whose hex
// could not fit the 2048-character reply refuse the request, unrun, in its
// failure form with 32020, and the wait goes on. A name or field without
// its closing separator is neither run nor answered nor logged and ends the
// wait with 32020; a line of 2048 characters or more is logged and ends it
// the same way. A name that is not served gets "!|gf_handshake|32054||"
// and ends the wait with 32054.
//
// The port a request arrives on must be the calling thread's own open agent
// port: a request on any other port is refused with 32051, unanswered.
#include "ftbroker/Breakout.h"
#include "ftbroker/CardReader.h"
#include "ftbroker/Ftbroker.h"

#include "utility/Codecs.h"
#include "utility/Reports.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

namespace {

constexpr std::size_t kLineBytes = 2048;
constexpr std::size_t kBufferBytes = 2048;
constexpr std::size_t kMaxFields = 31;

#define REQUEST_EVENT(code, ...) ::event('3', __FILE__, __func__, __LINE__, (code), __VA_ARGS__)

// One request as it is served: its fields, the three data buffers and the
// reply's output fields.
struct Request {
    char* field[kMaxFields] = {};
    std::unique_ptr<unsigned char[]> a{new unsigned char[kBufferBytes + 1]()};
    std::unique_ptr<unsigned char[]> b{new unsigned char[kBufferBytes + 1]()};
    std::unique_ptr<unsigned char[]> c{new unsigned char[kBufferBytes + 1]()};
    std::vector<std::string> outputs;
    bool refused = false; // a field does not fit its buffer

    std::int32_t Number(int n) const { return static_cast<std::int32_t>(std::strtol(field[n - 1], nullptr, 10)); }
    ULONG Word(int n) const { return static_cast<ULONG>(Number(n)); }
    const char* Text(int n) const { return field[n - 1]; }
    // A size or length that must fit a 2048-byte buffer.
    ULONG Size(int n) {
        const std::int32_t value = Number(n);
        if (value < 0 || static_cast<std::size_t>(value) > kBufferBytes) refused = true;
        return refused ? 0 : static_cast<ULONG>(value);
    }
    // The bytes of hex field n decoded into `into`.
    const unsigned char* Hex(int n, unsigned char* into) {
        const std::size_t length = std::strlen(field[n - 1]);
        if ((length + 1) / 2 > kBufferBytes) {
            refused = true;
            return into;
        }
        encode_asciihex(into, field[n - 1]);
        return into;
    }
    void Out(ULONG value) { outputs.push_back(std::to_string(value)); }
    void Out(const char* text) { outputs.emplace_back(text); }
    void OutBytes(const unsigned char* bytes, ULONG count) {
        std::string hex(2 * kBufferBytes + 1, '\0');
        std::int32_t length = 0;
        if (count > 0) decode_asciihex(bytes, static_cast<int>(count), hex.data(), &length);
        hex.resize(std::strlen(hex.c_str()));
        outputs.push_back(hex);
        Out(count);
    }
};

// What a request's reply may hold beyond its text outputs: byte outputs of
// `bytes` in all; false when their hex could not fit the reply line.
bool RoomForBytes(std::size_t bytes, std::size_t textRoom = 0) {
    return 2 * bytes + textRoom + 64 < kLineBytes;
}

using Serve = APIRET (*)(Request&);

struct Served {
    const char* name;
    const char* kinds;   // one letter per field: n number, x hex, t text
    int outputs;         // fields of the failure form after the code; -1 for a single form
    Serve serve;
};

// The text outputs of an operation, each as large as its slot.
struct Texts {
    explicit Texts(std::size_t count) : text(count, std::string(kBufferBytes, '\0')) {}
    char* operator[](std::size_t i) { return text[i].data(); }
    void Into(Request& request) {
        for (const auto& t : text) request.Out(t.c_str());
    }
    std::vector<std::string> text;
};

// The breakout port's: the first field of open and close is read as hex
// and passed on as the unused value 0.
template <APIRET (*Operation)(ULONG, ULONG)>
APIRET BreakoutState(Request& r) {
    r.Hex(1, r.a.get());
    if (r.refused) return FT_INVALID_ARGUMENT;
    return Operation(0, r.Word(2));
}

APIRET BreakoutPort(Request& r) {
    const unsigned char* data = r.Hex(1, r.a.get());
    const ULONG length = r.Size(2);
    const ULONG size = r.Size(3);
    if (r.refused || !RoomForBytes(size)) return FT_INVALID_ARGUMENT;
    ULONG got = 0;
    r.b[0] = 0;
    const APIRET rc = breakout_virtual_port(data, length, r.b.get(), size, &got, r.Word(4));
    if (rc == 0) r.OutBytes(r.b.get(), got < size ? got : size);
    return rc;
}

APIRET BreakoutReceive(Request& r) {
    const ULONG size = r.Size(1);
    if (r.refused || !RoomForBytes(size)) return FT_INVALID_ARGUMENT;
    ULONG got = 0;
    r.b[0] = 0;
    const APIRET rc = breakout_virtual_receive(r.b.get(), size, &got, r.Word(2));
    if (rc == 0) r.OutBytes(r.b.get(), got < size ? got : size);
    return rc;
}

APIRET BreakoutTransmit(Request& r) {
    const unsigned char* data = r.Hex(1, r.a.get());
    const ULONG length = r.Size(2);
    if (r.refused) return FT_INVALID_ARGUMENT;
    return breakout_virtual_transmit(data, length);
}

APIRET AccountSelection(Request& r) {
    ULONG selection = 0;
    const char* digits = r.Text(2);
    const ULONG count = r.Size(3);
    if (r.refused) return FT_INVALID_ARGUMENT;
    const APIRET rc = ftreader_account_selection(r.Word(1), digits, count, &selection);
    if (rc == 0) r.Out(selection);
    return rc;
}

APIRET Arm(Request& r) {
    ULONG status = 0;
    Texts t(19);
    const APIRET rc = ftreader_arm(r.Word(1), r.Word(2), r.Word(3), r.Word(4), r.Word(5), r.Word(6), r.Word(7),
                                   r.Word(8), &status, t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9],
                                   t[10], t[11], t[12], t[13], t[14], t[15], t[16], t[17], t[18]);
    if (rc == 0) {
        r.Out(status);
        t.Into(r);
    }
    return rc;
}

APIRET Attach(Request& r) {
    ULONG handle = 0;
    const APIRET rc = ftreader_attach(&handle, r.Text(1));
    if (rc == 0) r.Out(handle);
    return rc;
}

APIRET AuxiliaryDetails(Request& r) {
    const unsigned char* in = r.Hex(3, r.a.get());
    const ULONG inLength = r.Size(4);
    const ULONG size = r.Size(5);
    if (r.refused || !RoomForBytes(size)) return FT_INVALID_ARGUMENT;
    ULONG got = 0;
    r.b[0] = 0;
    const APIRET rc = ftreader_auxiliary_details(r.Word(1), r.Word(2), in, inLength, r.b.get(), size, &got);
    if (rc == 0) r.OutBytes(r.b.get(), got < size ? got : size);
    return rc;
}

APIRET Beep(Request& r) { return ftreader_beep(r.Word(1)); }
APIRET Detach(Request& r) { return ftreader_detach(r.Word(1)); }
APIRET Erase(Request& r) { return ftreader_erase(r.Word(1)); }

// The requests of a handle, bytes and their length.
template <APIRET (*Operation)(ULONG, const unsigned char*, ULONG)>
APIRET WithBytes(Request& r) {
    const unsigned char* bytes = r.Hex(2, r.a.get());
    const ULONG length = r.Size(3);
    if (r.refused) return FT_INVALID_ARGUMENT;
    return Operation(r.Word(1), bytes, length);
}

APIRET EmvCompletion(Request& r) {
    Texts t(20);
    const APIRET rc = ftreader_emv_completion(r.Word(1), r.Text(2), r.Text(3), r.Text(4), r.Text(5), r.Text(6),
                                              r.Text(7), t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9],
                                              t[10], t[11], t[12], t[13], t[14], t[15], t[16], t[17], t[18], t[19]);
    if (rc == 0) t.Into(r);
    return rc;
}

APIRET EmvTransaction(Request& r) {
    Texts t(21);
    const APIRET rc = ftreader_emv_transaction(
        r.Word(1), r.Word(2), r.Word(3), r.Word(4), r.Text(5), r.Text(6), r.Text(7), r.Text(8), r.Text(9),
        r.Text(10), r.Text(11), r.Text(12), r.Text(13), r.Text(14), r.Text(15), r.Text(16), r.Text(17), r.Text(18),
        r.Text(19), r.Text(20), r.Text(21), r.Text(22), r.Text(23), r.Text(24), r.Text(25), r.Text(26), r.Word(27),
        static_cast<unsigned char>(r.Word(28) & 0xFF), static_cast<unsigned char>(r.Word(29) & 0xFF), r.Word(30),
        r.Text(31), t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9], t[10], t[11], t[12], t[13], t[14],
        t[15], t[16], t[17], t[18], t[19], t[20]);
    if (rc == 0) t.Into(r);
    return rc;
}

APIRET GetPinblock(Request& r) {
    const ULONG size = r.Size(4);
    if (r.refused || !RoomForBytes(size, 3 * 33)) return FT_INVALID_ARGUMENT;
    ULONG got = 0;
    Texts t(3);
    r.b[0] = 0;
    const APIRET rc = ftreader_get_pinblock(r.Word(1), r.Text(2), r.Text(3), r.b.get(), size, &got, t[0], t[1], t[2]);
    if (rc == 0) {
        r.OutBytes(r.b.get(), got < size ? got : size);
        t.Into(r);
    }
    return rc;
}

APIRET Key(Request& r) {
    ULONG key = 0;
    const APIRET rc = ftreader_key(r.Word(1), r.Word(2), &key);
    if (rc == 0) r.Out(key);
    return rc;
}

APIRET KeypadString(Request& r) {
    const ULONG size = r.Size(3);
    if (r.refused) return FT_INVALID_ARGUMENT;
    ULONG got = 0;
    char text[12] = {};
    const APIRET rc = ftreader_keypad_string(r.Word(1), r.Word(2), text, size, &got);
    if (rc == 0) {
        const std::size_t length = std::strlen(text);
        r.OutBytes(reinterpret_cast<const unsigned char*>(text), static_cast<ULONG>(length));
        r.outputs.back() = std::to_string(got);
    }
    return rc;
}

APIRET LoadAppParmTable(Request& r) {
    return ftreader_load_app_parm_table(r.Word(1), r.Word(2), r.Word(3), r.Text(4), r.Word(5), r.Word(6));
}

APIRET LoadConfiguration(Request& r) {
    const unsigned char* bytes = r.Hex(3, r.a.get());
    if (r.refused) return FT_INVALID_ARGUMENT;
    return ftreader_load_configuration(r.Word(1), r.Text(2), bytes, r.Word(4), r.Text(5), r.Text(6));
}

APIRET LoadEncryptionKey(Request& r) {
    const unsigned char* first = r.Hex(2, r.c.get());
    const unsigned char* second = r.Hex(4, r.a.get());
    if (r.refused) return FT_INVALID_ARGUMENT;
    return ftreader_load_encryption_key(r.Word(1), first, r.Word(3), second, r.Word(5));
}

APIRET QuerySerialNumber(Request& r) {
    Texts t(3);
    const APIRET rc = ftreader_query_serial_number(r.Word(1), t[0], t[1], t[2]);
    if (rc == 0) t.Into(r);
    return rc;
}

APIRET ReadMagstripe(Request& r) {
    const ULONG size1 = r.Size(2), size2 = r.Size(3), size3 = r.Size(4);
    if (r.refused || !RoomForBytes(std::size_t{size1} + size2 + size3)) return FT_INVALID_ARGUMENT;
    ULONG length1 = 0, length2 = 0, length3 = 0;
    const APIRET rc = ftreader_read_magstripe(r.Word(1), r.b.get(), size1, &length1, r.c.get(), size2, &length2,
                                              r.a.get(), size3, &length3);
    if (rc == 0) {
        r.OutBytes(r.b.get(), length1 < size1 ? length1 : size1);
        r.OutBytes(r.c.get(), length2 < size2 ? length2 : size2);
        r.OutBytes(r.a.get(), length3 < size3 ? length3 : size3);
    }
    return rc;
}

APIRET TermId(Request& r) {
    Texts t(14);
    const APIRET rc = ftreader_term_id(r.Word(1), t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9], t[10],
                                       t[11], t[12], t[13]);
    if (rc == 0) t.Into(r);
    return rc;
}

// The served requests, in the order their names are tried.
const Served kServed[] = {
    {"breakout_virtual_close", "xn", -1, BreakoutState<breakout_virtual_close>},
    {"breakout_virtual_open", "xn", -1, BreakoutState<breakout_virtual_open>},
    {"breakout_virtual_port", "xnnn", 2, BreakoutPort},
    {"breakout_virtual_receive", "nn", 2, BreakoutReceive},
    {"breakout_virtual_transmit", "xn", -1, BreakoutTransmit},
    {"ftreader_account_selection", "ntn", 1, AccountSelection},
    {"ftreader_arm", "nnnnnnnn", 20, Arm},
    {"ftreader_attach", "t", 1, Attach},
    {"ftreader_auxiliary_details", "nnxnn", 2, AuxiliaryDetails},
    {"ftreader_beep", "n", -1, Beep},
    {"ftreader_detach", "n", -1, Detach},
    {"ftreader_display", "nxn", -1, WithBytes<ftreader_display>},
    {"ftreader_emv_completion", "ntttttt", 20, EmvCompletion},
    {"ftreader_emv_transaction", "nnnnttttttttttttttttttttttnnnnt", 21, EmvTransaction},
    {"ftreader_erase", "n", -1, Erase},
    {"ftreader_get_pinblock", "nttn", 5, GetPinblock},
    {"ftreader_key", "nn", 1, Key},
    {"ftreader_keypad_string", "nnn", 2, KeypadString},
    {"ftreader_load_app_parm_table", "nnntnn", -1, LoadAppParmTable},
    {"ftreader_load_configuration", "ntxntt", -1, LoadConfiguration},
    {"ftreader_load_encryption_key", "nxnxn", -1, LoadEncryptionKey},
    {"ftreader_load_parm_tables", "nxn", -1, WithBytes<ftreader_load_parm_tables>},
    {"ftreader_print", "nxn", -1, WithBytes<ftreader_print>},
    {"ftreader_prompt", "nxn", -1, WithBytes<ftreader_prompt>},
    {"ftreader_query_serial_number", "n", 3, QuerySerialNumber},
    {"ftreader_read_magstripe", "nnnn", 6, ReadMagstripe},
    {"ftreader_term_id", "n", 14, TermId},
};

// The calling thread's open agent port, or false.
bool OwnPort(ULONG port) {
    ULONG index = 0;
    if (find_instance(&index) != 0) return false;
    ULONG count = 0;
    const FTBROKER_INSTANCE& self = vx::ftbroker::InstanceTable(&count)[index];
    return self.port_acquired == 1 && self.port_open == 1 && self.port_handle == port;
}

} // namespace

APIRET serve_agent_request(ULONG port, const char* line) {
    if (std::strlen(line) >= kLineBytes) {
        REQUEST_EVENT(FT_INVALID_ARGUMENT, "request-string is too long");
        return FT_INVALID_ARGUMENT;
    }
    if (!OwnPort(port)) {
        REQUEST_EVENT(FT_SUBSYSTEM_FAILURE, "agent request refused: not the calling thread's agent port");
        return FT_SUBSYSTEM_FAILURE;
    }
    char copy[kLineBytes];
    std::strcpy(copy, line);
    const char separator = copy[0] == '\0' ? '\0' : copy[1];
    if (separator == '\0') return FT_INVALID_ARGUMENT;
    char* name = copy + 2;
    char* cursor = std::strchr(name, separator);
    if (cursor == nullptr) return FT_INVALID_ARGUMENT;
    *cursor = '\0';

    const Served* served = nullptr;
    for (const Served& entry : kServed) {
        if (strcasecmp(entry.name, name) == 0) {
            served = &entry;
            break;
        }
    }
    if (served == nullptr) {
        agent_send_request("!|gf_handshake|32054||\n");
        REQUEST_EVENT(FT_UNSUPPORTED, "dropped unsupported request %s", vx::utility::MaskCardData(line).c_str());
        return FT_UNSUPPORTED;
    }

    Request request;
    const std::size_t count = std::strlen(served->kinds);
    for (std::size_t i = 0; i < count; ++i) {
        char* start = cursor + 1;
        char* end = std::strchr(start, separator);
        if (end == nullptr) return FT_INVALID_ARGUMENT;
        *end = '\0';
        request.field[i] = start;
        cursor = end;
    }

    const APIRET rc = served->serve(request);
    if (rc == FT_INVALID_ARGUMENT && request.refused) {
        REQUEST_EVENT(FT_INVALID_ARGUMENT, "%s: a size or field of the agent's passes its buffer", served->name);
    }
    std::string reply = std::string("!|") + served->name + "|" + std::to_string(rc) + "|";
    if (rc == 0) {
        for (const auto& output : request.outputs) reply += output + "|";
    } else if (served->outputs > 0) {
        reply.append(static_cast<std::size_t>(served->outputs), '|');
    }
    reply += "\n";
    if (reply.size() >= kLineBytes) {
        REQUEST_EVENT(FT_INVALID_ARGUMENT, "%s: the reply would pass %u characters", served->name,
                      static_cast<unsigned>(kLineBytes - 1));
        reply = std::string("!|") + served->name + "|" + std::to_string(FT_INVALID_ARGUMENT) + "|" +
                std::string(served->outputs > 0 ? static_cast<std::size_t>(served->outputs) : 0, '|') + "\n";
    }
    return agent_send_request(reply.c_str());
}
