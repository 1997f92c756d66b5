// SqliteSession.cpp - the SQLite engine under platform/ado: opening,
// per-connection catalogue and functions, translation and statement caches,
// execution and the SQLite-to-provider error edge (see SqliteSession.h).
#include "platform/ado/SqliteSession.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <unordered_map>

#include "platform/ado/AdoErrors.h"
#include "platform/ado/TsqlTranslator.h"
#include "platform/ado/StatementRecorder.h"
#include "platform/ado/StepWalker.h"
#include "platform/registry/CommitWatch.h"
#include "platform/registry/SqliteFiles.h"
#include "platform/vb/Windows1252.h"
#include "platform/vb/Clock.h"

namespace vx::ado {

namespace {

std::string Lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// "NVARCHAR(50)" -> ("nvarchar", 50); "INTEGER" -> "int".
std::string BaseType(const char* decl, int* length = nullptr) {
    if (!decl) return {};
    std::string d = Lower(decl);
    size_t paren = d.find('(');
    std::string base = d.substr(0, paren);
    while (!base.empty() && base.back() == ' ') base.pop_back();
    if (length) {
        *length = 0;
        if (paren != std::string::npos) *length = std::atoi(d.c_str() + paren + 1);
    }
    if (base == "integer") return "int";
    return base;
}


// Days from the civil date to 1970-01-01 (proleptic Gregorian).
long DaysFromCivil(int y, int m, int d) {
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

std::string ValueText(sqlite3_value* v) {
    const unsigned char* t = sqlite3_value_text(v);
    return t ? reinterpret_cast<const char*>(t) : "";
}

// ---- functions of the connection ----------------------------------------

void FnGetDate(sqlite3_context* ctx, int, sqlite3_value**) {
    std::string s = SqliteSession::FormatStored(SqliteSession::Now());
    sqlite3_result_text(ctx, s.c_str(), -1, SQLITE_TRANSIENT);
}

// LEN ignores trailing blanks and counts characters.
void FnLen(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    std::string s = ValueText(argv[0]);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    sqlite3_int64 n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    sqlite3_result_int64(ctx, n);
}

void FnUtcToLocal(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    LocalTime t;
    if (!SqliteSession::ParseDateText(ValueText(argv[0]), t))
        return sqlite3_result_error(ctx, "vx-conversion: UtcToLocalTime of a value that is no date", -1);
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    std::time_t secs = timegm(&tm);
    std::tm local{};
    localtime_r(&secs, &local);
    LocalTime out{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                  local.tm_sec, t.millisecond};
    std::string s = SqliteSession::FormatStored(out);
    sqlite3_result_text(ctx, s.c_str(), -1, SQLITE_TRANSIENT);
}

// The catalogue look-ups of object_id and OBJECTPROPERTY. A session keeps
// them prepared for its connection (and finalizes them before it closes
// it); on any other connection they are prepared at each call.
struct CatalogLookups {
    sqlite3_stmt* byName = nullptr;
    sqlite3_stmt* byId = nullptr;
    void Finalize() {
        sqlite3_finalize(byName);
        sqlite3_finalize(byId);
        byName = byId = nullptr;
    }
};

// One look-up's statement for the length of a call: the connection's kept
// one, reset and let go of its values afterwards, or one of its own.
class Lookup {
public:
    Lookup(sqlite3_context* ctx, sqlite3_stmt* CatalogLookups::*slot, const char* sql) {
        sqlite3* db = sqlite3_context_db_handle(ctx);
        if (auto* kept = static_cast<CatalogLookups*>(sqlite3_user_data(ctx))) {
            if (!(kept->*slot)) sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &(kept->*slot), nullptr);
            st_ = kept->*slot;
        } else {
            sqlite3_prepare_v2(db, sql, -1, &st_, nullptr);
            own_ = true;
        }
        if (!st_) sqlite3_result_error(ctx, sqlite3_errmsg(db), -1);
    }
    ~Lookup() {
        if (own_) {
            sqlite3_finalize(st_);
        } else if (st_) {
            sqlite3_reset(st_);
            sqlite3_clear_bindings(st_);
        }
    }
    Lookup(const Lookup&) = delete;
    Lookup& operator=(const Lookup&) = delete;
    sqlite3_stmt* get() const { return st_; }
    // Steps the statement: 1 on a row, 0 when there is none, -1 when the
    // step failed (the call then answers the engine's error).
    int Step(sqlite3_context* ctx) const {
        const int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW) return 1;
        if (rc == SQLITE_DONE) return 0;
        sqlite3_result_error(ctx, sqlite3_errmsg(sqlite3_db_handle(st_)), -1);
        return -1;
    }

private:
    sqlite3_stmt* st_ = nullptr;
    bool own_ = false;
};

// object_id('[dbo].[T]'): the catalogue id of T, owner and brackets
// stripped; NULL when there is no such object.
void FnObjectId(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    std::string name = ValueText(argv[0]);
    size_t dot = std::string::npos;
    bool inBracket = false;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '[') inBracket = true;
        else if (name[i] == ']') inBracket = false;
        else if (name[i] == '.' && !inBracket) dot = i;
    }
    if (dot != std::string::npos) name = name.substr(dot + 1);
    if (name.size() >= 2 && ((name.front() == '[' && name.back() == ']') || (name.front() == '"' && name.back() == '"')))
        name = name.substr(1, name.size() - 2);
    const Lookup lookup(ctx, &CatalogLookups::byName,
                        "SELECT rowid FROM main.sqlite_master WHERE type IN ('table','view') AND name = ?1 "
                        "COLLATE NOCASE");
    sqlite3_stmt* st = lookup.get();
    if (!st) return;
    sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    const int row = lookup.Step(ctx);
    if (row > 0) sqlite3_result_int64(ctx, sqlite3_column_int64(st, 0));
    else if (row == 0) sqlite3_result_null(ctx);
}

