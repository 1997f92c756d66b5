// SqliteFiles.h - opening the SQLite files of the system root (registry.db,
// master.db and the catalogues) under the process's one SQLite set-up, and
// a file layer that writes each commit's log frames in one write.
//
// Exports: OpenSqliteFile, ConfigureSqlite, GatheredLogFiles, kGatheredLogFiles.
//
// The set-up, made before the first file opens: a connection's page cache
// takes its pages one at a time as its reads need them, not as a first
// block of twenty that SQLite would write through at the connection's first
// read (a till's start opens five connections, which together read fewer
// pages than those blocks hold); and SQLite keeps no count of its memory
// (nothing here reads it, and the count is a lock and two sums at every
// allocation). Where SQLite was already started in the process (a program
// that used it before) the set-up is left as it is.
//
// The gathered log files: over the default file layer, a write-ahead log's
// contiguous writes (SQLite writes a frame as its header and its page, two
// writes, and a commit as its frames) are kept and written as one, before
// the log is synced, read, sized, truncated or closed, when a write does not
// follow on, and before they pass 120 KiB (the default layer writes less
// than 128 KiB in one call). A connection on them must sync its log at every
// commit (synchronous FULL, SQLite's default in WAL mode): the sync is what
// puts a commit's frames in the file before the log's index shows them to
// other connections, and a failed write is the sync's failure, so the commit
// fails. Every other file passes through unchanged.
#pragma once

#include <filesystem>

struct sqlite3;

namespace vx::registry {

// The name of the gathered log files' layer.
inline constexpr const char* kGatheredLogFiles = "vx-gathered-log";

// sqlite3_open_v2 of `file` with `flags`, after the set-up above, on the
// gathered log files when `gatherLogWrites` (see above), else on the
// default layer. Returns SQLite's result code; `*db` is set as
// sqlite3_open_v2 sets it (to be closed by the caller, also after a
// failure).
int OpenSqliteFile(const std::filesystem::path& file, int flags, sqlite3** db, bool gatherLogWrites = false);

// The set-up above, made once: what a program that starts SQLite itself
// (a hook it installs) calls first, so that its connections run as the
// till's do. OpenSqliteFile and GatheredLogFiles make it too.
void ConfigureSqlite();

// Registers the gathered log files' layer (once) and gives its name for
// sqlite3_open_v2; null where the default layer cannot carry it.
const char* GatheredLogFiles();

} // namespace vx::registry
