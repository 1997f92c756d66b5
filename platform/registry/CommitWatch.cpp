// CommitWatch.cpp - the commit marker of an SQLite file (see CommitWatch.h).
#include "platform/registry/CommitWatch.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>

namespace vx::registry {

namespace {

constexpr std::size_t kIndexHeaderBytes = 96;
constexpr std::size_t kIndexCopyBytes = 48;
constexpr std::size_t kIndexChangeOffset = 8;
constexpr std::size_t kIndexPageBytes = 4096;

bool InWalMode(sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    bool wal = false;
    if (sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
        const unsigned char* mode = sqlite3_column_text(st, 0);
        wal = mode && std::string(reinterpret_cast<const char*>(mode)) == "wal";
    }
    sqlite3_finalize(st);
    return wal;
}

std::uint32_t Counter(const unsigned char* header, std::size_t copy) {
    std::uint32_t n = 0;
    std::memcpy(&n, header + copy * kIndexCopyBytes + kIndexChangeOffset, sizeof n);
    return n;
}

} // namespace

// SQLite shortens the index only when a connection opens it and finds no
// other connection using it; this connection uses it until it closes, after
// the mapping is gone.
CommitWatch::CommitWatch(sqlite3* db, const std::filesystem::path& file) {
    if (InWalMode(db)) {
        const std::string index = file.string() + "-shm";
        shm_ = ::open(index.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (shm_ >= 0 && ::fstat(shm_, &st) == 0 && st.st_size >= static_cast<off_t>(kIndexPageBytes)) {
            void* page = ::mmap(nullptr, kIndexPageBytes, PROT_READ, MAP_SHARED, shm_, 0);
            if (page != MAP_FAILED) index_ = static_cast<const unsigned char*>(page);
        }
    }
    if (shm_ < 0) sqlite3_prepare_v3(db, "PRAGMA data_version", -1, SQLITE_PREPARE_PERSISTENT, &dataVersion_, nullptr);
}

CommitWatch::~CommitWatch() {
    if (index_) ::munmap(const_cast<unsigned char*>(index_), kIndexPageBytes);
    if (shm_ >= 0) ::close(shm_);
    sqlite3_finalize(dataVersion_);
}

CommitWatch::Marker CommitWatch::Read() {
    Marker m;
    if (index_) {
        // A copy torn by a commit in progress reads as a change, as it should.
        std::atomic_thread_fence(std::memory_order_acquire);
        std::memcpy(m.header, index_, kIndexHeaderBytes);
    } else if (shm_ >= 0) {
        // A short read (an index being rebuilt) reads as a change.
        m.unreadable = ::pread(shm_, m.header, kIndexHeaderBytes, 0) != static_cast<ssize_t>(kIndexHeaderBytes);
    } else if (dataVersion_ && sqlite3_step(dataVersion_) == SQLITE_ROW) {
        m.dataVersion = sqlite3_column_int64(dataVersion_, 0);
        sqlite3_reset(dataVersion_);
    } else {
        if (dataVersion_) sqlite3_reset(dataVersion_);
        m.unreadable = true;
    }
    return m;
}

bool CommitWatch::CommitsAfter(const Marker& before, const Marker& now, std::uint32_t commits) const {
    if (shm_ < 0 || before.unreadable || now.unreadable) return false;
    const std::uint32_t was = Counter(before.header, 0), is = Counter(now.header, 0);
    return is == was + commits && Counter(now.header, 1) == is;
}

} // namespace vx::registry
