// clsDatabase.cpp - the shared database connection (see clsDatabase.h).
#include "eft/data/clsDatabase.h"
#include "eft/EftModule.h"

#include "eft/shared/MessageBoxes.h"
#include "platform/ado/AdoClasses.h"
#include "platform/com/Creation.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

// Runs SQL over one held ADO connection and turns each outcome into a result, a message box or a
// raised error. ConnectionSuccessful fills connection_, and the members that run SQL reach it
// through Open, so a successful connect has to come first. GetRecordset and Execute let errors
// pass to their caller, while the transaction calls and the property readers catch them here.
// Members offers the same methods by name, converting Variant arguments and writing a ByRef result
// back. The object shared by the add-in sits in gobjDatabase until ResetDatabase drops it.
vb::Ref<clsDatabase> gobjDatabase;

void ResetDatabase() {
    gobjDatabase.Reset();
}

// The method is const yet hands out a connection that can be changed, since constness covers the
// held reference and not its target. Do not keep the result across a ConnectionSuccessful call,
// which releases the object behind it.
ado::Connection& clsDatabase::Open() const {
    if (!connection_) vb::Raise(91);
    return *connection_;
}

// A failure ends in the message box and the method returns normally, so code that must know
// whether its statements were kept should use ExecuteTransaction, which answers True or False.
void clsDatabase::BeginTrans() {
    try {
        Open().BeginTrans();
    } catch (const vb::VbError& error) {
        msgError(error, "", 0);
    }
}

void clsDatabase::CommitTrans() {
    try {
        Open().CommitTrans();
    } catch (const vb::VbError& error) {
        msgError(error, "", 0);
    }
}

void clsDatabase::RollbackTrans() {
    try {
        Open().RollbackTrans();
    } catch (const vb::VbError& error) {
        msgError(error, "", 0);
    }
}

vb::Ref<ado::Recordset> clsDatabase::GetRecordset(const std::string& sql) {
    return Open().Execute(sql, nullptr, ado::adOptionUnspecified);
}

void clsDatabase::Execute(const std::string& sql, std::int32_t& recordsAffected) {
    std::int64_t affected = 0;
    Open().Execute(sql, &affected, ado::adExecuteNoRecords);
    // The count narrows from 64 bits to the VB Long of the interface. If the statement raises,
    // this line is not reached and the caller's variable keeps its old value.
    recordsAffected = static_cast<std::int32_t>(affected);
}

bool clsDatabase::ExecuteTransaction(const vb::VbArray& texts) {
    bool inTransaction = false;
    try {
        // Open comes before BeginTrans, so a missing connection raises 91 while inTransaction is
        // still false and the handler skips the rollback.
        ado::Connection& connection = Open();
        connection.BeginTrans();
        // Set after BeginTrans has returned: had that call failed, there would be no transaction
        // to roll back.
        inTransaction = true;
        // From index 0 whatever the lower bound, as the original loop ran.
        for (std::int32_t i = 0; i <= texts.UBound(); ++i) {
            // Each element is converted just before it runs, so one that CStr rejects stops the
            // run and undoes the texts before it. An upper bound of 2 runs three texts; an upper
            // bound of -1 runs none, commits and answers True.
            connection.Execute(vb::CStr(texts.At(i)), nullptr, ado::adExecuteNoRecords);
        }
        connection.CommitTrans();
        return true;
    } catch (const vb::VbError& error) {
        if (inTransaction) {
            try {
                // Open is not needed here, because inTransaction can be true only after it has
                // found a connection.
                connection_->RollbackTrans();
            } catch (const vb::VbError&) {
                // The error that stopped the run is the one to report.
            }
        }
        msgError(error, "", 0);
        return false;
    }
}

bool clsDatabase::ConnectionSuccessful(const vb::Variant& connectionString) {
    try {
        // The previous connection goes first: releasing it closes it.
        connection_.Reset();
        // The new connection stays in this local until it has opened, so connection_ does not hold
        // one that failed half-way.
        auto connection = vb::Ref<ado::Connection>::From(com::CreateObject(ado::CLSID_Connection));
        if (!connection) vb::Raise(13);
        // Has to precede Open, as ADO applies the cursor location when the connection is made.
        connection->SetCursorLocation(ado::adUseClient);
        connection->Open(vb::CStr(connectionString), "", "", ado::adOptionUnspecified);
        connection_ = connection;
        return true;
    } catch (const vb::VbError&) {
        msgResponse("Failed to Connect to DataBase", 0);
        connection_.Reset();
        return false;
    }
}

std::string clsDatabase::DBServer() {
    try {
        return vb::CStr(Open().Properties()->Item("Data Source Name")->Value());
    } catch (const vb::VbError& error) {
        msgError(error, "", 0);
        return {};
    }
}

