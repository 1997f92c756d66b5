// CorvaneTillCrashTest.cpp - the till program vxpos killed (SIGKILL) at each
// step of a New Zealand card sale beside the POS interface server and the
// simulated engine, then started again on the same root for the next sale.
// Whatever the step, every approval the engine gave ends in a posted sale or
// in exactly one reversal, the next sale posts, the cashier is told of a
// reversal made at the start, and no file of the root keeps the card number.
//
// vxpos, the server and the engine run on the real clock, so the test waits
// for the engine's calls and the child's files with a deadline; nothing here
// sleeps for a fixed time.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "eft/testing/RootScan.h"
#include "eft/testing/TillCrash.h"
#include "peers/eftpos_engine/ControlLine.h"
#include "platform/com/RootBus.h"
#include "platform/files/testing/FreshRootTest.h"
#include "platform/forms/testing/OperatorClient.h"
#include "platform/kernel/testing/ProgramProcess.h"
#include "platform/registry/RegistryValues.h"

namespace vx::eft::testing {
namespace {

namespace fs = std::filesystem;
using kernel::testing::ProgramProcess;

constexpr const char* kCard = "4111111111111111";
constexpr const char* kAddInKey = "SOFTWARE\\Zarezuzedu\\Vx Tender";
constexpr const char* kServer = "C:\\Program Files\\Corvane\\Veltra\\Kestrel.exe";

// The steps of the card sale at which the till is killed.
enum class KillAt { RequestSent, ApprovalShown, Posting, ReversingRefused, RefusalShown };

struct CrashRow {
    const char* id;
    KillAt at;
    bool reversed;      // the restart reverses the first sale's approval
    bool firstPosted;   // the first sale stands posted
    std::size_t firstRequests;   // the engine's requests from the first till
};

const CrashRow kCrashRows[] = {
    {"request-sent", KillAt::RequestSent, false, false, 1},
    {"approval-shown", KillAt::ApprovalShown, true, false, 1},
    {"during-posting", KillAt::Posting, false, true, 1},
    // An approval the till refuses (no result text): killed while its
    // reversal is uncompleted, the restart reverses it; killed with the box
    // of its completed reversal up, nothing is reversed again.
    {"reversing-a-refused-approval", KillAt::ReversingRefused, true, false, 2},
    {"refused-approval-reversed", KillAt::RefusalShown, false, false, 2},
};

void PrintTo(const CrashRow& row, std::ostream* os) { *os << row.id; }

// One card sale of 50.00 on the card line, up to where the cashier stops:
// nowhere (the sale is posted and its screen closed), with the window
// waiting for the engine, with the window showing the approval, or with the
// posting screen open. A till that stops is killed by the test.
enum class StopAt { Nowhere, Waiting, ApprovalShown, PostingScreen, RefusalShown };

std::string CardSale(StopAt stop, bool startBox) {
    constexpr const char* kHeld = "  wait 120000\n";
    std::string script;
    if (startBox) script += "start\n  answer OK\nend\n";
    script += "sale\n  item 1001 1\n  item 1002 1\n  cell frmTender.grdTenderType 2 2\n"
              "  type frmTender.grdTenderType 50\n  key Enter\n  click frmTender.cmdOK\n";
    if (stop == StopAt::Waiting) return script + kHeld + "end\n";
    if (stop == StopAt::RefusalShown) {
        return script + "  wait 60000 for box The approval has been reversed\n" + kHeld + "  answer OK\nend\n";
    }
    script += "  wait 60000 for text frmCorvanePopUp.cmdCancel &Finish\n";
    if (stop == StopAt::ApprovalShown) return script + kHeld + "end\n";
    script += "  click frmCorvanePopUp.cmdCancel\n  wait 60000 for form frmPostTender\n";
    if (stop == StopAt::PostingScreen) return script + kHeld + "end\n";
    return script + "  click frmPostTender.cmdClose\nend\n";
}

class CorvaneTillCrashTest : public files::testing::FreshRootTest, public ::testing::WithParamInterface<CrashRow> {
protected:
    void SetUp() override {
        FreshRootTest::SetUp();
        outside_ = fs::path(root().string() + "-runs");
        fs::create_directories(outside_);
        com::RootBus::Start(root());
        // The store seeded in the New Zealand mode with the server
        // registered, as the demo makes it.
        ProgramProcess seed({VX_VXPOS, "--root", root().string(), "--seed", "classic", "--program-activate", "10",
                             "--component", kServer, "--script", "/dev/null"},
                            outside_);
        ASSERT_EQ(seed.Wait(std::chrono::seconds(120)), 0) << seed.Output() << seed.Errors();
        // The add-in's log on: the scan of the root reads it too.
        ASSERT_EQ(registry::WriteText(registry::HKEY_LOCAL_MACHINE, kAddInKey, "PrepareLog", "1"), 0);
        // The countdown ticks every 100 ms, so the first tick starts the
        // request at once; its 600 ticks still give the engine a minute.
        ASSERT_EQ(registry::WriteText(registry::HKEY_LOCAL_MACHINE, kAddInKey, "Corvane_SendTimerValue", "100"), 0);
        ASSERT_EQ(registry::WriteText(registry::HKEY_LOCAL_MACHINE, kAddInKey, "DeviceTimeOut", "600"), 0);
        const std::string socket = (root() / "engine.ctl").string();
        engine_ = std::make_unique<forms::testing::PeerProgram>(
            "eftpos_engine", std::vector<std::string>{socket},
            std::map<std::string, std::string>{{"VX_ROOT", root().string()}});
        const std::string ready = engine_->ReadLine("eftpos_engine ready");
        ASSERT_EQ(ready.rfind("ready", 0), 0u) << ready;
        control_ = std::make_unique<peers::ControlClient>(socket);
        ASSERT_EQ(Ask("answer StartFinancialTransaction 0 2"), "ok");
    }
    void TearDown() override {
        till_.reset();
        if (control_) Ask("quit");
        control_.reset();
        if (engine_) engine_->Join();
        engine_.reset();
        com::RootBus::Stop(root());
        std::error_code ec;
        fs::remove_all(outside_, ec);
        FreshRootTest::TearDown();
    }

