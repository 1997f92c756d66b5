// OdbcConnection.cpp - data sources over unixODBC and the SQLite ODBC
// driver (see OdbcConnection.h).
#include "platform/odbc/OdbcConnection.h"

#include <sql.h>
#include <sqlext.h>
#include <sys/stat.h>

#include <cctype>
#include <fcntl.h>
#include <unistd.h>

#include "platform/ado/AdoErrors.h"
#include "platform/ado/SimulatedServer.h"
#include "platform/vb/VbError.h"
#include "platform/vb/Windows1252.h"

namespace vx::odbc {

namespace {

// Runs SQL against a data source through the ODBC C interface and returns results as plain
// in-memory rows. Connect turns a data source name into a database file and opens it; Execute and
// Open need that connection and share Run, which prepares, binds and executes one statement. Open
// then copies the column names and all rows into an OdbcResult, which no longer depends on the
// statement. Text passes through Widen on its way to the driver and through Narrow on its way
// back, and detected failures leave through Fail.
constexpr const char* kSource = "Vx ODBC";

// Failures raised here share one error number, so only the text tells them apart. As it never
// returns, functions such as Field can end with it.
[[noreturn]] void Fail(const std::string& what) { throw vb::VbError(ado::kErrUnspecified, kSource, what); }

// Windows-1252 to UTF-16 (through UTF-8).
std::vector<SQLWCHAR> Widen(const std::string& cp1252) {
    std::string u = vb::Utf8FromWindows1252(cp1252);
    std::vector<SQLWCHAR> out;
    for (size_t i = 0; i < u.size();) {
        auto b = static_cast<unsigned char>(u[i]);
        char32_t cp;
        int n;
        if (b < 0x80) { cp = b; n = 1; }
        else if (b < 0xE0) { cp = b & 0x1F; n = 2; }
        else { cp = b & 0x0F; n = 3; }
        for (int k = 1; k < n && i + static_cast<size_t>(k) < u.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(u[i + static_cast<size_t>(k)]) & 0x3F);
        out.push_back(static_cast<SQLWCHAR>(cp));
        i += static_cast<size_t>(n);
    }
    // The terminator is part of the vector's size. Calls with SQL_NTS rely on it, and Run
    // subtracts it when it computes lengths.
    out.push_back(0);
    return out;
}

// UTF-16 to Windows-1252 (through UTF-8); outside 1252 becomes "?".
std::string Narrow(const SQLWCHAR* w, size_t count) {
    std::string u;
    for (size_t i = 0; i < count; ++i) {
        char32_t cp = w[i];
        // Joins a surrogate pair into one code point, so it yields one "?" and not two: D83D DE00
        // becomes 0x1F600. The bound on i keeps a high surrogate at the very end from reading past
        // the input.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < count) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (w[i + 1] - 0xDC00);
            ++i;
        }
        if (cp < 0x80) u += static_cast<char>(cp);
        else if (cp < 0x800) {
            u += static_cast<char>(0xC0 | (cp >> 6));
            u += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            u += static_cast<char>(0xE0 | (cp >> 12));
            u += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            u += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            u += '?';
        }
    }
    return vb::Windows1252FromUtf8(u);
}

// The driver's diagnostics of a failed call, as one line.
std::string Diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
    std::string out;
    SQLWCHAR state[6], msg[1024];
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    // Diagnostic records are numbered from 1, and a failed call can leave several; they are joined
    // with "; ". The handle must still be allocated, so callers collect this text before freeing
    // it.
    for (SQLSMALLINT i = 1; SQLGetDiagRecW(type, handle, i, state, &native, msg, 1024, &len) == SQL_SUCCESS; ++i) {
        if (!out.empty()) out += "; ";
        out += "[" + Narrow(state, 5) + "] " + Narrow(msg, static_cast<size_t>(len < 1024 ? len : 1023));
    }
    return out.empty() ? "no diagnostics" : out;
}

} // namespace

