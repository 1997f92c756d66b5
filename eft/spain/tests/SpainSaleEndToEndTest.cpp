// SpainSaleEndToEndTest.cpp - a Spanish card sale played by the till program
// vxpos as a child process: the store seeded with the add-in and the payment
// plug-in's module, the plug-in's own settings and result texts written into
// the same root, and the simulated card host service on threads of the test.
// vxpos runs on the real clock; its script waits for what the popup shows.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "peers/vivored/VivoredServer.h"
#include "platform/files/WindowsPath.h"
#include "platform/files/testing/FreshRootTest.h"
#include "platform/opos/Spool.h"
#include "platform/registry/RegistryValues.h"

extern char** environ;

namespace vx::eft::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kModule = "C:\\Vivored\\PE\\Vove.ocx";
constexpr const char* kFamily = "SOFTWARE\\DOVOD\\Vivored\\Plug-in PE";

class SpainSaleEndToEndTest : public files::testing::FreshRootTest {
protected:
    void SetUp() override {
        FreshRootTest::SetUp();
        outside_ = fs::path(root().string() + "-runs");
        fs::create_directories(outside_);
        const Run seed = Vxpos({"--seed", "classic", "--program-activate", "7", "--component", kModule, "--script",
                                "/dev/null"},
                               "seed");
        ASSERT_EQ(seed.status, 0) << seed.output;
        WritePluginSettings();
        // The register prints the card receipts (its receipt option ticked,
        // as the back office does for a Spanish till).
        ASSERT_TRUE(Sql("UPDATE VxEFT_Configuration SET PCR = -1"));
        // The till's card reader is a keyboard pass-through one.
        ASSERT_EQ(registry::WriteText(registry::HKEY_LOCAL_MACHINE, "SOFTWARE\\Zarezuzedu\\Vx Tender", "DeviceType",
                                      "1"),
                  0);
    }
    void TearDown() override {
        host_.Stop();
        std::error_code ec;
        fs::remove_all(outside_, ec);
        FreshRootTest::TearDown();
    }
    // What an installation of the plug-in leaves: its keys for the shared
    // user and the host service, and its result texts.
    void WritePluginSettings() {
        auto set = [](const std::string& key, const char* name, const std::string& value) {
            ASSERT_EQ(registry::WriteText(registry::HKEY_LOCAL_MACHINE, key, name, value), 0) << name;
        };
        const std::string users = std::string(kFamily) + "\\All Users";
        for (const auto& [name, value] : std::vector<std::pair<const char*, std::string>>{
                 {"path_name", "C:\\Vivored\\PE\\"}, {"State", "0"}, {"POS_ID", "00000003"},
                 {"Store_ID", "0000000042"}, {"Operator_ID", "00000012"}, {"EnterpriseCode", "12345678"},
                 {"Eps_Rn", "000400"}, {"AutoCommit", "False"}})
            set(kFamily, name, value);
        for (const auto& [name, value] : std::vector<std::pair<const char*, std::string>>{
                 {"RunningMode", "CLIENT"}, {"PurchasesTMode", "1"}, {"RefundsTMode", "3"}, {"VoidsTMode", "3"},
                 {"TraceLevel", "0"}, {"HotList", "NO"}, {"OldOperation", "7"}, {"Interface_ID", "01"},
                 {"Limit_Eps", "999999"}, {"TimeOnLine", "5"}, {"TimeOffLine", "5"}, {"ServerA", "127.0.0.1"},
                 {"ServerPortA", std::to_string(host_.Port('A'))}, {"EnterpriseCode", "12345678"},
                 {"Operator_ID", "00000012"}, {"POS_ID", "00000003"}, {"Store_ID", "0000000042"},
                 {"TrainingMode", "False"}})
            set(users, name, value);
        const fs::path messages = files::MapPath("C:\\Vivored\\PE\\MSGPE.INI").host;
        fs::create_directories(messages.parent_path());
        std::ofstream(messages, std::ios::binary) << "[Error]\r\n000=OPERACION AUTORIZADA\r\n";
    }

