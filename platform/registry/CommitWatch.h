// CommitWatch.h - tells, without a statement, whether any connection of any
// process committed to an SQLite file since a marker was taken.
//
// Exports: CommitWatch.
//
// Model: in WAL mode every commit rewrites the two copies of the header at
// the start of the write-ahead-log index ("-shm" file), whose third word
// counts the commits; a marker is a copy of both. The index's first page is
// mapped read-only, so reading a marker is a copy from memory. Where the
// file has no such index (another journal mode) the marker is PRAGMA
// data_version, which a statement reads and which does not move for the
// connection's own commits.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iterator>

struct sqlite3;
struct sqlite3_stmt;

namespace vx::registry {

class CommitWatch {
public:
    struct Marker {
        unsigned char header[96] = {};
        std::int64_t dataVersion = 0;
        bool unreadable = false;  // equal to nothing, not even itself
        bool operator==(const Marker& o) const {
            return !unreadable && !o.unreadable && dataVersion == o.dataVersion &&
                   std::equal(std::begin(header), std::end(header), std::begin(o.header));
        }
    };

    // Watches `db`, open on `file`. The connection must have read the file
    // once (in WAL mode that makes the index).
    CommitWatch(sqlite3* db, const std::filesystem::path& file);
    ~CommitWatch();
    CommitWatch(const CommitWatch&) = delete;
    CommitWatch& operator=(const CommitWatch&) = delete;

    // True when the markers come from the write-ahead-log index, which also
    // moves for this connection's own commits.
    bool Indexed() const { return shm_ >= 0; }

    Marker Read();

    // True when `now` is `before` moved by exactly `commits` commits, both
    // copies of the header agreeing (the index only; false otherwise). A
    // commit of another connection among them would move it further.
    bool CommitsAfter(const Marker& before, const Marker& now, std::uint32_t commits) const;

private:
    // The index, read-only; -1 when not in WAL mode. Its first page is mapped
    // (nullptr when it could not be); an index shorter than that page
    // (SQLite's mapping was never made) is read with pread.
    int shm_ = -1;
    const unsigned char* index_ = nullptr;
    sqlite3_stmt* dataVersion_ = nullptr;
};

} // namespace vx::registry
