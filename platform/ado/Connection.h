// Connection.h - the ADO Connection over the simulated server.
//
// Exports: Connection, the option and cursor numbers callers pass
// (adUseClient, adCmdText, adExecuteNoRecords, adOptionUnspecified) and the
// object states (adStateClosed, adStateOpen).
//
// What the original promises and this keeps: Open with an OLE DB string
// ("Provider=SQLOLEDB[.n];User ID=..;Password=..;Initial Catalog=..;Data
// Source=..") or an ODBC one ("DSN=name", user and password given apart),
// checked against master.db (SimulatedServer); Execute of T-SQL as written
// (TsqlTranslator) returning a static Recordset and the rows a change
// affected; BeginTrans/CommitTrans/RollbackTrans, DDL included; Properties
// "Data Source Name" and "Current Catalog"; ConnectionString read back
// without the password unless "Persist Security Info=True"; the Errors of
// the last failure. Every failure also raises (AdoErrors.h); the stand-in
// never shows a box. CommandTimeout bounds the engine's wait for a database
// that another connection holds (30 seconds by default). The string's
// "Connect Timeout" (else ConnectionTimeout, 15 seconds by default; 0 waits
// without a bound) bounds the open's wait for a database server that takes
// the connection but does not answer, or does not take it at all; past it
// the open fails as a server not found. Every Recordset is client-side and static whatever
// CursorLocation says. Asynchronous operation, events and the schema
// rowsets are left out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ado/Errors.h"
#include "platform/ado/Properties.h"
#include "platform/ado/DatabaseEngine.h"
#include "platform/vb/Object.h"

namespace vx::ado {

inline constexpr std::int32_t adStateClosed = 0;
inline constexpr std::int32_t adStateOpen = 1;
inline constexpr std::int32_t adUseServer = 2;
inline constexpr std::int32_t adUseClient = 3;
inline constexpr std::int32_t adOptionUnspecified = -1;
inline constexpr std::int32_t adCmdText = 1;
inline constexpr std::int32_t adExecuteNoRecords = 128;

class Recordset;

class Connection : public vb::Object {
public:
    Connection();
    ~Connection() override;

    std::string ConnectionString() const;
    void SetConnectionString(const std::string& text);
    std::int32_t CursorLocation() const { return cursorLocation_; }
    void SetCursorLocation(std::int32_t value) { cursorLocation_ = value; }
    std::int32_t ConnectionTimeout() const { return connectionTimeout_; }
    void SetConnectionTimeout(std::int32_t seconds) { connectionTimeout_ = seconds; }
    std::int32_t CommandTimeout() const { return commandTimeout_; }
    // How long a statement waits for the database while another connection
    // (another till of the store) holds it, in seconds; 0 waits without a
    // bound. Past it the statement fails with -2147467259 "Timeout expired".
    void SetCommandTimeout(std::int32_t seconds);
    std::int32_t State() const { return session_ ? adStateOpen : adStateClosed; }

    // Opens the connection. `connectionString` replaces the stored one when
    // not empty; a non-empty `user` or `password` overrides the string's.
    // Raises -2146824582 for a provider other than SQLOLEDB, -2147467259 for
    // an unknown server, catalogue or data source, -2147217843 for a failed
    // login; an open connection raises 3705 (-2146824583) when opened again.
    void Open(const std::string& connectionString = {}, const std::string& user = {},
              const std::string& password = {}, std::int32_t options = adOptionUnspecified);
    void Close();

    // Runs `text`. Returns the Recordset of its results (closed for a
    // statement without rows), or Nothing with adExecuteNoRecords in
    // `options`; `recordsAffected`, when given, receives the rows changed.
    vb::Ref<Recordset> Execute(const std::string& text, std::int64_t* recordsAffected = nullptr,
                               std::int32_t options = adOptionUnspecified);
    // The engine call under Execute and Command.Execute: parameters as
    // stored values, raising errors after recording them in Errors.
    vb::Ref<Recordset> Run(const std::string& text, const std::vector<DbValue>& params,
                           std::int64_t* recordsAffected, std::int32_t options);

    // The key the last insert on this connection gave its row (rows added by
    // triggers, or by other connections, do not count); 0 before the first
    // insert. Raises 3704 when the connection is closed.
    std::int64_t LastInsertedIdentity() const;

    // Starts a transaction; returns its nesting level (1 for the first).
    std::int32_t BeginTrans();
    void CommitTrans();
    void RollbackTrans();

    vb::Ref<ado::Properties> Properties();
    vb::Ref<ado::Errors> Errors() { return errors_; }

    std::string TypeName() const override { return "Connection"; }
    std::int32_t GetIDOfName(std::string_view name) override;
    vb::Variant Invoke(std::int32_t dispid, vb::InvokeKind kind, std::span<vb::Variant> args) override;

private:
    void CheckOpen() const;
    // Records the error in Errors and raises it again.
    [[noreturn]] void Fail(const vb::VbError& error);

    std::string connectionString_;
    std::int32_t cursorLocation_ = adUseServer;
    std::int32_t connectionTimeout_ = 15;
    std::int32_t commandTimeout_ = 30;
    std::unique_ptr<DatabaseEngine> session_;
    std::string dataSourceName_;
    std::string catalog_;
    std::string user_;
    vb::Ref<ado::Errors> errors_;
};

} // namespace vx::ado