void FnObjectProperty(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    std::string prop = Lower(ValueText(argv[1]));
    if (prop != "isusertable" && prop != "istable" && prop != "isview")
        return sqlite3_result_error(ctx, "OBJECTPROPERTY: unsupported property", -1);
    const Lookup lookup(ctx, &CatalogLookups::byId, "SELECT type, name FROM main.sqlite_master WHERE rowid = ?1");
    sqlite3_stmt* st = lookup.get();
    if (!st) return;
    sqlite3_bind_int64(st, 1, sqlite3_value_int64(argv[0]));
    const int row = lookup.Step(ctx);
    if (row > 0) {
        std::string type = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        std::string name = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
        bool table = type == "table" && name.rfind("sqlite_", 0) != 0;
        sqlite3_result_int(ctx, prop == "isview" ? type == "view" : table);
    } else if (row == 0) {
        sqlite3_result_null(ctx);
    }
}

// DateDiff(d, a, b): whole days from the date of a to the date of b.
void FnDateDiffDay(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    LocalTime a, b;
    if (!SqliteSession::ParseDateText(ValueText(argv[0]), a) || !SqliteSession::ParseDateText(ValueText(argv[1]), b))
        return sqlite3_result_error(ctx, "vx-conversion: Conversion failed when converting a text to a date", -1);
    sqlite3_result_int64(ctx, DaysFromCivil(b.year, b.month, b.day) - DaysFromCivil(a.year, a.month, a.day));
}

void ResultCut(sqlite3_context* ctx, std::string s, sqlite3_value* lengthArg) {
    sqlite3_int64 n = sqlite3_value_int64(lengthArg);
    // Cut by characters, not bytes.
    size_t pos = 0;
    sqlite3_int64 chars = 0;
    while (pos < s.size()) {
        if ((static_cast<unsigned char>(s[pos]) & 0xC0) != 0x80) {
            if (chars == n) break;
            ++chars;
        }
        ++pos;
    }
    s.resize(pos);
    sqlite3_result_text(ctx, s.c_str(), -1, SQLITE_TRANSIENT);
}

// Convert(nvarchar(n), x) of a non-money value: SQL Server's default style
// (whole numbers as digits, floats to six significant digits).
void FnConvertText(sqlite3_context* ctx, int, sqlite3_value** argv) {
    switch (sqlite3_value_type(argv[0])) {
        case SQLITE_NULL: return sqlite3_result_null(ctx);
        case SQLITE_FLOAT: {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.6g", sqlite3_value_double(argv[0]));
            return ResultCut(ctx, buf, argv[1]);
        }
        default: return ResultCut(ctx, ValueText(argv[0]), argv[1]);
    }
}

// Convert(nvarchar(n), money): two decimals, as SQL Server's style 0.
void FnConvertMoney(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    double v = sqlite3_value_double(argv[0]);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", std::round(v * 100.0) / 100.0);
    ResultCut(ctx, buf, argv[1]);
}

// A value written into a whole-number column: the server keeps the whole
// part of a number (toward zero); anything else is stored as given.
void FnWhole(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) != SQLITE_FLOAT) return sqlite3_result_value(ctx, argv[0]);
    const double whole = std::trunc(sqlite3_value_double(argv[0]));
    if (whole >= -9223372036854775808.0 && whole < 9223372036854775808.0)
        return sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(whole));
    sqlite3_result_double(ctx, whole);
}


// The catalogue views of the server: name, columns and query.
struct CatalogView {
    const char* name;
    const char* columns;
    const char* query;
};
const CatalogView kCatalogViews[] = {
    {"sysobjects", "(id, name, xtype)",
     "SELECT rowid, name COLLATE NOCASE, CASE type WHEN 'table' THEN 'U' WHEN 'view' THEN 'V' ELSE 'X' END "
     "FROM main.sqlite_master WHERE type IN ('table','view') AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"},
    {"syscolumns", "(id, name)",
     "SELECT m.rowid, p.name COLLATE NOCASE FROM main.sqlite_master AS m JOIN pragma_table_info(m.name) AS p "
     "WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"},
    {"sysindexes", "(id, name)",
     "SELECT t.rowid, i.name COLLATE NOCASE FROM main.sqlite_master AS i JOIN main.sqlite_master AS t "
     "ON t.type = 'table' AND t.name = i.tbl_name WHERE i.type = 'index' AND i.name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"},
};

