// A store shared by several tills: sale numbers the store gives out, a
// posting the store refuses, and registers joining a store (in process and
// as vxpos processes posting at once). The store's tests run on each engine:
// the store's file on the embedded engine, and a PostgreSQL server's
// database that the tills reach by their Data Source alone.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "host/HostDatabase.h"
#include "host/HostRegistry.h"
#include "host/Transaction.h"
#include "host/tests/HostStoreTest.h"
#include "host/testing/StoreTills.h"
#include "host/testing/TestStore.h"
#include "host/testing/VxposRun.h"
#include "platform/ado/Recordset.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/MsgBox.h"
#include "platform/files/testing/FreshRootTest.h"
#include "platform/forms/Transcript.h"
#include "platform/kernel/testing/ProgramProcess.h"
#include "platform/vb/VbError.h"
#include "peers/mpsb/MpsbTerminal.h"

namespace vx::host {
namespace {

namespace fs = std::filesystem;
using testing::HostStoreTest;

using testing::StoreEngine;
using testing::Table;
using testing::TestStore;

// What another program does to the store, in the engine's own words.
struct EngineText {
    const char* sqlite;
    const char* pg;  // nullptr: no such thing on the server
};

// The host in process on a store of the engine under test.
class SharedStoreTest : public HostStoreTest, public ::testing::WithParamInterface<StoreEngine> {
protected:
    void SetUp() override {
        // The server is there before the seeding; the embedded store is the
        // root's own file.
        if (GetParam() == StoreEngine::Pg) store_ = std::make_unique<TestStore>(StoreEngine::Pg, fs::path());
        HostStoreTest::SetUp();
        if (!store_) store_ = std::make_unique<TestStore>(StoreEngine::Sqlite, root());
    }
    void TearDown() override {
        HostStoreTest::TearDown();
        store_.reset();
    }
    std::optional<ado::PgAddress> StoreServer() const override {
        return store_ ? store_->Address() : std::nullopt;
    }
    const char* Text(const EngineText& text) const { return GetParam() == StoreEngine::Pg ? text.pg : text.sqlite; }
    // Another program's connection to the store.
    TestStore& Other() { return *store_; }

