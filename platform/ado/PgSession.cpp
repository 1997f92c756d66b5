// PgSession.cpp - the PostgreSQL engine under platform/ado: the connection,
// the catalogue schema of the database, translation and prepared-statement
// caches, execution and the SQLSTATE-to-provider error edge (see
// PgSession.h).
#include "platform/ado/PgSession.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <map>
#include <unordered_map>

#include "platform/ado/AdoErrors.h"
#include "platform/ado/SqliteSession.h"
#include "platform/ado/StatementRecorder.h"
#include "platform/ado/StepWalker.h"
#include "platform/ado/TsqlTranslator.h"
#include "platform/vb/VbError.h"
#include "platform/vb/Windows1252.h"

namespace vx::ado {

namespace {

// The most translations and prepared statements a session keeps.
constexpr size_t kCacheLimit = 512;

// The catalogue schema's version: a database whose vx_server schema carries
// another (or none) gets it made again at the next connection.
constexpr const char* kCatalogVersion = "vx_server 1";

// The advisory lock every existence guard takes (and the catalogue set-up).
constexpr const char* kGuardLock = "SELECT pg_advisory_xact_lock(7678530)";

// The session's own texts that go with the statements in their round trip,
// prepared once on the server (with the first statement that needs them),
// so the server does not read them again each time.
constexpr const char* kBegin = "vx_begin";
constexpr const char* kSavepoint = "vx_savepoint";
constexpr const char* kRelease = "vx_release";
constexpr const char* kCommit = "vx_commit";
struct ControlText {
    const char* name;
    const char* sql;
};
constexpr ControlText kControl[] = {
    {kBegin, "BEGIN"},
    {kSavepoint, "SAVEPOINT vx_statement"},
    {kRelease, "RELEASE SAVEPOINT vx_statement"},
    {kCommit, "COMMIT"},
};

// The catalogue schema: what SQL Server offers and PostgreSQL lacks, for the
// translated texts (see TsqlTranslator's Constructs()). Made in one
// transaction, under the guards' lock, by the first connection that finds it
// missing or of another version.
const char* const kCatalogSchema = R"SQL(
CREATE SCHEMA IF NOT EXISTS vx_server;
SET LOCAL search_path = vx_server, public;
CREATE EXTENSION IF NOT EXISTS citext SCHEMA vx_server;
DO $$
DECLARE d text[];
BEGIN
  FOREACH d SLICE 1 IN ARRAY ARRAY[
      ['vx_money', 'numeric(19,4)'], ['vx_bit', 'smallint'], ['vx_tinyint', 'smallint CHECK (VALUE BETWEEN 0 AND 255)'],
      ['vx_datetime', 'timestamp(3)'], ['vx_nvarchar', 'citext'], ['vx_varchar', 'citext'], ['vx_nchar', 'citext'],
      ['vx_char', 'citext'], ['vx_ntext', 'citext'], ['vx_text', 'citext'], ['vx_rowversion', 'bigint']] LOOP
    IF NOT EXISTS (SELECT 1 FROM pg_type WHERE typname = d[1] AND typnamespace = 'vx_server'::regnamespace) THEN
      EXECUTE format('CREATE DOMAIN vx_server.%I AS %s', d[1], d[2]);
    END IF;
  END LOOP;
END $$;
CREATE OR REPLACE FUNCTION vx_server.vx_rowversion() RETURNS bigint LANGUAGE sql VOLATILE
  AS $f$ SELECT (random() * 9.2e18)::bigint $f$;
CREATE OR REPLACE FUNCTION vx_server.len(text) RETURNS integer LANGUAGE sql IMMUTABLE
  AS $f$ SELECT char_length(rtrim($1, ' ')) $f$;
CREATE OR REPLACE FUNCTION vx_server.utctolocaltime(timestamp) RETURNS timestamp(3) LANGUAGE sql STABLE
  AS $f$ SELECT ($1 AT TIME ZONE 'UTC')::timestamp(3) $f$;
CREATE OR REPLACE FUNCTION vx_server.object_id(text) RETURNS bigint LANGUAGE sql STABLE AS $f$
  SELECT c.oid::bigint FROM pg_class c
  WHERE c.relnamespace = 'public'::regnamespace AND c.relkind IN ('r', 'v', 'p')
    AND lower(c.relname) = lower(btrim(regexp_replace($1, '^([^.]*\.)*', ''), '[]"')) $f$;
CREATE OR REPLACE FUNCTION vx_server.objectproperty(bigint, text) RETURNS integer LANGUAGE plpgsql STABLE AS $f$
DECLARE kind "char";
BEGIN
  IF lower($2) NOT IN ('isusertable', 'istable', 'isview') THEN
    RAISE EXCEPTION 'OBJECTPROPERTY: unsupported property %', $2 USING ERRCODE = '42883';
  END IF;
  SELECT relkind INTO kind FROM pg_class WHERE oid = $1::oid;
  IF NOT FOUND THEN RETURN NULL; END IF;
  RETURN CASE WHEN lower($2) = 'isview' THEN (kind = 'v')::integer ELSE (kind IN ('r', 'p'))::integer END;
END $f$;
CREATE OR REPLACE FUNCTION vx_server.vx_datediff_day(timestamp, timestamp) RETURNS integer LANGUAGE sql IMMUTABLE
  AS $f$ SELECT $2::date - $1::date $f$;
CREATE OR REPLACE FUNCTION vx_server.vx_whole(double precision) RETURNS double precision LANGUAGE sql IMMUTABLE
  AS $f$ SELECT trunc($1) $f$;
CREATE OR REPLACE FUNCTION vx_server.vx_whole(numeric) RETURNS numeric LANGUAGE sql IMMUTABLE
  AS $f$ SELECT trunc($1) $f$;
CREATE OR REPLACE FUNCTION vx_server.round(double precision, integer) RETURNS double precision LANGUAGE sql
  IMMUTABLE AS $f$ SELECT round($1::numeric, $2)::double precision $f$;
CREATE OR REPLACE FUNCTION vx_server.vx_convert_text(text, integer) RETURNS text LANGUAGE sql IMMUTABLE
  AS $f$ SELECT left($1, $2) $f$;
CREATE OR REPLACE FUNCTION vx_server.vx_convert_text(integer, integer) RETURNS text LANGUAGE sql IMMUTABLE
  AS $f$ SELECT left($1::text, $2) $f$;
CREATE OR REPLACE FUNCTION vx_server.vx_convert_text(bigint, integer) RETURNS text LANGUAGE sql IMMUTABLE
  AS $f$ SELECT left($1::text, $2) $f$;
-- A float as C's "%.6g" writes it: six significant digits, the exponent
-- form outside 1e-5 .. 1e6.
CREATE OR REPLACE FUNCTION vx_server.vx_convert_text(double precision, integer) RETURNS text LANGUAGE plpgsql
  IMMUTABLE AS $f$
DECLARE e integer; m numeric; t text;
BEGIN
  IF $1 IS NULL THEN RETURN NULL; END IF;
  IF $1 = 0 THEN RETURN left('0', $2); END IF;
  e := floor(log(abs($1::numeric)));
  m := round($1::numeric / power(10::numeric, e), 5);
  IF abs(m) >= 10 THEN e := e + 1; m := round($1::numeric / power(10::numeric, e), 5); END IF;
  IF e < -4 OR e >= 6 THEN
    t := rtrim(rtrim(m::text, '0'), '.') || 'e' || CASE WHEN e < 0 THEN '-' ELSE '+' END || lpad(abs(e)::text, 2, '0');
  ELSE
    t := round($1::numeric, 5 - e)::text;
    IF position('.' IN t) > 0 THEN t := rtrim(rtrim(t, '0'), '.'); END IF;
  END IF;
  RETURN left(t, $2);
END $f$;
CREATE OR REPLACE FUNCTION vx_server.vx_convert_money(numeric, integer) RETURNS text LANGUAGE sql IMMUTABLE
  AS $f$ SELECT left(round($1, 2)::text, $2) $f$;
CREATE OR REPLACE FUNCTION vx_server.vx_convert_money(double precision, integer) RETURNS text LANGUAGE sql
  IMMUTABLE AS $f$ SELECT left(round($1::numeric, 2)::text, $2) $f$;
CREATE OR REPLACE VIEW vx_server.sysobjects(id, name, xtype) AS
  SELECT c.oid::bigint, c.relname::text::citext, CASE WHEN c.relkind = 'v' THEN 'U' ELSE 'U' END::text
  FROM pg_class c WHERE c.relnamespace = 'public'::regnamespace AND c.relkind IN ('r', 'p')
  UNION ALL
  SELECT c.oid::bigint, c.relname::text::citext, 'V'::text
  FROM pg_class c WHERE c.relnamespace = 'public'::regnamespace AND c.relkind = 'v';
CREATE OR REPLACE VIEW vx_server.syscolumns(id, name) AS
  SELECT a.attrelid::bigint, a.attname::text::citext FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid
  WHERE c.relnamespace = 'public'::regnamespace AND c.relkind IN ('r', 'p') AND a.attnum > 0
    AND NOT a.attisdropped;
CREATE OR REPLACE VIEW vx_server.sysindexes(id, name) AS
  SELECT i.indrelid::bigint, c.relname::text::citext FROM pg_index i JOIN pg_class c ON c.oid = i.indexrelid
  WHERE c.relnamespace = 'public'::regnamespace;
GRANT USAGE ON SCHEMA vx_server TO PUBLIC;
GRANT SELECT ON vx_server.sysobjects, vx_server.syscolumns, vx_server.sysindexes TO PUBLIC;
COMMENT ON SCHEMA vx_server IS 'vx_server 1';
)SQL";

std::string Lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The T-SQL base type a column of PostgreSQL type `typname` has: a domain of
// the catalogue schema is the type it is named after; "" for one SQL Server
// would not name (an expression's).
std::string TsqlType(const std::string& typname) {
    static const std::map<std::string, std::string> types = {
        {"int4", "int"},         {"int2", "smallint"},      {"int8", "bigint"},       {"float8", "float"},
        {"float4", "real"},      {"bool", "bit"},           {"citext", "nvarchar"},   {"timestamp", "datetime"},
        {"vx_rowversion", "timestamp"}, {"text", "nvarchar"}, {"varchar", "nvarchar"},
    };
    if (typname.rfind("vx_", 0) == 0 && typname != "vx_rowversion") return typname.substr(3);
    auto it = types.find(typname);
    return it == types.end() ? std::string() : it->second;
}

// "2024-05-01 10:00:00" or "...10:00:00.5" -> the stored form with its
// milliseconds, as the embedded engine returns a datetime.
std::string StoredTimestamp(const std::string& text) {
    LocalTime t;
    if (!SqliteSession::ParseDateText(text, t)) return text;
    return SqliteSession::FormatStored(t);
}

// The OIDs of the types the results need told apart (pg_type.h's values,
// fixed for every server).
constexpr Oid kBoolOid = 16, kInt8Oid = 20, kInt2Oid = 21, kInt4Oid = 23, kTextOid = 25, kOidOid = 26,
              kFloat4Oid = 700, kFloat8Oid = 701, kTimestampOid = 1114, kNumericOid = 1700;

struct ResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

std::string Field(const PGresult* r, int field) {
    const char* v = PQresultErrorField(r, field);
    return v ? v : "";
}

// The one place that reads the server's errors: its SQLSTATE becomes the
// provider's number, its message the description (with the statement's text
// for a fault of the text).
[[noreturn]] void RaisePgError(PGconn* conn, const PGresult* r, const std::string& sql) {
    if (!r || PQstatus(conn) == CONNECTION_BAD) {
        std::string msg = conn ? PQerrorMessage(conn) : "";
        while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
        RaiseProvider(kErrUnspecified, "General network error: the connection to the server was lost (" +
                                           vb::Windows1252FromUtf8(msg) + ")");
    }
    const std::string state = Field(r, PG_DIAG_SQLSTATE);
    std::string msg = vb::Windows1252FromUtf8(Field(r, PG_DIAG_MESSAGE_PRIMARY));
    const std::string cls = state.substr(0, 2);
    if (state == "23514") {
        const std::string constraint = vb::Windows1252FromUtf8(Field(r, PG_DIAG_CONSTRAINT_NAME));
        if (constraint.rfind("vx_length_", 0) == 0)
            RaiseProvider(kErrTooLong, "String or binary data would be truncated: column " + constraint.substr(10));
        RaiseProvider(kErrConversion, "Conversion failed: " + msg);
    }
    if (state == "22001") RaiseProvider(kErrTooLong, "String or binary data would be truncated: " + msg);
    if (cls == "23") RaiseProvider(kErrIntegrity, "Integrity violation: " + msg);
    if (state == "55P03" || state == "57014")
        RaiseProvider(kErrUnspecified, "Timeout expired: the database is locked (" + msg + ")");
    if (state == "40P01" || state == "40001") RaiseProvider(kErrUnspecified, "Transaction deadlocked: " + msg);
    if (state == "42P01") {
        // relation "x" does not exist
        std::string name = msg;
        size_t q1 = msg.find('"'), q2 = msg.find('"', q1 == std::string::npos ? 0 : q1 + 1);
        if (q1 != std::string::npos && q2 != std::string::npos) name = msg.substr(q1 + 1, q2 - q1 - 1);
        RaiseProvider(kErrUnknownTable, "Invalid object name '" + name + "'.");
    }
    if (state == "42703") {
        std::string name = msg;
        size_t q1 = msg.find('"'), q2 = msg.find('"', q1 == std::string::npos ? 0 : q1 + 1);
        if (q1 != std::string::npos && q2 != std::string::npos) name = msg.substr(q1 + 1, q2 - q1 - 1);
        RaiseProvider(kErrCommandText, "Invalid column name '" + name + "'.");
    }
    if (cls == "22") RaiseProvider(kErrConversion, "Conversion failed: " + msg);
    if (cls == "28") RaiseProvider(kErrLoginFailed, "Login failed: " + msg);
    if (cls == "08" || cls == "57" || cls == "53")
        RaiseProvider(kErrUnspecified, "General network error: " + msg);
    if (cls == "42" || cls == "0A" || cls == "P0")
        RaiseProvider(kErrCommandText, "Error in the command text: " + msg + " [" + vb::Windows1252FromUtf8(sql) + "]");
    RaiseProvider(kErrUnspecified, "Database error: " + msg);
}

bool Guarded(const Translation& tr) {
    return std::any_of(tr.steps.begin(), tr.steps.end(), [](const Step& s) {
        return s.kind == StepKind::IfExists || s.kind == StepKind::IfNotExists;
    });
}

} // namespace

