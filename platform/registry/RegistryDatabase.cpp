// RegistryDatabase.cpp - the SQLite storage of the registry.
#include "platform/registry/RegistryDatabase.h"
#include "platform/registry/SqliteFiles.h"

#include "platform/vb/Windows1252.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <iostream>

namespace vx::registry {

namespace {

// The source of the databases' change stamps.
std::atomic<std::uint64_t> gStamps{0};

// Long enough for another process's write of a whole import to finish.
constexpr int kBusyTimeoutMs = 30000;

// Gives the form in which names are compared and stored as `folded`: "Path" becomes "PATH". Child,
// Value and the writes go through it, so a change here would no longer match the rows already
// stored.
std::string Folded(std::string_view name) {
    // Most names are ASCII: folded in one pass, with no second copy.
    std::string out(name);
    for (char& c : out) {
        const auto byte = static_cast<unsigned char>(c);
        // The first byte outside ASCII abandons the half-folded copy and starts again from the
        // untouched `name`, because upper-casing then needs the Windows-1252 table and the result
        // must be UTF-8 for SQLite.
        if (byte >= 0x80) return vb::Utf8FromWindows1252(vb::UpperWindows1252(name));
        // In ASCII a small letter lies 32 above its capital: 'a' is 97 and 'A' is 65.
        if (byte >= 'a' && byte <= 'z') c = static_cast<char>(byte - 32);
    }
    return out;
}

// The one place SQLite result codes become the registry's failure.
void Check(sqlite3* db, int rc, const char* what) {
    // ROW and DONE are the normal answers of a step, so they count as success beside OK.
    if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE) return;
    // sqlite3_errmsg describes the connection's latest call, so the message must be built before
    // anything else uses `db`.
    throw StoreError(std::string("registry.db: ") + what + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
}

// Binds, steps and always resets one cached statement.
class Query {
public:
    Query(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
    // Without the reset, a statement stopped at a row would keep its read open, and the next user
    // of the cached statement would find it half run. The result of the reset is ignored because
    // it only repeats a step error that Check has already thrown.
    ~Query() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    // Parameters count from 1 while result columns count from 0. Returning the query lets binds be
    // chained.
    Query& Bind(int index, std::int64_t value) {
        Check(db_, sqlite3_bind_int64(stmt_, index, value), "bind");
        return *this;
    }
    Query& BindText(int index, const std::string& utf8) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so callers may pass a temporary
        // string that is gone before Step.
        Check(db_, sqlite3_bind_text(stmt_, index, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT),
              "bind");
        return *this;
    }
    Query& BindBlob(int index, std::string_view bytes) {
        // A zero-length blob must still be a blob, not NULL.
        Check(db_, sqlite3_bind_blob(stmt_, index, bytes.empty() ? "" : bytes.data(), static_cast<int>(bytes.size()),
                                     SQLITE_TRANSIENT),
              "bind");
        return *this;
    }
    // True means a row is ready to read, false that the statement has finished. A write answers
    // false and is stepped only for its effect.
    bool Step() {
        const int rc = sqlite3_step(stmt_);
        Check(db_, rc, "step");
        return rc == SQLITE_ROW;
    }
    std::int64_t Int(int column) { return sqlite3_column_int64(stmt_, column); }
    std::string Text(int column) {
        // The text is fetched before its length, since fetching may convert the column and change
        // the byte count. Using the length rather than a NUL keeps embedded NULs.
        const auto* p = sqlite3_column_text(stmt_, column);
        return p ? std::string(reinterpret_cast<const char*>(p), sqlite3_column_bytes(stmt_, column)) : std::string();
    }
    std::string Blob(int column) {
        const void* p = sqlite3_column_blob(stmt_, column);
        const int n = sqlite3_column_bytes(stmt_, column);
        // SQLite answers a null pointer for a blob of zero length, which therefore comes back as
        // an empty string.
        return p ? std::string(static_cast<const char*>(p), n) : std::string();
    }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_;
};

// Creates the file owner-only before SQLite opens it; SQLite gives its
// journal files the permissions of the database file.
void CreateOwnerOnly(const std::filesystem::path& file) {
    // The mode applies only when this call makes the file; one that exists keeps its permissions
    // and content. SQLite accepts a new file of zero bytes as an empty database.
    const int fd = ::open(file.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) throw StoreError("registry.db: cannot create " + file.string() + ": " + std::strerror(errno));
    ::close(fd);
}

} // namespace

RegistryDatabase::RegistryDatabase(const std::filesystem::path& file) : stamp_(++gStamps) {
    CreateOwnerOnly(file);
    // The flags leave out SQLITE_OPEN_CREATE, so the file must exist by now. FULLMUTEX makes
    // SQLite serialize the use of this one connection between threads.
    const int rc = OpenSqliteFile(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, &db_);
    if (rc != SQLITE_OK) {
        // SQLite can hand back a connection even when opening failed. Its message is copied first
        // because closing frees it, and closing a null connection does nothing.
        std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        sqlite3_close(db_);
        db_ = nullptr;
        throw StoreError("registry.db: cannot open " + file.string() + ": " + message);
    }
    // The destructor does not run for an object whose constructor throws, so the failure path has
    // to release the statements and the connection itself.
    try {
        // Set before the first statement, so that the journal change and the schema also wait for
        // another process instead of failing at once.
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);
        Exec("PRAGMA journal_mode=WAL");
        // In WAL mode this level leaves out a sync at each commit: a power loss can take back the
        // latest commits but does not damage the database.
        Exec("PRAGMA synchronous=NORMAL");
        CreateSchema();
        WatchCommits(file);
    } catch (...) {
        for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
        sqlite3_close(db_);
        throw;
    }
}

