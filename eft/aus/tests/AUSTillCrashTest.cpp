// AUSTillCrashTest.cpp - the till program vxpos killed (SIGKILL) during an
// Australian card sale, then started again on the same root, beside the
// simulated client program. The client takes no reversal from the till, so
// an approval the till never posted must reach the cashier at the restart
// (amount and masked card) and leave no record of it behind; one that was
// posted is settled and says nothing.
//
// vxpos runs on the real clock, so the test waits for its files with a
// deadline; nothing here sleeps for a fixed time.
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "eft/testing/RootScan.h"
#include "eft/testing/TillCrash.h"
#include "platform/files/testing/FreshRootTest.h"
#include "platform/kernel/testing/ChildProcess.h"
#include "platform/kernel/testing/ProgramProcess.h"
#include "quillet/testing/MarlockChild.h"

namespace vx::eft::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCard = "5123456789012346";
constexpr const char* kApproval =
    "DoTransaction event TransactionEvent Success=1 ResponseText=APPROVED Pan=5123456789012346 DateExpiry=0527 "
    "Date=010725 Time=093000 Caid=M42 Catid=T7 CardType=MASTERCARD TxnRef={TxnRef} AuthCode=A1B2C3\n";

// The client approves another request than the till's: the till refuses
// it, while the client has charged the card.
constexpr const char* kForeignApproval =
    "DoTransaction event TransactionEvent Success=1 ResponseText=APPROVED Pan=5123456789012346 DateExpiry=0527 "
    "Date=010725 Time=093000 Caid=M42 Catid=T7 CardType=MASTERCARD TxnRef=99 AuthCode=A1B2C3\n";

struct CrashRow {
    const char* id;
    // The till stops at a box after the approval is kept and before the
    // sale is posted: the error box of a record file it cannot write, or
    // the box of a refused approval.
    bool stopsBeforePosting;
    bool recordUnwritable;
    const char* answer;   // the client's script
};

const CrashRow kCrashRows[] = {
    {"approved-not-posted", true, true, kApproval},
    {"posting-screen-open", false, false, kApproval},
    {"refused-approval-box-open", true, false, kForeignApproval},
};

void PrintTo(const CrashRow& row, std::ostream* os) { *os << row.id; }

std::string CardSale(bool stopsBeforePosting) {
    std::string script = "sale\n  item 1001 1\n  item 1002 1\n  cell frmTender.grdTenderType 2 2\n"
                         "  type frmTender.grdTenderType 50\n  key Enter\n  click frmTender.cmdOK\n";
    // The till stays here until it is killed: at the open error box (its
    // answer never comes in time), or on the posting screen.
    script += stopsBeforePosting ? "  wait 60000 for box\n  wait 120000\n  answer OK\n"
                                 : "  wait 60000 for form frmPostTender\n  wait 120000\n";
    script += "end\n";
    return script;
}

class AUSTillCrashTest : public files::testing::FreshRootTest, public ::testing::WithParamInterface<CrashRow> {
protected:
    void SetUp() override {
        FreshRootTest::SetUp();
        outside_ = fs::path(root().string() + "-runs");
        fs::create_directories(outside_);
        const auto seed = Vxpos({"--seed", "classic", "--program-activate", "1", "--component",
                                 "C:\\Windows\\System32\\Quillet.OCX", "--script", "/dev/null"});
        ASSERT_TRUE(fs::is_directory(Folder())) << seed.out << seed.err;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(outside_, ec);
        FreshRootTest::TearDown();
    }
    std::vector<std::string> Args(const std::vector<std::string>& args) const {
        std::vector<std::string> all = {VX_VXPOS, "--root", root().string(), "--clock", "2026-12-15 09:30:00"};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }
    kernel::testing::ProgramResult Vxpos(const std::vector<std::string>& args) {
        return kernel::testing::RunProgram(Args(args), outside_);
    }
    std::string WriteScript(const std::string& name, const std::string& text) const {
        const fs::path file = outside_ / (name + ".txt");
        std::ofstream(file) << text;
        return file.string();
    }
    fs::path Folder() const { return root() / "drive_c" / "Program Files" / "Dozez Ezezezedud" / "Data"; }
    fs::path File(const std::string& extension) const { return Folder() / ("T0000001" + extension); }

    // The card tenders the host stored with the client's approval code.
    int ApprovedTenders() const {
        int count = 0;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2((root() / "host.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM TenderEntry WHERE CreditCardApprovalCode = 'A1B2C3'", -1,
                                   &statement, nullptr) == SQLITE_OK &&
                sqlite3_step(statement) == SQLITE_ROW) {
                count = sqlite3_column_int(statement, 0);
            }
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
        return count;
    }

    fs::path outside_;
};

TEST_P(AUSTillCrashTest, KilledTillLeavesNoApprovalUnpostedAndUntold) {
    const CrashRow& row = GetParam();
    // A folder where the record file goes: the record cannot be written, and
    // its error box holds the till between the approval and the posting.
    if (row.recordUnwritable) fs::create_directories(File(".in"));
    const auto clientScript = outside_ / "client.script";
    std::ofstream(clientScript) << row.answer;
    quillet::testing::MarlockProgram client({"--script", clientScript.string()});

    auto first = std::make_unique<kernel::testing::ProgramProcess>(
        Args({"--script", WriteScript("first", CardSale(row.stopsBeforePosting))}), outside_ / "first");
    const bool reached = row.stopsBeforePosting
                             ? kernel::testing::WaitUntil([this] { return fs::exists(File(".apv")); },
                                                          "the approval kept")
                             : kernel::testing::WaitUntil(
                                   [this] { return ApprovedTenders() == 1 && !fs::exists(File(".apv")); },
                                   "the sale posted and its approval settled");
    ASSERT_TRUE(reached) << first->Output();
    ::kill(first->pid(), SIGKILL);
    EXPECT_EQ(first->Wait(), 128 + SIGKILL);
    if (row.recordUnwritable) fs::remove(File(".in"));

    const auto restart =
        Vxpos({"--script", WriteScript("second", row.stopsBeforePosting ? "start\n  answer OK\nend\n" : "")});
    if (row.stopsBeforePosting) {
        EXPECT_NE(restart.out.find("refund the customer"), std::string::npos) << restart.out;
        EXPECT_NE(restart.out.find("XXXXXXXXXXXX2346"), std::string::npos) << "the masked card is shown";
        EXPECT_NE(restart.out.find("50.00"), std::string::npos) << "the amount is shown";
    } else {
        EXPECT_EQ(restart.out.find("refund the customer"), std::string::npos) << restart.out;
    }
    EXPECT_FALSE(fs::exists(File(".apv"))) << "no approval stays kept\n" << restart.out;
    EXPECT_FALSE(fs::exists(File(".out"))) << "no result line stays";
    EXPECT_EQ(ApprovedTenders(), row.stopsBeforePosting ? 0 : 1);
    // Not even the record file of a posted sale, the hand-over to the
    // program outside the system that reads it, keeps the card.
    EXPECT_EQ(FilesHolding(root(), {kCard}), std::vector<std::string>{}) << "card data left in the root";
    if (row.stopsBeforePosting) {
        EXPECT_FALSE(fs::exists(File(".in")));
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, AUSTillCrashTest, ::testing::ValuesIn(kCrashRows), [](const auto& info) {
    return CaseName(info.param.id);
});

} // namespace
} // namespace vx::eft::testing