    std::string One(const std::string& sql) {
        const auto column = Column(sql);
        return column.empty() ? std::string("<none>") : column.front();
    }
    // Puts `codes` on the sale in hand of `host` and pays it in cash.
    static void CashSale(PosHost& host, const std::vector<std::string>& codes) {
        auto sale = host.GetSession()->CurrentTransaction();
        for (const auto& code : codes) {
            ItemInfo item;
            ASSERT_TRUE(LoadItem(host.Context(), code, item)) << code;
            sale->AddEntry(item, 1, item.price, {});
        }
        sale->TenderDefault()->SetAmountIn(sale->TotalDue());
    }

private:
    std::unique_ptr<TestStore> store_;
};

INSTANTIATE_TEST_SUITE_P(Engines, SharedStoreTest, testing::kStoreEngines, testing::StoreEngineName);

// Another register holding the store for its own posting.
constexpr EngineText kHoldStore = {"BEGIN IMMEDIATE", "BEGIN; LOCK TABLE \"Transaction\" IN EXCLUSIVE MODE"};
constexpr EngineText kReleaseStore = {"COMMIT", "COMMIT"};

TEST_P(SharedStoreTest, TwoTillsStartingTogetherGetTheirOwnNumbersAndBothPost) {
    PosHost& first = StartHost();
    PosHost second;
    CashSale(first, {"1001"});
    CashSale(second, {"1002"});
    // Both sales are in hand before either is posted: the numbers come from
    // the store's counter, not from the highest posted sale.
    const auto a = first.GetSession()->CurrentTransaction();
    const auto b = second.GetSession()->CurrentTransaction();
    EXPECT_EQ(a->Number(), 1);
    EXPECT_EQ(b->Number(), 2);
    ASSERT_TRUE(b->Post());
    ASSERT_TRUE(a->Post());
    EXPECT_EQ(One("SELECT COUNT(*) FROM [Transaction]"), "2");
    EXPECT_EQ(One("SELECT SUM(Total) FROM [Transaction]"), "50");
    EXPECT_EQ(One("SELECT TotalTendered FROM Batch WHERE BatchNumber = 101"), "50");
    EXPECT_TRUE(first.Context().postingErrors.empty());
    EXPECT_TRUE(second.Context().postingErrors.empty());

    // Each posting held its session's next number, in the order they
    // posted; a sale that replaces one never posted keeps its number; a
    // number a sale in hand holds is not given to another register.
    first.GetSession()->InitializeTransaction();
    EXPECT_EQ(first.GetSession()->CurrentTransaction()->Number(), 4);
    first.GetSession()->InitializeTransaction();
    EXPECT_EQ(first.GetSession()->CurrentTransaction()->Number(), 4);
    second.GetSession()->InitializeTransaction();
    EXPECT_EQ(second.GetSession()->CurrentTransaction()->Number(), 3);
}

// The posting holds the session's next number in its own commit: a sale
// after the first costs the store one commit, and the number a till holds
// goes back to the store when the till ends.
TEST_P(SharedStoreTest, ASaleCostsTheStoreOneCommitWithTheNextNumberHeldInIt) {
    PosHost& host = StartHost();
    // The embedded store's count of commits by other connections than
    // this one (the server's has none a test can read at once).
    sqlite3* watcher = nullptr;
    if (GetParam() == StoreEngine::Sqlite) {
        ASSERT_EQ(sqlite3_open((root() / "host.db").c_str(), &watcher), SQLITE_OK);
    }
    const auto commits = [&]() -> std::int64_t {
        if (!watcher) return 0;
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(watcher, "PRAGMA data_version", -1, &st, nullptr), SQLITE_OK);
        std::int64_t version = -1;
        if (st && sqlite3_step(st) == SQLITE_ROW) version = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        return version;
    };
    CashSale(host, {"1001"});
    const std::int32_t first = host.GetSession()->CurrentTransaction()->Number();
    for (int sale = 0; sale < 3; ++sale) {
        SCOPED_TRACE(sale);
        const std::int64_t before = commits();
        ASSERT_TRUE(host.GetSession()->CurrentTransaction()->Post());
        EXPECT_EQ(One("SELECT TransactionNumber FROM TransactionReservation"), std::to_string(first + sale + 1));
        host.GetSession()->InitializeTransaction();
        CashSale(host, {"1002"});
        EXPECT_EQ(host.GetSession()->CurrentTransaction()->Number(), first + sale + 1);
        if (watcher) {
            EXPECT_EQ(commits(), before + 1) << "commits besides the posting's";
        }
    }
    if (watcher) sqlite3_close(watcher);
    StartHost();
    EXPECT_EQ(One("SELECT COUNT(*) FROM TransactionReservation"), "0");
}

TEST_P(SharedStoreTest, NumbersStayAboveSalesStoredByOtherMeans) {
    Other().Exec("INSERT INTO \"Transaction\" (\"TransactionNumber\", \"BatchNumber\", \"Time\") VALUES (41, 101, "
                 "'2026-12-15')");
    PosHost& host = StartHost();
    EXPECT_EQ(host.GetSession()->CurrentTransaction()->Number(), 42);
}

TEST_P(SharedStoreTest, ARefusedPostingShowsTheHostsBoxAndLeavesNothingOfTheSale) {
    InstallHooks();
    PosHost& host = StartHost();
    host.Context().db->SetCommandTimeout(1);
    struct Row {
        const char* id;
        EngineText hold;     // what the other writer does before the posting
        EngineText release;  // and after it
        const char* cause;   // part of the box's prompt
    } rows[] = {
        {"store-held-past-the-bound", kHoldStore, kReleaseStore, "Timeout expired"},
        {"row-refused",
         {"CREATE TRIGGER RefuseJournal BEFORE INSERT ON Journal BEGIN SELECT RAISE(ABORT, 'refused'); END",
          "CREATE FUNCTION refuse_journal() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RAISE EXCEPTION 'refused'; "
          "END$$; CREATE TRIGGER RefuseJournal BEFORE INSERT ON \"Journal\" FOR EACH ROW EXECUTE FUNCTION "
          "refuse_journal()"},
         {"DROP TRIGGER RefuseJournal", "DROP TRIGGER RefuseJournal ON \"Journal\"; DROP FUNCTION refuse_journal()"},
         "refused"},
    };
    std::size_t errors = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        host.GetSession()->InitializeTransaction();
        CashSale(host, {"1001", "1002"});
        const auto sale = host.GetSession()->CurrentTransaction();
        const std::int32_t number = sale->Number();
        const std::size_t boxes = forms::transcript::Boxes().size();
        Script({forms::step::Answer(forms::vbOK, "could not be saved")});
        Other().Exec(Text(row.hold));
        EXPECT_FALSE(vb::CBool(com::Call(At("Transaction").GetObject(), "Post")));
        Other().Exec(Text(row.release));
        const auto shown = forms::transcript::Boxes();
        ASSERT_EQ(shown.size(), boxes + 1);
        EXPECT_NE(shown.back().prompt.find(row.cause), std::string::npos) << shown.back().prompt;
        EXPECT_EQ(shown.back().title, "Dozez Ezezezedud");
        EXPECT_EQ(shown.back().style & forms::vbCritical, forms::vbCritical);
        EXPECT_FALSE(vb::CBool(At("Status.OK")));
        ASSERT_EQ(host.Context().postingErrors.size(), ++errors);
        EXPECT_NE(host.Context().postingErrors.back().find("sale " + std::to_string(number)), std::string::npos);
        // Nothing of it reached the store, and no moment after posting ran.
        for (const char* table : {"[Transaction]", "TransactionEntry", "TenderEntry", "TaxEntry", "Journal", "TenderTotals"}) {
            EXPECT_EQ(One(std::string("SELECT COUNT(*) FROM ") + table), "0") << table;
        }
        EXPECT_EQ(One("SELECT TotalTendered FROM Batch WHERE BatchNumber = 101"), "0");
        EXPECT_EQ(One("SELECT Quantity FROM Item WHERE ID = 1"), "100");
        EXPECT_TRUE(host.Posted().empty());
        EXPECT_EQ(AddInLog().find("EFT.clsPostTender"), std::string::npos) << AddInLog();
        // Nor a hold of the next sale's number: the sale's own is the only one.
        EXPECT_EQ(One("SELECT COUNT(*) FROM TransactionReservation"), "1");
        EXPECT_EQ(One("SELECT MAX(TransactionNumber) FROM TransactionReservation"), std::to_string(number));
        // The sale is still in hand, unposted, with its number.
        EXPECT_FALSE(sale->Posted());
        EXPECT_EQ(host.GetSession()->CurrentTransaction().Get(), sale.Get());
        EXPECT_EQ(sale->Number(), number);
    }
    // Once the store takes writes again, the same sale posts with its number.
    ASSERT_TRUE(host.GetSession()->CurrentTransaction()->Post());
    EXPECT_EQ(One("SELECT TransactionNumber FROM [Transaction]"), std::to_string(host.Posted().front()));
    EXPECT_EQ(One("SELECT COUNT(*) FROM TenderEntry"), "1");
}