// The session's connection and what it keeps: translations, the tables
// they were made for, the prepared statements and the columns' types.
struct PgSession::Impl : SchemaCatalog {
    PGconn* conn = nullptr;
    std::unordered_map<std::string, std::shared_ptr<const Translation>> translations;
    std::unordered_map<std::string, std::string> statements;  // sql (and types) -> prepared name
    mutable std::map<std::string, std::unique_ptr<TableInfo>> tables;
    std::map<Oid, std::map<int, std::string>> columnTypes;  // table -> column number -> T-SQL type
    int nextStatement = 0;
    std::int32_t lockTimeout = 30;
    bool ranAny = false;  // a statement of the text in hand ran
    // The system's transaction level (PgSession's); the server's BEGIN of
    // level 1 goes with the level's first statement (beginSent once it
    // went), so a transaction costs no round trip of its own.
    int level = 0;
    bool beginSent = false;
    // Whether a statement ran since the innermost level began: until one
    // did, a failing statement is undone by undoing its level's start, and
    // needs no savepoint of its own.
    bool ranInLevel = false;
    // Whether a statement that changes the schema ran in the transaction:
    // its rollback then drops what was kept for that schema.
    bool schemaChangedInTransaction = false;
    // Whether the session's own texts (kControl) are prepared on the server.
    bool controlPrepared = false;
    // Whether lockTimeout was set inside the server's transaction, which
    // undoes the setting when it is rolled back (AfterRollback).
    bool lockTimeoutInTransaction = false;