// ---- OdbcResult -----------------------------------------------------------

OdbcResult::OdbcResult(std::vector<std::string> names, std::vector<std::vector<OdbcValue>> rows)
    : names_(std::move(names)), rows_(std::move(rows)), open_(true) {}

void OdbcResult::MoveNext() {
    // Stepping is allowed only from a current row, so position_ cannot run past the end of the
    // rows.
    if (EOF()) Fail("MoveNext: no current row");
    ++position_;
}

void OdbcResult::Close() {
    open_ = false;
    rows_.clear();
}

OdbcValue OdbcResult::Field(const std::string& name) const {
    if (EOF()) Fail("Field " + name + ": no current row");
    // Names match without regard to case, and the first match wins if the query returns duplicate
    // names. A NULL comes back as an empty optional, which is different from an empty string.
    for (size_t i = 0; i < names_.size(); ++i)
        if (vb::EqualNoCase1252(names_[i], name)) return rows_[position_][i];
    Fail("Field " + name + ": no such column");
}

// ---- OdbcConnection ---------------------------------------------------------

struct OdbcConnection::Handles {
    // The connection handle belongs to the environment and is freed before it. connected is true
    // only from a successful SQLDriverConnectW until Disconnect, while the handles may briefly
    // exist without it.
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    bool connected = false;
};

OdbcConnection::OdbcConnection() : h_(new Handles) {}

OdbcConnection::~OdbcConnection() {
    // Needs h_, so it runs before the delete; it also works when nothing was ever connected.
    Disconnect();
    delete h_;
}

bool OdbcConnection::IsConnected() const { return h_->connected; }

void OdbcConnection::Connect(const std::string& dsnText, const std::string& user, const std::string& password) {
    if (h_->connected) Disconnect();
    std::string dsn = dsnText;
    // Accepts a bare name or a "DSN=" prefix in any case, and the next line drops trailing
    // semicolons and blanks: "dsn=Sales; " becomes "Sales".
    if (dsn.size() > 4 && vb::EqualNoCase1252(dsn.substr(0, 4), "DSN=")) dsn = dsn.substr(4);
    while (!dsn.empty() && (dsn.back() == ';' || dsn.back() == ' ')) dsn.pop_back();
    ado::ServerDatabase db;
    // Lookup errors are raised again with the data source's name, so callers see the same source
    // and number as for other failures here.
    try {
        db = ado::SimulatedServer::ConnectDataSource(dsn, user, password);
    } catch (const vb::VbError& e) {
        Fail("Cannot connect to data source " + dsn + ": " + e.Description());
    }
    // The file is made owner-only before the driver may create it.
    if (!std::filesystem::exists(db.file)) {
        // O_CREAT with mode 0600 makes an empty file that only the owner can read or write. If
        // that fails nothing is raised here, and the outcome of the driver's own open counts.
        int fd = ::open(db.file.c_str(), O_CREAT | O_WRONLY, 0600);
        if (fd >= 0) ::close(fd);
    }
    if (SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h_->env) != SQL_SUCCESS) Fail("Cannot allocate an ODBC environment");
    // The ODBC version has to be set before a connection handle can be allocated from the
    // environment.
    SQLSetEnvAttr(h_->env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (SQLAllocHandle(SQL_HANDLE_DBC, h_->env, &h_->dbc) != SQL_SUCCESS) {
        // Frees and resets what was already allocated, so the object is back in its unconnected
        // state when the error leaves.
        SQLFreeHandle(SQL_HANDLE_ENV, h_->env);
        h_->env = SQL_NULL_HENV;
        Fail("Cannot allocate an ODBC connection");
    }
    std::string text = std::string("DRIVER=") + kDriverName + ";Database=" + db.file.string() + ";Timeout=30000;";
    auto wide = Widen(text);
    // The driver must not open a dialog, so everything it needs has to be in the connection
    // string. SQL_NTS makes it read up to the zero that Widen appended.
    SQLRETURN rc = SQLDriverConnectW(h_->dbc, nullptr, wide.data(), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        // Read before the handles are freed, because the diagnostics live in the connection
        // handle.
        std::string diag = Diagnostics(SQL_HANDLE_DBC, h_->dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, h_->dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, h_->env);
        h_->dbc = SQL_NULL_HDBC;
        h_->env = SQL_NULL_HENV;
        Fail("Cannot open data source " + dsn + ": " + diag);
    }
    h_->connected = true;
    // Set only on success: after a failed Connect, file_ keeps its previous value.
    file_ = db.file;
}