RegistryDatabase::~RegistryDatabase() {
    // A batch still open is committed rather than dropped. A failure can only be logged, as an
    // exception must not leave a destructor.
    if (batch_) {
        try {
            EndBatch();
        } catch (const StoreError& e) {
            std::cerr << "vx registry: the writes of a batch were lost: " << e.what() << "\n";
        }
    }
    // The watch was given this connection, so it goes first. The statements follow, because
    // sqlite3_close refuses to close while any is left.
    watch_.reset();
    for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
    sqlite3_close(db_);
}

// Starts the commit watch; the schema was just read, so in WAL mode the
// index exists.
void RegistryDatabase::WatchCommits(const std::filesystem::path& file) {
    watch_ = std::make_unique<CommitWatch>(db_, file);
    marker_ = ReadMarker();
}

// Before the watch starts (while the schema is made) the marker is PRAGMA
// data_version.
RegistryDatabase::Marker RegistryDatabase::ReadMarker() {
    if (watch_) return watch_->Read();
    Marker m;
    Query q(db_, Statement("PRAGMA data_version"));
    if (q.Step()) m.dataVersion = q.Int(0);
    return m;
}

// Drops the copy when any process committed since it was taken.
void RegistryDatabase::Refresh() {
    // The marker is taken before any row is read again. A commit landing in between leaves an
    // older marker behind, which costs one more drop at the next call but never keeps stale rows.
    const Marker now = ReadMarker();
    if (now == marker_) return;
    ClearCache();
    marker_ = now;
}

// After this process's own commit the copy (updated by the writes) stays
// valid when no other commit came between: the commit counter moved by one.
// data_version does not move for the connection's own commits.
void RegistryDatabase::AfterCommit(const Marker& before) {
    const Marker now = ReadMarker();
    if (now == before) return;
    // With the counter at 41 before the commit, 42 means only this commit happened and the copy
    // stays; 43 means another process wrote too, and the copy is dropped.
    if (watch_->CommitsAfter(before, now, 1)) {
        marker_ = now;
        return;
    }
    ClearCache();
    marker_ = now;
}

