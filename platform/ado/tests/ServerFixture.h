// ServerFixture.h - a fresh root with a simulated server: login "sa", the
// store's catalogue "VxStore" in host.db, the data sources EFTConsole and
// EFTReports, and the clock fixed at 2024-05-01 10:00. When the tests run on
// the server engine (PgTestsWanted), "TILLSRV" is a private PostgreSQL server
// instead, with the role "sa" and its database "vxstore".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ado/Command.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "platform/ado/testing/PgTestServer.h"
#include "platform/files/testing/FreshRootTest.h"

namespace vx::ado::testing {

inline constexpr const char* kPassword = "Str0ng!pw";
inline constexpr const char* kStoreString =
    "Provider=SQLOLEDB.1;Persist Security Info=False;User ID=sa;Password=Str0ng!pw;Initial Catalog=VxStore;"
    "Data Source=TILLSRV;Connect Timeout=15;";

class ServerTest : public files::testing::FreshRootTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A connection opened with `text` (kStoreString by default).
    vb::Ref<Connection> Open(const std::string& text = kStoreString);
    // A prepared command on `connection` with one parameter per value, typed
    // by the value's kind, as the add-in builds them.
    vb::Ref<Command> Prepare(const vb::Ref<Connection>& connection, const std::string& text,
                             const std::vector<vb::Variant>& values = {});
    // Runs a text with values through a prepared command.
    vb::Ref<Recordset> Run(const vb::Ref<Connection>& connection, const std::string& text,
                           const std::vector<vb::Variant>& values = {}, std::int64_t* affected = nullptr);
    // Creates the host tables and their rows, and (with addIn) the add-in's.
    void SeedStore(const vb::Ref<Connection>& connection, bool addIn = true);
    // Every row of the current result, each value as CStr would show it
    // ("Null" for Null).
    static std::vector<std::vector<std::string>> Rows(const vb::Ref<Recordset>& rs);

    // Whether "TILLSRV" is a private PostgreSQL server.
    virtual bool OnServer() const { return PgTestsWanted(); }
    // The server "TILLSRV" names on the server engine; nullptr on SQLite.
    PgTestServer* Pg() const { return pg_.get(); }

private:
    std::unique_ptr<PgTestServer> pg_;
};

} // namespace vx::ado::testing
