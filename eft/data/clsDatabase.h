// clsDatabase.h - the add-in's one connection to the host's database
// (private class clsDatabase) and its shared instance gobjDatabase.
//
// Exports: clsDatabase, gobjDatabase, ResetDatabase.
//
// Model: the object holds one ADO Connection, created by class identifier
// with client-side cursors, so every Recordset it returns is static with a
// known RecordCount. The connection is empty until ConnectionSuccessful runs;
// each call makes a new one in place of the last (releasing it closes it), a
// failed call leaves none. Nothing else closes it while the add-in is
// loaded. Transactions are the connection's: a BeginTrans covers whatever
// any code runs on the shared connection until the commit or rollback.
// Everything runs on the host's GUI thread; there is no locking.
//
// Error handling as the add-in's original had it: GetRecordset and Execute
// raise the provider's error to the caller; ConnectionSuccessful shows
// "Failed to Connect to DataBase"; ConnectionString answers "" silently; the
// other members report through msgError (empty procedure name, line 0) and
// answer their result as it stood.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ado/Command.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "platform/com/MemberTable.h"
#include "platform/vb/Variant.h"

namespace vx::eft {

class clsDatabase : public com::Dispatchable<clsDatabase> {
public:
    clsDatabase() = default;

    // The connection's transaction calls (the nesting level is discarded).
    void BeginTrans();
    void CommitTrans();
    void RollbackTrans();

    // Runs `sql` and returns its open Recordset. Raises the provider's error
    // (91 without a connection).
    vb::Ref<ado::Recordset> GetRecordset(const std::string& sql);

    // Runs `sql` without records; `recordsAffected` receives the rows it
    // changed. Raises the provider's error (91 without a connection).
    void Execute(const std::string& sql, std::int32_t& recordsAffected);

    // Runs the texts at index 0 to the upper bound of `texts` in one
    // transaction. True when all ran and committed; on the first failure
    // rolls back what ran, reports the error and answers False.
    bool ExecuteTransaction(const vb::VbArray& texts);

    // Makes a new connection (CursorLocation 3) and opens it with the text
    // of `connectionString`. True when it opened; otherwise shows "Failed to
    // Connect to DataBase", leaves no connection and answers False.
    bool ConnectionSuccessful(const vb::Variant& connectionString);

    // The connection's "Data Source Name" and "Current Catalog" properties;
    // "" after a reported error.
    std::string DBServer();
    std::string DBName();

    // The connection itself (empty before a successful ConnectionSuccessful).
    vb::Ref<ado::Connection> Connection();

    // Binds `command` to the connection.
    void SetConnection(const vb::Ref<ado::Command>& command);

    // The first field of the first row of what `sql` returns: Empty for no
    // row, Null for a Null field. The Recordset is closed before answering.
    vb::Variant GetSingleValue(const vb::Variant& sql);

    // The connection's ConnectionString as ADO reports it; "" on any error.
    std::string ConnectionString();

    static const com::MemberTable& Members();

private:
    // The connection, or raises 91 (object variable not set) as a call on
    // an empty object variable would.
    ado::Connection& Open() const;

    vb::Ref<ado::Connection> connection_;
};

// The shared instance, created by the add-in's start-up.
extern vb::Ref<clsDatabase> gobjDatabase;

// Drops the shared instance (tests).
void ResetDatabase();

} // namespace vx::eft