void OdbcConnection::Disconnect() {
    // The order matters: disconnect, then free the connection, then its environment. Resetting the
    // handles afterwards makes a second call do nothing, which the destructor relies on after an
    // explicit Disconnect.
    if (h_->connected) SQLDisconnect(h_->dbc);
    if (h_->dbc != SQL_NULL_HDBC) SQLFreeHandle(SQL_HANDLE_DBC, h_->dbc);
    if (h_->env != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, h_->env);
    h_->dbc = SQL_NULL_HDBC;
    h_->env = SQL_NULL_HENV;
    h_->connected = false;
}

namespace {

// A statement handle freed on every way out.
struct Statement {
    SQLHSTMT h = SQL_NULL_HSTMT;
    ~Statement() {
        if (h != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, h);
    }
};

// Prepares, binds and runs `sql` on `st`.
void Run(SQLHDBC dbc, Statement& st, const std::string& sql, const std::vector<OdbcValue>& params,
         std::vector<std::vector<SQLWCHAR>>& buffers, std::vector<SQLLEN>& lengths) {
    // The handle is stored in the caller's Statement, so it is freed even when one of the Fail
    // calls below throws.
    if (SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st.h) != SQL_SUCCESS) Fail("Cannot allocate a statement for: " + sql);
    auto text = Widen(sql);
    if (!SQL_SUCCEEDED(SQLPrepareW(st.h, text.data(), SQL_NTS)))
        Fail("Cannot prepare \"" + sql + "\": " + Diagnostics(SQL_HANDLE_STMT, st.h));
    buffers.reserve(params.size());
    // Sized in full before the loop, because the driver keeps &lengths[i] until SQLExecute and a
    // later reallocation would leave it dangling. The caller owns both vectors, so they outlive
    // this function.
    lengths.resize(params.size());
    for (size_t i = 0; i < params.size(); ++i) {
        // NULL is signalled by the length alone; the single zero merely gives the driver a valid
        // buffer address.
        buffers.push_back(params[i] ? Widen(*params[i]) : std::vector<SQLWCHAR>{0});
        auto& buf = buffers.back();
        // Lengths are in bytes without the terminator: "abc" has a buffer of 4 units, so (4 - 1) *
        // 2 = 6 with two-byte units.
        lengths[i] = params[i] ? static_cast<SQLLEN>((buf.size() - 1) * sizeof(SQLWCHAR)) : SQL_NULL_DATA;
        // The column size is in characters and at least 1, since empty text and NULL would
        // otherwise give 0.
        SQLULEN column = buf.size() > 1 ? buf.size() - 1 : 1;
        if (!SQL_SUCCEEDED(SQLBindParameter(st.h, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_WCHAR,
                                            SQL_WVARCHAR, column, 0, buf.data(),
                                            static_cast<SQLLEN>(buf.size() * sizeof(SQLWCHAR)), &lengths[i])))
            Fail("Cannot bind parameter " + std::to_string(i + 1) + " of \"" + sql + "\": " +
                 Diagnostics(SQL_HANDLE_STMT, st.h));
    }
    SQLRETURN rc = SQLExecute(st.h);
    // SQL_NO_DATA is no failure: an UPDATE or DELETE that touches no row returns it.
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA)
        Fail("Cannot run \"" + sql + "\": " + Diagnostics(SQL_HANDLE_STMT, st.h));
}

} // namespace

