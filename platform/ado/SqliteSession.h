// SqliteSession.h - one open SQLite file that runs the system's T-SQL: the
// engine under every Connection of platform/ado.
//
// Exports: LocalTime, SqliteSession, RaiseSqliteError.
//
// Model: a session opens one database file in WAL mode with a 30-second
// busy time-out (SetBusyTimeout: the engine's busy handler waits for the
// write lock that another connection, of this process or another, holds;
// the outermost transaction takes that lock at its BEGIN, so two postings
// never interleave) and adds, to this connection only, what SQL Server offers
// and SQLite lacks: the catalogue views sysobjects and syscolumns, the
// functions object_id, OBJECTPROPERTY, GetDate, LEN, UtcToLocalTime and the
// translator's helpers. Nothing of its own is written into the file, so the
// sqlite3 tool and the ODBC driver still read it. A text is translated once
// (TsqlTranslator) and kept by text for as long as the schema stays the
// same; the statements of a batch after one that changes the schema are
// translated again against the new schema before they run. A text with an
// existence guard ("IF NOT EXISTS (...) INSERT ...") runs, test and body,
// in one transaction of its own when none is open, so two connections
// cannot both find the row missing and both add it. Every statement
// is prepared once and kept too. Rows are fetched
// whole when a statement runs: every result is static and knows its count.
// Texts cross this interface as Windows-1252 and are stored as UTF-8.
// SQLite's result codes become provider errors in one function here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/ado/DatabaseEngine.h"
#include "platform/vb/Date.h"

struct sqlite3;

namespace vx::ado {

// Gives a connection the server's functions that translated statements call
// (getdate, len, object_id, the vx_ helpers of the translator): every
// session's connection has them, and so must any other connection that
// prepares translated text.
void RegisterServerFunctions(sqlite3* db);

// Local wall-clock time, to the millisecond.
struct LocalTime {
    int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0, millisecond = 0;
};

class SqliteSession final : public DatabaseEngine {
public:
    // Opens (creating when missing, owner-only) the database file. Throws
    // VbError -2147467259 when the file cannot be opened.
    explicit SqliteSession(const std::filesystem::path& file);
    ~SqliteSession() override;
    SqliteSession(const SqliteSession&) = delete;
    SqliteSession& operator=(const SqliteSession&) = delete;

    // Runs a T-SQL text (one statement or a batch) with `params` filling its
    // markers in order. Surplus parameters are ignored; a marker without a
    // parameter raises -2147217904. Provider errors (AdoErrors.h) raise.
    ExecResult Execute(const std::string& tsql, const std::vector<DbValue>& params) override;

    void BeginTransaction() override;  // nests as savepoints
    void CommitTransaction() override;
    void RollbackTransaction() override;
    int TransactionLevel() const override { return transactionLevel_; }
    std::int64_t LastInsertedIdentity() const override;
    void SetBusyTimeout(std::int32_t seconds) override;

    const std::filesystem::path& File() const { return file_; }

    // The local wall-clock time GetDate() and server-time defaults use: the
    // system's clock (vx::vb::Now).
    static LocalTime Now();
    static LocalTime FromDate(vb::Date date);
    // Raises 5 for a time outside VB's dates.
    static vb::Date ToDate(const LocalTime& t);

    // "YYYY-MM-DD HH:MM:SS.mmm", the stored form of a datetime.
    static std::string FormatStored(const LocalTime& t);
    // Reads a stored, ISO or "yyyy-mm-dd h:mm:ss AM/PM" text; false when it
    // is none of them.
    static bool ParseDateText(const std::string& text, LocalTime& out);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::filesystem::path file_;
    int transactionLevel_ = 0;
};

// Turns an SQLite failure into the provider's error and raises it; the one
// place that reads SQLite result codes.
[[noreturn]] void RaiseSqliteError(sqlite3* db, int rc, const std::string& sql);

} // namespace vx::ado