    ~Impl() override {
        if (conn) PQfinish(conn);
    }

    // Runs a text of the session's own (transaction control, set-up) as a
    // simple query.
    void Simple(const std::string& sql) {
        Result r(PQexec(conn, sql.c_str()));
        if (!r || (PQresultStatus(r.get()) != PGRES_COMMAND_OK && PQresultStatus(r.get()) != PGRES_TUPLES_OK))
            RaisePgError(conn, r.get(), sql);
    }

    Result Query(const char* sql, const std::vector<std::string>& params) {
        std::vector<const char*> values;
        for (const auto& p : params) values.push_back(p.c_str());
        Result r(PQexecParams(conn, sql, static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr, 0));
        if (!r || PQresultStatus(r.get()) != PGRES_TUPLES_OK) RaisePgError(conn, r.get(), sql);
        return r;
    }

    void SchemaChanged() {
        translations.clear();
        tables.clear();
        columnTypes.clear();
    }

    // Runs one of the session's own texts (kControl, by its name): the
    // prepared one, or its text while they are not prepared.
    void Control(std::string_view controlName) {
        const auto c = std::find_if(std::begin(kControl), std::end(kControl),
                                    [&](const ControlText& t) { return controlName == t.name; });
        if (!controlPrepared) return Simple(c->sql);
        Result r(PQexecPrepared(conn, c->name, 0, nullptr, nullptr, nullptr, 0));
        if (!r || PQresultStatus(r.get()) != PGRES_COMMAND_OK) RaisePgError(conn, r.get(), c->sql);
    }