void RegistryDatabase::ClearCache() {
    // Dropping the copy also changes the stamp, since what a reader derived may rest on the
    // dropped rows. The counter is shared by all databases of the process, so two of them do not
    // hand out the same number.
    stamp_ = ++gStamps;
    keys_.clear();
    children_.clear();
    childNames_.clear();
    values_.clear();
    valueByName_.clear();
}

void RegistryDatabase::Exec(const char* sql) {
    char* error = nullptr;
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        // The text belongs to SQLite and is copied before it is freed.
        std::string message = error ? error : sqlite3_errstr(rc);
        sqlite3_free(error);
        throw StoreError(std::string("registry.db: ") + message);
    }
}

// Prepares each SQL text once and keeps it until the database closes. Two live Query objects of
// the same text would share one cursor, so one must end before the next begins.
sqlite3_stmt* RegistryDatabase::Statement(const char* sql) {
    auto it = statements_.find(sql);
    if (it != statements_.end()) return it->second;
    sqlite3_stmt* stmt = nullptr;
    Check(db_, sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr), "prepare");
    statements_.emplace(sql, stmt);
    return stmt;
}

// A store made before has its tables and hive keys: they are read, and the
// write lock (which another process's long write would make the open wait
// for) is taken only to make what is missing.
bool RegistryDatabase::ReadSchema() {
    // The tables are checked first because preparing a look-up in a missing table would throw
    // instead of answering false.
    Query tables(db_, Statement("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name IN ('keys', 'entries')"));
    if (!tables.Step() || tables.Int(0) != 2) return false;
    // Answers -1 both for a missing key and for one not marked fixed; either way CreateSchema runs
    // and EnsureChild repairs it.
    auto fixed = [this](std::int64_t parent, std::string_view name) -> std::int64_t {
        const auto row = Child(parent, name);
        return row && row->fixed ? row->id : -1;
    };
    const std::int64_t machine = fixed(0, "HKEY_LOCAL_MACHINE");
    const std::int64_t users = fixed(0, "HKEY_USERS");
    const std::int64_t config = fixed(0, "HKEY_CURRENT_CONFIG");
    const std::int64_t software = machine < 0 ? -1 : fixed(machine, "SOFTWARE");
    const std::int64_t classes = software < 0 ? -1 : fixed(software, "Classes");
    const std::int64_t user = users < 0 ? -1 : fixed(users, kUserHiveName);
    if (machine < 0 || users < 0 || config < 0 || software < 0 || classes < 0 || user < 0) {
        // The look-ups above may have cached keys as missing, and CreateSchema is about to add
        // them.
        ClearCache();
        return false;
    }
    // HKEY_CLASSES_ROOT and HKEY_CURRENT_USER map to the ids of ordinary keys inside the stored
    // hives, so both paths to such a key reach the same rows and the same cached entries.
    hives_ = {{HKEY_LOCAL_MACHINE, machine}, {HKEY_USERS, users},      {HKEY_CURRENT_CONFIG, config},
              {HKEY_CLASSES_ROOT, classes},  {HKEY_CURRENT_USER, user}};
    return true;
}

