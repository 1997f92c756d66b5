// PgTestServer.h - a private PostgreSQL server for one test, benchmark or
// demo: its own data folder (under the temporary folder, or one the caller
// names), listening on a local socket in that folder only and, when asked,
// on a free port of the loopback address, stopped and removed with the
// object. The program vxpgserver (tools/vxpgserver.cpp) runs one for what
// starts it from outside (the demo).
//
// Exports: PgServerOptions, PgTestServer, PgTestsWanted.
//
// The data folder is a copy of a cluster made once per machine user and
// server version (initdb, kept under the temporary folder beside the tests'
// folders, made under a lock by the first test that needs it), so a test
// pays for a copy and a start, not an initdb. The server refuses to run as
// root: started by root, the server's programs run as the unprivileged user
// "nobody", which owns the data folder. The administrator role vx_admin
// reaches the server without a password through the socket only, which only
// its owner and root may open; every other role signs in with its password
// (SCRAM), through the socket or the loopback port. The server's programs
// are found through pg_config.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "platform/ado/PgSession.h"

namespace vx::ado::testing {

// Whether the tests of this process run on the server engine: the test
// runner sets VX_TEST_ENGINE=pg for the "pg" copies of the ADO tests.
bool PgTestsWanted();

struct PgServerOptions {
    // The server's folder, made anew (it must be missing or empty; the
    // server's user must be able to pass through the folders above it);
    // empty: a fresh folder under the temporary folder.
    std::filesystem::path folder;
    // Whether the server also listens on a free port of 127.0.0.1.
    bool loopback = false;
};

class PgTestServer {
public:
    // Starts the server; throws std::runtime_error naming what failed.
    explicit PgTestServer(const PgServerOptions& options = {});
    ~PgTestServer();
    PgTestServer(const PgTestServer&) = delete;
    PgTestServer& operator=(const PgTestServer&) = delete;

    // The socket folder and port to connect to.
    PgAddress Address() const;
    // The loopback address and port (with PgServerOptions::loopback).
    PgAddress LoopbackAddress() const;
    // The server's log: what it wrote to its standard output and error.
    std::filesystem::path LogFile() const;
    // Adds a role that signs in with `password`.
    void AddRole(const std::string& name, const std::string& password);
    // Adds a database owned by `owner`.
    void AddDatabase(const std::string& name, const std::string& owner);
    // Runs a text of the administrator's (a role's rights, a server setting).
    void Admin(const std::string& sql, const std::string& database = "postgres");
    // Stops the server at once, as a crash or a pulled cable would, for a
    // test of a lost connection: every process of the server is killed, so
    // a transaction in flight is neither committed nor rolled back by it;
    // what it committed before is kept.
    void Kill();
    // Starts the killed server again on its data folder, at the same
    // addresses: what it committed is there, what was in flight is not (its
    // crash recovery). Throws std::runtime_error as the constructor does.
    void Restart();

private:
    std::filesystem::path folder_;
    int port_ = 0;
    bool loopback_ = false;
    pid_t pid_ = -1;
};

} // namespace vx::ado::testing