    // Drops every kept statement, on the server too.
    void DropStatements() {
        statements.clear();
        Simple("DEALLOCATE ALL");
        controlPrepared = false;
    }

    // Queues the preparation of the session's own texts (kControl) on the
    // pipeline; false when the connection took none.
    bool SendControlPrepares() {
        for (const auto& c : kControl)
            if (!PQsendPrepare(conn, c.name, c.sql, 0, nullptr)) return false;
        return true;
    }

    // Brings the server's transaction back to where it was before a
    // statement that failed in it (and aborted it): to the statement's
    // savepoint, or, when the statement was the first of its level, to the
    // level's start (level 1: no transaction on the server, its BEGIN goes
    // with the next statement).
    void UndoStatement(bool savepoint) {
        if (savepoint) {
            Simple("ROLLBACK TO SAVEPOINT vx_statement; RELEASE SAVEPOINT vx_statement");
        } else if (level == 1) {
            beginSent = false;
            Simple("ROLLBACK" + AfterRollback());
        } else {
            Simple("ROLLBACK TO SAVEPOINT vx_level" + std::to_string(level) + AfterRollback());
        }
    }

    // What goes after a rollback on the server, in its round trip: the lock
    // time-out set again when it was set in what the rollback undoes.
    std::string AfterRollback() {
        if (!lockTimeoutInTransaction) return "";
        lockTimeoutInTransaction = beginSent;  // the SET still inside a transaction
        return "; " + LockTimeoutText(lockTimeout);
    }

    static std::string LockTimeoutText(std::int32_t seconds) {
        return "SET lock_timeout = " + std::to_string(static_cast<long long>(seconds) * 1000);
    }

