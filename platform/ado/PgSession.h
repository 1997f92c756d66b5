// PgSession.h - one connection to a PostgreSQL server that runs the system's
// T-SQL: the engine under a Connection whose Data Source names such a server.
//
// Exports: PgAddress, PgSession, OpenPgSession, kPgLibrary.
//
// The engine lives in a library of its own (kPgLibrary), with the server's
// client library: OpenPgSession loads it at the first connection to a
// server, so a process that never names one loads neither.
//
// Model: the session connects with the caller's login, which is a role of
// the server; the server checks its password (SCRAM) and the session keeps
// none. Each database the system uses holds a schema of the session's own,
// vx_server (made or brought up to date at the first connection, under a
// lock): the catalogue views sysobjects, syscolumns and sysindexes, the
// functions object_id, OBJECTPROPERTY, LEN, UtcToLocalTime and the
// translator's helpers, and the domains that give the tables SQL Server's
// types (money, bit, datetime, the text types, which compare ignoring case
// through the citext extension). The connection searches public, then
// vx_server. A text is translated once for PostgreSQL (TsqlTranslator,
// SqlDialect::Postgres) and kept by text until the schema changes; every
// statement of it is prepared on the server once and then runs in one round
// trip, and a transaction's BEGIN goes with its first statement.
// GetDate() is the till's clock, bound with the statement, as the
// embedded engine's is. A text with an existence guard runs, test and body,
// under the server's advisory lock of the guards, in a transaction of its
// own when none is open, so two connections cannot both find the row missing
// and both add it. A statement that fails inside a transaction leaves the
// transaction as it was before the statement (a savepoint taken with the
// statement in the same round trip; none for the first statement of a
// transaction or of a level within it, which undoing the level's start
// undoes), as SQL Server's do. Texts cross this
// interface as Windows-1252 and travel as UTF-8. The server's SQLSTATEs
// become provider errors in one function here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ado/DatabaseEngine.h"

namespace vx::ado {

// Where a server listens: a host name or address and a TCP port, or the
// folder of its local socket (a path, starting with "/") and the port that
// names the socket.
struct PgAddress {
    std::string host;
    int port = 5432;
};

// The server engine's library and its entry, which makes a PgSession.
inline constexpr const char* kPgLibrary = "libvx_ado_pg.so";
inline constexpr const char* kPgEntry = "VxAdoOpenPgSession";

// Loads the engine's library (once) and connects as PgSession's constructor
// does; a library that cannot be loaded raises -2147467259 naming it.
std::unique_ptr<DatabaseEngine> OpenPgSession(const std::string& dataSource, const PgAddress& server,
                                              const std::string& database, const std::string& user,
                                              const std::string& password, std::int32_t connectTimeout);

class PgSession final : public DatabaseEngine {
public:
    // Connects to `database` on `server` as `user`, waiting at most
    // `connectTimeout` seconds (0: no bound; libpq waits 2 s at least) for
    // the server to take the connection and answer its start. A refused
    // login raises -2147217843; a server that cannot be reached, does not
    // answer within the time-out, or lacks the database raises -2147467259
    // naming `dataSource`. `password` is handed to the server's
    // authentication only and not kept.
    PgSession(const std::string& dataSource, const PgAddress& server, const std::string& database,
              const std::string& user, const std::string& password, std::int32_t connectTimeout);
    ~PgSession() override;
    PgSession(const PgSession&) = delete;
    PgSession& operator=(const PgSession&) = delete;

    ExecResult Execute(const std::string& tsql, const std::vector<DbValue>& params) override;
    void BeginTransaction() override;  // nests as savepoints
    void CommitTransaction() override;
    void RollbackTransaction() override;
    int TransactionLevel() const override { return transactionLevel_; }
    std::int64_t LastInsertedIdentity() const override { return lastIdentity_; }
    // How long a statement waits for a row or table another connection
    // holds (the server's lock_timeout) before it fails with a time-out.
    void SetBusyTimeout(std::int32_t seconds) override;

private:
    ExecResult ExecuteOnce(const std::string& tsql, const std::vector<DbValue>& params);

    struct Impl;
    std::unique_ptr<Impl> impl_;
    int transactionLevel_ = 0;
    std::int64_t lastIdentity_ = 0;
};

} // namespace vx::ado