// The schema of the file, read from SQLite's own catalogue on demand.
class FileSchema : public SchemaCatalog {
public:
    explicit FileSchema(sqlite3* db) : db_(db) {}
    FileSchema(const FileSchema&) = delete;
    FileSchema& operator=(const FileSchema&) = delete;

    const TableInfo* FindTable(std::string_view name) const override {
        std::string key = Lower(std::string(name));
        auto it = tables_.find(key);
        if (it != tables_.end()) return it->second.get();
        // The file's own spelling of the name: the catalogue is read once for
        // all of its tables, not scanned again for each one a statement names.
        if (!namesRead_) ReadNames();
        std::unique_ptr<TableInfo> table;
        if (auto stored = names_.find(key); stored != names_.end()) {
            table = std::make_unique<TableInfo>();
            table->name = vb::Windows1252FromUtf8(stored->second);
            ReadColumns(stored->second, *table);
        }
        const TableInfo* result = table.get();
        tables_[key] = std::move(table);
        return result;
    }

    bool HasTable(std::string_view name) const {
        if (!namesRead_) ReadNames();
        return names_.count(Lower(std::string(name))) != 0;
    }

    void Clear() {
        tables_.clear();
        names_.clear();
        namesRead_ = false;
    }

private:
    void ReadNames() const {
        names_.clear();
        sqlite3_stmt* st = nullptr;
        const char* sql = "SELECT name FROM main.sqlite_master WHERE type = 'table'";
        int rc = sqlite3_prepare_v2(db_, sql, -1, &st, nullptr);
        if (rc != SQLITE_OK) RaiseSqliteError(db_, rc, sql);
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            std::string stored = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            names_.emplace(Lower(vb::Windows1252FromUtf8(stored)), std::move(stored));
        }
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE) RaiseSqliteError(db_, rc, sql);
        namesRead_ = true;
    }

    // The columns of a table the catalogue holds, by the pragma itself (the
    // table-valued form prepares the same pragma inside at each use). The
    // name is the file's own and is quoted as an identifier.
    void ReadColumns(const std::string& stored, TableInfo& table) const {
        std::string sql = "PRAGMA main.table_info(\"";
        for (char ch : stored) {
            sql += ch;
            if (ch == '"') sql += '"';
        }
        sql += "\")";
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr);
        if (rc != SQLITE_OK) RaiseSqliteError(db_, rc, sql);
        // cid, name, type, notnull, dflt_value, pk
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            ColumnInfo c;
            c.name = vb::Windows1252FromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
            const char* decl = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
            std::string upper = decl ? decl : "";
            c.type = BaseType(decl, &c.length);
            c.identity = upper == "INTEGER" && sqlite3_column_int(st, 5) == 1;
            c.rowVersion = c.type == "timestamp";
            const char* dflt = reinterpret_cast<const char*>(sqlite3_column_text(st, 4));
            c.nowDefault = dflt && (std::string(dflt) == TsqlTranslator::kNowDefault ||
                                    std::string(dflt) == std::string("(") + TsqlTranslator::kNowDefault + ")");
            table.columns.push_back(std::move(c));
        }
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE) RaiseSqliteError(db_, rc, sql);
    }

    sqlite3* db_;
    mutable bool namesRead_ = false;
    // Lower-case name as the statements spell it -> the file's own (UTF-8).
    mutable std::map<std::string, std::string> names_;
    mutable std::map<std::string, std::unique_ptr<TableInfo>> tables_;
};

// A statement that reads the catalogue gets the views it names as its own
// common table expressions; views of the connection's temporary schema would
// cost more than most statements (the schema is made, every statement the
// connection has prepared is prepared again, and a rollback takes them
// away). `sql` with the views it names (in any case) in its WITH clause, or
// "" when it names none that no table of the file is called, or does not
// begin with a SELECT, VALUES, INSERT, REPLACE, UPDATE or DELETE (the
// translations that read the catalogue are queries, and changes with queries
// in them; the translator takes no WITH of its own).
std::string WithCatalogue(const std::string& sql, const FileSchema& schema) {
    const std::string lower = Lower(sql);
    std::string expressions;
    for (const auto& view : kCatalogViews) {
        if (lower.find(view.name) == std::string::npos || schema.HasTable(view.name)) continue;
        if (!expressions.empty()) expressions += ", ";
        expressions += std::string(view.name) + view.columns + " AS (" + view.query + ")";
    }
    if (expressions.empty()) return {};
    size_t i = 0;
    while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i]))) ++i;
    size_t end = i;
    while (end < sql.size() && std::isalpha(static_cast<unsigned char>(sql[end]))) ++end;
    const std::string first = lower.substr(i, end - i);
    for (const char* plain : {"select", "values", "insert", "replace", "update", "delete"}) {
        if (first == plain) return "WITH " + expressions + " " + sql.substr(i);
    }
    return {};
}