void RegistryDatabase::CreateSchema() {
    if (ReadSchema()) return;
    // Another process may have made the store between the read above and this lock. IF NOT EXISTS
    // and EnsureChild make the steps harmless to repeat, and a failure undoes them together.
    Transaction tx(*this, true);
    // AUTOINCREMENT does not give out the id of a deleted key again, so an id kept from before the
    // deletion finds nothing rather than a different key. The UNIQUE pair stops two names under
    // one parent that differ only in case.
    Exec("CREATE TABLE IF NOT EXISTS keys("
         " id INTEGER PRIMARY KEY AUTOINCREMENT,"
         " parent INTEGER NOT NULL,"
         " name TEXT NOT NULL,"
         " folded TEXT NOT NULL,"
         " readonly INTEGER NOT NULL DEFAULT 0,"
         " fixed INTEGER NOT NULL DEFAULT 0,"
         " UNIQUE(parent, folded))");
    // Ids grow with each insert, which is what gives values their enumeration order.
    Exec("CREATE TABLE IF NOT EXISTS entries("
         " id INTEGER PRIMARY KEY AUTOINCREMENT,"
         " key INTEGER NOT NULL,"
         " name TEXT NOT NULL,"
         " folded TEXT NOT NULL,"
         " type INTEGER NOT NULL,"
         " bytes BLOB NOT NULL,"
         " UNIQUE(key, folded))");
    const std::int64_t machine = EnsureChild(0, "HKEY_LOCAL_MACHINE", true);
    const std::int64_t users = EnsureChild(0, "HKEY_USERS", true);
    const std::int64_t config = EnsureChild(0, "HKEY_CURRENT_CONFIG", true);
    const std::int64_t software = EnsureChild(machine, "SOFTWARE", true);
    const std::int64_t classes = EnsureChild(software, "Classes", true);
    const std::int64_t user = EnsureChild(users, kUserHiveName, true);
    tx.Commit();
    // Filled only after the commit, so the map does not hold ids of rows that were rolled back.
    hives_ = {{HKEY_LOCAL_MACHINE, machine}, {HKEY_USERS, users},      {HKEY_CURRENT_CONFIG, config},
              {HKEY_CLASSES_ROOT, classes},  {HKEY_CURRENT_USER, user}};
}

// Returns the child's id, adding the key when missing. With `fixed` it also marks a key that was
// there as an ordinary one. Needs a write transaction around it.
std::int64_t RegistryDatabase::EnsureChild(std::int64_t parent, std::string_view name, bool fixed) {
    if (auto row = Child(parent, name)) {
        if (fixed && !row->fixed) {
            Query(db_, Statement("UPDATE keys SET fixed = 1 WHERE id = ?1")).Bind(1, row->id).Step();
            ClearCache();
        }
        return row->id;
    }
    const std::int64_t id = AddChild(parent, name);
    if (fixed) {
        Query(db_, Statement("UPDATE keys SET fixed = 1 WHERE id = ?1")).Bind(1, id).Step();
        // AddChild has just cached the row with `fixed` false, which is no longer true.
        ClearCache();
    }
    return id;
}

// A write takes the lock first: from then on no other process commits, so
// the copy brought up to date here holds until this commit.
RegistryDatabase::Transaction::Transaction(RegistryDatabase& db, bool write) : db_(db), write_(write) {
    // SQLite does not nest BEGIN, so a call inside a batch opens a savepoint in the batch's
    // transaction. IMMEDIATE takes the write lock now rather than at the first write. A read
    // transaction takes no lock and only refreshes the copy.
    if (write_) db_.Exec(db_.batch_ ? "SAVEPOINT call" : "BEGIN IMMEDIATE");
    db_.Refresh();
}

