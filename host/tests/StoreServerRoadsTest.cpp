// The card sale of each provider road of the demo with the till's store on
// a PostgreSQL server: the road's peers, set-up and sale as the demo plays
// them (scripts/demo-roads), the till seeded on the server; and the same
// road on the embedded engine, whose store must hold the same rows.
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "host/testing/DemoRoad.h"
#include "host/testing/TestStore.h"
#include "platform/files/testing/FreshRootTest.h"

namespace vx::host {
namespace {

namespace fs = std::filesystem;
using testing::StoreEngine;
using testing::Table;
using testing::TestStore;

// The tables a sale writes (the host's and the add-in's) and the add-in's
// settings its set-up and the road's may change.
constexpr const char* kSaleTables[] = {"Transaction", "TransactionEntry", "TenderEntry", "TaxEntry", "Journal",
                                       "TenderTotals", "Batch", "Item", "VxEFT_AccountHistory", "VxEFT_CorvaneTrans",
                                       "VxEFT_Configuration", "VxEFT_Settings"};

// A value as both engines' clients would show it alike: a number by its
// value, a date and time without the zeros of its fraction.
std::string Comparable(const std::string& value) {
    char* end = nullptr;
    const double number = std::strtod(value.c_str(), &end);
    if (!value.empty() && end && *end == '\0') {
        std::ostringstream out;
        out.precision(17);
        out << number;
        return out.str();
    }
    static const std::regex stamp(R"((\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)(\.\d*?)0*)");
    std::smatch m;
    if (std::regex_match(value, m, stamp)) return m[1].str() + (m[2].length() > 1 ? m[2].str() : "");
    return value;
}

class StoreServerRoadsTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        folder_ = files::testing::MakeTempFolder("vx-road-pg-");
        store_ = std::make_unique<TestStore>(StoreEngine::Pg, folder_);
    }
    void TearDown() override {
        store_.reset();
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }

    fs::path folder_;
    std::unique_ptr<TestStore> store_;
};

// Every sale the road's till posted is in the server's store once, paid by
// a card tender with its approval code, and the store holds what the same
// road leaves in a till's own file; the till keeps no store of its own.
TEST_P(StoreServerRoadsTest, TheRoadsCardSalePostsOnTheServerAsInTheTillsOwnFile) {
    testing::DemoRoad road(GetParam(), folder_);
    const testing::VxposRun sale = road.Play({"--store", store_->Argument()});
    ASSERT_EQ(sale.status, 0) << sale.output;
    EXPECT_FALSE(sale.Shows("FAILED")) << sale.output;
    const auto at = sale.output.rfind("posted:");
    ASSERT_NE(at, std::string::npos) << sale.output;
    std::istringstream line(sale.output.substr(at + 7, sale.output.find('\n', at) - at - 7));
    std::size_t posted = 0;
    for (std::string number; line >> number && number != "none";) ++posted;
    ASSERT_GT(posted, 0u) << sale.output;
    const std::string count = std::to_string(posted);
    EXPECT_EQ(store_->Rows("SELECT COUNT(*), COUNT(DISTINCT \"TransactionNumber\") FROM \"Transaction\""),
              (Table{{count, count}}));
    EXPECT_EQ(store_->Rows("SELECT COUNT(DISTINCT T.\"TransactionNumber\") FROM \"Transaction\" T JOIN \"TenderEntry\" E "
                           "ON E.\"TransactionNumber\" = T.\"TransactionNumber\" WHERE E.\"CreditCardApprovalCode\" <> ''"),
              (Table{{count}}))
        << ::testing::PrintToString(store_->Rows("SELECT \"TransactionNumber\", \"Description\", \"Amount\", "
                                                 "\"CreditCardApprovalCode\" FROM \"TenderEntry\""))
        << sale.output;
    EXPECT_FALSE(fs::exists(road.Root() / "host.db"));

    // The same road on the embedded engine, the store the till's own file:
    // the server's store holds what it holds, value for value (but a row
    // version, which each engine draws at random).
    testing::DemoRoad embedded(GetParam(), folder_ / "embedded");
    const testing::VxposRun same = embedded.Play({});
    ASSERT_EQ(same.status, 0) << same.output;
    TestStore file(StoreEngine::Sqlite, embedded.Root());
    // Each table's columns on the server, read at once.
    std::string names;
    for (const char* table : kSaleTables) names += (names.empty() ? "'" : ", '") + std::string(table) + "'";
    std::map<std::string, std::string> columnsOf;
    for (const auto& column : store_->Rows("SELECT table_name, column_name FROM information_schema.columns "
                                           "WHERE table_name IN (" + names + ") AND domain_name IS DISTINCT FROM "
                                           "'vx_rowversion' ORDER BY table_name, ordinal_position")) {
        std::string& columns = columnsOf[column[0]];
        columns += (columns.empty() ? "\"" : ", \"") + column[1] + "\"";
    }
    for (const char* table : kSaleTables) {
        SCOPED_TRACE(table);
        const std::string& columns = columnsOf[table];
        ASSERT_FALSE(columns.empty());
        const std::string select = "SELECT " + columns + " FROM \"" + table + "\" ORDER BY 1";
        Table server = store_->Rows(select);
        Table own = file.Rows(select);
        for (Table* rows : {&server, &own}) {
            for (auto& row : *rows) {
                for (auto& value : row) value = Comparable(value);
            }
        }
        EXPECT_EQ(server, own) << columns;
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, StoreServerRoadsTest,
                         ::testing::Values("uk", "uklink", "uksocket", "ukterm", "spain", "mpsb", "aus", "pccharge",
                                           "icverify", "za", "nz"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace
} // namespace vx::host
