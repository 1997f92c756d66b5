// EventLog.cpp - the event log as JSON lines in the system root.
#include "platform/eventlog/EventLog.h"

#include "platform/files/JsonText.h"
#include "platform/files/SystemRoot.h"
#include "platform/vb/Clock.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vx::eventlog {

namespace {

// Keeps an event log as a file of JSON lines that several processes can append to and read back.
// Registering a source gives a numbered handle in a table guarded by a mutex; reporting looks the
// handle up, builds one line and appends it under a file lock. Reading parses the file line by
// line and leaves out lines that do not parse. The parser is matched to the writer, so a change to
// the line's form has to be made in both.
struct Sources {
    std::mutex mutex;
    std::map<std::uintptr_t, std::string> open;
    std::uintptr_t next = 1;
};

// Made on first use, so it is ready even for a call from another file's static initialisation.
Sources& TheSources() {
    static Sources sources;
    return sources;
}

// Returns a copy of the name, so the caller can go on without the lock even if the handle is
// closed meanwhile. An unknown handle, null included, gives nullopt.
std::optional<std::string> SourceOf(HANDLE handle) {
    auto& s = TheSources();
    std::lock_guard lock(s.mutex);
    auto it = s.open.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == s.open.end()) return std::nullopt;
    return it->second;
}

bool AppendLine(const std::string& line) {
    // O_APPEND puts each write at the current end of the file, wherever other writers have moved
    // it. A new file is open to its owner only.
    const int fd = ::open(EventLogPath().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // A line may take several writes, and the lock keeps other writers' lines from landing between
    // them. Each call opens its own descriptor, so it also holds between threads of one process.
    bool ok = ::flock(fd, LOCK_EX) == 0;
    if (ok) {
        const char* data = line.data();
        std::size_t left = line.size();
        while (left > 0) {
            const ssize_t n = ::write(fd, data, left);
            // A signal before any byte was written is no failure; the same piece is tried again.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ok = false;
                break;
            }
            // write may take only part: 60 of 100 bytes leave 40 for the next round.
            data += n;
            left -= static_cast<std::size_t>(n);
        }
        ::flock(fd, LOCK_UN);
    }
    ::close(fd);
    return ok;
}

// A reader of the lines AppendLine writes (objects of strings, whole
// numbers and one array of strings).
class LineParser {
public:
    explicit LineParser(std::string_view text) : text_(text) {}

    // Takes the names in any order, and reads and drops those it does not know. On false the
    // record may be half filled, so the caller must discard it.
    bool Parse(EventRecord& record) {
        if (!Take('{')) return false;
        if (Take('}')) return true;
        do {
            std::string name;
            if (!String(name) || !Take(':')) return false;
            if (name == "strings") {
                if (!Take('[')) return false;
                if (!Take(']')) {
                    do {
                        std::string value;
                        if (!String(value)) return false;
                        record.strings.push_back(std::move(value));
                    } while (Take(','));
                    if (!Take(']')) return false;
                }
            } else if (Peek() == '"') {
                std::string value;
                if (!String(value)) return false;
                if (name == "time") record.time = value;
                if (name == "source") record.source = value;
            } else {
                std::int64_t value = 0;
                if (!Number(value)) return false;
                if (name == "pid") record.pid = value;
                if (name == "type") record.type = static_cast<int>(value);
                if (name == "category") record.category = static_cast<int>(value);
                // The number is read as 64 bits first, so ids up to 4294967295, the largest DWORD,
                // come back whole.
                if (name == "id") record.id = static_cast<std::uint32_t>(value);
            }
        } while (Take(','));
        return Take('}');
    }

private:
    // Skips blanks and shows the next character without taking it; '\0' stands for the end of the
    // text.
    char Peek() {
        while (at_ < text_.size() && text_[at_] == ' ') ++at_;
        return at_ < text_.size() ? text_[at_] : '\0';
    }
    bool Take(char c) {
        if (Peek() != c) return false;
        ++at_;
        return true;
    }
    bool String(std::string& out) { return Peek() == '"' && files::ReadJsonText(text_, at_, out); }
    bool Number(std::int64_t& out) {
        // Called only to skip blanks, so that start lies on the number's first character.
        Peek();
        const std::size_t start = at_;
        if (at_ < text_.size() && text_[at_] == '-') ++at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
        if (at_ == start) return false;
        // std::stoll throws for a lone minus or a number beyond 64 bits. Parse lets that through,
        // and ReadEventLog catches it.
        out = std::stoll(std::string(text_.substr(start, at_ - start)));
        return true;
    }

