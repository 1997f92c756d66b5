// EventLog.h - the Windows event log of the system root: the ANSI calls a
// program makes to report to the Application log, and the reader tests use.
//
// Exports: the event types (EVENTLOG_*); RegisterEventSource, ReportEvent,
// DeregisterEventSource; EventRecord, EventLogPath, ReadEventLog.
//
// Model. Every report is one line of "eventlog.jsonl" in the system root
// (created 0600), shared by every process of the root and appended with one
// O_APPEND write under an flock of the file, so reports of several processes
// interleave whole. Each line is an object with "time" (the system clock,
// "YYYY-MM-DD HH:MM:SS"), "pid", "source", "type" (the EVENTLOG_* number),
// "category", "id" and "strings" (the insertion strings in order). Texts are
// kept one byte per character: every byte outside printable ASCII is written
// as \u00XX, so the Windows-1252 texts come back exactly. Only the local
// computer has a log (a server name other than none, "" or "." is refused);
// raw data and the user's security id are accepted and not kept, as nothing
// here reads them back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vx::eventlog {

using HANDLE = void*;
using BOOL = int;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;

inline constexpr WORD EVENTLOG_SUCCESS = 0x0000;
inline constexpr WORD EVENTLOG_ERROR_TYPE = 0x0001;
inline constexpr WORD EVENTLOG_WARNING_TYPE = 0x0002;
inline constexpr WORD EVENTLOG_INFORMATION_TYPE = 0x0004;
inline constexpr WORD EVENTLOG_AUDIT_SUCCESS = 0x0008;
inline constexpr WORD EVENTLOG_AUDIT_FAILURE = 0x0010;

// Opens a handle for reporting under `source` on `server` (null, "" or "."
// for the local computer). Answers null for another server or an empty or
// missing source name.
HANDLE RegisterEventSource(const char* server, const char* source);

// Appends one report: `type` one of the EVENTLOG_* values, and `numStrings`
// insertion strings. Answers FALSE (nothing written) for a handle not open,
// an unknown type, strings missing while `numStrings` > 0, or a log that
// cannot be written.
BOOL ReportEvent(HANDLE eventLog, WORD type, WORD category, DWORD eventId, const void* userSid, WORD numStrings,
                 DWORD dataSize, const char** strings, const void* rawData);

// Closes a handle of RegisterEventSource; FALSE for one not open.
BOOL DeregisterEventSource(HANDLE eventLog);

struct EventRecord {
    std::string time;
    std::int64_t pid = 0;
    std::string source;
    int type = 0;
    int category = 0;
    std::uint32_t id = 0;
    std::vector<std::string> strings;
};

// "<root>/eventlog.jsonl".
std::filesystem::path EventLogPath();

// Every report in the log, in file order (none when there is no log). A line
// that does not parse is skipped.
std::vector<EventRecord> ReadEventLog();

} // namespace vx::eventlog