vb::Ref<ado::Connection> clsDatabase::Connection() {
    return connection_;
}

void clsDatabase::SetConnection(const vb::Ref<ado::Command>& command) {
    try {
        if (!command) vb::Raise(91);
        // The command joins the shared connection, so what it runs belongs to any transaction open
        // there. Open is not used, so an empty connection_ is passed on as it is.
        command->SetActiveConnection(connection_);
    } catch (const vb::VbError& error) {
        msgError(error, "", 0);
    }
}

std::string clsDatabase::DBName() {
    try {
        return vb::CStr(Open().Properties()->Item("Current Catalog")->Value());
    } catch (const vb::VbError& error) {
        msgError(error, "", 0);
        return {};
    }
}

vb::Variant clsDatabase::GetSingleValue(const vb::Variant& sql) {
    vb::Variant result;
    try {
        vb::Ref<ado::Recordset> rows = Open().Execute(vb::CStr(sql), nullptr, ado::adOptionUnspecified);
        // State is tested before EOF because a statement without rows, such as an UPDATE, gives a
        // closed Recordset, and reading EOF on that raises an error. In that case the result stays
        // Empty.
        if (rows->State() == ado::adStateOpen && !rows->EOF()) result = rows->Field(0);
        if (rows->State() == ado::adStateOpen) rows->Close();
    } catch (const vb::VbError& error) {
        msgError(error, "", 0);
    }
    return result;
}

std::string clsDatabase::ConnectionString() {
    try {
        return Open().ConnectionString();
    } catch (const vb::VbError&) {
        return {};
    }
}

const com::MemberTable& clsDatabase::Members() {
    using com::ArgType;
    using com::ByRef;
    using com::ByVal;
    using vb::Variant;
    static const com::MemberTable table =
        com::MemberTableBuilder<clsDatabase>("clsDatabase")
            .Sub("BeginTrans", {}, [](clsDatabase& d, auto) { d.BeginTrans(); })
            .Sub("CommitTrans", {}, [](clsDatabase& d, auto) { d.CommitTrans(); })
            .Sub("RollbackTrans", {}, [](clsDatabase& d, auto) { d.RollbackTrans(); })
            .Method("GetRecordset", {ByRef(ArgType::String, "strSQL")},
                    [](clsDatabase& d, auto a) { return Variant(d.GetRecordset(a[0].GetString())); })
            .Sub("Execute", {ByRef(ArgType::String, "strSQL"), ByRef(ArgType::Long, "lngRecordsAffected")},
                 [](clsDatabase& d, auto a) {
                     std::int32_t affected = a[1].GetLong();
                     d.Execute(a[0].GetString(), affected);
                     // Writing the count into the argument slot is what returns it to a ByRef
                     // caller; if Execute raises, the slot is left alone.
                     a[1] = Variant(affected);
                 })
            .Method("ExecuteTransaction", {ByRef(ArgType::Variant, "arrSQL")},
                    [](clsDatabase& d, auto a) {
                        if (!vb::IsArray(a[0])) {
                            // Indexing a value that is no array fails inside the procedure.
                            msgError(vb::VbError(13), "", 0);
                            return Variant(false);
                        }
                        return Variant(d.ExecuteTransaction(a[0].GetArray()));
                    })
            .Method("ConnectionSuccessful", {ByRef(ArgType::Variant, "strConnection")},
                    [](clsDatabase& d, auto a) { return Variant(d.ConnectionSuccessful(a[0])); })
            .Get("DBServer", {}, [](clsDatabase& d, auto) { return Variant(d.DBServer()); })
            .Get("Connection", {}, [](clsDatabase& d, auto) { return Variant(d.Connection()); })
            .Sub("SetConnection", {ByRef(ArgType::Object, "cmdCommand")},
                 [](clsDatabase& d, auto a) {
                     const auto command = vb::Ref<ado::Command>::From(a[0].GetObject());
                     if (!command) {
                         msgError(vb::VbError(91), "", 0);
                         return;
                     }
                     d.SetConnection(command);
                 })
            .Get("DBName", {}, [](clsDatabase& d, auto) { return Variant(d.DBName()); })
            .Method("GetSingleValue", {ByVal(ArgType::Variant, "strSQL")},
                    [](clsDatabase& d, auto a) { return d.GetSingleValue(a[0]); })
            .Get("ConnectionString", {}, [](clsDatabase& d, auto) { return Variant(d.ConnectionString()); })
            .Build();
    return table;
}

VX_EFT_STATE(ResetDatabase);

} // namespace vx::eft
