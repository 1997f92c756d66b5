// The store's database on a PostgreSQL server: tills on roots of their own
// set up on the server by vxpos and selling at once, each reaching the store
// by its connection settings alone.
#include <libpq-fe.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/HostDatabase.h"
#include "host/tests/VxposRun.h"
#include "platform/ado/testing/PgTestServer.h"
#include "platform/files/testing/FreshRootTest.h"
#include "platform/kernel/testing/ProgramProcess.h"

namespace vx::host {
namespace {

namespace fs = std::filesystem;

class StoreServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = files::testing::MakeTempFolder("vx-store-pg-");
        server_ = std::make_unique<ado::testing::PgTestServer>();
        server_->AddRole("sa", StorePassword(""));
        server_->AddDatabase("vxstore", "sa");
    }
    void TearDown() override {
        server_.reset();
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    fs::path Till(int n) const { return folder_ / ("till" + std::to_string(n)); }
    std::string StoreValue() const {
        const ado::PgAddress address = server_->Address();
        return "pg:" + address.host + ":" + std::to_string(address.port);
    }
    // Seeds till `n` on the server's store, the host's part only or with
    // the add-in's.
    testing::VxposRun Join(int n, bool hostOnly = true) {
        fs::create_directories(Till(n));
        std::vector<std::string> args = {"--root", Till(n).string(), "--seed", "classic", "--register",
                                         std::to_string(n), "--store", StoreValue()};
        if (hostOnly) args.push_back("--host-only");
        return testing::RunVxpos(Till(n), args);
    }
    fs::path Script(int n, const std::string& text) {
        const fs::path file = folder_ / ("sales" + std::to_string(n) + ".txt");
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }
    // The store's rows, read by the server's administrator.
    std::vector<std::vector<std::string>> Rows(const std::string& sql) {
        const ado::PgAddress address = server_->Address();
        const std::string conninfo = "host='" + address.host + "' port=" + std::to_string(address.port) +
                                     " dbname=vxstore user=vx_admin";
        PGconn* conn = PQconnectdb(conninfo.c_str());
        std::vector<std::vector<std::string>> rows;
        EXPECT_EQ(PQstatus(conn), CONNECTION_OK) << PQerrorMessage(conn);
        PGresult* result = PQexec(conn, sql.c_str());
        EXPECT_EQ(PQresultStatus(result), PGRES_TUPLES_OK) << PQerrorMessage(conn) << sql;
        for (int r = 0; r < PQntuples(result); ++r) {
            std::vector<std::string> row;
            for (int c = 0; c < PQnfields(result); ++c) {
                row.push_back(PQgetisnull(result, r, c) ? "<null>" : PQgetvalue(result, r, c));
            }
            rows.push_back(std::move(row));
        }
        PQclear(result);
        PQfinish(conn);
        return rows;
    }

    fs::path folder_;
    std::unique_ptr<ado::testing::PgTestServer> server_;
};

// Three tills on three roots sell at once on one server store: each sale
// posted once with its own number, each register's batch holding its own
// sales, and no store file on any root.
TEST_F(StoreServerTest, TillsOnTheirOwnRootsSellAtOnceOnOneServerStore) {
    constexpr int kRegisters = 3;
    constexpr int kSales = 20;
    for (int n = 1; n <= kRegisters; ++n) {
        SCOPED_TRACE(n);
        const auto run = Join(n);
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_FALSE(fs::exists(Till(n) / "host.db"));
    }
    // Seeding a till again is the same store; another server is refused.
    auto again = Join(2);
    EXPECT_EQ(again.status, 0) << again.output;
    again = testing::RunVxpos(Till(2), {"--root", Till(2).string(), "--seed", "classic", "--host-only", "--register",
                                        "2", "--store", "pg:" + server_->Address().host + ":1"});
    EXPECT_EQ(again.status, 1) << again.output;
    EXPECT_NE(again.output.find("nothing was changed"), std::string::npos) << again.output;
    // Nor can it take a store folder or its own files instead.
    for (const std::vector<std::string>& store :
         {std::vector<std::string>{"--store", (folder_ / "files").string()}, std::vector<std::string>{}}) {
        std::vector<std::string> args = {"--root", Till(2).string(), "--seed", "classic", "--host-only", "--register", "2"};
        args.insert(args.end(), store.begin(), store.end());
        again = testing::RunVxpos(Till(2), args);
        EXPECT_EQ(again.status, 1) << again.output;
        EXPECT_NE(again.output.find("is on the server"), std::string::npos) << again.output;
    }
    EXPECT_FALSE(fs::exists(folder_ / "files" / "host.db"));

    std::string sales;
    for (int i = 0; i < kSales; ++i) {
        // 20.00, or 32.75 (the chocolate taxed 10%) paid 50.00 with 17.25 change.
        sales += i % 2 ? "sale\n item 1001\n tender Cash 20\nend\n" : "sale\n item 1002\n item 3001\n tender Cash 50\nend\n";
    }
    std::vector<std::unique_ptr<kernel::testing::ProgramProcess>> tills;
    for (int n = 1; n <= kRegisters; ++n) {
        tills.push_back(std::make_unique<kernel::testing::ProgramProcess>(
            std::vector<std::string>{VX_VXPOS, "--root", Till(n).string(), "--script", Script(n, sales).string()},
            Till(n)));
    }
    std::set<std::string> numbers;
    for (int n = 1; n <= kRegisters; ++n) {
        auto& till = *tills[static_cast<std::size_t>(n - 1)];
        EXPECT_EQ(till.Wait(std::chrono::seconds(120)), 0) << "till " << n << ":\n" << till.Output() << till.Errors();
        const std::string out = till.Output();
        EXPECT_EQ(out.find("FAILED"), std::string::npos) << out;
        const auto at = out.rfind("posted:");
        ASSERT_NE(at, std::string::npos) << out;
        std::istringstream posted(out.substr(at + 7, out.find('\n', at) - at - 7));
        int count = 0;
        for (std::string number; posted >> number; ++count) {
            EXPECT_TRUE(numbers.insert(number).second) << "sale " << number << " posted twice";
        }
        EXPECT_EQ(count, kSales) << "till " << n;
    }
    const std::string total = std::to_string(kRegisters * kSales);
    EXPECT_EQ(Rows("SELECT COUNT(*), COUNT(DISTINCT \"TransactionNumber\") FROM \"Transaction\""),
              (std::vector<std::vector<std::string>>{{total, total}}));
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM \"Journal\""), (std::vector<std::vector<std::string>>{{total}}));
    // Each batch's totals are its own sales': 10 x 20.00 and 10 x 32.75.
    const auto batches = Rows(
        "SELECT b.\"BatchNumber\", COUNT(t.\"TransactionNumber\"), SUM(t.\"Total\"), b.\"TotalTendered\", "
        "b.\"TotalChange\", (SELECT \"Shift\" FROM \"TenderTotals\" tt WHERE tt.\"BatchNumber\" = b.\"BatchNumber\" "
        "AND tt.\"TenderID\" = 1), (SELECT \"Count\" FROM \"TenderTotals\" tt WHERE tt.\"BatchNumber\" = "
        "b.\"BatchNumber\" AND tt.\"TenderID\" = 1) FROM \"Batch\" b JOIN \"Transaction\" t ON "
        "t.\"BatchNumber\" = b.\"BatchNumber\" GROUP BY b.\"BatchNumber\", b.\"TotalTendered\", b.\"TotalChange\"");
    ASSERT_EQ(batches.size(), static_cast<std::size_t>(kRegisters));
    for (const auto& b : batches) {
        SCOPED_TRACE(b[0]);
        EXPECT_EQ(b[1], "20");
        EXPECT_DOUBLE_EQ(std::stod(b[2]), 527.5);
        EXPECT_DOUBLE_EQ(std::stod(b[3]), 527.5);
        EXPECT_DOUBLE_EQ(std::stod(b[4]), 172.5);
        EXPECT_DOUBLE_EQ(std::stod(b[5]), 527.5);
        EXPECT_EQ(b[6], "30");
    }
}