TEST_P(SharedStoreTest, ABusyStoreIsWaitedForWithinTheBound) {
    PosHost& host = StartHost();
    host.Context().db->SetCommandTimeout(20);
    CashSale(host, {"1001"});
    const auto sale = host.GetSession()->CurrentTransaction();
    sale->Number();
    // The other register's posting ends while this one waits for it.
    Other().Exec(Text(kHoldStore));
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Other().Exec(Text(kReleaseStore));
    });
    const bool posted = sale->Post();
    release.join();
    EXPECT_TRUE(posted);
    EXPECT_TRUE(host.Context().postingErrors.empty());
    EXPECT_EQ(One("SELECT COUNT(*) FROM [Transaction]"), "1");
}


// --- Registers of one store, as vxpos sets them up and runs them ---------------

class StoreRegistersTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = files::testing::MakeTempFolder("vx-store-");
        store_ = std::make_unique<TestStore>(Engine(), Store());
    }
    void TearDown() override {
        store_.reset();
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    // The engine of the store.
    virtual StoreEngine Engine() const { return StoreEngine::Sqlite; }
    fs::path Till(int n) const { return folder_ / ("till" + std::to_string(n)); }
    // The store's folder on the embedded engine.
    fs::path Store() const { return folder_ / "store"; }
    testing::VxposRun Join(int n, const std::string& schema = "classic") {
        fs::create_directories(Till(n));
        return testing::RunVxpos(Till(n), {"--root", Till(n).string(), "--seed", schema, "--host-only", "--register",
                                           std::to_string(n), "--store", store_->Argument(), "--script",
                                           Script(n, "").string()});
    }
    // Seeds till `n` with the add-in's part for the MPSB terminal at
    // `port`, its window's send tick made short.
    void JoinCardTill(int n, std::uint16_t port) {
        fs::create_directories(Till(n));
        const auto run = testing::RunVxpos(
            Till(n), {"--root", Till(n).string(), "--seed", "classic", "--program-activate", "13", "--register",
                      std::to_string(n), "--store", store_->Argument(), "--script", Script(n, "").string()});
        ASSERT_EQ(run.status, 0) << run.output;
        const auto reg = kernel::testing::RunProgram(
            {VX_VXREG, "--root", Till(n).string(), "import", "-"}, Till(n),
            "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zarezuzedu\\Vx Tender]\r\n\"MPSBPortNo\"=\"" +
                std::to_string(port) + "\"\r\n\"MPSB_SendTimerValue\"=\"20\"\r\n");
        ASSERT_EQ(reg.exitCode, 0) << reg.out << reg.err;
    }
    fs::path Script(int n, const std::string& text) {
        const fs::path file = folder_ / ("sales" + std::to_string(n) + ".txt");
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }
    // The tills 1..`count`, each with its own copy of `sales`.
    std::vector<testing::TillScript> Tills(int count, const std::string& sales) {
        std::vector<testing::TillScript> tills;
        for (int n = 1; n <= count; ++n) tills.push_back({Till(n), Script(n, sales), {}});
        return tills;
    }
    // The store's rows, read with the engine's own client (names quoted).
    Table Rows(const std::string& sql) { return store_->Rows(sql); }

    fs::path folder_;
    std::unique_ptr<TestStore> store_;
};