void ExecSimple(sqlite3* db, const char* sql) {
    char* err = nullptr;
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
    sqlite3_free(err);
    if (rc != SQLITE_OK) RaiseSqliteError(db, rc, sql);
}

// Whether `tr` tests for a row before it runs its body, and keeps no
// transaction statement of its own that a transaction around it would break.
bool Guarded(const Translation& tr) {
    bool guarded = false;
    auto control = [](const std::string& sql) {
        size_t i = 0;
        while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i]))) ++i;
        for (const char* word : {"BEGIN", "COMMIT", "ROLLBACK", "SAVEPOINT", "RELEASE", "END"}) {
            const size_t n = std::strlen(word);
            if (sql.size() - i < n) continue;
            bool same = true;
            for (size_t k = 0; k < n && same; ++k)
                same = std::toupper(static_cast<unsigned char>(sql[i + k])) == word[k];
            if (same) return true;
        }
        return false;
    };
    for (const auto& step : tr.steps) {
        if (step.kind == StepKind::IfExists || step.kind == StepKind::IfNotExists) guarded = true;
        for (const auto& text : step.body)
            if (control(text.sql)) return false;
    }
    return guarded;
}

} // namespace

namespace {

void RegisterFunctions(sqlite3* db, CatalogLookups* lookups) {
    struct Fn {
        const char* name;
        int args;
        void (*fn)(sqlite3_context*, int, sqlite3_value**);
        bool deterministic;
    };
    static const Fn fns[] = {
        {"getdate", 0, FnGetDate, false},
        {"len", 1, FnLen, true},
        {"utctolocaltime", 1, FnUtcToLocal, true},
        {"object_id", 1, FnObjectId, false},
        {"objectproperty", 2, FnObjectProperty, false},
        {"vx_datediff_day", 2, FnDateDiffDay, true},
        {"vx_convert_text", 2, FnConvertText, true},
        {"vx_convert_money", 2, FnConvertMoney, true},
        {"vx_whole", 1, FnWhole, true},
    };
    for (const auto& f : fns) {
        int flags = SQLITE_UTF8 | (f.deterministic ? SQLITE_DETERMINISTIC : 0);
        sqlite3_create_function(db, f.name, f.args, flags, lookups, f.fn, nullptr, nullptr);
    }
}

} // namespace

void RegisterServerFunctions(sqlite3* db) { RegisterFunctions(db, nullptr); }

// The most translations and prepared statements a session keeps.
constexpr size_t kCacheLimit = 512;
// The log length at which a commit copies it back into the file: SQLite's
// own default.
constexpr int kCheckpointFrames = 1000;

struct SqliteSession::Impl {
    sqlite3* db = nullptr;
    std::unique_ptr<FileSchema> schema;
    std::unordered_map<std::string, std::shared_ptr<const Translation>> translations;
    std::unordered_map<std::string, sqlite3_stmt*> statements;
    sqlite3_stmt* schemaVersion = nullptr;
    // The outermost transaction's BEGIN and COMMIT, prepared once: every sale
    // posts in one, and parsing them again each time cost more than running them.
    sqlite3_stmt* begin = nullptr;
    sqlite3_stmt* commit = nullptr;
    // The same for the savepoints of the nested levels (2 and up): a sale's
    // posting holds its next number in one. By level less 2.
    struct Level {
        std::string savepointSql, releaseSql;
        sqlite3_stmt* savepoint = nullptr;
        sqlite3_stmt* release = nullptr;
    };
    std::vector<Level> levels;
    std::int64_t knownSchema = -1;
    // The schema is read again only when it may have moved: when any
    // connection other than this one committed since it was read (the commit
    // watch), or when this connection changed or rolled back a schema.
    std::unique_ptr<registry::CommitWatch> watch;
    registry::CommitWatch::Marker readAt;
    bool schemaMayMove = true;
    int ownCommits = 0;  // since the schema was read (SQLite's log hook)
    CatalogLookups lookups;

    ~Impl() {
        for (auto& [sql, st] : statements) sqlite3_finalize(st);
        sqlite3_finalize(schemaVersion);
        sqlite3_finalize(begin);
        sqlite3_finalize(commit);
        lookups.Finalize();
        for (Level& level : levels) {
            sqlite3_finalize(level.savepoint);
            sqlite3_finalize(level.release);
        }
        schema.reset();
        watch.reset();
        sqlite3_close_v2(db);
    }

    // True when every commit since the schema was read is this connection's
    // own, whose schema changes set schemaMayMove.
    bool OnlyOwnCommitsSinceRead(const registry::CommitWatch::Marker& now) const {
        if (now == readAt) return ownCommits == 0;
        return ownCommits > 0 && watch->CommitsAfter(readAt, now, static_cast<std::uint32_t>(ownCommits));
    }