    // SchemaCatalog: the table of the public schema called `name` ignoring
    // case, read from the server's catalogue once per schema version.
    const TableInfo* FindTable(std::string_view name) const override {
        const std::string key = Lower(std::string(name));
        auto it = tables.find(key);
        if (it != tables.end()) return it->second.get();
        static const char* const sql =
            "SELECT c.relname, a.attname, t.typname, a.attidentity, pg_get_expr(d.adbin, d.adrelid) "
            "FROM pg_class c JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped "
            "JOIN pg_type t ON t.oid = a.atttypid LEFT JOIN pg_attrdef d ON d.adrelid = c.oid AND d.adnum = a.attnum "
            "WHERE c.relnamespace = 'public'::regnamespace AND c.relkind IN ('r', 'v', 'p') "
            "AND lower(c.relname) = lower($1) ORDER BY c.oid, a.attnum";
        const std::string n = vb::Utf8FromWindows1252(std::string(name));
        Result r = const_cast<Impl*>(this)->Query(sql, {n});
        std::unique_ptr<TableInfo> table;
        for (int row = 0; row < PQntuples(r.get()); ++row) {
            const std::string relname = vb::Windows1252FromUtf8(PQgetvalue(r.get(), row, 0));
            if (!table) {
                table = std::make_unique<TableInfo>();
                table->name = relname;
            } else if (relname != table->name) {
                break;  // names that differ in case only: the first is taken
            }
            ColumnInfo c;
            c.name = vb::Windows1252FromUtf8(PQgetvalue(r.get(), row, 1));
            c.type = TsqlType(PQgetvalue(r.get(), row, 2));
            c.identity = PQgetvalue(r.get(), row, 3)[0] != '\0';
            c.rowVersion = c.type == "timestamp";
            const std::string dflt = PQgetvalue(r.get(), row, 4);
            c.nowDefault = Lower(dflt).find("localtimestamp") != std::string::npos;
            table->columns.push_back(std::move(c));
        }
        const TableInfo* result = table.get();
        tables[key] = std::move(table);
        return result;
    }

    // The T-SQL type of column `column` of table `table` ("" when unknown).
    const std::string& ColumnType(Oid table, int column) {
        static const std::string none;
        auto it = columnTypes.find(table);
        if (it == columnTypes.end() || !it->second.count(column)) {
            Result r = Query("SELECT a.attnum, t.typname FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid "
                             "WHERE a.attrelid = $1 AND a.attnum > 0",
                             {std::to_string(table)});
            auto& types = columnTypes[table];
            for (int row = 0; row < PQntuples(r.get()); ++row)
                types[std::atoi(PQgetvalue(r.get(), row, 0))] = TsqlType(PQgetvalue(r.get(), row, 1));
            it = columnTypes.find(table);
        }
        auto c = it->second.find(column);
        return c == it->second.end() ? none : c->second;
    }

    // The values of `text`'s markers, as the server reads them.
    static std::vector<DbValue> Values(const SqlText& text, const std::vector<DbValue>& params) {
        std::vector<DbValue> out;
        for (int m : text.markers) {
            if (m == kNowMarker) out.emplace_back(SqliteSession::FormatStored(SqliteSession::Now()));
            else out.push_back(params[static_cast<size_t>(m)]);
        }
        return out;
    }

    static std::string Utf8Text(const std::string& windows1252) { return vb::Utf8FromWindows1252(windows1252); }

    Result Run(const SqlText& text, const std::vector<DbValue>& params) {
        return RunValues(text, Values(text, params), false);
    }