    std::string Ask(const std::string& line) { return control_->Ask(line); }

    // The engine's financial requests so far whose call the server has
    // ended (it reads the engine's result code and text after each): only
    // then does a result the engine writes stay.
    std::vector<std::string> Requests() {
        std::istringstream all(Ask("calls"));
        for (std::string call; std::getline(all, call, ';');) {
            const auto first = call.find_first_not_of(' ');
            if (first == std::string::npos) continue;
            call = call.substr(first);
            if (call.rfind("StartFinancialTransaction ", 0) == 0) {
                pending_ = call;
            } else if (call == "ResultText" && !pending_.empty()) {
                requests_.push_back(pending_);
                pending_.clear();
            }
        }
        return requests_;
    }
    bool HasRequests(std::size_t count) {
        return Eventually([&] { return Requests().size() >= count; });
    }
    // The engine approves request `number` (1-based) with the test card and
    // the result text "AUTH<number>" (or `text`).
    void Approve(std::size_t number, std::optional<std::string> text = std::nullopt) {
        ASSERT_GE(requests_.size(), number);
        std::istringstream words(requests_[number - 1]);
        std::string name, type, id;
        words >> name >> type >> id;
        for (const std::string& line : {"do put CardPANData " + std::string(kCard), std::string("do put ExpiryDate 1226"),
                                        "do SetResultText " + text.value_or("AUTH" + std::to_string(number)),
                                        "do SendTransactionCompleteEvent " + id + " 0"}) {
            ASSERT_EQ(Ask(line).rfind("status 0x00000000", 0), 0u) << line;
        }
    }
    std::string RequestList() {
        std::string text = "\nthe engine's requests:\n";
        for (const std::string& r : requests_) text += "  " + r + "\n";
        return text;
    }

    void StartTill(const std::string& name, const std::string& script) {
        const fs::path file = outside_ / (name + ".txt");
        std::ofstream(file) << script;
        till_ = std::make_unique<ProgramProcess>(
            std::vector<std::string>{VX_VXPOS, "--root", root().string(), "--clock", "2026-12-15 09:30:00", "--script",
                                     file.string()},
            outside_);
    }
    std::string TillOutput() const { return till_ ? till_->Output() + till_->Errors() : std::string(); }
    // What the till wrote, once it is stopped (for a failure's message).
    std::string StoppedTillOutput() {
        if (!till_) return {};
        ::kill(till_->pid(), SIGKILL);
        till_->Wait();
        std::string log;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(root(), ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            if (it->path().filename() == "VxOutput.log") {
                std::ifstream in(it->path());
                log.assign(std::istreambuf_iterator<char>(in), {});
            }
        }
        return TillOutput() + "\nthe add-in's log:\n" + log;
    }

    bool KeptApprovals() const { return HoldsKeptApprovals(root()); }

    // The card tenders the host stored: transaction number and approval code.
    std::vector<std::pair<std::string, std::string>> CardTenders() const { return StoredCardTenders(root()); }