RegistryDatabase::Transaction::~Transaction() {
    // Leaving the scope without Commit, as an exception does, undoes the call; `open_` is cleared
    // only once the commit has succeeded.
    if (!write_ || !open_) return;
    if (db_.batch_) {
        // ROLLBACK TO undoes the writes but leaves the savepoint on the stack; RELEASE removes it.
        // The batch's earlier writes remain.
        sqlite3_exec(db_.db_, "ROLLBACK TO call; RELEASE call", nullptr, nullptr, nullptr);
        db_.ClearCache();
        return;
    }
    sqlite3_exec(db_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
    // The copy may hold writes that were just undone.
    db_.ClearCache();
    db_.marker_ = db_.ReadMarker();
}

void RegistryDatabase::Transaction::Commit() {
    if (!write_) return;
    if (db_.batch_) {
        // This only merges the call into the batch: nothing is committed, so the marker stays, but
        // this process already reads the new rows and needs a new stamp.
        db_.Exec("RELEASE call");
        open_ = false;
        db_.stamp_ = ++gStamps;
        return;
    }
    // The constructor's Refresh set this marker under the write lock, so it is the state just
    // before this transaction's own commit.
    const Marker before = db_.marker_;
    try {
        db_.Exec("COMMIT");
    } catch (...) {
        // `open_` is still true here, so the destructor rolls back after this.
        db_.ClearCache();
        throw;
    }
    open_ = false;
    db_.AfterCommit(before);
    // AfterCommit may keep the copy and its stamp, yet the content has changed, so the stamp moves
    // here in any case.
    db_.stamp_ = ++gStamps;
}

// The write lock is taken at once, as for one call's write; no other
// process commits until the batch ends.
void RegistryDatabase::BeginBatch() {
    if (batch_) return;
    Exec("BEGIN IMMEDIATE");
    Refresh();
    batchBefore_ = marker_;
    batch_ = true;
}

void RegistryDatabase::EndBatch() {
    if (!batch_) return;
    // Cleared before the commit, so that after a failure later calls start their own transactions
    // instead of savepoints, and the destructor does not try to commit again.
    batch_ = false;
    try {
        Exec("COMMIT");
    } catch (...) {
        // A failed COMMIT can leave the transaction open, and then the next BEGIN would fail. The
        // result is ignored, as there may be nothing left to roll back.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        ClearCache();
        marker_ = ReadMarker();
        throw;
    }
    // The whole batch is one commit, so it is measured from the marker taken at its start.
    AfterCommit(batchBefore_);
    stamp_ = ++gStamps;
}

// 0 means not a stored predefined key. Row ids start at 1, and 0 is used as the parent of the
// hives.
std::int64_t RegistryDatabase::HiveKey(HKEY predefined) const {
    auto it = hives_.find(predefined);
    return it == hives_.end() ? 0 : it->second;
}

std::optional<KeyRow> RegistryDatabase::Key(std::int64_t id) {
    if (auto it = keys_.find(id); it != keys_.end()) return it->second;
    Query q(db_, Statement("SELECT id, readonly, fixed FROM keys WHERE id = ?1"));
    q.Bind(1, id);
    std::optional<KeyRow> row;
    if (q.Step()) row = KeyRow{q.Int(0), q.Int(1) != 0, q.Int(2) != 0};
    // A missing key is remembered too, as an empty row; AddChild overwrites such entries.
    keys_.emplace(id, row);
    return row;
}

std::optional<KeyRow> RegistryDatabase::Child(std::int64_t parent, std::string_view name) {
    std::pair<std::int64_t, std::string> at{parent, Folded(name)};
    if (auto it = children_.find(at); it != children_.end()) return it->second;
    Query q(db_, Statement("SELECT id, readonly, fixed FROM keys WHERE parent = ?1 AND folded = ?2"));
    q.Bind(1, parent).BindText(2, at.second);
    std::optional<KeyRow> row;
    if (q.Step()) row = KeyRow{q.Int(0), q.Int(1) != 0, q.Int(2) != 0};
    children_.emplace(std::move(at), row);
    // Also kept by id, so a following Key call for this child needs no query.
    if (row) keys_.insert_or_assign(row->id, row);
    return row;
}

// A plain INSERT: a name already present in any case breaks the UNIQUE rule and throws, so look it
// up with Child first, as EnsureChild does.
std::int64_t RegistryDatabase::AddChild(std::int64_t parent, std::string_view name) {
    std::string folded = Folded(name);
    Query q(db_, Statement("INSERT INTO keys(parent, name, folded) VALUES(?1, ?2, ?3)"));
    q.Bind(1, parent).BindText(2, vb::Utf8FromWindows1252(name)).BindText(3, folded);
    q.Step();
    // The id is that of the connection's latest insert, so no other insert may come between.
    const std::int64_t id = sqlite3_last_insert_rowid(db_);
    const KeyRow row{id, false, false};
    keys_.insert_or_assign(id, row);
    children_.insert_or_assign({parent, std::move(folded)}, row);
    // The list is dropped rather than extended, because the new name belongs at its sorted place.
    childNames_.erase(parent);
    return id;
}

// The reference points into the cache and ends when that entry is dropped, as by AddChild or
// ClearCache; copy what must outlive a write.
const std::vector<std::string>& RegistryDatabase::ChildNames(std::int64_t parent) {
    if (auto it = childNames_.find(parent); it != childNames_.end()) return it->second;
    // Sorting by the folded name puts "apple" before "Banana"; by the stored name the capital B
    // would come first.
    Query q(db_, Statement("SELECT name FROM keys WHERE parent = ?1 ORDER BY folded"));
    q.Bind(1, parent);
    std::vector<std::string> names;
    while (q.Step()) names.push_back(vb::Windows1252FromUtf8(q.Text(0)));
    return childNames_.emplace(parent, std::move(names)).first->second;
}

bool RegistryDatabase::HasChildren(std::int64_t id) { return !ChildNames(id).empty(); }

std::optional<std::string> RegistryDatabase::ChildAt(std::int64_t parent, DWORD index) {
    const auto& names = ChildNames(parent);
    if (index >= names.size()) return std::nullopt;
    return names[index];
}

// Starts from `id` and keeps adding the children of the keys found, so the key itself is in the
// result. A missing `id` gives an empty list. The flags come along, so a caller can check the
// whole tree before deleting any of it.
std::vector<KeyRow> RegistryDatabase::Subtree(std::int64_t id) {
    Query q(db_, Statement("WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL"
                           " SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id)"
                           " SELECT keys.id, keys.readonly, keys.fixed FROM keys JOIN tree ON keys.id = tree.id"));
    q.Bind(1, id);
    std::vector<KeyRow> rows;
    while (q.Step()) rows.push_back(KeyRow{q.Int(0), q.Int(1) != 0, q.Int(2) != 0});
    return rows;
}

// Deletes just the keys listed, without looking for subkeys: pass a whole Subtree, or children
// stay behind with no parent. It opens no transaction of its own, so the caller's makes it all or
// nothing.
void RegistryDatabase::DeleteKeys(const std::vector<KeyRow>& keys) {
    for (const auto& key : keys) {
        DeleteValues(key.id);
        Query(db_, Statement("DELETE FROM keys WHERE id = ?1")).Bind(1, key.id).Step();
    }
    ClearCache();
}

void RegistryDatabase::SetReadOnly(std::int64_t id, bool readOnly) {
    Query(db_, Statement("UPDATE keys SET readonly = ?2 WHERE id = ?1")).Bind(1, id).Bind(2, readOnly ? 1 : 0).Step();
    // The flag is cached both by id and by parent and name, so the whole copy is dropped.
    ClearCache();
}

const std::vector<RegistryDatabase::CachedValue>& RegistryDatabase::Values(std::int64_t key) {
    if (auto it = values_.find(key); it != values_.end()) return it->second;
    Query q(db_, Statement("SELECT name, folded, type, bytes FROM entries WHERE key = ?1 ORDER BY id"));
    q.Bind(1, key);
    std::vector<CachedValue> values;
    while (q.Step()) {
        values.push_back({q.Text(1), ValueRow{vb::Windows1252FromUtf8(q.Text(0)), static_cast<DWORD>(q.Int(2)), q.Blob(3)}});
    }
    return values_.emplace(key, std::move(values)).first->second;
}

// A key whose values were enumerated answers from that list. The first
// look-up of a key reads and keeps the one value, so that a key of many
// values is not read whole for one of them; a second name looked up in the
// same key reads the key whole, since a reader of two names of a key (a
// program's settings, most of them missing) goes on to read more.
std::optional<ValueRow> RegistryDatabase::Value(std::int64_t key, std::string_view name) {
    std::pair<std::int64_t, std::string> at{key, Folded(name)};
    auto fromList = [&](const std::vector<CachedValue>& all) -> std::optional<ValueRow> {
        for (const auto& value : all) {
            if (value.folded == at.second) return value.row;
        }
        return std::nullopt;
    };
    if (auto all = values_.find(key); all != values_.end()) return fromList(all->second);
    if (auto it = valueByName_.find(at); it != valueByName_.end()) return it->second;
    // The empty name sorts first, so this finds the first cached name of the key, if there is one.
    // After "Path" was looked up in key 7, a look-up of "Temp" finds {7, "PATH"} and reads the key
    // whole. A name cached as missing counts as well.
    if (auto near = valueByName_.lower_bound({key, std::string()});
        near != valueByName_.end() && near->first.first == key) {
        return fromList(Values(key));
    }
    Query q(db_, Statement("SELECT name, type, bytes FROM entries WHERE key = ?1 AND folded = ?2"));
    q.Bind(1, key).BindText(2, at.second);
    std::optional<ValueRow> row;
    if (q.Step()) row = ValueRow{vb::Windows1252FromUtf8(q.Text(0)), static_cast<DWORD>(q.Int(1)), q.Blob(2)};
    valueByName_.emplace(std::move(at), row);
    return row;
}

std::optional<ValueRow> RegistryDatabase::ValueAt(std::int64_t key, DWORD index) {
    const auto& values = Values(key);
    if (index >= values.size()) return std::nullopt;
    return values[index].row;
}

// Stores the value and brings both caches in line with it, so the copy stays right without a new
// read. A value not cached in either is left to be read when asked for.
void RegistryDatabase::SetValue(std::int64_t key, std::string_view name, DWORD type, std::string_view bytes) {
    std::string folded = Folded(name);
    // An existing value keeps its place and its name's first case.
    Query q(db_, Statement("INSERT INTO entries(key, name, folded, type, bytes) VALUES(?1, ?2, ?3, ?4, ?5)"
                           " ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, bytes = excluded.bytes"));
    q.Bind(1, key).BindText(2, vb::Utf8FromWindows1252(name)).BindText(3, folded).Bind(4, type).BindBlob(5, bytes);
    q.Step();
    if (auto one = valueByName_.find({key, folded}); one != valueByName_.end()) {
        if (one->second) {
            one->second->type = type;
            one->second->bytes.assign(bytes);
        } else {
            // The name was cached as missing and now exists.
            one->second = ValueRow{std::string(name), type, std::string(bytes)};
        }
    }
    auto it = values_.find(key);
    if (it == values_.end()) return;
    for (auto& value : it->second) {
        if (value.folded == folded) {
            value.row.type = type;
            value.row.bytes.assign(bytes);
            return;
        }
    }
    // A new value has the highest id, so the end of the list is where ORDER BY id would put it.
    it->second.push_back({std::move(folded), ValueRow{std::string(name), type, std::string(bytes)}});
}

bool RegistryDatabase::DeleteValue(std::int64_t key, std::string_view name) {
    Query q(db_, Statement("DELETE FROM entries WHERE key = ?1 AND folded = ?2"));
    q.Bind(1, key).BindText(2, Folded(name));
    q.Step();
    values_.erase(key);
    valueByName_.erase({key, Folded(name)});
    // Counts the rows of the DELETE just run: 0 when there was no such value, so the answer is
    // false.
    return sqlite3_changes(db_) > 0;
}

void RegistryDatabase::DeleteValues(std::int64_t key) {
    Query(db_, Statement("DELETE FROM entries WHERE key = ?1")).Bind(1, key).Step();
    values_.erase(key);
    // The pairs are ordered by key and then name, so for key 7 the range runs from {7, ""} up to
    // but not including {8, ""}, which is each cached name of key 7.
    valueByName_.erase(valueByName_.lower_bound({key, std::string()}), valueByName_.lower_bound({key + 1, std::string()}));
}

} // namespace vx::registry
