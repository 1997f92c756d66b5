// Database.cpp - the library's database wrapper.
#include "sendrix/Database.h"

#include "platform/com/ArgConversion.h"
#include "platform/vb/VbError.h"
#include "sendrix/Error.h"

namespace vx::sendrix {

namespace {

// Turns the errors of one ADO connection into entries of the Errors list, so that callers need not
// catch them. Connect, Disconnect, Query, Command and Insert each run their ADO call inside
// RunRecorded with one of the fixed messages below. Execute chooses between Command and Query by
// what its second argument holds. Connect has to succeed before a statement can run; after that
// the statements share the one connection until Disconnect or the destructor closes it.
constexpr const char* kConnectFailed = ",Error Openning Database Connection: ";
constexpr const char* kCloseFailed = ",Error Closing Database Connection: ";
constexpr const char* kExecuteFailed = ",Error Executing Database Command: ";
constexpr const char* kNoRecordset = ",No Valid Recordset Passed To Execute Method";

} // namespace

Database::Database() : Errors(vb::MakeObject<Error>()), connection_(vb::MakeObject<ado::Connection>()) {
    // ADO applies the cursor location to recordsets opened afterwards, so it is set before Open. A
    // client cursor fetches the rows into a static set, which lets the row count be known before
    // the first read.
    connection_->SetCursorLocation(ado::adUseClient);
}

Database::~Database() {
    // An open connection closes with its wrapper.
    try {
        // ADO raises an error when a closed connection is closed, hence the test. An exception
        // leaving a destructor would end the program, so a VbError from Close is dropped and
        // leaves no entry.
        if (IsOpen()) connection_->Close();
    } catch (const vb::VbError&) {
    }
}

const com::MemberTable& Database::Members() {
    using com::ArgType;
    static const com::MemberTable table =
        com::MemberTableBuilder<Database>("Database")
            .Property("Errors", &Database::Errors)
            .Method("Connect", &Database::Connect)
            .Method("Disconnect", &Database::Disconnect)
            .Method("Execute",
                    {com::ByVal(ArgType::String, "SQLString"), com::OptionalByRef(ArgType::Variant, "DBRecordset")},
                    [](Database& self, std::span<vb::Variant> args) {
                        // args[1] is passed by reference, so the recordset that Execute assigns
                        // lands in the argument slot itself.
                        return self.Execute(args[0].GetString(), args[1]);
                    })
            .Build();
    return table;
}

std::int16_t Database::Connect(const std::string& connectionString, const std::optional<std::string>& userName,
                               const std::optional<std::string>& passWord) {
    // An omitted user or password reaches Open as an empty string.
    RunRecorded(Errors, kConnectFailed,
                [&] { connection_->Open(connectionString, userName.value_or(""), passWord.value_or("")); });
    return 0;
}

std::int16_t Database::Disconnect() {
    RunRecorded(Errors, kCloseFailed, [&] { connection_->Close(); });
    return 0;
}

vb::Variant Database::Execute(const std::string& sqlString, vb::Variant& recordset) {
    if (vb::IsMissing(recordset)) {
        Command(sqlString);
    } else if (vb::Ref<ado::Recordset>::From(com::ObjectOf(recordset))) {
        // Query returns a recordset even when the statement fails, so the caller's previous
        // recordset is replaced in that case too, by an unopened one.
        recordset = vb::Variant(Query(sqlString));
    } else {
        RecordFailure(Errors, kNoRecordset);
    }
    return vb::Variant();
}

vb::Ref<ado::Recordset> Database::Query(const std::string& text, const std::vector<ado::DbValue>& params) {
    // Created before the run so that the result is never Nothing: it is returned unopened when Run
    // raises or yields no recordset.
    vb::Ref<ado::Recordset> rows = vb::MakeObject<ado::Recordset>();
    RunRecorded(Errors, kExecuteFailed, [&] {
        if (auto result = connection_->Run(text, params, nullptr, ado::adCmdText)) rows = result;
    });
    return rows;
}

bool Database::Command(const std::string& text, const std::vector<ado::DbValue>& params) {
    bool done = false;
    RunRecorded(Errors, kExecuteFailed, [&] {
        connection_->Run(text, params, nullptr, ado::adCmdText | ado::adExecuteNoRecords);
        // Reached only when Run has not raised, so false means that an entry was recorded.
        done = true;
    });
    return done;
}

std::optional<std::int64_t> Database::Insert(const std::string& text, const std::vector<ado::DbValue>& params) {
    std::optional<std::int64_t> key;
    RunRecorded(Errors, kExecuteFailed, [&] {
        connection_->Run(text, params, nullptr, ado::adCmdText | ado::adExecuteNoRecords);
        // Read straight after the insert, on the same connection, before another statement can
        // change the identity. When Run raises, this line is skipped and the key stays nullopt.
        key = connection_->LastInsertedIdentity();
    });
    return key;
}

void Database::RecordConnectFailure(const std::string& description) {
    RecordFailure(Errors, std::string(kConnectFailed) + description);
}

} // namespace vx::sendrix
