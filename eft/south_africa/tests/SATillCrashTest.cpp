// SATillCrashTest.cpp - the till program vxpos killed (SIGKILL) at the steps
// of a South-African card sale, then started again on the same root, beside
// the simulated payment agent. An approval the till never posted must be
// aborted at the agent at the restart and told to the cashier (amount and
// masked card), and leave no record of it behind; one that was posted, or a
// run stopped before the commit, says nothing. No file under the root may
// keep the card number.
//
// vxpos runs on the real clock, so the test waits for its files and for the
// agent's requests with a deadline; nothing here sleeps for a fixed time.
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "eft/south_africa/tests/SADrovanExchTest.h"
#include "eft/testing/RootScan.h"
#include "eft/testing/TillCrash.h"
#include "platform/files/testing/FreshRootTest.h"
#include "platform/kernel/testing/ChildProcess.h"
#include "platform/kernel/testing/ProgramProcess.h"

namespace vx::eft::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCard = "4111111111111111";

enum class Stop { CardRead, SignatureAsked, ResultShown, Posted, RefusedAbortUnanswered };

struct CrashRow {
    const char* id;
    Stop stop;
    bool toldAndAborted;  // the restart aborts the approval and tells the cashier
};

const CrashRow kCrashRows[] = {
    {"card-read-not-committed", Stop::CardRead, false},
    {"committed-signature-asked", Stop::SignatureAsked, true},
    {"confirmed-result-shown", Stop::ResultShown, true},
    {"posted", Stop::Posted, false},
    // The agent approves without an authorisation code: the rule refuses it,
    // and the till is killed while the run's abort waits for the agent.
    {"refused-approval-abort-unanswered", Stop::RefusedAbortUnanswered, true},
};

void PrintTo(const CrashRow& row, std::ostream* os) { *os << row.id; }

// The sale script: it holds the till where the row stops it until the kill.
std::string CardSale(Stop stop) {
    std::string script = "sale\n  item 1001 1\n  item 1002 1\n  cell frmTender.grdTenderType 2 2\n"
                         "  type frmTender.grdTenderType 50\n  key Enter\n  click frmTender.cmdOK\n"
                         "  wait 60000 for form frmSetCardSkim\n";
    if (stop == Stop::CardRead) return script + "  wait 120000\nend\n";
    script += "  type frmSetCardSkim.txtNumber 1111\n  click frmSetCardSkim.cmdok\n";
    if (stop == Stop::RefusedAbortUnanswered) return script + "  wait 120000\nend\n";
    script += "  wait 60000 for box Is signature Verified?\n";
    if (stop == Stop::SignatureAsked) return script + "  wait 120000\n  answer Yes\nend\n";
    script += "  answer Yes\n  wait 60000 for text frmSADrovanPopUP.cmdCancel &Close\n";
    if (stop == Stop::ResultShown) return script + "  wait 120000\nend\n";
    return script + "  click frmSADrovanPopUP.cmdCancel\n  wait 60000 for form frmPostTender\n  wait 120000\nend\n";
}

class SATillCrashTest : public files::testing::FreshRootTest, public ::testing::WithParamInterface<CrashRow> {
protected:
    void SetUp() override {
        FreshRootTest::SetUp();
        outside_ = fs::path(root().string() + "-runs");
        fs::create_directories(outside_);
        const auto seed = Vxpos({"--seed", "classic", "--program-activate", "11", "--script", "/dev/null"});
        ASSERT_TRUE(fs::is_directory(Folder())) << seed.out << seed.err;
        agent_ = std::make_unique<SaAgent>();
        Reply("ft2_open_transaction", "!|ft2_open_transaction|0|31|");
        Reply("gf_get_token_details", std::string("!|gf_get_token_details|0|") + kCard + "|J SMITH|0|0|0|");
        Reply("ft4_commit_transaction", "!|ft4_commit_transaction|0|7|  X9    |K-7731  |S|a|b|c|d|e|f|");
        // The proxy settings in the till's current folder (C:\).
        WriteProxyConfiguration(agent_->Port());
    }
    void TearDown() override {
        agent_.reset();
        std::error_code ec;
        fs::remove_all(outside_, ec);
        FreshRootTest::TearDown();
    }
    void Reply(const std::string& name, const std::string& reply) {
        Reaction reaction;
        reaction.reply = reply;
        agent_->On(name, {reaction});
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
    fs::path Kept() const { return Folder() / "D0000001.apv"; }
    std::size_t Received(const std::string& request) const {
        const auto lines = AgentRequests(*agent_);
        return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), request));
    }

    // The card tenders the host stored with the agent's approval code.
    int ApprovedTenders() const {
        const auto tenders = StoredCardTenders(root());
        return static_cast<int>(std::count_if(tenders.begin(), tenders.end(),
                                              [](const auto& tender) { return tender.second == "X9"; }));
    }

    std::unique_ptr<SaAgent> agent_;
    fs::path outside_;
};