// The tests of a store that run on each engine.
class StoreRegistersOnEngineTest : public StoreRegistersTest, public ::testing::WithParamInterface<StoreEngine> {
protected:
    StoreEngine Engine() const override { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Engines, StoreRegistersOnEngineTest, testing::kStoreEngines, testing::StoreEngineName);

TEST_F(StoreRegistersTest, RegistersJoinAStoreWithTheirRowsAndBatches) {
    for (int n : {2, 1, 3}) {
        SCOPED_TRACE(n);
        const auto run = Join(n);
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("vxpos: register " + std::to_string(n) + ", batch"), std::string::npos) << run.output;
        EXPECT_FALSE(fs::exists(Till(n) / "host.db"));
    }
    // One store: register 1 the sample's (ID 7), the others added, each
    // with its own open batch.
    const auto registers = Rows("SELECT R.Number, R.ID, B.BatchNumber, R.CurrentBatchNumber FROM Register R "
                                "JOIN Batch B ON B.RegisterID = R.ID AND B.Status = 0 ORDER BY R.Number");
    ASSERT_EQ(registers.size(), 3u);
    EXPECT_EQ(registers[0], (std::vector<std::string>{"1", "7", "101", "101"}));
    std::set<std::string> batches;
    for (const auto& r : registers) batches.insert(r[2]);
    EXPECT_EQ(batches.size(), 3u);
    EXPECT_EQ(registers[1][2], registers[1][3]);

    // A root is one register's machine, of one store.
    auto run = testing::RunVxpos(Till(2), {"--root", Till(2).string(), "--seed", "classic", "--host-only",
                                           "--register", "5", "--store", Store().string()});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("machine of register 2"), std::string::npos) << run.output;
    run = testing::RunVxpos(Till(2), {"--root", Till(2).string(), "--seed", "classic", "--host-only", "--register",
                                      "2"});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("is the store"), std::string::npos) << run.output;
    run = testing::RunVxpos(Till(2), {"--root", Till(2).string(), "--register", "2"});
    EXPECT_EQ(run.status, 2) << run.output;
}

