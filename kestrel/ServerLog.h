// ServerLog.h - the server's daily logs: a plain log and a nested log whose
// lines are indented by call depth, with the purge of old log files.
//
// Exports: ServerLog, TheServerLog.
//
// Model. The log base is a Windows path text: the log directory, a backslash
// and the file prefix ("C:\Logs\EFT-"). The files are base + "Log_" + date +
// ".txt" (plain), base + "Mlog_" + date + ".txt" (nested) and base + "Report_"
// + date + ".csv" (report), the date being the local date "2004-03-18"; they
// are mapped into the system root only when opened, listed or deleted. Files
// are opened for appending in text mode (lines end in CR LF), created
// owner-only when absent, and every line is flushed as it is written. Every
// line starts with the local time "2004-03-18<TAB>08:05:09.007<TAB>", 25
// characters.
//
// Nothing is written until logging is enabled. The nested log is opened at its
// first line and again whenever the local date is no longer the log's date;
// each time, under the log lock, the old files are purged first: the plain,
// report and nested logs are closed, and every "Log_", "Report_" and "Mlog_"
// file of the base dated before the cutoff date (today minus the lifetime in
// days, a negative lifetime counting as 0) is deleted; the depth carries over
// to the new file. The plain log is opened at the first plain line after
// that, under the log's date. The report log is never opened by this server:
// its files are only purged. A file that cannot be opened or deleted is
// passed over without a report, and the lines meant for it are lost.
//
// Lines are written without the lock: in the server only the main thread
// writes to the logs.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace vx::files {
struct CrtFile;
}

namespace vx::kestrel {

class ServerLog {
public:
    // Takes today's date as the log's date; logging is off.
    ServerLog();
    // Closes every log file.
    ~ServerLog();
    ServerLog(const ServerLog&) = delete;
    ServerLog& operator=(const ServerLog&) = delete;

    void SetBase(std::string base);
    void SetLifetime(std::int32_t days);
    void SetEnabled(bool on);
    bool Enabled() const { return enabled_; }

    // A plain line: the time, then `text`.
    void Line(std::string_view text);
    // An enter line of the nested log: the time, two spaces per level of the
    // depth (at most 128 levels: a deeper depth is first brought back to
    // 128), "+" and `text`; the depth then grows by one.
    void Enter(std::string_view text);
    // A leave line: the depth shrinks by one unless it is 0, then the time,
    // two spaces per level, "-" and `text`; back at depth 0 an empty line
    // follows.
    void Leave(std::string_view text);

    // The end of a run: logging is switched off and the plain log closed (the
    // nested log closes with the object).
    void Close();

    // The file names of a date ("2004-03-18") under the base.
    std::string PlainName(const std::string& date) const { return base_ + "Log_" + date + ".txt"; }
    std::string NestedName(const std::string& date) const { return base_ + "Mlog_" + date + ".txt"; }

private:
    files::CrtFile* PlainLog();
    // With logging on: the nested log of today, opened after a purge when the
    // date moved on or no nested log is open (null when it cannot be opened).
    files::CrtFile* NestedLog();
    void Purge();
    void CloseAll();
    static void WriteLine(files::CrtFile* file, std::string_view prefix, std::string_view text);

    std::mutex lock_;
    bool enabled_ = false;
    std::string base_;
    std::int32_t lifetime_ = 0;
    std::string date_;
    files::CrtFile* plain_ = nullptr;
    files::CrtFile* nested_ = nullptr;
    int depth_ = 0;
};

// The process's log, made on first use (the entry point's first call takes
// the date of the process start).
ServerLog& TheServerLog();

} // namespace vx::kestrel