    // Drops the translations when the schema changed (also by another
    // connection), since they depend on it.
    void CheckSchema() {
        registry::CommitWatch::Marker now;
        now.unreadable = true;
        if (watch && watch->Indexed()) {
            now = watch->Read();
            if (!schemaMayMove && OnlyOwnCommitsSinceRead(now)) {
                readAt = now;
                ownCommits = 0;
                return;
            }
        }
        sqlite3_reset(schemaVersion);
        int rc = sqlite3_step(schemaVersion);
        if (rc != SQLITE_ROW) RaiseSqliteError(db, rc, "PRAGMA schema_version");
        std::int64_t v = sqlite3_column_int64(schemaVersion, 0);
        sqlite3_reset(schemaVersion);
        // A commit after `now` was read moves the marker again, so the next
        // check reads the schema once more.
        readAt = now;
        ownCommits = 0;
        schemaMayMove = now.unreadable;
        if (v != knownSchema) {
            knownSchema = v;
            translations.clear();
            schema->Clear();
        }
    }

    // A statement of this connection that changes the schema (or undoes a
    // change) makes the next check read it.
    void NoteSchemaChange(const std::string& sql) {
        size_t i = 0;
        while (i < sql.size() && (std::isspace(static_cast<unsigned char>(sql[i])) || sql[i] == '(')) ++i;
        auto starts = [&](const char* word) {
            const size_t n = std::strlen(word);
            if (sql.size() - i < n) return false;
            for (size_t k = 0; k < n; ++k)
                if (std::toupper(static_cast<unsigned char>(sql[i + k])) != word[k]) return false;
            return true;
        };
        if (starts("CREATE") || starts("DROP") || starts("ALTER")) schemaMayMove = true;
        else if (starts("ROLLBACK")) SchemaUndone();
    }

    // A rolled-back schema change gives its version number back, and the
    // next change (also of another connection) takes it again: what was
    // translated under the undone schema must not pass for the new one.
    void SchemaUndone() {
        schemaMayMove = true;
        knownSchema = -1;
    }

    sqlite3_stmt* Prepare(const std::string& sql) {
        auto it = statements.find(sql);
        if (it != statements.end()) return it->second;
        // Texts with values spliced in would grow the cache without end; a
        // full cache starts again (every kept statement is reset, none runs).
        if (statements.size() >= kCacheLimit) {
            for (auto& [text, st] : statements) sqlite3_finalize(st);
            statements.clear();
        }
        // The text is in the till's code page, as values are; the engine
        // keeps text as UTF-8, so literals are turned over like parameters.
        const std::string utf8 = vb::Utf8FromWindows1252(sql);
        const std::string withCatalogue = WithCatalogue(utf8, *schema);
        const std::string& text = withCatalogue.empty() ? utf8 : withCatalogue;
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v3(db, text.c_str(), static_cast<int>(text.size()), SQLITE_PREPARE_PERSISTENT, &st,
                                    nullptr);
        if (rc != SQLITE_OK) RaiseSqliteError(db, rc, utf8);
        statements.emplace(sql, st);
        return st;
    }

    // After a run: the values bound are let go only when some parameter of
    // the statement is not bound by every run (Bind binds each marker of the
    // text), else the next run replaces them all anyway.
    static void Unbind(sqlite3_stmt* st, const SqlText& text) {
        if (sqlite3_bind_parameter_count(st) != static_cast<int>(text.markers.size())) sqlite3_clear_bindings(st);
    }

