// The store's database on a PostgreSQL server: tills on roots of their own
// set up on the server by vxpos and selling at once, each reaching the store
// by its connection settings alone; a store the till cannot reach at its
// start, and a server that dies in the middle of a card sale.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/HostDatabase.h"
#include "host/testing/StoreTills.h"
#include "host/testing/TestStore.h"
#include "host/testing/VxposRun.h"
#include "peers/mpsb/MpsbTerminal.h"
#include "platform/ado/testing/PgTestServer.h"
#include "platform/files/testing/FreshRootTest.h"
#include "platform/kernel/testing/ProgramProcess.h"

namespace vx::host {
namespace {

namespace fs = std::filesystem;
namespace mpsb = peers::mpsb;
using testing::StoreEngine;
using testing::Table;
using testing::TestStore;

constexpr const char* kCard = "5413339000001513";

class StoreServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = files::testing::MakeTempFolder("vx-store-pg-");
        store_ = std::make_unique<TestStore>(StoreEngine::Pg, folder_);
    }
    void TearDown() override {
        store_.reset();
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    fs::path Till(int n) const { return folder_ / ("till" + std::to_string(n)); }
    ado::testing::PgTestServer& Server() { return store_->Server(); }
    // Seeds till `n` on the server's store, the host's part only or with
    // the add-in's.
    testing::VxposRun Join(int n, bool hostOnly = true) {
        fs::create_directories(Till(n));
        std::vector<std::string> args = {"--root", Till(n).string(), "--seed", "classic", "--register",
                                         std::to_string(n), "--store", store_->Argument()};
        if (hostOnly) args.push_back("--host-only");
        return testing::RunVxpos(Till(n), args);
    }
    fs::path Script(int n, const std::string& text) {
        const fs::path file = folder_ / ("sales" + std::to_string(n) + ".txt");
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }
    // Runs till `n` on `script`.
    testing::VxposRun Sell(int n, const std::string& script) {
        return testing::RunVxpos(Till(n), {"--root", Till(n).string(), "--script", Script(n, script).string()});
    }
    // The store's rows, read by the server's administrator.
    Table Rows(const std::string& sql) { return store_->Rows(sql); }
    // How many rows of the sale's tables the store holds, table by table,
    // and the sample batch's and item's totals.
    Table SaleRows() {
        return Rows("SELECT (SELECT COUNT(*) FROM \"Transaction\"), (SELECT COUNT(*) FROM \"TransactionEntry\"), "
                    "(SELECT COUNT(*) FROM \"TenderEntry\"), (SELECT COUNT(*) FROM \"TaxEntry\"), (SELECT COUNT(*) "
                    "FROM \"Journal\"), (SELECT COUNT(*) FROM \"TenderTotals\" WHERE \"Count\" <> 0), (SELECT "
                    "\"TotalTendered\"::integer FROM \"Batch\" WHERE \"BatchNumber\" = 101), (SELECT "
                    "\"Quantity\"::integer FROM \"Item\" WHERE \"ItemLookupCode\" = '1001')");
    }

    fs::path folder_;
    std::unique_ptr<TestStore> store_;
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
                                        "2", "--store", "pg:" + store_->Address()->host + ":1"});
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
    std::vector<testing::TillScript> tills;
    for (int n = 1; n <= kRegisters; ++n) tills.push_back({Till(n), Script(n, sales), {}});
    testing::SellAtOnce(tills, kSales);
    const std::string total = std::to_string(kRegisters * kSales);
    EXPECT_EQ(Rows("SELECT COUNT(*), COUNT(DISTINCT \"TransactionNumber\") FROM \"Transaction\""),
              (Table{{total, total}}));
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM \"Journal\""), (Table{{total}}));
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
// failed open and its cause, before any hook runs, with nothing of the sale
// written; once the server takes it again, the same till starts and posts
// the sale as the store's first.
TEST_F(StoreServerTest, AStoreThatCannotBeReachedFailsTheTillsStartWritingNothing) {
    struct Case {
        const char* name;
        bool stopServer;
        const char* error;  // the number and the cause the till names
    };
    const Case cases[] = {
        {"a wrong password", false, "-2147217843: Login failed for user 'sa'."},
        {"a stopped server", true, "-2147467259: Server 'VXSTORE' does not exist or access denied."},
    };
    const auto seeded = Join(1, false);
    ASSERT_EQ(seeded.status, 0) << seeded.output;
    // A cash sale on the add-in's tender screen.
    const std::string sale =
        "sale\n item 1001 1\n cell frmTender.grdTenderType 1 2\n type frmTender.grdTenderType 20\n key Enter\n"
        " click frmTender.cmdOK\n click frmPostTender.cmdClose\nend\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stopServer) {
            Server().Kill();
        } else {
            Server().Admin("ALTER ROLE sa PASSWORD 'not the store password'");
        }
        const auto run = Sell(1, sale);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_TRUE(run.Shows("vxpos: error " + std::string(c.error))) << run.output;
        EXPECT_FALSE(run.Shows("hook:")) << run.output;
        EXPECT_FALSE(run.Shows(StorePassword(""))) << run.output;
        EXPECT_FALSE(run.Shows("posted")) << run.output;
        EXPECT_FALSE(fs::exists(Till(1) / "printers" / "Receipt1.spool") &&
                     fs::file_size(Till(1) / "printers" / "Receipt1.spool") > 0);
        EXPECT_FALSE(fs::exists(Till(1) / "host.db"));
        // The server takes the till again.
        if (c.stopServer) {
            Server().Restart();
        } else {
            Server().Admin("ALTER ROLE sa PASSWORD '" + StorePassword("") + "'");
        }
        EXPECT_EQ(Rows("SELECT (SELECT COUNT(*) FROM \"Transaction\"), (SELECT COUNT(*) FROM "
                       "\"TransactionReservation\"), (SELECT COUNT(*) FROM \"Journal\"), (SELECT \"Quantity\" "
                       "FROM \"Item\" WHERE \"ItemLookupCode\" = '1001')"),
                  (Table{{"0", "0", "0", "100"}}));
    }
    const auto run = Sell(1, sale);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(run.Shows("posted: 1\n")) << run.output;
}

