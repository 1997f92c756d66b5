// TestStore.h - the store database of a test's tills on either engine, for
// the tests that run once on each: the file host.db of a folder (the
// embedded engine), or the database "vxstore" of a private PostgreSQL server
// of the test's own (the server engine), which the tills reach through
// their Data Source alone.
//
// Exports: StoreEngine, kStoreEngines, StoreEngineName, PrintTo, TestStore, Table.
//
// A test reads the store as another program would, on a connection of its
// own with the engine's own client (not through the system's T-SQL), so a
// fault of the translation cannot hide itself in the check. The texts it
// reads are plain SQL both engines take alike: every table and column name
// in double quotes, spelled as the tables spell them ("Transaction",
// "Count"). What another register or program does to the store (holding it,
// refusing a row) is the engine's own text, given per engine by the test.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ado/PgSession.h"

namespace vx::ado::testing {
class PgTestServer;
}

namespace vx::host::testing {

enum class StoreEngine { Sqlite, Pg };

// The engines a parametrised store test runs on.
inline const auto kStoreEngines = ::testing::Values(StoreEngine::Sqlite, StoreEngine::Pg);

// A test's name part for its engine: "sqlite" or "pg" (the tests named
// ".../pg" carry the CTest label "pg").
std::string StoreEngineName(const ::testing::TestParamInfo<StoreEngine>& info);
// How a test shows the engine: its name part.
void PrintTo(StoreEngine engine, std::ostream* os);

using Table = std::vector<std::vector<std::string>>;

class TestStore {
public:
    // The store of `engine`: on the embedded engine the file host.db of
    // `folder` (made by the first till seeded on it); on the server engine
    // a server started now, with the store's role "sa" (signing in with the
    // store password, HostDatabase.h) and its database "vxstore". Throws
    // std::runtime_error when the server does not start.
    TestStore(StoreEngine engine, std::filesystem::path folder);
    ~TestStore();
    TestStore(const TestStore&) = delete;
    TestStore& operator=(const TestStore&) = delete;

    StoreEngine Engine() const { return engine_; }
    bool OnServer() const { return engine_ == StoreEngine::Pg; }
    // vxpos's --store value for the tills of this store.
    std::string Argument() const;
    // Where the server listens (the server engine only).
    std::optional<ado::PgAddress> Address() const;
    // The server itself, to stop, restart or set up (the server engine
    // only; a test's fault otherwise).
    ado::testing::PgTestServer& Server();

    // Every row of `sql`, each value as text ("<null>" for Null), read on a
    // connection of its own (on the server one kept open from read to read,
    // in no transaction, so each read sees what is committed when it runs;
    // opened again when the server went away since); a text the engine
    // refuses fails the test.
    Table Rows(const std::string& sql) const;
    // The one value of `sql` ("<none>" without a row).
    std::string One(const std::string& sql) const;
    // Runs `sql` (one or more statements of the engine's own) on the other
    // program's connection, which stays open between calls as another
    // register's would: a transaction it begins stays open until a later
    // call ends it. A text the engine refuses fails the test.
    void Exec(const std::string& sql);
    // Ends the other program's connection (a transaction it left open is
    // rolled back).
    void CloseOther();

private:
    struct Reader;
    struct Other;
    StoreEngine engine_;
    std::filesystem::path file_;
    std::unique_ptr<ado::testing::PgTestServer> server_;
    mutable std::unique_ptr<Reader> reader_;
    std::unique_ptr<Other> other_;
};

} // namespace vx::host::testing
