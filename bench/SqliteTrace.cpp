// SqliteTrace.cpp - the statement trace of the benchmarks (see SqliteTrace.h).
#include "bench/SqliteTrace.h"

#include <sqlite3.h>

#include "platform/registry/SqliteFiles.h"

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>

namespace vx::bench {

namespace {

// The statements of one database file, by its name. A connection learns its
// file's record once, when it opens, so that a statement costs its trace an
// increment, not a look-up: the trace runs inside what the benchmarks time,
// on both sides of their ratios.
struct File {
    std::atomic<std::uint64_t> statements{0};
};

std::mutex gMutex;
std::map<std::string, File> gFiles;          // nodes stay where they are
std::atomic<const File*> gRecording{nullptr};  // the file being recorded
std::vector<Traced> gRecorded;

File& FileNamed(const std::string& name) {
    std::lock_guard lock(gMutex);
    return gFiles[name];
}

int OnStatement(unsigned type, void* context, void* p, void* x) {
    if (type != SQLITE_TRACE_STMT) return 0;
    const char* text = static_cast<const char*>(x);
    if (text && text[0] == '-' && text[1] == '-') return 0;  // a trigger's sub-statement
    auto* file = static_cast<File*>(context);
    file->statements.fetch_add(1, std::memory_order_relaxed);
    if (gRecording.load(std::memory_order_relaxed) == file) {
        auto* st = static_cast<sqlite3_stmt*>(p);
        char* expanded = sqlite3_expanded_sql(st);
        std::lock_guard lock(gMutex);
        gRecorded.push_back({sqlite3_sql(st), expanded ? expanded : ""});
        sqlite3_free(expanded);
    }
    return 0;
}

int TraceConnection(sqlite3* db, char**, const sqlite3_api_routines*) {
    const char* path = sqlite3_db_filename(db, "main");
    const std::string name = path && *path ? std::filesystem::path(path).filename().string() : std::string();
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, OnStatement, &FileNamed(name));
    return SQLITE_OK;
}

// Installing the hook starts SQLite: the till's set-up of it comes first.
[[maybe_unused]] const int kTraceAll =
    (registry::ConfigureSqlite(), sqlite3_auto_extension(reinterpret_cast<void (*)()>(TraceConnection)));

} // namespace

std::uint64_t Statements(const std::string& file) { return FileNamed(file).statements.load(); }

void StartRecording(const std::string& file) {
    File& recorded = FileNamed(file);
    std::lock_guard lock(gMutex);
    gRecorded.clear();
    gRecording = &recorded;
}

std::vector<Traced> StopRecording() {
    std::lock_guard lock(gMutex);
    gRecording = nullptr;
    return std::move(gRecorded);
}

} // namespace vx::bench