// Every till sells at once on one store: each sale posted once, with its
// own number, and each register's batch holding its own sales.
TEST_P(StoreRegistersOnEngineTest, EightRegistersPostingAtOnceLoseNoSale) {
    constexpr int kRegisters = 8;
    constexpr int kSales = 100;
    for (int n = 1; n <= kRegisters; ++n) {
        const auto run = Join(n);
        ASSERT_EQ(run.status, 0) << run.output;
    }
    std::string sales;
    for (int i = 0; i < kSales; ++i) {
        // 20.00, or 32.75 (the chocolate taxed 10%) paid 50.00 with 17.25 change.
        sales += i % 2 ? "sale\n item 1001\n tender Cash 20\nend\n" : "sale\n item 1002\n item 3001\n tender Cash 50\nend\n";
    }
    testing::SellAtOnce(Tills(kRegisters, sales), kSales);
    EXPECT_EQ(Rows("SELECT COUNT(*), COUNT(DISTINCT \"TransactionNumber\") FROM \"Transaction\""),
              (Table{{"800", "800"}}));
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM \"Journal\""), (Table{{"800"}}));
    // Each batch's totals are its own sales': 50 x 20.00 and 50 x 32.75, in
    // TenderTotals as in Batch.
    const auto batches = Rows(
        "SELECT B.\"BatchNumber\", COUNT(T.\"TransactionNumber\"), SUM(T.\"Total\"), B.\"TotalTendered\", "
        "B.\"TotalChange\", (SELECT \"Shift\" FROM \"TenderTotals\" TT WHERE TT.\"BatchNumber\" = B.\"BatchNumber\" "
        "AND TT.\"TenderID\" = 1), (SELECT \"Count\" FROM \"TenderTotals\" TT WHERE TT.\"BatchNumber\" = "
        "B.\"BatchNumber\" AND TT.\"TenderID\" = 1), (SELECT SUM(\"Amount\") FROM \"TenderEntry\" TE WHERE "
        "TE.\"BatchNumber\" = B.\"BatchNumber\") FROM \"Batch\" B JOIN \"Transaction\" T ON T.\"BatchNumber\" = "
        "B.\"BatchNumber\" GROUP BY B.\"BatchNumber\", B.\"TotalTendered\", B.\"TotalChange\"");
    ASSERT_EQ(batches.size(), static_cast<std::size_t>(kRegisters));
    for (const auto& b : batches) {
        SCOPED_TRACE(b[0]);
        EXPECT_EQ(b[1], "100");
        EXPECT_DOUBLE_EQ(std::stod(b[2]), 2637.5);
        EXPECT_DOUBLE_EQ(std::stod(b[3]), 2637.5);
        EXPECT_DOUBLE_EQ(std::stod(b[4]), 862.5);
        EXPECT_DOUBLE_EQ(std::stod(b[5]), 2637.5);
        EXPECT_EQ(b[6], "150");
        EXPECT_DOUBLE_EQ(std::stod(b[7]), 2637.5);
    }
    const auto quantity = Rows("SELECT \"Quantity\" FROM \"Item\" WHERE \"ItemLookupCode\" = '1001'");
    ASSERT_EQ(quantity.size(), 1u);
    EXPECT_DOUBLE_EQ(std::stod(quantity[0][0]), -300.0);
}

// Two registers of card sales on one road at once: the MPSB terminal that
// both tills use approves every request, and every card sale of each till
// is posted once in its own batch, its approval code in the store.
TEST_P(StoreRegistersOnEngineTest, TwoRegistersOfCardSalesPostEveryApproval) {
    constexpr int kRegisters = 2;
    constexpr int kSales = 8;
    peers::mpsb::MpsbTerminal terminal;
    std::vector<peers::mpsb::Reply> replies;
    for (int n = 1; n <= kRegisters * kSales * 2; ++n) {
        char invoice[8];
        std::snprintf(invoice, sizeof invoice, "%06d", n);
        replies.push_back(peers::mpsb::Reply::Answer(
            peers::mpsb::ApprovalAnswer("5413339000001513", invoice, "AP" + std::to_string(n))));
    }
    terminal.SetScript(replies);
    for (int n = 1; n <= kRegisters; ++n) {
        SCOPED_TRACE(n);
        JoinCardTill(n, terminal.Port());
        if (HasFatalFailure()) return;
    }
    std::string sales;
    for (int i = 0; i < kSales; ++i) {
        sales += "sale\n item 1001 1\n cell frmTender.grdTenderType 2 2\n type frmTender.grdTenderType 20\n key Enter\n"
                 " click frmTender.cmdOK\n wait 30000 for text frmMPSBPopUp.cmdCancel &Finish\n"
                 " click frmMPSBPopUp.cmdCancel\n wait 30000 for form frmPostTender\n click frmPostTender.cmdClose\nend\n";
    }
    testing::SellAtOnce(Tills(kRegisters, sales), kSales);
    EXPECT_EQ(Rows("SELECT COUNT(*), COUNT(DISTINCT \"TransactionNumber\") FROM \"Transaction\""),
              (Table{{"16", "16"}}));
    // Every sale's card row carries an approval of its own, in its
    // register's batch.
    EXPECT_EQ(Rows("SELECT COUNT(*), COUNT(DISTINCT E.\"CreditCardApprovalCode\") FROM \"TenderEntry\" E "
                   "JOIN \"Transaction\" T ON T.\"TransactionNumber\" = E.\"TransactionNumber\" "
                   "WHERE E.\"CreditCardApprovalCode\" <> '' AND E.\"BatchNumber\" = T.\"BatchNumber\""),
              (Table{{"16", "16"}}))
        << ::testing::PrintToString(Rows("SELECT \"TransactionNumber\", \"CreditCardApprovalCode\", "
                                         "\"CreditCardNumber\" FROM \"TenderEntry\""));
    EXPECT_EQ(Rows("SELECT R.\"Number\", COUNT(*) FROM \"Transaction\" T JOIN \"Batch\" B ON B.\"BatchNumber\" = "
                   "T.\"BatchNumber\" JOIN \"Register\" R ON R.\"ID\" = B.\"RegisterID\" GROUP BY R.\"Number\" "
                   "ORDER BY R.\"Number\""),
              (Table{{"1", "8"}, {"2", "8"}}));
}

