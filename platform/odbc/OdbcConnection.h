// OdbcConnection.h - the ODBC data sources of the UK communications
// library: connect to a DSN, run statements with text parameters, and read
// static results.
//
// Exports: OdbcResult, OdbcConnection, kDriverName.
//
// Model: a data source is the registry key HKLM
// "SOFTWARE\ODBC\ODBC.INI\<name>" (values "Server" and "Database"), resolved
// through the simulated server's master.db to a SQLite file of the system
// root; the login ("sa" and the library's password) is checked there first,
// because the SQLite driver checks nothing. The connection then goes through
// unixODBC with a DSN-less string naming the SQLite ODBC driver and the
// file, so no odbc.ini and no environment is involved and two roots in one
// process stay apart. Statements run as written (SQLite accepts the
// library's SQL unchanged). Text crosses the wide (UTF-16) calls and is
// stored as UTF-8; the library's texts are Windows-1252. A result is fetched
// whole when it opens, so its count is known before the first read.
// Failures raise vx::vb::VbError -2147467259 whose Description says what
// failed and the driver's own message; no caller relies on the number.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The C library's EOF macro would hide the member named EOF.
#ifdef EOF
#undef EOF
#endif

namespace vx::odbc {

// The driver unixODBC loads (the name the SQLite ODBC package registers).
inline constexpr const char* kDriverName = "SQLite3";

// A parameter value: text, or NULL.
using OdbcValue = std::optional<std::string>;

// A static, read-only result.
class OdbcResult {
public:
    OdbcResult() = default;
    OdbcResult(std::vector<std::string> names, std::vector<std::vector<OdbcValue>> rows);

    // Rows of the result; 0 for a statement without rows.
    long RecordCount() const { return static_cast<long>(rows_.size()); }
    bool EOF() const { return !open_ || position_ >= rows_.size(); }
    // Raises at EOF.
    void MoveNext();
    void Close();
    bool IsOpen() const { return open_; }

    // The value of the column `name` (ignoring case, the first of two
    // same-named columns) in the current row; nullopt for NULL. Raises for
    // an unknown name or when there is no current row.
    OdbcValue Field(const std::string& name) const;
    bool IsNull(const std::string& name) const { return !Field(name).has_value(); }
    const std::vector<std::string>& Names() const { return names_; }

private:
    std::vector<std::string> names_;
    std::vector<std::vector<OdbcValue>> rows_;
    size_t position_ = 0;
    bool open_ = false;
};

class OdbcConnection {
public:
    OdbcConnection();
    ~OdbcConnection();
    OdbcConnection(const OdbcConnection&) = delete;
    OdbcConnection& operator=(const OdbcConnection&) = delete;

    // Connects to the data source named by `dsn` ("EFTConsole" or
    // "DSN=EFTConsole"). Raises with a description when the data source, the
    // login or the catalogue is unknown; nothing is opened then.
    void Connect(const std::string& dsn, const std::string& user, const std::string& password);
    void Disconnect();
    bool IsConnected() const;
    // The file the data source resolved to.
    const std::filesystem::path& DatabaseFile() const { return file_; }

    // Runs a statement without rows, its "?" markers bound in order to
    // `params`.
    void Execute(const std::string& sql, const std::vector<OdbcValue>& params = {});
    // Runs a statement and fetches its rows whole.
    OdbcResult Open(const std::string& sql, const std::vector<OdbcValue>& params = {});

private:
    struct Handles;
    Handles* h_;
    std::filesystem::path file_;
};

} // namespace vx::odbc