    // Runs one statement in one round trip: prepared on the server at its
    // first use (in that round trip) and kept. Markers the server cannot
    // type from their places (a bare "SELECT $1") are typed, at a second
    // try, by the values given. Inside a transaction a savepoint is taken
    // and released around the statement, in the same round trip, so a
    // failing statement undoes itself only, as on SQL Server; the first
    // statement of a level needs none (UndoStatement), and level 1's BEGIN
    // goes in its round trip.
    Result RunValues(const SqlText& text, const std::vector<DbValue>& values, bool typed, bool again = false) {
        std::vector<Oid> types;
        std::string key = text.sql;
        if (typed) {
            key += '\x01';
            for (const auto& v : values) {
                const Oid type = std::holds_alternative<std::int64_t>(v) ? kInt8Oid
                                 : std::holds_alternative<double>(v)     ? kFloat8Oid
                                 : std::holds_alternative<std::string>(v) ? kTextOid
                                                                          : 0;
                types.push_back(type);
                key += std::to_string(type) + ",";
            }
        }
        auto kept = statements.find(key);
        const bool fresh = kept == statements.end();
        const std::string sql = fresh ? Utf8Text(text.sql) : std::string();
        if (fresh && statements.size() >= kCacheLimit) DropStatements();
        const std::string name = fresh ? "vx" + std::to_string(++nextStatement) : kept->second;
        std::vector<std::string> texts(values.size());
        std::vector<const char*> pointers(values.size(), nullptr);
        for (size_t i = 0; i < values.size(); ++i) {
            const DbValue& v = values[i];
            if (auto* w = std::get_if<std::int64_t>(&v)) texts[i] = std::to_string(*w);
            else if (auto* d = std::get_if<double>(&v)) {
                // printf's "%.17g": every double read back as itself.
                char buf[40];
                const auto end = std::to_chars(buf, buf + sizeof buf, *d, std::chars_format::general, 17).ptr;
                texts[i].assign(buf, end);
            } else if (auto* s = std::get_if<std::string>(&v)) texts[i] = vb::Utf8FromWindows1252(*s);
            else continue;
            pointers[i] = texts[i].c_str();
        }
        const int n = static_cast<int>(pointers.size());
        const int nTypes = typed ? static_cast<int>(types.size()) : n;
        const Oid* typeList = typed ? types.data() : nullptr;
        auto untyped = [&](const PGresult* r) {
            return !typed && fresh && r && Field(r, PG_DIAG_SQLSTATE) == "42P18";
        };
        // Another connection changed a table a kept statement reads: the
        // statement is prepared again, once.
        auto stale = [&](const PGresult* r) {
            return !again && !fresh && r && Field(r, PG_DIAG_SQLSTATE) == "0A000" &&
                   Field(r, PG_DIAG_MESSAGE_PRIMARY).find("cached plan") != std::string::npos;
        };
        auto renew = [&] {
            statements.erase(key);
            SchemaChanged();
            Simple("DEALLOCATE " + name);
            return RunValues(text, values, typed, true);
        };
        // One round trip: [the session's own texts prepared,] [BEGIN,]
        // [SAVEPOINT,] [Parse,] the statement[, RELEASE], Sync.
        const bool opening = level > 0 && !beginSent;
        const bool savepoint = level > 0 && ranInLevel;
        const bool prepareControl = (opening || savepoint) && !controlPrepared;
        if (PQenterPipelineMode(conn) != 1) RaisePgError(conn, nullptr, text.sql);
        bool sent = !prepareControl || SendControlPrepares();
        int queries = prepareControl ? static_cast<int>(std::size(kControl)) : 0;
        auto control = [&](const char* controlName) {
            sent = sent && PQsendQueryPrepared(conn, controlName, 0, nullptr, nullptr, nullptr, 0);
            ++queries;
        };
        if (opening) control(kBegin);
        const int beginAt = queries - 1;
        if (savepoint) control(kSavepoint);
        if (fresh) {
            sent = sent && PQsendPrepare(conn, name.c_str(), sql.c_str(), nTypes, typeList);
            ++queries;
        }
        const int statementAt = queries++;
        sent = sent && PQsendQueryPrepared(conn, name.c_str(), n, pointers.data(), nullptr, nullptr, 0);
        if (savepoint) control(kRelease);
        sent = sent && PQpipelineSync(conn);
        if (!sent) {
            PQexitPipelineMode(conn);
            RaisePgError(conn, nullptr, text.sql);
        }
        Result statement;
        Result failure;
        int succeeded = 0;  // the queries before the first that did not succeed
        for (int query = 0; query < queries; ++query) {
            Result r(PQgetResult(conn));
            if (!r) break;
            while (PGresult* more = PQgetResult(conn)) PQclear(more);  // up to the query's end
            const ExecStatusType status = PQresultStatus(r.get());
            const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
            if (ok && succeeded == query) ++succeeded;
            if (status == PGRES_FATAL_ERROR && !failure) failure = std::move(r);
            else if (query == statementAt) statement = std::move(r);
        }
        Result sync(PQgetResult(conn));  // PGRES_PIPELINE_SYNC
        PQexitPipelineMode(conn);
        if (prepareControl && succeeded >= static_cast<int>(std::size(kControl))) controlPrepared = true;
        if (opening && succeeded > beginAt) beginSent = true;
        if (failure || !statement || PQresultStatus(statement.get()) == PGRES_PIPELINE_ABORTED) {
            if (PQstatus(conn) != CONNECTION_BAD && PQtransactionStatus(conn) == PQTRANS_INERROR)
                UndoStatement(savepoint);
            if (untyped(failure.get())) return RunValues(text, values, true);
            if (stale(failure.get())) return renew();
            RaisePgError(conn, failure.get(), text.sql);
        }
        if (level > 0) ranInLevel = true;
        if (fresh) statements.emplace(key, name);
        return statement;
    }

    // A result's rows in the engine's values, its columns named and typed as
    // SQL Server names and types them.
    ResultSet Rows(const PGresult* r) {
        ResultSet rs;
        const int cols = PQnfields(r);
        rs.columns.resize(static_cast<size_t>(cols));
        std::vector<Oid> types(static_cast<size_t>(cols));
        for (int c = 0; c < cols; ++c) {
            std::string name = vb::Windows1252FromUtf8(PQfname(r, c));
            if (name == "?column?") name.clear();
            rs.columns[static_cast<size_t>(c)].name = name;
            const Oid table = PQftable(r, c);
            if (table != InvalidOid) rs.columns[static_cast<size_t>(c)].declType = ColumnType(table, PQftablecol(r, c));
            types[static_cast<size_t>(c)] = PQftype(r, c);
        }
        const int rows = PQntuples(r);
        rs.rows.reserve(static_cast<size_t>(rows));
        for (int row = 0; row < rows; ++row) {
            std::vector<DbValue> values(static_cast<size_t>(cols));
            for (int c = 0; c < cols; ++c) {
                if (PQgetisnull(r, row, c)) continue;
                const char* v = PQgetvalue(r, row, c);
                auto& out = values[static_cast<size_t>(c)];
                switch (types[static_cast<size_t>(c)]) {
                    case kInt2Oid:
                    case kInt4Oid:
                    case kInt8Oid:
                    case kOidOid: out = static_cast<std::int64_t>(std::strtoll(v, nullptr, 10)); break;
                    case kBoolOid: out = static_cast<std::int64_t>(v[0] == 't'); break;
                    case kFloat4Oid:
                    case kFloat8Oid:
                    case kNumericOid: out = std::strtod(v, nullptr); break;
                    case kTimestampOid: out = StoredTimestamp(v); break;
                    default: out = vb::Windows1252FromUtf8(v); break;
                }
            }
            rs.rows.push_back(std::move(values));
        }
        return rs;
    }