// A card sale the store refuses to post: the host's box names the cause,
// nothing of the sale is stored, the till's run fails, and the card
// approval stays kept for the till's next start to settle (reverse).
TEST_P(StoreRegistersOnEngineTest, ACardSaleTheStoreRefusesKeepsItsApprovalAndFailsTheRun) {
    peers::mpsb::MpsbTerminal terminal;
    terminal.SetScript({peers::mpsb::Reply::Answer(peers::mpsb::ApprovalAnswer("5413339000001513", "000001", "AP1"))});
    JoinCardTill(1, terminal.Port());
    if (HasFatalFailure()) return;
    store_->Exec(store_->OnServer()
                     ? "CREATE FUNCTION refuse_journal() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RAISE EXCEPTION "
                       "'the journal is full'; END$$; CREATE TRIGGER RefuseJournal BEFORE INSERT ON \"Journal\" "
                       "FOR EACH ROW EXECUTE FUNCTION refuse_journal()"
                     : "CREATE TRIGGER RefuseJournal BEFORE INSERT ON Journal BEGIN "
                       "SELECT RAISE(ABORT, 'the journal is full'); END");
    store_->CloseOther();
    const auto run = testing::RunVxpos(
        Till(1), {"--root", Till(1).string(), "--script",
                  Script(1, "sale\n item 1001 1\n cell frmTender.grdTenderType 2 2\n type frmTender.grdTenderType 20\n"
                            " key Enter\n click frmTender.cmdOK\n wait 30000 for text frmMPSBPopUp.cmdCancel &Finish\n"
                            " click frmMPSBPopUp.cmdCancel\n wait 30000 for box could not be saved\n"
                            " answer OK the journal is full\n wait 30000 for box could not be saved\n"
                            " answer OK the journal is full\n wait 30000 for form frmPostTender\n"
                            " click frmPostTender.cmdClose\nend\n")
                      .string()});
    // The posting screen posts the sale twice (once more with its receipt),
    // and the host refuses it twice; nothing else fails.
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_TRUE(run.Shows("[Dozez Ezezezedud] style 16: The transaction could not be saved")) << run.output;
    EXPECT_TRUE(run.Shows("FAILED line 1: the host could not post sale 1: ")) << run.output;
    EXPECT_FALSE(run.Shows("FAILED line 1: operator")) << run.output;
    EXPECT_FALSE(run.Shows("hook error")) << run.output;
    EXPECT_FALSE(run.Shows("hook: type 0")) << run.output;
    EXPECT_TRUE(run.Shows("posted: none")) << run.output;
    for (const char* table : {"Transaction", "TransactionEntry", "TenderEntry", "TaxEntry", "Journal"}) {
        EXPECT_EQ(Rows(std::string("SELECT COUNT(*) FROM \"") + table + "\""), (Table{{"0"}})) << table;
    }
    const auto tendered = Rows("SELECT \"TotalTendered\" FROM \"Batch\" WHERE \"BatchNumber\" = 101");
    ASSERT_EQ(tendered.size(), 1u);
    EXPECT_DOUBLE_EQ(std::stod(tendered[0][0]), 0.0);
    // The approval of sale 1 is still kept on the till.
    std::string kept;
    for (const auto& entry : fs::recursive_directory_iterator(Till(1))) {
        if (entry.path().extension() == ".apv") {
            std::ifstream in(entry.path());
            kept.assign(std::istreambuf_iterator<char>(in), {});
        }
    }
    EXPECT_EQ(kept.rfind("1,20.00,", 0), 0u) << kept;
}

} // namespace
} // namespace vx::host
