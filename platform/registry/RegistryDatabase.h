// RegistryDatabase.h - the registry's keys and values in the SQLite file
// "registry.db" of a system root (internal to platform/registry).
//
// Exports: RegistryDatabase, StoreError, KeyRow, ValueRow.
//
// Tables: keys (id, parent, name, folded, readonly, fixed) and entries (id,
// key, name, folded, type, bytes). `name` keeps the case a key or value was
// created with, `folded` is its upper-cased form, which finds it and orders
// subkeys; both are UTF-8 (this is the edge where 1252 names convert), while
// value bytes are a BLOB kept exactly. Value order is the order of first
// writing. Ids are never reused, so a handle to a deleted key cannot reach a
// newer key. Hives are the rows with parent 0; `fixed` marks the keys that a
// predefined key stands for, which cannot be deleted. The file is in WAL mode
// with a busy time-out so that the processes of a root share it.
//
// Reads are served from a per-process copy of the keys and values read so
// far. Before each call (a Transaction) the copy is checked against the
// file's write-ahead-log header, which every commit of any process changes:
// a commit elsewhere drops the copy, this process's own writes update it. A
// read-only call takes no SQLite transaction of its own.
#pragma once

#include "platform/registry/CommitWatch.h"
#include "platform/registry/Registry.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace vx::registry {

// A SQLite failure; the API turns it into ERROR_REGISTRY_IO_FAILED.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct KeyRow {
    std::int64_t id = 0;
    bool readOnly = false;
    bool fixed = false;
};

struct ValueRow {
    std::string name;   // 1252, as first written
    DWORD type = REG_NONE;
    std::string bytes;  // exactly as written
};

class RegistryDatabase {
public:
    // Opens (creating when missing, owner-only) the registry file, makes its
    // tables and the hives. Throws StoreError.
    explicit RegistryDatabase(const std::filesystem::path& file);
    ~RegistryDatabase();
    RegistryDatabase(const RegistryDatabase&) = delete;
    RegistryDatabase& operator=(const RegistryDatabase&) = delete;

    // One call of the registry. A write one takes the file's write lock at
    // once, so two writers never deadlock on upgrading, and rolls back unless
    // committed; a read one only brings the cached copy up to date.
    class Transaction {
    public:
        Transaction(RegistryDatabase& db, bool write);
        ~Transaction();
        void Commit();

    private:
        RegistryDatabase& db_;
        bool write_;
        bool open_ = true;
    };


    // One transaction holding the file's write lock across many calls (the
    // registry's WriteBatch): a write call inside is a savepoint of it, which
    // a call that fails undoes alone. EndBatch commits all; when that fails
    // (StoreError) the batch's writes are undone. A database that ends with
    // its batch open commits it: its calls reported their writes done.
    void BeginBatch();
    void EndBatch();
    bool InBatch() const { return batch_; }

    // Changes whenever what this process reads may have changed: a commit of
    // another process seen, a write of this one. Unique across databases and
    // roots of the process.
    std::uint64_t Stamp() const { return stamp_; }

    // The key a predefined key stands for (0 for none).
    std::int64_t HiveKey(HKEY predefined) const;

    std::optional<KeyRow> Key(std::int64_t id);
    std::optional<KeyRow> Child(std::int64_t parent, std::string_view name);
    std::int64_t AddChild(std::int64_t parent, std::string_view name);
    bool HasChildren(std::int64_t id);
    std::optional<std::string> ChildAt(std::int64_t parent, DWORD index);
    // The key and every key below it.
    std::vector<KeyRow> Subtree(std::int64_t id);
    void DeleteKeys(const std::vector<KeyRow>& keys);
    void SetReadOnly(std::int64_t id, bool readOnly);

    std::optional<ValueRow> Value(std::int64_t key, std::string_view name);
    std::optional<ValueRow> ValueAt(std::int64_t key, DWORD index);
    void SetValue(std::int64_t key, std::string_view name, DWORD type, std::string_view bytes);
    bool DeleteValue(std::int64_t key, std::string_view name);
    void DeleteValues(std::int64_t key);

private:
    struct CachedValue {
        std::string folded;
        ValueRow row;
    };
    // The commit marker of the file (CommitWatch).
    using Marker = CommitWatch::Marker;

    sqlite3_stmt* Statement(const char* sql);
    void Exec(const char* sql);
    bool ReadSchema();
    void CreateSchema();
    std::int64_t EnsureChild(std::int64_t parent, std::string_view name, bool fixed);
    void WatchCommits(const std::filesystem::path& file);
    Marker ReadMarker();
    void Refresh();
    void AfterCommit(const Marker& before);
    void ClearCache();
    const std::vector<std::string>& ChildNames(std::int64_t parent);
    const std::vector<CachedValue>& Values(std::int64_t key);

    sqlite3* db_ = nullptr;
    bool batch_ = false;
    Marker batchBefore_;  // the marker when the batch began
    std::map<const char*, sqlite3_stmt*> statements_;
    std::map<HKEY, std::int64_t> hives_;

    // Checked before each read, so that the check is a copy from memory, not
    // a statement.
    std::unique_ptr<CommitWatch> watch_;
    Marker marker_;
    std::uint64_t stamp_ = 0;
    std::unordered_map<std::int64_t, std::optional<KeyRow>> keys_;
    std::map<std::pair<std::int64_t, std::string>, std::optional<KeyRow>> children_;  // (parent, folded)
    std::unordered_map<std::int64_t, std::vector<std::string>> childNames_;           // in enumeration order
    std::unordered_map<std::int64_t, std::vector<CachedValue>> values_;               // in value order
    std::map<std::pair<std::int64_t, std::string>, std::optional<ValueRow>> valueByName_;  // (key, folded)
};

} // namespace vx::registry