    void Bind(sqlite3_stmt* st, const SqlText& text, const std::vector<DbValue>& params) {
        for (size_t i = 0; i < text.markers.size(); ++i) {
            int m = text.markers[i];
            if (m >= static_cast<int>(params.size()))
                RaiseProvider(kErrMissingParameter, "No value given for one or more required parameters (marker " +
                                                        std::to_string(m + 1) + " of the command text has none)");
            const DbValue& v = params[static_cast<size_t>(m)];
            int idx = static_cast<int>(i) + 1;
            if (std::holds_alternative<std::monostate>(v)) sqlite3_bind_null(st, idx);
            else if (auto* n = std::get_if<std::int64_t>(&v)) sqlite3_bind_int64(st, idx, *n);
            else if (auto* d = std::get_if<double>(&v)) sqlite3_bind_double(st, idx, *d);
            else {
                std::string u = vb::Utf8FromWindows1252(std::get<std::string>(v));
                sqlite3_bind_text(st, idx, u.c_str(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
            }
        }
    }

    // Runs one statement; rows (if the statement has columns) go to `out`.
    void Run(const SqlText& text, const std::vector<DbValue>& params, ExecResult& out) {
        sqlite3_stmt* st = Prepare(text.sql);
        if (!sqlite3_stmt_readonly(st)) NoteSchemaChange(text.sql);
        Bind(st, text, params);
        struct Reset {
            sqlite3_stmt* s;
            const SqlText& text;
            ~Reset() {
                sqlite3_reset(s);
                Unbind(s, text);
            }
        } reset{st, text};
        int cols = sqlite3_column_count(st);
        sqlite3_int64 before = sqlite3_total_changes64(db);
        ResultSet rs;
        if (cols > 0) {
            rs.columns.resize(static_cast<size_t>(cols));
            for (int c = 0; c < cols; ++c) {
                const char* name = sqlite3_column_name(st, c);
                rs.columns[static_cast<size_t>(c)].name = vb::Windows1252FromUtf8(name ? name : "");
                rs.columns[static_cast<size_t>(c)].declType = BaseType(sqlite3_column_decltype(st, c));
            }
        }
        for (;;) {
            int rc = sqlite3_step(st);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) RaiseSqliteError(db, rc, text.sql);
            std::vector<DbValue> row(static_cast<size_t>(cols));
            for (int c = 0; c < cols; ++c) {
                auto& v = row[static_cast<size_t>(c)];
                switch (sqlite3_column_type(st, c)) {
                    case SQLITE_INTEGER: v = static_cast<std::int64_t>(sqlite3_column_int64(st, c)); break;
                    case SQLITE_FLOAT: v = sqlite3_column_double(st, c); break;
                    case SQLITE_TEXT:
                        v = vb::Windows1252FromUtf8(std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                                      static_cast<size_t>(sqlite3_column_bytes(st, c))));
                        break;
                    case SQLITE_BLOB:
                        v = std::string(static_cast<const char*>(sqlite3_column_blob(st, c)),
                                        static_cast<size_t>(sqlite3_column_bytes(st, c)));
                        break;
                    default: break;
                }
            }
            rs.rows.push_back(std::move(row));
        }
        if (cols > 0) out.results.push_back(std::move(rs));
        else out.recordsAffected += sqlite3_total_changes64(db) - before;
    }

    // The kept SAVEPOINT and RELEASE statements of nested `level` (2 and up).
    Level& LevelOf(int level) {
        while (levels.size() < static_cast<std::size_t>(level - 1)) {
            const std::string name = "vx_level" + std::to_string(levels.size() + 2);
            levels.push_back({"SAVEPOINT " + name, "RELEASE " + name});
        }
        return levels[static_cast<std::size_t>(level - 2)];
    }

    // Runs `sql` through the statement kept in `st`, prepared at its first use.
    void RunKept(sqlite3_stmt*& st, const char* sql) {
        if (!st) {
            const int rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
            if (rc != SQLITE_OK) {
                sqlite3_finalize(st);
                st = nullptr;
                RaiseSqliteError(db, rc, sql);
            }
        }
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_DONE || rc == SQLITE_ROW) {
            sqlite3_reset(st);
            return;
        }
        // The message is the statement's; reset leaves it to the connection.
        sqlite3_reset(st);
        RaiseSqliteError(db, rc, sql);
    }

    bool HasRow(const SqlText& text, const std::vector<DbValue>& params) {
        sqlite3_stmt* st = Prepare(text.sql);
        if (!sqlite3_stmt_readonly(st)) NoteSchemaChange(text.sql);
        Bind(st, text, params);
        int rc = sqlite3_step(st);
        sqlite3_reset(st);
        Unbind(st, text);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) RaiseSqliteError(db, rc, text.sql);
        return rc == SQLITE_ROW;
    }
};

SqliteSession::SqliteSession(const std::filesystem::path& file) : impl_(std::make_unique<Impl>()), file_(file) {
    std::error_code ec;
    bool existed = std::filesystem::exists(file, ec);
    // A commit's log frames go to the file in one write (SqliteFiles.h).
    int rc = registry::OpenSqliteFile(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &impl_->db, true);
    if (rc != SQLITE_OK)
        RaiseProvider(kErrUnspecified, "Cannot open the database file " + file.string() + ": " +
                                           (impl_->db ? sqlite3_errmsg(impl_->db) : "out of memory"));
    if (!existed) ::chmod(file.c_str(), 0600);
    sqlite3_extended_result_codes(impl_->db, 1);
    sqlite3_busy_timeout(impl_->db, 30000);
    ExecSimple(impl_->db, "PRAGMA journal_mode=WAL");
    // Every commit syncs the log: what a store's posting needs, and what the
    // gathered log writes rely on.
    ExecSimple(impl_->db, "PRAGMA synchronous=FULL");
    RegisterFunctions(impl_->db, &impl_->lookups);
    impl_->schema = std::make_unique<FileSchema>(impl_->db);
    rc = sqlite3_prepare_v3(impl_->db, "PRAGMA schema_version", -1, SQLITE_PREPARE_PERSISTENT,
                            &impl_->schemaVersion, nullptr);
    if (rc != SQLITE_OK) RaiseSqliteError(impl_->db, rc, "PRAGMA schema_version");
    // The first read makes the write-ahead-log index the watch maps.
    impl_->CheckSchema();
    impl_->watch = std::make_unique<registry::CommitWatch>(impl_->db, file);
    impl_->schemaMayMove = true;
    // The hook SQLite calls after each commit that wrote to the log (none
    // for a transaction that changed nothing); it replaces, and so does, the
    // automatic checkpoint.
    sqlite3_wal_hook(
        impl_->db,
        [](void* impl, sqlite3* db, const char* name, int frames) {
            ++static_cast<Impl*>(impl)->ownCommits;
            if (frames >= kCheckpointFrames) sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            return SQLITE_OK;
        },
        impl_.get());
}

