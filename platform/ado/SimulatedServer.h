// SimulatedServer.h - the database server the system believes it talks to:
// "master.db" in the system root lists its names, catalogues and logins.
//
// Exports: ServerDatabase, SimulatedServer.
//
// master.db holds three tables: servers(name) with the accepted Data Source
// names ("(local)", "." and "localhost" are always accepted), databases(name,
// file) mapping each catalogue to a SQLite file of the root, and
// logins(name, password, default_database). Names match ignoring case,
// passwords exactly. Passwords are kept as salted PBKDF2-SHA256 hashes,
// never in the clear. A fresh master.db lists "EFTInfo" (eftinfo.db) and
// "EFTReports" (eftreports.db); the store's own catalogue is added by whoever
// sets up the host's database (AddDatabase, file "host.db").
//
// A Data Source may also name a PostgreSQL server (AddPostgresServer, table
// server_addresses(name, host, port)): each catalogue is then the database
// of that server named as the catalogue in lower case (the login's name
// when none is given, as the server's own default), and the logins are the
// server's roles, their passwords checked by the server; master.db keeps
// neither.
//
// ODBC data sources are registry keys HKLM "SOFTWARE\ODBC\ODBC.INI\<name>"
// with the values "Server" and "Database", resolved here to the same files.
#pragma once

#include <filesystem>
#include <string>

#include "platform/ado/PgSession.h"

namespace vx::ado {

// A catalogue the open reached: its name as master.db writes it and its file,
// or, on a PostgreSQL server, the server and the database.
struct ServerDatabase {
    std::string catalog;
    std::filesystem::path file;
    bool onServer = false;  // a database of `server`, not a file
    PgAddress server;
    std::string database;
};

class SimulatedServer {
public:
    // <root>/master.db, created with its tables when missing.
    static std::filesystem::path MasterFile();

    static void AddServer(const std::string& name);
    // Names a PostgreSQL server as Data Source `name` (adds or replaces).
    static void AddPostgresServer(const std::string& name, const PgAddress& address);
    // `file` relative to the root (or absolute).
    static void AddDatabase(const std::string& name, const std::string& file);
    // Adds or replaces a login; the password is stored hashed.
    static void AddLogin(const std::string& name, const std::string& password, const std::string& defaultDatabase);

    // The open's checks, in this order: the server (else -2147467259), the
    // login (else -2147217843; an empty user fails too), the catalogue, which
    // defaults to the login's default database (else -2147467259). For a
    // PostgreSQL server only the server is looked up: the session's
    // connection makes the other checks.
    static ServerDatabase Connect(const std::string& dataSource, const std::string& user,
                                  const std::string& password, const std::string& catalog);

    // Resolves an ODBC data source name through the registry and connects as
    // Connect does; an unknown name raises -2147467259.
    static ServerDatabase ConnectDataSource(const std::string& dsn, const std::string& user,
                                            const std::string& password);

    // Defines an ODBC data source (the registry key Windows keeps for it).
    static void DefineDataSource(const std::string& dsn, const std::string& server, const std::string& database);
};

} // namespace vx::ado
