// Database.h - the library's database wrapper: one ADO connection, its
// error list, and the executes the library and its callers run through it.
//
// Exports: Database.
//
// Model: a wrapper holds one platform/ado Connection, unopened at creation
// and closed with the wrapper. Connect takes either kind of string: an ODBC
// one ("DSN=EFTConsole", user and password given apart) or an OLE DB one
// ("Provider=SQLOLEDB.1;...;Initial Catalog=EFTInfo;..."); both reach the
// same catalogue files of the simulated server. Every recordset it hands out
// is static and read-only, its row count known before the first read. Each
// public operation returns 0 (Execute: Empty) and records its failure in
// Errors with its fixed message; the internal Query and Command take "?"
// parameters for the statements that carry values, so no value of the till,
// the operator or the host is ever pasted into a statement text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ado/Connection.h"
#include "platform/ado/DatabaseEngine.h"
#include "platform/ado/Recordset.h"
#include "platform/com/MemberTable.h"

namespace vx::sendrix {

class Database : public com::Dispatchable<Database> {
public:
    Database();
    ~Database() override;

    static const com::MemberTable& Members();

    vb::ObjectRef Errors;

    // Opens the connection with the string and, when given, the user and
    // password. Failure: ",Error Openning Database Connection: " + the
    // description (an open wrapper fails too: it must be closed first).
    std::int16_t Connect(const std::string& connectionString, const std::optional<std::string>& userName,
                         const std::optional<std::string>& passWord);
    // Closes the connection. Failure: ",Error Closing Database Connection: ".
    std::int16_t Disconnect();
    // Without `recordset` runs the statement and drops its rows. With a
    // recordset object in it (open or not) replaces it by a new static,
    // read-only recordset of the statement; with anything else, Nothing
    // included, runs nothing and records ",No Valid Recordset Passed To
    // Execute Method". Failure: ",Error Executing Database Command: ". The
    // result is always Empty.
    vb::Variant Execute(const std::string& sqlString, vb::Variant& recordset);

    // Runs `text` with its "?" markers bound to `params` in order and gives
    // its rows. A failure is recorded as Execute records it and gives an
    // unopened recordset, whose members other than State raise 3704, so a
    // caller reading it fails as it would on the original's empty one.
    vb::Ref<ado::Recordset> Query(const std::string& text, const std::vector<ado::DbValue>& params = {});
    // Runs `text` with its parameters for its effect; returns false after
    // recording a failure.
    bool Command(const std::string& text, const std::vector<ado::DbValue>& params = {});

    // Runs the insert `text` with its parameters and gives the key the
    // connection reports for the row it made; nullopt after recording a
    // failure, so a refused insert never yields another row's key.
    std::optional<std::int64_t> Insert(const std::string& text, const std::vector<ado::DbValue>& params);

    // Records a connect failure with its description, for a connection the
    // library could not even try (a missing setting).
    void RecordConnectFailure(const std::string& description);

    bool IsOpen() const { return connection_->State() == ado::adStateOpen; }

private:
    vb::Ref<ado::Connection> connection_;
};

} // namespace vx::sendrix