// --- A server that dies during a card sale --------------------------------------

// Where the server dies: before the approval reaches the till (the posting
// then finds it gone), or inside the posting, with the sale's first rows
// written in its open transaction.
enum class DiesAt { BeforeTheApproval, InsideThePosting };

struct DyingRow {
    const char* id;
    DiesAt at;
};

void PrintTo(const DyingRow& row, std::ostream* os) { *os << row.id; }

class ServerDiesDuringACardSaleTest : public StoreServerTest, public ::testing::WithParamInterface<DyingRow> {
protected:
    // The approval kept on till 1's root ("" when none).
    std::string Kept() const {
        std::string kept;
        for (const auto& entry : fs::recursive_directory_iterator(Till(1))) {
            if (entry.path().extension() != ".apv") continue;
            std::ifstream in(entry.path());
            kept.assign(std::istreambuf_iterator<char>(in), {});
        }
        return kept;
    }
    // The voids the terminal received.
    std::vector<std::string> Voids() const {
        std::vector<std::string> voids;
        for (const auto& request : terminal_.Requests()) {
            if (request.rfind("BRANDEL-POS;0220;", 0) == 0) voids.push_back(request);
        }
        return voids;
    }

    mpsb::MpsbTerminal terminal_;
};

// The server dies between the till's card approval and the sale's posting,
// or inside the posting: the host's critical box names the lost connection,
// the run fails, and the approval is kept. A start while the server is
// still away fails and voids nothing; once it is back, the store holds
// nothing of the sale and the till's next start voids the approval once.
TEST_P(ServerDiesDuringACardSaleTest, TheSaleIsNotPostedAndItsApprovalIsVoidedOnceAtTheNextStart) {
    const DyingRow& row = GetParam();
    terminal_.SetScript({mpsb::Reply::Answer(mpsb::ApprovalAnswer(kCard, "000001", "AP1")),
                         mpsb::Reply::Answer("HDR;0230;AV1;000001;87654321;MER55;" + std::string(kCard) +
                                             ";RRN9;00;VOIDED;02/03/09;14:06;J SMITH;MASTERCARD;B2;D2")});
    testing::SeedMpsbTill(Till(1), 1, store_->Argument(), terminal_.Port());
    if (HasFatalFailure()) return;

    if (row.at == DiesAt::BeforeTheApproval) {
        terminal_.BeforeEachReply([this](const std::string& request) {
            if (request.find(";0200;") != std::string::npos) Server().Kill();
        });
    } else {
        // The journal row, the posting's last, waits for a lock the test
        // holds (with no bound of its own): the server is killed while the
        // posting's transaction is open.
        store_->Exec("CREATE FUNCTION hold_journal() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN PERFORM "
                     "set_config('lock_timeout', '0', true); PERFORM pg_advisory_xact_lock(4711); RETURN NEW; "
                     "END$$; CREATE TRIGGER HoldJournal BEFORE INSERT ON \"Journal\" FOR EACH ROW EXECUTE FUNCTION "
                     "hold_journal(); SELECT pg_advisory_lock(4711)");
    }
    kernel::testing::ProgramProcess till(
        {VX_VXPOS, "--root", Till(1).string(), "--script",
         Script(1, "sale\n item 1001 1\n cell frmTender.grdTenderType 2 2\n type frmTender.grdTenderType 20\n"
                   " key Enter\n click frmTender.cmdOK\n wait 30000 for text frmMPSBPopUp.cmdCancel &Finish\n"
                   " click frmMPSBPopUp.cmdCancel\n wait 30000 for box could not be saved\n"
                   " answer OK The transaction could not be saved\n wait 30000 for box\n"
                   " answer OK General network error: the connection to the server was lost\n"
                   " wait 30000 for box could not be saved\n answer OK The transaction could not be saved\n"
                   " wait 30000 for form frmPostTender\n click frmPostTender.cmdClose\nend\n")
             .string()},
        Till(1));
    if (row.at == DiesAt::InsideThePosting) {
        const auto waiting = [this] {
            return store_->One("SELECT COUNT(*) FROM pg_locks WHERE locktype = 'advisory' AND objid = 4711 AND "
                               "NOT granted") == "1";
        };
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!waiting() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(waiting()) << "the posting did not reach the journal\n" << till.Output() << till.Errors();
        // The sale's row is written in the posting's open transaction, and
        // not committed.
        EXPECT_EQ(store_->One("SELECT COUNT(*) FROM pg_locks l JOIN pg_class c ON c.oid = l.relation WHERE "
                              "c.relname = 'Transaction' AND l.mode = 'RowExclusiveLock'"),
                  "1");
        EXPECT_EQ(store_->One("SELECT COUNT(*) FROM \"Transaction\""), "0");
        // Killed with the lock still held: the posting never goes on.
        Server().Kill();
        store_->CloseOther();
    }
    EXPECT_EQ(till.Wait(std::chrono::seconds(120)), 1) << till.Output() << till.Errors();
    terminal_.BeforeEachReply({});
    const std::string out = till.Output() + till.Errors();
    EXPECT_NE(out.find("[Dozez Ezezezedud] style 16: The transaction could not be saved:\r\nGeneral network error: "
                       "the connection to the server was lost"),
              std::string::npos)
        << out;
    // The add-in's own box: its write of the approval codes after the
    // posting found the server gone too.
    EXPECT_NE(out.find("[Vx EFT] style 0: General network error: the connection to the server was lost"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("FAILED line 1: the host could not post sale 1: "), std::string::npos) << out;
    EXPECT_EQ(out.find("FAILED line 1: operator"), std::string::npos) << out;
    EXPECT_EQ(out.find("hook error"), std::string::npos) << out;
    EXPECT_NE(out.find("posted: none"), std::string::npos) << out;
    EXPECT_EQ(Kept().rfind("1,20.00,", 0), 0u) << Kept();

    // A start while the server is away fails before the hooks: nothing voided.
    const std::string start = "start\n answer OK It has been voided on the MPSB terminal\nend\n";
    auto run = Sell(1, start);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_TRUE(run.Shows("vxpos: error -2147467259")) << run.output;
    EXPECT_TRUE(Voids().empty());
    EXPECT_EQ(Kept().rfind("1,20.00,", 0), 0u) << Kept();

    // The server back: nothing of the sale, committed or half.
    Server().Restart();
    if (row.at == DiesAt::InsideThePosting) store_->Exec("DROP TRIGGER HoldJournal ON \"Journal\"");
    EXPECT_EQ(SaleRows(), (Table{{"0", "0", "0", "0", "0", "0", "0", "100"}}));
    // The next start voids the approval, once, and tells the cashier.
    run = Sell(1, start);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(Voids(), std::vector<std::string>{"BRANDEL-POS;0220;000001"});
    EXPECT_EQ(Kept(), "");
    run = Sell(1, "");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(Voids().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Points, ServerDiesDuringACardSaleTest,
                         ::testing::Values(DyingRow{"before-the-approval", DiesAt::BeforeTheApproval},
                                           DyingRow{"inside-the-posting", DiesAt::InsideThePosting}),
                         [](const ::testing::TestParamInfo<DyingRow>& info) {
                             std::string name = info.param.id;
                             for (char& c : name) c = c == '-' ? '_' : c;
                             return name;
                         });

} // namespace
} // namespace vx::host