TEST_P(SATillCrashTest, KilledTillLeavesNoApprovalUnpostedAndUnreversed) {
    const CrashRow& row = GetParam();
    if (row.stop == Stop::RefusedAbortUnanswered) {
        Reply("ft4_commit_transaction", "!|ft4_commit_transaction|0|7|        |K-7731  |S|a|b|c|d|e|f|");
        Reaction unanswered;
        unanswered.silent = true;
        agent_->On("ft_abort_transaction", {unanswered, Reaction{}});
    }
    auto first = std::make_unique<kernel::testing::ProgramProcess>(
        Args({"--script", WriteScript("first", CardSale(row.stop))}), outside_ / "first");
    bool reached = false;
    switch (row.stop) {
        case Stop::CardRead:
            reached = agent_->WaitFor([this] { return Received("?|gf_get_token_details|31|") == 1; },
                                      std::chrono::seconds(60));
            break;
        case Stop::SignatureAsked:
            reached = agent_->WaitFor([this] { return Received("?|gf_print|31|42|1|1024|") == 1; },
                                      std::chrono::seconds(60)) &&
                      kernel::testing::WaitUntil([this] { return fs::exists(Kept()); }, "the approval kept");
            break;
        case Stop::ResultShown:
            reached = agent_->WaitFor([this] { return Received("?|gf_print|31|42|2|1024|") == 1; },
                                      std::chrono::seconds(60)) &&
                      kernel::testing::WaitUntil([this] { return fs::exists(Kept()); }, "the approval kept");
            break;
        case Stop::RefusedAbortUnanswered:
            reached = agent_->WaitFor([this] { return Received("?|ft_abort_transaction|31|") == 1; },
                                      std::chrono::seconds(60)) &&
                      kernel::testing::WaitUntil([this] { return fs::exists(Kept()); }, "the refused approval kept");
            break;
        case Stop::Posted:
            reached = kernel::testing::WaitUntil([this] { return ApprovedTenders() == 1 && !fs::exists(Kept()); },
                                                 "the sale posted and its approval settled");
            break;
    }
    ASSERT_TRUE(reached) << first->Output();
    ::kill(first->pid(), SIGKILL);
    EXPECT_EQ(first->Wait(), 128 + SIGKILL);
    const std::size_t aborts = Received("?|ft_abort_transaction|31|");

    const auto restart = Vxpos({"--script", WriteScript("second", row.toldAndAborted ? "start\n  answer OK\nend\n" : "")});
    if (row.toldAndAborted) {
        EXPECT_NE(restart.out.find("It has been reversed"), std::string::npos) << restart.out;
        EXPECT_NE(restart.out.find("XXXXXXXXXXXX1111"), std::string::npos) << "the masked card is shown";
        EXPECT_NE(restart.out.find("50.00"), std::string::npos) << "the amount is shown";
        EXPECT_EQ(Received("?|ft_abort_transaction|31|"), aborts + 1) << "the restart aborts it at the agent";
    } else {
        EXPECT_EQ(restart.out.find("reversed"), std::string::npos) << restart.out;
        EXPECT_EQ(Received("?|ft_abort_transaction|31|"), aborts);
    }
    EXPECT_FALSE(fs::exists(Kept())) << "no approval stays kept\n" << restart.out;
    EXPECT_EQ(ApprovedTenders(), row.stop == Stop::Posted ? 1 : 0);
    EXPECT_EQ(FilesHolding(root(), {kCard}), std::vector<std::string>{}) << "card data left in the root";
}

INSTANTIATE_TEST_SUITE_P(Steps, SATillCrashTest, ::testing::ValuesIn(kCrashRows), [](const auto& info) {
    return CaseName(info.param.id);
});

} // namespace
} // namespace vx::eft::testing
