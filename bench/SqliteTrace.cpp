// SqliteTrace.cpp - the statement trace of the benchmarks (see SqliteTrace.h).
#include "bench/SqliteTrace.h"

#include <sqlite3.h>

#include "platform/registry/SqliteFiles.h"

#include <filesystem>
#include <map>
#include <mutex>

namespace vx::bench {

namespace {

std::mutex gMutex;
std::map<std::string, std::uint64_t> gStatements;
std::string gRecordedFile;
std::vector<Traced> gRecorded;

int OnStatement(unsigned type, void*, void* p, void* x) {
    if (type != SQLITE_TRACE_STMT) return 0;
    const char* text = static_cast<const char*>(x);
    if (text && text[0] == '-' && text[1] == '-') return 0;  // a trigger's sub-statement
    auto* st = static_cast<sqlite3_stmt*>(p);
    const char* file = sqlite3_db_filename(sqlite3_db_handle(st), "main");
    const std::string name = file && *file ? std::filesystem::path(file).filename().string() : std::string();
    std::lock_guard lock(gMutex);
    ++gStatements[name];
    if (!gRecordedFile.empty() && name == gRecordedFile) {
        char* expanded = sqlite3_expanded_sql(st);
        gRecorded.push_back({sqlite3_sql(st), expanded ? expanded : ""});
        sqlite3_free(expanded);
    }
    return 0;
}

int TraceConnection(sqlite3* db, char**, const sqlite3_api_routines*) {
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, OnStatement, nullptr);
    return SQLITE_OK;
}

// Installing the hook starts SQLite: the till's set-up of it comes first.
[[maybe_unused]] const int kTraceAll =
    (registry::ConfigureSqlite(), sqlite3_auto_extension(reinterpret_cast<void (*)()>(TraceConnection)));

} // namespace

std::uint64_t Statements(const std::string& file) {
    std::lock_guard lock(gMutex);
    return gStatements[file];
}

void StartRecording(const std::string& file) {
    std::lock_guard lock(gMutex);
    gRecordedFile = file;
    gRecorded.clear();
}

std::vector<Traced> StopRecording() {
    std::lock_guard lock(gMutex);
    gRecordedFile.clear();
    return std::move(gRecorded);
}

} // namespace vx::bench
