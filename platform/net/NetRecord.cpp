// NetRecord.cpp - records and the network log.
#include "platform/net/NetRecord.h"

#include <cstdio>
#include <mutex>

namespace vx::net {
namespace {

// Turns transfer records into text lines and hands them to one process-wide callback. LogNetRecord
// builds the line from KindName and the record's fields, adds a HexDump for time-outs and errors
// that carry bytes, and calls whatever SetNetLogSink last stored. The mutex guards only the stored
// callback, not its execution.
std::mutex gSinkMutex;
std::function<void(const std::string&)> gSink;

} // namespace

const char* KindName(NetRecord::Kind kind) {
    switch (kind) {
    case NetRecord::Kind::Connect: return "connect";
    case NetRecord::Kind::Send: return "send";
    case NetRecord::Kind::Receive: return "receive";
    case NetRecord::Kind::PeerClose: return "peer-close";
    case NetRecord::Kind::Timeout: return "timeout";
    case NetRecord::Kind::Error: return "error";
    case NetRecord::Kind::Request: return "request";
    case NetRecord::Kind::Response: return "response";
    }
    return "?";
}

// Missing bytes in the last row are padded with three blanks each, so the text column stays
// aligned: "Hi\n" gives offset 0000, then 48 69 0a, 39 blanks and "Hi.". Empty input gives an
// empty string.
std::string HexDump(std::string_view bytes) {
    std::string out;
    char buf[24];
    for (std::size_t line = 0; line < bytes.size(); line += 16) {
        std::snprintf(buf, sizeof buf, "%04zx ", line);
        out += buf;
        for (std::size_t i = line; i < line + 16; ++i) {
            if (i < bytes.size()) {
                std::snprintf(buf, sizeof buf, " %02x", static_cast<unsigned char>(bytes[i]));
                out += buf;
            } else {
                out += "   ";
            }
        }
        out += "  ";
        for (std::size_t i = line; i < line + 16 && i < bytes.size(); ++i) {
            const auto c = static_cast<unsigned char>(bytes[i]);
            out += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '.';
        }
        out += '\n';
    }
    return out;
}

void SetNetLogSink(std::function<void(const std::string&)> sink) {
    std::lock_guard lock(gSinkMutex);
    gSink = std::move(sink);
}

void LogNetRecord(std::string_view component, const NetRecord& record) {
    std::function<void(const std::string&)> sink;
    {
        // The sink is copied under the lock and called after its release, so a sink may itself log
        // or replace the sink without deadlocking. A call already under way can still reach the
        // old sink after SetNetLogSink returns.
        std::lock_guard lock(gSinkMutex);
        sink = gSink;
    }
    if (!sink) {
        return;
    }
    std::string line(component);
    line += ' ';
    line += KindName(record.kind);
    line += ' ';
    line += std::to_string(record.bytes.size());
    line += " bytes";
    if (record.error != 0) {
        line += " error ";
        line += std::to_string(record.error);
    }
    if (!record.text.empty()) {
        line += ": ";
        line += record.text;
    }
    const bool failure = record.kind == NetRecord::Kind::Timeout || record.kind == NetRecord::Kind::Error;
    if (failure && !record.bytes.empty()) {
        line += '\n';
        line += HexDump(record.bytes);
    }
    sink(line);
}

} // namespace vx::net