    struct Run {
        int status = -1;
        std::string output;
    };
    Run Vxpos(std::vector<std::string> args, const std::string& name) {
        const fs::path out = outside_ / (name + ".out");
        std::vector<std::string> all = {VX_VXPOS, "--root", root().string()};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = -1;
        const int error = posix_spawn(&pid, VX_VXPOS, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        Run run;
        int raw = 0;
        if (error == 0 && ::waitpid(pid, &raw, 0) == pid) run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        std::ifstream in(out, std::ios::binary);
        run.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return run;
    }
    std::string Script(const std::string& text) {
        const fs::path file = outside_ / "sale.txt";
        std::ofstream(file) << text;
        return file.string();
    }
    bool Sql(const char* statement) const {
        sqlite3* db = nullptr;
        bool done = sqlite3_open((root() / "host.db").c_str(), &db) == SQLITE_OK &&
                    sqlite3_exec(db, statement, nullptr, nullptr, nullptr) == SQLITE_OK && sqlite3_changes(db) > 0;
        sqlite3_close(db);
        return done;
    }
    // The text of each row `query` gives, its columns joined by blanks.
    std::vector<std::string> Rows(const char* query) const {
        std::vector<std::string> rows;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2((root() / "host.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(db, query, -1, &statement, nullptr) == SQLITE_OK) {
                while (sqlite3_step(statement) == SQLITE_ROW) {
                    std::string row;
                    for (int k = 0; k < sqlite3_column_count(statement); ++k) {
                        const unsigned char* text = sqlite3_column_text(statement, k);
                        row += (k ? " " : "") + std::string(text ? reinterpret_cast<const char*>(text) : "");
                    }
                    rows.push_back(row);
                }
            }
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
        return rows;
    }

    fs::path outside_;
    peers::vivored::VivoredServer host_{1};
};

TEST_F(SpainSaleEndToEndTest, CardSaleIsApprovedPrintedStoredAndTheRunEndsCleanly) {
    const struct {
        const char* id;
        const char* card;     // the operator's steps on the popup
        const char* method;   // the stored record's card read method
    } rows[] = {
        {"keyed",
         "  click frmSpainPopup.cmdNew\n"
         "  type frmSpainPopup.txtPAN 4512345678901234\n"
         "  type frmSpainPopup.txtExpiry 1228\n"
         "  click frmSpainPopup.cmdok\n",
         "M"},
        // The popup keeps the raw tracks in its record; the host's tender
        // line gets only the card number and expiry read from them.
        {"swiped", "  swipe %B4512345678901234^PEREZ/ANA^2812101?;4512345678901234=2812101?\n", "S"},
    };
    std::size_t sales = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        const Run sale = Vxpos({"--script", Script(std::string("sale\n"
                                                               "  item 1001 1\n"
                                                               "  item 1002 1\n"
                                                               "  cell frmTender.grdTenderType 2 2\n"
                                                               "  type frmTender.grdTenderType 50\n"
                                                               "  key Enter\n"
                                                               "  click frmTender.cmdOK\n"
                                                               "  wait 30000 for form frmSpainPopup\n") +
                                                   row.card +
                                                   "  wait 30000 for text frmSpainPopup.cmdok &Close\n"
                                                   "  click frmSpainPopup.cmdok\n"
                                                   "  click frmPostTender.cmdClose\n"
                                                   "end\n")},
                               row.id);
        ++sales;
        EXPECT_EQ(sale.status, 0) << sale.output;
        EXPECT_NE(sale.output.find("hook: type 8 EFT.clsSpain -> True"), std::string::npos) << sale.output;
        EXPECT_EQ(host_.Arrivals().size(), sales) << sale.output;
        // The stored record: EPS reference number and card read method.
        const auto rows = Rows("SELECT EPSReferenceNumber, CardReadMethod FROM VxEFT_DCCTable");
        ASSERT_EQ(rows.size(), sales) << sale.output;
        EXPECT_TRUE(rows.back().ends_with(std::string(" ") + row.method)) << rows.back();
        // The posted card tender lines: the stored card number and expiry.
        EXPECT_EQ(Rows("SELECT CreditCardNumber, CreditCardExpiration FROM TenderEntry WHERE CreditCardNumber <> '' "
                       "ORDER BY ID"),
                  (std::vector<std::string>(sales, "XXXXXXXXXXXX1234 1228")))
            << sale.output;
        const std::string paper = opos::PaperText("Receipt1");
        EXPECT_NE(paper.find("EMPRESA: 12345678"), std::string::npos) << "the plug-in's receipts are printed\n"
                                                                      << paper;
    }
}

} // namespace
} // namespace vx::eft::testing
