// NetRecord.h - what crossed a network control: one record per exchange, kept
// by the control for tests and written to the process's network log.
//
// Exports: NetRecord (kind, bytes, error number, text), HexDump,
// SetNetLogSink, LogNetRecord.
//
// Each control keeps its records in order (connects, bytes sent and received,
// peer closes, time-outs, errors, HTTP requests and responses). A record is
// also passed to the log sink as one line "<component> <kind> ..."; a failure
// (time-out, reset, garbage) carries a hex dump of the bytes involved, so a
// log tells a disconnect from a time-out from garbage. The sink is empty
// until a program or test sets one.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vx::net {

struct NetRecord {
    enum class Kind {
        Connect,    // connection made (text: "host:port")
        Send,       // bytes handed to the kernel
        Receive,    // bytes read from the peer
        PeerClose,  // orderly close by the peer (a disconnect)
        Timeout,    // nothing arrived in time
        Error,      // refusal, reset, lookup or protocol failure (garbage)
        Request,    // an HTTP request as given by the caller
        Response,   // an HTTP response as received
    };
    Kind kind;
    std::string bytes;
    int error = 0;
    std::string text;
};

const char* KindName(NetRecord::Kind kind);

// Classic 16-bytes-a-line dump: offset, hex bytes, printable characters.
std::string HexDump(std::string_view bytes);

// Sets the process-wide sink for log lines (empty: no log). Thread-safe.
void SetNetLogSink(std::function<void(const std::string& line)> sink);

// Formats `record` of `component` as one log line (with a hex dump for
// failures) and passes it to the sink.
void LogNetRecord(std::string_view component, const NetRecord& record);

} // namespace vx::net