SqliteSession::~SqliteSession() = default;

ExecResult SqliteSession::Execute(const std::string& tsql, const std::vector<DbValue>& params) {
    NoteStatement(tsql);
    impl_->CheckSchema();
    std::shared_ptr<const Translation> tr;
    auto it = impl_->translations.find(tsql);
    if (it != impl_->translations.end()) {
        tr = it->second;
    } else {
        tr = std::make_shared<const Translation>(TsqlTranslator::TranslatePart(tsql, *impl_->schema, 0));
        if (impl_->translations.size() >= kCacheLimit) impl_->translations.clear();
        impl_->translations.emplace(tsql, tr);
    }
    if (static_cast<int>(params.size()) < tr->markerCount)
        RaiseProvider(kErrMissingParameter, "No value given for one or more required parameters: the text has " +
                                                std::to_string(tr->markerCount) + " markers and " +
                                                std::to_string(params.size()) + " parameters");
    ExecResult out;
    // A guarded text alone on the connection takes the write lock for its
    // test and its body together.
    bool own = false;
    if (transactionLevel_ == 0 && Guarded(*tr)) {
        BeginTransaction();
        own = true;
    }
    // The walk's engine operations on this connection, with the text's values.
    struct Steps final : StepRunner {
        Impl& impl;
        const std::vector<DbValue>& params;
        Steps(Impl& i, const std::vector<DbValue>& p) : impl(i), params(p) {}
        bool HasRow(const SqlText& test) override { return impl.HasRow(test, params); }
        void Run(const SqlText& text, ExecResult& result) override { impl.Run(text, params, result); }
        void SchemaChanged() override { impl.CheckSchema(); }
        const SchemaCatalog& Schema() override { return *impl.schema; }
    } steps(*impl_, params);
    try {
        RunSteps(tsql, tr, SqlDialect::Sqlite, steps, out);
    } catch (...) {
        if (own && transactionLevel_ > 0) RollbackTransaction();
        throw;
    }
    if (own) CommitTransaction();
    return out;
}

void SqliteSession::SetBusyTimeout(std::int32_t seconds) {
    // 0: no bound, as ADO's CommandTimeout 0 means.
    const long long ms = seconds <= 0 ? 0x7fffffffLL : static_cast<long long>(seconds) * 1000;
    sqlite3_busy_timeout(impl_->db, static_cast<int>(ms > 0x7fffffffLL ? 0x7fffffffLL : ms));
}

std::int64_t SqliteSession::LastInsertedIdentity() const {
    return sqlite3_last_insert_rowid(impl_->db);
}

void SqliteSession::BeginTransaction() {
    if (transactionLevel_ == 0) {
        impl_->RunKept(impl_->begin, "BEGIN IMMEDIATE");
    } else {
        Impl::Level& level = impl_->LevelOf(transactionLevel_ + 1);
        impl_->RunKept(level.savepoint, level.savepointSql.c_str());
    }
    ++transactionLevel_;
}

void SqliteSession::CommitTransaction() {
    if (transactionLevel_ == 0) RaiseProvider(kErrUnspecified, "No transaction is active.");
    if (transactionLevel_ == 1) {
        impl_->RunKept(impl_->commit, "COMMIT");
    } else {
        Impl::Level& level = impl_->LevelOf(transactionLevel_);
        impl_->RunKept(level.release, level.releaseSql.c_str());
    }
    --transactionLevel_;
}

void SqliteSession::RollbackTransaction() {
    if (transactionLevel_ == 0) RaiseProvider(kErrUnspecified, "No transaction is active.");
    impl_->SchemaUndone();
    if (transactionLevel_ == 1) {
        ExecSimple(impl_->db, "ROLLBACK");
    } else {
        std::string sp = "vx_level" + std::to_string(transactionLevel_);
        ExecSimple(impl_->db, ("ROLLBACK TO " + sp + "; RELEASE " + sp).c_str());
    }
    --transactionLevel_;
}

LocalTime SqliteSession::Now() { return FromDate(vb::Now()); }

