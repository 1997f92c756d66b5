// TestStore.cpp - a test's store on either engine (see TestStore.h).
#include "host/testing/TestStore.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <stdexcept>

#include "host/HostDatabase.h"
#include "platform/ado/testing/PgTestServer.h"

namespace vx::host::testing {

namespace {

// The administrator's connection to the store's database on the server.
PGconn* ConnectAdmin(const ado::PgAddress& address) {
    const std::string conninfo = "host='" + address.host + "' port=" + std::to_string(address.port) +
                                 " dbname=vxstore user=vx_admin connect_timeout=30";
    PGconn* conn = PQconnectdb(conninfo.c_str());
    // The expectation only records a failure. The connection is returned either way, and the
    // caller must finish it.
    EXPECT_EQ(PQstatus(conn), CONNECTION_OK) << PQerrorMessage(conn);
    return conn;
}

} // namespace

// The name becomes part of the test's name, where gtest accepts only letters, digits and
// underscores.
std::string StoreEngineName(const ::testing::TestParamInfo<StoreEngine>& info) {
    return info.param == StoreEngine::Pg ? "pg" : "sqlite";
}

// gtest finds this overload through the enum's namespace and prints the word instead of the raw
// value.
void PrintTo(StoreEngine engine, std::ostream* os) { *os << (engine == StoreEngine::Pg ? "pg" : "sqlite"); }

// The reader's connection to the server, opened by the first read and kept
// for the later ones (a connection's start is most of a small read's cost).
struct TestStore::Reader {
    PGconn* conn = nullptr;
    ~Reader() {
        if (conn) PQfinish(conn);
    }
};

// The other program's connection: one of the two kept open.
struct TestStore::Other {
    sqlite3* file = nullptr;
    PGconn* server = nullptr;
    ~Other() {
        if (file) sqlite3_close(file);
        if (server) PQfinish(server);
    }
};

TestStore::TestStore(StoreEngine engine, std::filesystem::path folder) : engine_(engine) {
    if (engine_ == StoreEngine::Sqlite) {
        // Only the path is set here; no database file is made.
        file_ = std::move(folder) / "host.db";
        return;
    }
    server_ = std::make_unique<ado::testing::PgTestServer>();
    // The role is added before the database that names it.
    server_->AddRole("sa", StorePassword(""));
    server_->AddDatabase("vxstore", "sa");
}

TestStore::~TestStore() {
    // Both kept connections are closed before the server they may lead to goes away.
    reader_.reset();
    other_.reset();
    server_.reset();
}

std::string TestStore::Argument() const {
    // The embedded engine is named by its folder, not its file: a store file /tmp/a/host.db gives
    // /tmp/a.
    if (!OnServer()) return file_.parent_path().string();
    const ado::PgAddress address = server_->Address();
    return "pg:" + address.host + ":" + std::to_string(address.port);
}

std::optional<ado::PgAddress> TestStore::Address() const {
    if (!OnServer()) return std::nullopt;
    return server_->Address();
}

ado::testing::PgTestServer& TestStore::Server() {
    if (!server_) throw std::logic_error("the store is on the embedded engine: it has no server");
    return *server_;
}

// Gives every value as text, with NULL as "<null>" on both engines. A failed query is recorded as
// a test failure and yields the rows read so far, possibly none.
Table TestStore::Rows(const std::string& sql) const {
    Table rows;
    if (OnServer()) {
        if (!reader_) reader_ = std::make_unique<Reader>();
        PGconn*& conn = reader_->conn;
        // This catches a connection already known to be broken. A server lost since the last read
        // shows only once a query is sent, hence the second check after PQexec, which retries
        // once.
        if (!conn || PQstatus(conn) != CONNECTION_OK) {
            if (conn) PQfinish(conn);
            conn = ConnectAdmin(server_->Address());
        }
        PGresult* result = PQexec(conn, sql.c_str());
        if (PQstatus(conn) != CONNECTION_OK) {
            // The server went away since the last read (a test stopped or
            // restarted it): the read goes to the server as it is now.
            PQclear(result);
            PQfinish(conn);
            conn = ConnectAdmin(server_->Address());
            result = PQexec(conn, sql.c_str());
        }
        EXPECT_EQ(PQresultStatus(result), PGRES_TUPLES_OK) << PQerrorMessage(conn) << sql;
        for (int r = 0; r < PQntuples(result); ++r) {
            std::vector<std::string> row;
            for (int c = 0; c < PQnfields(result); ++c) {
                // PQgetvalue gives an empty string for NULL, so only PQgetisnull tells the two
                // apart.
                row.push_back(PQgetisnull(result, r, c) ? "<null>" : PQgetvalue(result, r, c));
            }
            rows.push_back(std::move(row));
        }
        PQclear(result);
        return rows;
    }
    sqlite3* db = nullptr;
    // Read-only, so a missing file fails the expectation instead of being created empty.
    EXPECT_EQ(sqlite3_open_v2(file_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK) << file_;
    // A read that meets another connection's lock waits up to 30 seconds before it reports busy.
    sqlite3_busy_timeout(db, 30000);
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db) << " " << sql;
    int step = SQLITE_DONE;
    // When the prepare failed, st is null and the loop is skipped. Otherwise step keeps the last
    // result, which tells a normal end from an error.
    while (st && (step = sqlite3_step(st)) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            const unsigned char* t = sqlite3_column_text(st, c);
            row.push_back(t ? reinterpret_cast<const char*>(t) : "<null>");
        }
        rows.push_back(std::move(row));
    }
    EXPECT_TRUE(!st || step == SQLITE_DONE) << sqlite3_errmsg(db) << " " << sql;
    // The statement goes first, since sqlite3_close refuses a connection that still has one.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

std::string TestStore::One(const std::string& sql) const {
    const Table rows = Rows(sql);
    return rows.empty() || rows.front().empty() ? std::string("<none>") : rows.front().front();
}

// The connection stays open between calls, so a BEGIN in one call keeps its transaction and locks
// until a later call ends it or CloseOther drops the connection.
void TestStore::Exec(const std::string& sql) {
    if (!other_) {
        other_ = std::make_unique<Other>();
        if (OnServer()) {
            other_->server = ConnectAdmin(server_->Address());
        } else {
            EXPECT_EQ(sqlite3_open(file_.c_str(), &other_->file), SQLITE_OK) << file_;
            sqlite3_busy_timeout(other_->file, 30000);
        }
    }
    if (other_->server) {
        PGresult* result = PQexec(other_->server, sql.c_str());
        const ExecStatusType status = PQresultStatus(result);
        // A statement that returns rows passes too, but its rows are dropped.
        EXPECT_TRUE(status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
            << PQerrorMessage(other_->server) << " " << sql;
        PQclear(result);
        return;
    }
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(other_->file, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK)
        << (err ? err : "") << " " << sql;
    // err is still null after a success, which sqlite3_free accepts.
    sqlite3_free(err);
}

// A transaction left open is rolled back as its connection closes. The next Exec opens a new one.
void TestStore::CloseOther() { other_.reset(); }

} // namespace vx::host::testing