    bool HasRow(const SqlText& text, const std::vector<DbValue>& params) {
        Result r = Run(text, params);
        return PQntuples(r.get()) > 0;
    }
};

PgSession::PgSession(const std::string& dataSource, const PgAddress& server, const std::string& database,
                     const std::string& user, const std::string& password, std::int32_t connectTimeout)
    : impl_(std::make_unique<Impl>()) {
    const std::string port = std::to_string(server.port);
    const std::string timeout = std::to_string(connectTimeout < 0 ? 0 : connectTimeout);
    const std::string db = vb::Utf8FromWindows1252(database);
    // Logins ignore case, as the server's roles named without quotes do.
    const std::string role = Lower(vb::Utf8FromWindows1252(user));
    std::string secret = vb::Utf8FromWindows1252(password);
    const char* keys[] = {"host", "port", "dbname", "user", "password", "client_encoding", "options",
                          "connect_timeout", "application_name", nullptr};
    const char* values[] = {server.host.c_str(), port.c_str(), db.c_str(), role.c_str(), secret.c_str(), "UTF8",
                            "-c search_path=public,vx_server -c lock_timeout=30s -c DateStyle=ISO,YMD",
                            timeout.c_str(), "vx", nullptr};
    impl_->conn = PQconnectdbParams(keys, values, 0);
    std::fill(secret.begin(), secret.end(), '\0');
    if (!impl_->conn) RaiseProvider(kErrUnspecified, "Cannot connect to the server '" + dataSource + "': out of memory");
    if (PQstatus(impl_->conn) != CONNECTION_OK) {
        std::string msg = PQerrorMessage(impl_->conn);
        while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
        // The server asked for the password and refused it (a role it lacks
        // is refused the same way).
        const bool refused = PQconnectionUsedPassword(impl_->conn) || PQconnectionNeedsPassword(impl_->conn) ||
                             msg.find("authentication failed") != std::string::npos;
        // The server refuses a database it lacks after the password.
        if (msg.find("database \"") != std::string::npos && msg.find("does not exist") != std::string::npos)
            RaiseProvider(kErrUnspecified, "Cannot open database '" + database + "' requested by the login.");
        if (refused) RaiseProvider(kErrLoginFailed, "Login failed for user '" + user + "'.");
        RaiseProvider(kErrUnspecified, "Server '" + dataSource + "' does not exist or access denied. (" +
                                           vb::Windows1252FromUtf8(msg) + ")");
    }
    // The catalogue schema, made once per database (and again for another
    // version of it).
    Result version = impl_->Query(
        "SELECT obj_description(oid, 'pg_namespace') FROM pg_namespace WHERE nspname = 'vx_server'", {});
    if (PQntuples(version.get()) == 0 || std::string(PQgetvalue(version.get(), 0, 0)) != kCatalogVersion) {
        impl_->Simple(std::string("BEGIN; ") + kGuardLock + ";");
        try {
            Result again = impl_->Query(
                "SELECT obj_description(oid, 'pg_namespace') FROM pg_namespace WHERE nspname = 'vx_server'", {});
            if (PQntuples(again.get()) == 0 || std::string(PQgetvalue(again.get(), 0, 0)) != kCatalogVersion)
                impl_->Simple(kCatalogSchema);
            impl_->Simple("COMMIT");
        } catch (const vb::VbError& e) {
            PQclear(PQexec(impl_->conn, "ROLLBACK"));
            // A role without the right to create in the database, the
            // extension missing on the server.
            RaiseProvider(kErrUnspecified, "Cannot make the catalogue schema vx_server in the database '" + database +
                                               "': " + e.Description());
        }
    }
}

PgSession::~PgSession() = default;

ExecResult PgSession::Execute(const std::string& tsql, const std::vector<DbValue>& params) {
    NoteStatement(tsql);
    try {
        return ExecuteOnce(tsql, params);
    } catch (const vb::VbError& e) {
        // A table or column another connection added since this one looked
        // (the kept translation was made without it): looked up again and
        // run once more, when nothing of the text ran yet.
        if (impl_->ranAny || (e.Number() != kErrUnknownTable && e.Number() != kErrCommandText)) throw;
        impl_->SchemaChanged();
        return ExecuteOnce(tsql, params);
    }
}

