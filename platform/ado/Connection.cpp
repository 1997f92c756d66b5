// Connection.cpp - opening, executing and transactions (see Connection.h).
#include "platform/ado/Connection.h"

#include <cctype>

#include "platform/ado/AdoErrors.h"
#include "platform/ado/ConnectionString.h"
#include "platform/ado/Dispatch.h"
#include "platform/ado/Recordset.h"
#include "platform/ado/SimulatedServer.h"
#include "platform/ado/PgSession.h"
#include "platform/ado/SqliteSession.h"

namespace vx::ado {

namespace {

// Opens a database session from a connection string and runs statements and transactions on it.
// Open resolves the string to a database, creates either a PostgreSQL or a SQLite session and
// stores it in session_, whose presence is what "open" means throughout. Execute and prepared
// commands both pass through Run, which wraps the session's results in a Recordset. Open, Run and
// the transaction methods catch a VbError and hand it to Fail, which records it in Errors and
// raises it again. Script callers reach the same methods through Invoke.
std::string Lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// "SQLOLEDB" or "SQLOLEDB.<n>".
bool IsProvider(const std::string& provider, const std::string& name) {
    std::string p = Lower(provider);
    if (p == name) return true;
    // The name must be given in lower case, as only the provider is lowered. "SQLOLEDB.1" leaves
    // "1" and matches; "SQLOLEDB." leaves nothing and "SQLOLEDB.1x" leaves a letter, so both are
    // refused.
    if (p.rfind(name + ".", 0) != 0) return false;
    std::string rest = p.substr(name.size() + 1);
    return !rest.empty() && rest.find_first_not_of("0123456789") == std::string::npos;
}

std::string First(const ConnectionString& cs, std::initializer_list<const char*> names) {
    // The order of the names is their priority. A name that is present with an empty value still
    // ends the search, so "User ID=;UID=ana" gives an empty text, not "ana".
    for (const char* n : names)
        if (auto v = cs.Get(n)) return *v;
    return {};
}

constexpr std::int32_t kErrObjectOpen = -2146824583;  // 3705

// The seconds the string's "Connect Timeout" gives (a whole number, 0 for no
// bound), else `property`, the connection's ConnectionTimeout.
std::int32_t ConnectTimeout(const ConnectionString& cs, std::int32_t property) {
    const std::string text = First(cs, {"Connect Timeout", "Connection Timeout"});
    // Nine digits at most keep the number within 32 bits (999999999), so stol and the cast cannot
    // overflow. "20" gives 20, while "-1" or "10s" falls back to the property.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return property;
    return static_cast<std::int32_t>(std::stol(text));
}

} // namespace

Connection::Connection() : errors_(vb::MakeObject<ado::Errors>()) {}

Connection::~Connection() = default;

std::string Connection::ConnectionString() const { return connectionString_; }

void Connection::SetConnectionString(const std::string& text) {
    // Raised directly, not through Fail, so this refusal does not appear in Errors.
    if (session_) RaiseProvider(kErrObjectOpen, "Operation is not allowed when the object is open.");
    connectionString_ = text;
}

void Connection::SetCommandTimeout(std::int32_t seconds) {
    commandTimeout_ = seconds;
    // An open session takes the new limit at once; otherwise Open applies the stored value when it
    // creates the session.
    if (session_) session_->SetBusyTimeout(seconds);
}

void Connection::Fail(const vb::VbError& error) {
    // Clearing first leaves only the latest failure in Errors. A successful call does not clear
    // it, so an old error stays until the next failure.
    errors_->Clear();
    errors_->Add(error);
    throw error;
}

void Connection::CheckOpen() const {
    if (!session_) RaiseProvider(kErrObjectClosed, "Operation is not allowed when the object is closed.");
}

// After a successful open the stored string is rewritten without its password unless "Persist
// Security Info=True" is present. A later Open without arguments then needs the password passed
// again. A user or password given as an argument is never added to the stored string.
void Connection::Open(const std::string& connectionString, const std::string& user, const std::string& password,
                      std::int32_t) {
    try {
        if (session_) RaiseProvider(kErrObjectOpen, "Operation is not allowed when the object is open.");
        // Stored before anything is checked, so the new string stays in place even when the open
        // fails.
        if (!connectionString.empty()) connectionString_ = connectionString;
        auto cs = ConnectionString::Parse(connectionString_);
        std::string login = !user.empty() ? user : First(cs, {"User ID", "UID", "User"});
        std::string secret = !password.empty() ? password : First(cs, {"Password", "PWD"});
        auto provider = cs.Get("Provider");
        auto dsn = cs.Get("DSN");
        // Without a provider the string names an ODBC data source.
        bool odbc = !provider;
        if (provider && !IsProvider(*provider, "sqloledb"))
            RaiseProvider(kErrProviderNotFound,
                          "Provider cannot be found. It may not be properly installed: " + *provider);
        ServerDatabase db;
        std::string source;
        if (odbc) {
            if (!dsn) RaiseProvider(kErrUnspecified, "Data source name not found and no default driver specified");
            db = SimulatedServer::ConnectDataSource(*dsn, login, secret);
            source = *dsn;
        } else {
            source = First(cs, {"Data Source", "Server", "Address"});
            db = SimulatedServer::Connect(source, login, secret, First(cs, {"Initial Catalog", "Database"}));
        }
        // The catalogue, source and user fields are set only after the session exists, so a
        // failure here leaves their previous values.
        if (db.onServer)
            session_ = OpenPgSession(source, db.server, db.database, login, secret,
                                     ConnectTimeout(cs, connectionTimeout_));
        else session_ = std::make_unique<SqliteSession>(db.file);
        session_->SetBusyTimeout(commandTimeout_);
        catalog_ = db.catalog;
        dataSourceName_ = source;
        user_ = login;
        // The password stays only where the caller asked it to be kept.
        if (Lower(First(cs, {"Persist Security Info"})) != "true")
            connectionString_ = cs.Text({"Password", "PWD"});
    } catch (const vb::VbError& e) {
        Fail(e);
    }
}

void Connection::Close() {
    // Raised directly, so closing a closed connection does not appear in Errors. The loop below
    // then undoes every open transaction level before the session is dropped; if a rollback
    // raises, the connection remains open.
    if (!session_) RaiseProvider(kErrObjectClosed, "Operation is not allowed when the object is closed.");
    while (session_->TransactionLevel() > 0) session_->RollbackTransaction();
    session_.reset();
}

vb::Ref<Recordset> Connection::Execute(const std::string& text, std::int64_t* recordsAffected, std::int32_t options) {
    return Run(text, {}, recordsAffected, options);
}

vb::Ref<Recordset> Connection::Run(const std::string& text, const std::vector<DbValue>& params,
                                   std::int64_t* recordsAffected, std::int32_t options) {
    ExecResult result;
    try {
        // Checked inside the try so that the closed-connection error is recorded in Errors too.
        CheckOpen();
        result = session_->Execute(text, params);
    } catch (const vb::VbError& e) {
        Fail(e);
    }
    // Reached only on success, because Fail does not return; after an error the caller's counter
    // is untouched.
    if (recordsAffected) *recordsAffected = result.recordsAffected;
    // -1 has all its bits set, so -1 & 128 is 128. Without the first test the default options
    // would return Nothing instead of a Recordset. A combination such as 1 + 128 = 129 does
    // suppress it.
    if (options != adOptionUnspecified && (options & adExecuteNoRecords)) return {};
    auto results = std::make_shared<std::vector<ResultSet>>(std::move(result.results));
    return vb::MakeObject<Recordset>(vb::Ref<Connection>(this), std::move(results));
}

std::int64_t Connection::LastInsertedIdentity() const {
    // Errors from this method go straight to the caller without being recorded in Errors.
    CheckOpen();
    return session_->LastInsertedIdentity();
}

std::int32_t Connection::BeginTrans() {
    try {
        CheckOpen();
        session_->BeginTransaction();
    } catch (const vb::VbError& e) {
        Fail(e);
    }
    return session_->TransactionLevel();
}

void Connection::CommitTrans() {
    try {
        CheckOpen();
        session_->CommitTransaction();
    } catch (const vb::VbError& e) {
        Fail(e);
    }
}

void Connection::RollbackTrans() {
    try {
        CheckOpen();
        session_->RollbackTransaction();
    } catch (const vb::VbError& e) {
        Fail(e);
    }
}

// Each call builds a new collection from the current fields, so one kept by a caller does not
// follow a later Open. Close does not reset these fields, and they are empty before the first
// successful open. Both source entries hold the DSN for ODBC strings and the server name
// otherwise.
vb::Ref<ado::Properties> Connection::Properties() {
    return vb::MakeObject<ado::Properties>(std::vector<std::pair<std::string, vb::Variant>>{
        {"Data Source Name", vb::Variant(dataSourceName_)},
        {"Current Catalog", vb::Variant(catalog_)},
        {"User Name", vb::Variant(user_)},
        {"Data Source", vb::Variant(dataSourceName_)},
    });
}

namespace {
// The order must match the case numbers in Invoke, from ConnectionString at 0 to CommandTimeout at
// 12.
constexpr std::string_view kConnectionMembers[] = {
    "ConnectionString", "Open", "Close", "Execute", "BeginTrans", "CommitTrans", "RollbackTrans", "State",
    "CursorLocation", "Properties", "Errors", "ConnectionTimeout", "CommandTimeout"};

// An omitted argument becomes an empty text, which Open reads as "use the connection string's
// value".
std::string TextArg(std::span<vb::Variant> args, size_t i) {
    return detail::Given(args, i) ? vb::CStr(args[i]) : std::string();
}
} // namespace

std::int32_t Connection::GetIDOfName(std::string_view name) { return detail::MemberId(kConnectionMembers, name); }

vb::Variant Connection::Invoke(std::int32_t dispid, vb::InvokeKind kind, std::span<vb::Variant> args) {
    bool put = kind == vb::InvokeKind::PropertyPut;
    const vb::Variant& last = detail::Arg(args, args.empty() ? 0 : args.size() - 1);
    switch (dispid) {
        case 0:
            if (put) {
                SetConnectionString(vb::CStr(last));
                return {};
            }
            return vb::Variant(ConnectionString());
        case 1:
            Open(TextArg(args, 0), TextArg(args, 1), TextArg(args, 2),
                 detail::Given(args, 3) ? vb::CLng(args[3]) : adOptionUnspecified);
            return {};
        case 2: Close(); return {};
        case 3: {
            std::int64_t affected = 0;
            auto rs = Execute(vb::CStr(detail::Arg(args, 0)), &affected,
                              detail::Given(args, 2) ? vb::CLng(args[2]) : adOptionUnspecified);
            // The rows-affected variable is the second argument here, after the statement text,
            // whereas Command's Execute takes it first.
            if (args.size() > 1 && args[1].IsByRef()) args[1].Target() = vb::Variant(static_cast<int>(affected));
            return rs ? vb::Variant(rs) : vb::Variant::Nothing();
        }
        case 4: return vb::Variant(static_cast<int>(BeginTrans()));
        case 5: CommitTrans(); return {};
        case 6: RollbackTrans(); return {};
        case 7: return vb::Variant(static_cast<int>(State()));
        case 8:
            if (put) {
                SetCursorLocation(vb::CLng(last));
                return {};
            }
            return vb::Variant(static_cast<int>(CursorLocation()));
        case 9:
            if (detail::Given(args, 0)) return vb::Variant(Properties()->Item(args[0]));
            return vb::Variant(Properties());
        case 10: return vb::Variant(Errors());
        case 11:
            if (put) {
                SetConnectionTimeout(vb::CLng(last));
                return {};
            }
            return vb::Variant(static_cast<int>(ConnectionTimeout()));
        case 12:
            if (put) {
                SetCommandTimeout(vb::CLng(last));
                return {};
            }
            return vb::Variant(static_cast<int>(CommandTimeout()));
        default: detail::NotSupported();
    }
}

} // namespace vx::ado
