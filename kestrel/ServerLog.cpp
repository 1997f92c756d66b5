// ServerLog.cpp - the daily plain and nested logs and their purge.
#include "kestrel/ServerLog.h"

#include "platform/files/CRuntime.h"
#include "platform/files/WindowsPath.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Date.h"
#include "platform/vb/VbError.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace vx::kestrel {

namespace {

constexpr int kMaxIndentLevels = 128;

// The local date and time of the clock, to the millisecond. The clock's dates
// lie after 1899-12-30, where the serial's fraction is the time of day.
struct LocalStamp {
    int year, month, day, hour, minute, second, millisecond;
};

LocalStamp StampOf(double serial) {
    const long long total = std::llround(serial * 86400000.0);
    const long long ms = total % 86400000;
    const vb::DateParts d = vb::SplitDate(vb::Date(static_cast<double>(total / 86400000)));
    return {d.year,
            d.month,
            d.day,
            static_cast<int>(ms / 3600000),
            static_cast<int>(ms / 60000 % 60),
            static_cast<int>(ms / 1000 % 60),
            static_cast<int>(ms % 1000)};
}

std::string DateText(int year, int month, int day) {
    char text[16];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u", static_cast<unsigned>(year), static_cast<unsigned>(month),
                  static_cast<unsigned>(day));
    return text;
}

std::string Today() {
    const LocalStamp t = StampOf(vb::Now().Serial());
    return DateText(t.year, t.month, t.day);
}

// The date `days` before today, counted on the calendar so that no lifetime
// can wrap it round; false when it falls before the calendar's first year,
// where no log file can be dated.
bool CutoffDate(std::int32_t days, std::string& cutoff) {
    const LocalStamp t = StampOf(vb::Now().Serial());
    try {
        const vb::DateParts d = vb::SplitDate(vb::DateSerial(t.year, t.month, t.day - days));
        cutoff = DateText(d.year, d.month, d.day);
        return true;
    } catch (const vb::VbError&) {
        return false;
    }
}

std::string LinePrefix() {
    const LocalStamp t = StampOf(vb::Now().Serial());
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u\t%02u:%02u:%02u.%03u\t", static_cast<unsigned>(t.year),
                  static_cast<unsigned>(t.month), static_cast<unsigned>(t.day), static_cast<unsigned>(t.hour),
                  static_cast<unsigned>(t.minute), static_cast<unsigned>(t.second),
                  static_cast<unsigned>(t.millisecond));
    return text;
}

void CloseFile(files::CrtFile*& file) {
    if (file) files::fclose(file);
    file = nullptr;
}

} // namespace

ServerLog::ServerLog() : date_(Today()) {}

ServerLog::~ServerLog() { CloseAll(); }

void ServerLog::SetBase(std::string base) { base_ = std::move(base); }
void ServerLog::SetLifetime(std::int32_t days) { lifetime_ = days; }
void ServerLog::SetEnabled(bool on) { enabled_ = on; }

void ServerLog::CloseAll() {
    CloseFile(plain_);
    CloseFile(nested_);
}

files::CrtFile* ServerLog::PlainLog() {
    if (!enabled_) return nullptr;
    std::lock_guard hold(lock_);
    if (!plain_) plain_ = files::fopen(PlainName(date_), "a");
    return plain_;
}

files::CrtFile* ServerLog::NestedLog() {
    const std::string today = Today();
    std::lock_guard hold(lock_);
    if (today != date_ || !nested_) {
        const int depth = depth_;
        Purge();
        nested_ = files::fopen(NestedName(today), "a");
        depth_ = depth;
        date_ = today;
    }
    return nested_;
}

void ServerLog::Purge() {
    CloseAll();
    std::string cutoff;
    if (!CutoffDate(std::max<std::int32_t>(lifetime_, 0), cutoff)) return;
    const std::size_t slash = base_.rfind('\\');
    const std::string folder = slash == std::string::npos ? std::string() : base_.substr(0, slash + 1);
    const std::string prefix = base_.substr(folder.size());
    struct Kind {
        const char* name;
        const char* extension;
    };
    for (const Kind kind : {Kind{"Log_", ".txt"}, Kind{"Report_", ".csv"}, Kind{"Mlog_", ".txt"}}) {
        std::vector<files::FoundEntry> found;
        // The pattern's pieces stand apart so that no trigraph is read in it.
        files::FindFiles(base_ + kind.name + "????" "-??" "-??" + kind.extension, found);
        const std::string keepFrom = prefix + kind.name + cutoff + kind.extension;
        for (const files::FoundEntry& entry : found) {
            if (!entry.folder && entry.name < keepFrom) files::remove(folder + entry.name);
        }
    }
}

void ServerLog::WriteLine(files::CrtFile* file, std::string_view prefix, std::string_view text) {
    if (!file) return;
    std::string line;
    line.reserve(prefix.size() + text.size() + 1);
    line.append(prefix).append(text).push_back('\n');
    files::fwrite(line.data(), 1, line.size(), file);
    files::fflush(file);
}

void ServerLog::Line(std::string_view text) {
    if (files::CrtFile* file = PlainLog()) WriteLine(file, LinePrefix(), text);
}

void ServerLog::Enter(std::string_view text) {
    if (!enabled_) return;
    files::CrtFile* file = NestedLog();
    depth_ = std::min(depth_, kMaxIndentLevels);
    std::string indent(static_cast<std::size_t>(depth_) * 2, ' ');
    indent.push_back('+');
    WriteLine(file, LinePrefix() + indent, text);
    ++depth_;
}

void ServerLog::Leave(std::string_view text) {
    if (!enabled_) return;
    files::CrtFile* file = NestedLog();
    if (depth_ > 0) --depth_;
    std::string indent(static_cast<std::size_t>(depth_) * 2, ' ');
    indent.push_back('-');
    WriteLine(file, LinePrefix() + indent, text);
    if (depth_ == 0 && file) {
        files::fputs("\n", file);
        files::fflush(file);
    }
}

void ServerLog::Close() {
    enabled_ = false;
    std::lock_guard hold(lock_);
    CloseFile(plain_);
}

ServerLog& TheServerLog() {
    // Never destroyed: every line is flushed as it is written, so the end of
    // the process loses nothing, and no file is closed after the file layer
    // has gone.
    static ServerLog* log = new ServerLog;
    return *log;
}

} // namespace vx::kestrel