ExecResult PgSession::ExecuteOnce(const std::string& tsql, const std::vector<DbValue>& params) {
    impl_->ranAny = false;
    std::shared_ptr<const Translation> tr;
    auto it = impl_->translations.find(tsql);
    if (it != impl_->translations.end()) {
        tr = it->second;
    } else {
        tr = std::make_shared<const Translation>(
            TsqlTranslator::TranslatePart(tsql, *impl_, 0, SqlDialect::Postgres));
        if (impl_->translations.size() >= kCacheLimit) impl_->translations.clear();
        impl_->translations.emplace(tsql, tr);
    }
    if (static_cast<int>(params.size()) < tr->markerCount)
        RaiseProvider(kErrMissingParameter, "No value given for one or more required parameters: the text has " +
                                                std::to_string(tr->markerCount) + " markers and " +
                                                std::to_string(params.size()) + " parameters");
    ExecResult out;
    const bool guarded = Guarded(*tr);
    bool own = false;
    if (guarded && transactionLevel_ == 0) {
        BeginTransaction();
        own = true;
    }
    // The walk's engine operations on this connection, with the text's values.
    struct Steps final : StepRunner {
        Impl& impl;
        const std::vector<DbValue>& params;
        std::int64_t& lastIdentity;
        Steps(Impl& i, const std::vector<DbValue>& p, std::int64_t& identity)
            : impl(i), params(p), lastIdentity(identity) {}
        bool HasRow(const SqlText& test) override { return impl.HasRow(test, params); }
        void Run(const SqlText& text, ExecResult& result) override {
            Result r = impl.Run(text, params);
            impl.ranAny = true;
            if (text.returnsIdentity) {
                const int rows = PQntuples(r.get());
                if (rows > 0) lastIdentity = std::strtoll(PQgetvalue(r.get(), rows - 1, 0), nullptr, 10);
                result.recordsAffected += rows;
            } else if (PQresultStatus(r.get()) == PGRES_TUPLES_OK && PQnfields(r.get()) > 0) {
                result.results.push_back(impl.Rows(r.get()));
            } else {
                result.recordsAffected += std::atoll(PQcmdTuples(r.get()));
            }
        }
        void SchemaChanged() override {
            impl.SchemaChanged();
            // Kept plans of a changed table would give the old columns.
            impl.DropStatements();
            if (impl.level > 0) impl.schemaChangedInTransaction = true;
        }
        const SchemaCatalog& Schema() override { return impl; }
    } steps(*impl_, params, lastIdentity_);
    try {
        if (guarded) impl_->Run(SqlText{kGuardLock, {}, false}, params);
        RunSteps(tsql, tr, SqlDialect::Postgres, steps, out);
    } catch (...) {
        if (own && transactionLevel_ > 0) {
            try {
                RollbackTransaction();
            } catch (...) {
            }
        }
        throw;
    }
    if (own) CommitTransaction();
    return out;
}

void PgSession::SetBusyTimeout(std::int32_t seconds) {
    if (seconds < 0) seconds = 0;
    if (seconds == impl_->lockTimeout) return;
    impl_->Simple(Impl::LockTimeoutText(seconds));
    impl_->lockTimeout = seconds;
    if (impl_->beginSent) impl_->lockTimeoutInTransaction = true;
}

void PgSession::BeginTransaction() {
    // Level 1's BEGIN goes with its first statement; a level within it is a
    // savepoint, taken now.
    if (transactionLevel_ > 0) {
        const std::string savepoint = "SAVEPOINT vx_level" + std::to_string(transactionLevel_ + 1);
        impl_->Simple(impl_->beginSent ? savepoint : "BEGIN; " + savepoint);
        impl_->beginSent = true;
    }
    impl_->level = ++transactionLevel_;
    impl_->ranInLevel = false;
}

void PgSession::CommitTransaction() {
    if (transactionLevel_ == 0) RaiseProvider(kErrUnspecified, "No transaction is active.");
    if (transactionLevel_ == 1) {
        // A commit that fails leaves no transaction open on the server.
        transactionLevel_ = impl_->level = 0;
        impl_->ranInLevel = impl_->schemaChangedInTransaction = impl_->lockTimeoutInTransaction = false;
        if (!impl_->beginSent) return;  // no statement of it ran
        impl_->beginSent = false;
        impl_->Control(kCommit);
        return;
    }
    impl_->Simple("RELEASE vx_level" + std::to_string(transactionLevel_));
    impl_->level = --transactionLevel_;
    impl_->ranInLevel = true;  // what the inner level ran is the outer's now
}

void PgSession::RollbackTransaction() {
    if (transactionLevel_ == 0) RaiseProvider(kErrUnspecified, "No transaction is active.");
    const int level = transactionLevel_;
    impl_->level = --transactionLevel_;
    // What was kept stands for the schema the rollback leaves, unless a
    // statement of the transaction changed the schema.
    const bool dropKept = impl_->schemaChangedInTransaction;
    if (dropKept) impl_->SchemaChanged();
    if (level == 1) {
        impl_->ranInLevel = impl_->schemaChangedInTransaction = false;
        if (impl_->beginSent) {
            impl_->beginSent = false;
            impl_->Simple("ROLLBACK" + impl_->AfterRollback());
        }
    } else {
        // The outer level's statements ran before, or it cannot be told.
        impl_->ranInLevel = true;
        const std::string sp = "vx_level" + std::to_string(level);
        impl_->Simple("ROLLBACK TO " + sp + "; RELEASE " + sp + impl_->AfterRollback());
    }
    if (dropKept) impl_->DropStatements();
}

} // namespace vx::ado

// The library's entry (see OpenPgSession): a new session the caller owns.
extern "C" vx::ado::DatabaseEngine* VxAdoOpenPgSession(const std::string& dataSource,
                                                       const vx::ado::PgAddress& server,
                                                       const std::string& database, const std::string& user,
                                                       const std::string& password, std::int32_t connectTimeout) {
    return new vx::ado::PgSession(dataSource, server, database, user, password, connectTimeout);
}
