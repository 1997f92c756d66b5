// AddInDatabaseTest.h - the fixture of the tests that run the catalogue's
// texts on a database: a fresh root (EftTest) with the sample store's host
// tables in the schema under test in host.db (or on the PostgreSQL server a
// test names), the store's connection open, and the catalogue created.
//
// Old databases are built from the catalogue's own creation texts with the
// definitions of the columns a later version added cut out, so they differ
// from a current database in those columns only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "eft/data/clsSQL.h"
#include "eft/testing/EftTest.h"
#include "host/HostContext.h"
#include "platform/ado/Command.h"
#include "platform/ado/Connection.h"
#include "platform/ado/PgSession.h"
#include "platform/ado/Recordset.h"
#include "platform/vb/Variant.h"

namespace vx::eft::testing {

class AddInDatabaseTest : public EftTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The host schema the store is seeded with.
    virtual host::Schema StoreSchema() const { return host::Schema::Classic; }
    // The PostgreSQL server the store is seeded on (its Data Source then
    // host::kStoreServerSource); none: the root's own host.db.
    virtual std::optional<ado::PgAddress> StoreServer() const { return std::nullopt; }
    // The Data Source of the store: "(local)" or the server's.
    std::string StoreDataSource() const;

    // The nine creation texts in table order.
    std::vector<std::string> CreationTexts() const;
    // The nine drop texts in table order.
    std::vector<std::string> DropTexts() const;
    // The nine existence tests in table order.
    std::vector<std::string> ExistenceTexts() const;

    // Runs `texts` as one transaction; rolls back and rethrows on failure.
    void RunTransaction(const std::vector<std::string>& texts);
    // Creates the add-in's nine tables, leaving out the column definitions
    // that start with any of `missing` ("[APR]"); "Table.[Column]" leaves it
    // out of that table only ("VxEFT_CorvaneTrans.[RegisterID]").
    void CreateTables(const std::vector<std::string>& missing = {});
    // Creates the outside stored-card table.
    void CreateStoredCardTable();

    // Runs `text` through a prepared command with one parameter per value,
    // in order, typed by the value's kind as the add-in's commands are.
    vb::Ref<ado::Recordset> Run(const std::string& text, const std::vector<vb::Variant>& values = {},
                                std::int64_t* affected = nullptr);
    // Every row of `text`'s first result, each value as CStr shows it
    // ("Null" for Null).
    std::vector<std::vector<std::string>> Rows(const std::string& text, const std::vector<vb::Variant>& values = {});
    // The column names of `table`, in order.
    std::vector<std::string> ColumnNames(const std::string& table);
    // True when `text` runs without an error.
    bool Succeeds(const std::string& text);

    vb::Ref<ado::Connection> db_;
    vb::Ref<clsSQL> sql_;
};

} // namespace vx::eft::testing