    fs::path outside_;
    std::unique_ptr<forms::testing::PeerProgram> engine_;
    std::unique_ptr<peers::ControlClient> control_;
    std::unique_ptr<ProgramProcess> till_;
    std::vector<std::string> requests_;
    std::string pending_;
};

TEST_P(CorvaneTillCrashTest, KilledTillLeavesNoApprovalWithoutSaleOrOneReversal) {
    const CrashRow& row = GetParam();
    const StopAt stop = row.at == KillAt::RequestSent || row.at == KillAt::ReversingRefused ? StopAt::Waiting
                        : row.at == KillAt::ApprovalShown                                   ? StopAt::ApprovalShown
                        : row.at == KillAt::RefusalShown                                    ? StopAt::RefusalShown
                                                                                            : StopAt::PostingScreen;
    const bool refusedFirst = row.at == KillAt::ReversingRefused || row.at == KillAt::RefusalShown;
    StartTill("first", CardSale(stop, false));
    ASSERT_TRUE(HasRequests(1)) << TillOutput();
    if (refusedFirst) {
        // Approved with no result text: no approval code for the sale.
        Approve(1, "");
    } else if (row.at != KillAt::RequestSent) {
        Approve(1);
    }
    bool reached = true;
    switch (row.at) {
        case KillAt::RequestSent: break;
        case KillAt::ReversingRefused:
            // The refused approval is kept while its reversal is uncompleted.
            reached = HasRequests(2) && Eventually([this] { return KeptApprovals(); });
            break;
        case KillAt::RefusalShown:
            reached = HasRequests(2);
            if (reached) {
                Approve(2);
                reached = Eventually([this] { return !KeptApprovals(); });
            }
            break;
        case KillAt::ApprovalShown: reached = Eventually([this] { return KeptApprovals(); }); break;
        case KillAt::Posting:
            // The sale is stored and its approval settled by the posting,
            // with the posting screen still open.
            reached = Eventually([this] { return !CardTenders().empty() && !KeptApprovals(); });
            break;
    }
    ASSERT_TRUE(reached) << TillOutput() << RequestList();
    ::kill(till_->pid(), SIGKILL);
    EXPECT_EQ(till_->Wait(), 128 + SIGKILL) << "the till was killed";
    EXPECT_EQ(KeptApprovals(), row.reversed) << "the approval is kept until its sale is posted";
    if (row.at == KillAt::RequestSent || row.at == KillAt::ReversingRefused) {
        // The engine gives up on the request of the till that is gone.
        std::istringstream words(requests_[row.firstRequests - 1]);
        std::string name, type, id;
        words >> name >> type >> id;
        ASSERT_EQ(Ask("do SendTransactionCompleteEvent " + id + " 3").rfind("status 0x00000000", 0), 0u);
    }

    StartTill("second", CardSale(StopAt::Nowhere, row.reversed));
    std::size_t next = row.firstRequests + 1;
    if (row.reversed) {
        ASSERT_TRUE(HasRequests(next)) << RequestList() << StoppedTillOutput();
        std::istringstream words(requests_[next - 1]);
        std::string name, type, id, background, cents, cash;
        words >> name >> type >> id >> background >> cents >> cash;
        EXPECT_EQ(type + " " + cents + " " + cash, "4 5000 0") << "a refund of the whole first sale";
        Approve(next);
        ++next;
    }
    ASSERT_TRUE(HasRequests(next)) << RequestList() << StoppedTillOutput();
    Approve(next);
    const int status = till_->Wait(std::chrono::seconds(120));
    const std::string output = TillOutput();
    EXPECT_EQ(status, 0) << output;

    EXPECT_EQ(Requests().size(), next) << "one reversal at most, then the new sale" << RequestList();
    if (row.reversed) {
        EXPECT_NE(output.find("reversed on the EFTPOS terminal"), std::string::npos) << output;
        EXPECT_NE(output.find("XXXXXXXXXXXX1111"), std::string::npos) << "the masked card is shown";
        EXPECT_NE(output.find("50.00"), std::string::npos) << "the amount is shown";
    } else {
        EXPECT_EQ(output.find("reversed"), std::string::npos) << output;
    }
    EXPECT_FALSE(KeptApprovals()) << "no approval stays kept\n" << output;

    // The second sale posts; the first stands posted only when it was.
    const auto tenders = CardTenders();
    ASSERT_EQ(tenders.size(), row.firstPosted ? 2u : 1u) << output;
    EXPECT_EQ(tenders.back().second, "AUTH" + std::to_string(next)) << "the second sale is posted\n" << output;
    if (row.firstPosted) {
        EXPECT_EQ(tenders.front().second, "AUTH1");
    }

    EXPECT_EQ(FilesHolding(root(), {kCard}), std::vector<std::string>{}) << "card data left in the root";
}

INSTANTIATE_TEST_SUITE_P(Steps, CorvaneTillCrashTest, ::testing::ValuesIn(kCrashRows), [](const auto& info) {
    return CaseName(info.param.id);
});

} // namespace
} // namespace vx::eft::testing