// A till whose store cannot be reached at its start (the server stopped,
// or the server refusing the till's password) ends non-zero naming the
// failed open, before any hook runs, with nothing of the sale written.
TEST_F(StoreServerTest, AStoreThatCannotBeReachedFailsTheTillsStartWritingNothing) {
    struct Case {
        const char* name;
        bool stopServer;
        const char* error;
    };
    const Case cases[] = {
        {"a wrong password", false, "-2147217843"},
        {"a stopped server", true, "-2147467259"},
    };
    const auto seeded = Join(1, false);
    ASSERT_EQ(seeded.status, 0) << seeded.output;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stopServer) {
            server_->Kill();
        } else {
            server_->Admin("ALTER ROLE sa PASSWORD 'not the store password'");
        }
        const auto run = testing::RunVxpos(Till(1), {"--root", Till(1).string(), "--script",
                                                     Script(1, "sale\n item 1001\n tender Cash 20\nend\n").string()});
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find("vxpos: error " + std::string(c.error)), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("hook:"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find(StorePassword("")), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("posted"), std::string::npos) << run.output;
        EXPECT_FALSE(fs::exists(Till(1) / "printers" / "Receipt1.spool") &&
                     fs::file_size(Till(1) / "printers" / "Receipt1.spool") > 0);
        EXPECT_FALSE(fs::exists(Till(1) / "host.db"));
        if (!c.stopServer) {
            EXPECT_EQ(Rows("SELECT (SELECT COUNT(*) FROM \"Transaction\"), (SELECT COUNT(*) FROM "
                           "\"TransactionReservation\"), (SELECT COUNT(*) FROM \"Journal\"), (SELECT \"Quantity\" "
                           "FROM \"Item\" WHERE \"ItemLookupCode\" = '1001')"),
                      (std::vector<std::vector<std::string>>{{"0", "0", "0", "100"}}));
        }
    }
}

} // namespace
} // namespace vx::host