    // Only a view: the line must outlive the parser.
    std::string_view text_;
    std::size_t at_ = 0;
};

} // namespace

HANDLE RegisterEventSource(const char* server, const char* source) {
    // Null, an empty text and "." all mean this machine; any other server is refused with a null
    // handle.
    if (server && *server && std::string_view(server) != ".") return nullptr;
    if (!source || !*source) return nullptr;
    auto& s = TheSources();
    std::lock_guard lock(s.mutex);
    // Counting starts at 1, so no valid handle is null, and numbers are not reused, so a closed
    // handle does not come to mean a later source.
    const std::uintptr_t id = s.next++;
    s.open.emplace(id, source);
    return reinterpret_cast<HANDLE>(id);
}

BOOL ReportEvent(HANDLE eventLog, WORD type, WORD category, DWORD eventId, const void*, WORD numStrings, DWORD,
                 const char** strings, const void*) {
    const auto source = SourceOf(eventLog);
    if (!source) return 0;
    // Only the six known types are logged; any other returns 0 before anything is written.
    switch (type) {
    case EVENTLOG_SUCCESS:
    case EVENTLOG_ERROR_TYPE:
    case EVENTLOG_WARNING_TYPE:
    case EVENTLOG_INFORMATION_TYPE:
    case EVENTLOG_AUDIT_SUCCESS:
    case EVENTLOG_AUDIT_FAILURE: break;
    default: return 0;
    }
    if (numStrings > 0 && !strings) return 0;
    const vb::DateParts now = vb::SplitDate(vb::Now());
    char time[32];
    std::snprintf(time, sizeof time, "%04d-%02d-%02d %02d:%02d:%02d", now.year, now.month, now.day, now.hour,
                  now.minute, now.second);
    // Source and strings go through AppendJsonText, which also writes their quotes. The time and
    // the numbers hold nothing that needs escaping.
    std::string line = "{\"time\":\"";
    line += time;
    line += "\",\"pid\":" + std::to_string(::getpid()) + ",\"source\":";
    files::AppendJsonText(line, *source);
    line += ",\"type\":" + std::to_string(type) + ",\"category\":" + std::to_string(category) +
            ",\"id\":" + std::to_string(eventId) + ",\"strings\":[";
    for (WORD i = 0; i < numStrings; ++i) {
        if (i > 0) line += ',';
        // A null entry becomes an empty text, so the later strings keep their positions.
        files::AppendJsonText(line, strings[i] ? strings[i] : "");
    }
    line += "]}\n";
    return AppendLine(line) ? 1 : 0;
}

BOOL DeregisterEventSource(HANDLE eventLog) {
    auto& s = TheSources();
    std::lock_guard lock(s.mutex);
    // erase gives the number of entries removed, so closing a handle twice returns 0 the second
    // time.
    return s.open.erase(reinterpret_cast<std::uintptr_t>(eventLog)) > 0 ? 1 : 0;
}

std::filesystem::path EventLogPath() { return files::SystemRoot::Path() / "eventlog.jsonl"; }

std::vector<EventRecord> ReadEventLog() {
    std::vector<EventRecord> records;
    // Without a file the stream starts out failed, the loop does not run and the result is empty.
    std::ifstream in(EventLogPath(), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // A new record for each line, so nothing from a half-read line carries over to the next.
        EventRecord record;
        try {
            if (LineParser(line).Parse(record)) records.push_back(std::move(record));
        } catch (const std::exception&) {
            // A damaged line is skipped, as the reader promises.
        }
    }
    return records;
}

} // namespace vx::eventlog