LocalTime SqliteSession::FromDate(vb::Date date) {
    double serial = date.Serial();
    double whole = std::floor(serial);
    // VB's negative serials keep the time as the absolute fraction.
    double fraction = serial >= 0 ? serial - whole : std::fabs(serial - std::ceil(serial));
    if (serial < 0) whole = std::ceil(serial);
    long long ms = std::llround(fraction * 86400000.0);
    if (ms >= 86400000) {
        ms -= 86400000;
        whole += serial >= 0 ? 1 : -1;
    }
    vb::DateParts d = vb::SplitDate(vb::Date(whole));
    return {d.year, d.month, d.day, static_cast<int>(ms / 3600000), static_cast<int>(ms / 60000 % 60),
            static_cast<int>(ms / 1000 % 60), static_cast<int>(ms % 1000)};
}

vb::Date SqliteSession::ToDate(const LocalTime& t) {
    vb::Date day = vb::MakeDate(t.year, t.month, t.day);
    double fraction = (t.hour * 3600000.0 + t.minute * 60000.0 + t.second * 1000.0 + t.millisecond) / 86400000.0;
    return vb::Date(day.Serial() >= 0 ? day.Serial() + fraction : day.Serial() - fraction);
}

std::string SqliteSession::FormatStored(const LocalTime& t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second, t.millisecond);
    return buf;
}

bool SqliteSession::ParseDateText(const std::string& text, LocalTime& out) {
    LocalTime t{};
    const char* p = text.c_str();
    while (*p == ' ') ++p;
    int consumed = 0;
    if (std::sscanf(p, "%4d-%2d-%2d%n", &t.year, &t.month, &t.day, &consumed) != 3) return false;
    p += consumed;
    t.hour = t.minute = t.second = t.millisecond = 0;
    if (*p == ' ' || *p == 'T') {
        ++p;
        while (*p == ' ') ++p;
        if (*p) {
            consumed = 0;
            if (std::sscanf(p, "%2d:%2d%n", &t.hour, &t.minute, &consumed) != 2) return false;
            p += consumed;
            if (*p == ':') {
                ++p;
                consumed = 0;
                if (std::sscanf(p, "%2d%n", &t.second, &consumed) != 1) return false;
                p += consumed;
                if (*p == '.') {
                    ++p;
                    int digits = 0, ms = 0;
                    while (std::isdigit(static_cast<unsigned char>(*p))) {
                        if (digits < 3) {
                            ms = ms * 10 + (*p - '0');
                            ++digits;
                        }
                        ++p;
                    }
                    while (digits++ < 3) ms *= 10;
                    t.millisecond = ms;
                }
            }
            while (*p == ' ') ++p;
            if ((p[0] == 'A' || p[0] == 'a' || p[0] == 'P' || p[0] == 'p') && (p[1] == 'M' || p[1] == 'm')) {
                if (t.hour < 1 || t.hour > 12) return false;
                bool pm = p[0] == 'P' || p[0] == 'p';
                t.hour = t.hour % 12 + (pm ? 12 : 0);
                p += 2;
            }
        }
    }
    while (*p == ' ') ++p;
    if (*p) return false;
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour > 23 || t.minute > 59 || t.second > 59)
        return false;
    out = t;
    return true;
}

void RaiseSqliteError(sqlite3* db, int rc, const std::string& sql) {
    std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    int primary = rc & 0xFF;
    auto after = [&](const char* prefix) {
        std::string rest = msg.substr(std::string(prefix).size());
        if (rest.rfind("main.", 0) == 0) rest = rest.substr(5);
        return vb::Windows1252FromUtf8(rest);
    };
    if (primary == SQLITE_CONSTRAINT) {
        if (rc == SQLITE_CONSTRAINT_CHECK) {
            // The only checks the stand-in writes are column lengths.
            std::string column = msg;
            size_t q1 = msg.find('"'), q2 = msg.find('"', q1 == std::string::npos ? 0 : q1 + 1);
            if (q1 != std::string::npos && q2 != std::string::npos) column = msg.substr(q1 + 1, q2 - q1 - 1);
            RaiseProvider(kErrTooLong, "String or binary data would be truncated: column " + vb::Windows1252FromUtf8(column));
        }
        RaiseProvider(kErrIntegrity, "Integrity violation: " + vb::Windows1252FromUtf8(msg));
    }
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        RaiseProvider(kErrUnspecified, "Timeout expired: the database is locked (" + vb::Windows1252FromUtf8(msg) + ")");
    if (msg.rfind("no such table: ", 0) == 0)
        RaiseProvider(kErrUnknownTable, "Invalid object name '" + after("no such table: ") + "'.");
    if (msg.rfind("no such column: ", 0) == 0)
        RaiseProvider(kErrCommandText, "Invalid column name '" + after("no such column: ") + "'.");
    if (msg.rfind("vx-conversion: ", 0) == 0) RaiseProvider(kErrConversion, after("vx-conversion: "));
    if (primary == SQLITE_ERROR)
        RaiseProvider(kErrCommandText, "Error in the command text: " + vb::Windows1252FromUtf8(msg) + " [" + vb::Windows1252FromUtf8(sql) + "]");
    RaiseProvider(kErrUnspecified, "Database error: " + vb::Windows1252FromUtf8(msg));
}

} // namespace vx::ado