void OdbcConnection::Execute(const std::string& sql, const std::vector<OdbcValue>& params) {
    if (!h_->connected) Fail("Execute: the data source is not connected");
    Statement st;
    std::vector<std::vector<SQLWCHAR>> buffers;
    std::vector<SQLLEN> lengths;
    // Any rows the statement produces are dropped when st is destroyed.
    Run(h_->dbc, st, sql, params, buffers, lengths);
}

OdbcResult OdbcConnection::Open(const std::string& sql, const std::vector<OdbcValue>& params) {
    if (!h_->connected) Fail("Open: the data source is not connected");
    Statement st;
    std::vector<std::vector<SQLWCHAR>> buffers;
    std::vector<SQLLEN> lengths;
    Run(h_->dbc, st, sql, params, buffers, lengths);
    SQLSMALLINT cols = 0;
    SQLNumResultCols(st.h, &cols);
    std::vector<std::string> names;
    for (SQLSMALLINT c = 1; c <= cols; ++c) {
        SQLWCHAR name[256];
        SQLSMALLINT len = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        SQLDescribeColW(st.h, static_cast<SQLUSMALLINT>(c), name, 256, &len, &type, &size, &digits, &nullable);
        // len is the name's full length even if it did not fit, so it is limited to the 255
        // characters that the buffer can hold beside the terminator.
        names.push_back(Narrow(name, static_cast<size_t>(len < 256 ? len : 255)));
    }
    std::vector<std::vector<OdbcValue>> rows;
    // A statement without result columns has nothing to fetch; it gives a result with no names and
    // no rows.
    while (cols > 0) {
        SQLRETURN rc = SQLFetch(st.h);
        if (rc == SQL_NO_DATA) break;
        if (!SQL_SUCCEEDED(rc)) Fail("Cannot fetch from \"" + sql + "\": " + Diagnostics(SQL_HANDLE_STMT, st.h));
        std::vector<OdbcValue> row;
        for (SQLSMALLINT c = 1; c <= cols; ++c) {
            std::vector<SQLWCHAR> value;
            SQLWCHAR chunk[512];
            SQLLEN got = 0;
            bool null = false;
            for (;;) {
                // Long values come in pieces, each call continuing where the last one stopped. The
                // loop ends at SQL_SUCCESS, at SQL_NO_DATA or at a NULL.
                rc = SQLGetData(st.h, static_cast<SQLUSMALLINT>(c), SQL_C_WCHAR, chunk, sizeof chunk, &got);
                if (rc == SQL_NO_DATA) break;
                if (!SQL_SUCCEEDED(rc))
                    Fail("Cannot read column " + names[static_cast<size_t>(c - 1)] + ": " +
                         Diagnostics(SQL_HANDLE_STMT, st.h));
                // Must be tested before got is used as a size, as the NULL marker is negative.
                if (got == SQL_NULL_DATA) {
                    null = true;
                    break;
                }
                // The driver ends each piece with a zero, so 512 units carry 511 characters. got
                // is what remained before the call: for 1000 characters the first call says 2000
                // bytes and 511 are taken, the second says 978 bytes and the last 489 follow.
                size_t capacity = sizeof chunk / sizeof(SQLWCHAR) - 1;
                size_t n = got == SQL_NO_TOTAL || static_cast<size_t>(got) / sizeof(SQLWCHAR) > capacity
                               ? capacity
                               : static_cast<size_t>(got) / sizeof(SQLWCHAR);
                value.insert(value.end(), chunk, chunk + n);
                if (rc == SQL_SUCCESS) break;  // SQL_SUCCESS_WITH_INFO: more to come
            }
            // Converted only once the value is complete, so a surrogate pair split between two
            // pieces is still joined.
            if (null) row.push_back(std::nullopt);
            else row.push_back(Narrow(value.data(), value.size()));
        }
        rows.push_back(std::move(row));
    }
    return OdbcResult(std::move(names), std::move(rows));
}

} // namespace vx::odbc
