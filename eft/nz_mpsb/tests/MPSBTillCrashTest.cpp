// MPSBTillCrashTest.cpp - the till program vxpos killed (SIGKILL) at each
// step of an MPSB card sale beside the simulated terminal, then started
// again on the same root for the next sale. Whatever the step, every
// approval the terminal gave ends in a posted sale or in exactly one void,
// the next sale posts, the cashier is told of a void made at the start, and
// no file of the root keeps the card number.
//
// vxpos runs on the real clock, so the test waits for the terminal's
// requests and the child's files with a deadline; nothing here sleeps for a
// fixed time.
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "eft/testing/RootScan.h"
#include "eft/testing/TillCrash.h"
#include "peers/mpsb/MpsbTerminal.h"
#include "platform/files/testing/FreshRootTest.h"
#include "platform/kernel/testing/ProgramProcess.h"
#include "platform/registry/RegistryValues.h"

namespace vx::eft::testing {
namespace {

namespace fs = std::filesystem;
namespace mpsb = peers::mpsb;
using kernel::testing::ProgramProcess;

constexpr const char* kCard = "5413339000001513";
constexpr const char* kAddInKey = "SOFTWARE\\Zarezuzedu\\Vx Tender";

// The steps of the card sale at which the till is killed.
enum class KillAt { WaitingForTerminal, RequestSent, ApprovalReceived, Posting, VoidingRefused, RefusalShown };

struct CrashRow {
    const char* id;
    KillAt at;
    bool voided;        // the restart voids the first sale's approval
    bool firstPosted;   // the first sale stands posted
    std::size_t firstRequests;   // what the terminal receives from the first till
    std::size_t voids;           // voids the terminal receives in all
};

const CrashRow kCrashRows[] = {
    {"waiting-for-the-terminal", KillAt::WaitingForTerminal, false, false, 0, 0},
    {"request-sent", KillAt::RequestSent, false, false, 1, 0},
    {"approval-received", KillAt::ApprovalReceived, true, false, 1, 1},
    {"during-posting", KillAt::Posting, false, true, 1, 0},
    // An approval the till refuses (another request's message type): killed
    // while its void goes unanswered, the restart voids it (the one void the
    // terminal answers); killed with the box of its answered void up,
    // nothing is voided again.
    {"voiding-a-refused-approval", KillAt::VoidingRefused, true, false, 2, 2},
    {"refused-approval-voided", KillAt::RefusalShown, false, false, 2, 1},
};

void PrintTo(const CrashRow& row, std::ostream* os) { *os << row.id; }

std::string Voided(const std::string& invoice) {
    return "HDR;0230;AV1;" + invoice + ";87654321;MER55;" + kCard +
           ";RRN9;00;VOIDED;02/03/09;14:06;J SMITH;MASTERCARD;B2;D2";
}

// One card sale of 50.00 on the card line, up to where the cashier stops:
// nowhere (the sale is posted and its screen closed), with the MPSB window
// waiting, with the window showing the approval, or with the posting screen
// open. A till that stops is killed by the test, so its stop is a wait the
// test ends; every other step waits for what the window shows.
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
    script += "  wait 60000 for text frmMPSBPopUp.cmdCancel &Finish\n";
    if (stop == StopAt::ApprovalShown) return script + kHeld + "end\n";
    script += "  click frmMPSBPopUp.cmdCancel\n  wait 60000 for form frmPostTender\n";
    if (stop == StopAt::PostingScreen) return script + kHeld + "end\n";
    return script + "  click frmPostTender.cmdClose\nend\n";
}

class MPSBTillCrashTest : public files::testing::FreshRootTest, public ::testing::WithParamInterface<CrashRow> {
protected:
    void SetUp() override {
        FreshRootTest::SetUp();
        outside_ = fs::path(root().string() + "-runs");
        fs::create_directories(outside_);
        // The store seeded in the MPSB mode, as the demo makes it.
        ProgramProcess seed({VX_VXPOS, "--root", root().string(), "--seed", "classic", "--program-activate", "13",
                             "--script", "/dev/null"},
                            outside_);
        ASSERT_EQ(seed.Wait(std::chrono::seconds(120)), 0) << seed.Output() << seed.Errors();
        terminal_ = std::make_unique<mpsb::MpsbTerminal>();
        // A terminal that is there and never takes a call: the system
        // completes a connection to it, and nobody reads the request.
        deaf_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ASSERT_EQ(::bind(deaf_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(deaf_, 4), 0);
        ASSERT_EQ(::getsockname(deaf_, reinterpret_cast<sockaddr*>(&address), &length), 0);
        deafPort_ = ntohs(address.sin_port);
        // The add-in's log on: the scan of the root reads it too.
        Set("PrepareLog", "1");
        Set("MPSBPortNo", std::to_string(terminal_->Port()));
        // The countdown ticks every 100 ms, so the first tick starts the
        // exchange at once; its 600 ticks still give the terminal a minute.
        Set("MPSB_SendTimerValue", "100");
        Set("DeviceTimeOut", "600");
    }
    void TearDown() override {
        till_.reset();
        terminal_.reset();
        if (deaf_ >= 0) ::close(deaf_);
        std::error_code ec;
        fs::remove_all(outside_, ec);
        FreshRootTest::TearDown();
    }

    static void Set(const char* name, const std::string& value) {
        ASSERT_EQ(registry::WriteText(registry::HKEY_LOCAL_MACHINE, kAddInKey, name, value), 0) << name;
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


    // Whether the root holds a record of kept approvals.
    bool KeptApprovals() const { return HoldsKeptApprovals(root()); }

    // The card tenders the host stored: transaction number and approval code.
    std::vector<std::pair<std::string, std::string>> CardTenders() const { return StoredCardTenders(root()); }

    std::vector<std::string> Voids() const {
        std::vector<std::string> out;
        for (const std::string& request : terminal_->Requests()) {
            if (request.rfind("BRANDEL-POS;0220;", 0) == 0) out.push_back(request);
        }
        return out;
    }
    std::string Requests() const {
        std::string text = "\nthe terminal's requests:\n";
        for (const std::string& request : terminal_->Requests()) text += "  " + request + "\n";
        return text;
    }

    fs::path outside_;
    std::unique_ptr<mpsb::MpsbTerminal> terminal_;
    std::unique_ptr<ProgramProcess> till_;
    int deaf_ = -1;
    int deafPort_ = 0;
};

TEST_P(MPSBTillCrashTest, KilledTillLeavesNoApprovalWithoutSaleOrOneVoid) {
    const CrashRow& row = GetParam();
    const mpsb::Reply first = mpsb::Reply::Answer(mpsb::ApprovalAnswer(kCard, "000001", "AP1"));
    const mpsb::Reply second = mpsb::Reply::Answer(mpsb::ApprovalAnswer(kCard, "000002", "AP2"));
    // "00" in the answer of a void: the terminal charged the card, but not
    // as the answer to this sale.
    const mpsb::Reply refused = mpsb::Reply::Answer("HDR;0230;AP1;000001;87654321;MER55;" + std::string(kCard) +
                                                    ";RRN8;00;APPROVED;02/03/09;14:05;J SMITH;MASTERCARD;B2;D2");
    StopAt stop = StopAt::Waiting;
    switch (row.at) {
        case KillAt::WaitingForTerminal:
            Set("MPSBPortNo", std::to_string(deafPort_));
            terminal_->SetScript({second});
            break;
        case KillAt::RequestSent: terminal_->SetScript({mpsb::Reply::Silent(), second}); break;
        case KillAt::ApprovalReceived:
            terminal_->SetScript({first, mpsb::Reply::Answer(Voided("000001")), second});
            stop = StopAt::ApprovalShown;
            break;
        case KillAt::Posting:
            terminal_->SetScript({first, second});
            stop = StopAt::PostingScreen;
            break;
        case KillAt::VoidingRefused:
            terminal_->SetScript({refused, mpsb::Reply::Silent(), mpsb::Reply::Answer(Voided("000001")), second});
            break;
        case KillAt::RefusalShown:
            terminal_->SetScript({refused, mpsb::Reply::Answer(Voided("000001")), second});
            stop = StopAt::RefusalShown;
            break;
    }
    StartTill("first", CardSale(stop, false));

    bool reached = false;
    switch (row.at) {
        case KillAt::WaitingForTerminal:
            // The MPSB window's connection waits for the terminal to take it.
            reached = Eventually([this] {
                pollfd waiting{deaf_, POLLIN, 0};
                return ::poll(&waiting, 1, 0) == 1;
            });
            break;
        case KillAt::RequestSent: reached = terminal_->WaitForRequests(1); break;
        case KillAt::ApprovalReceived: reached = Eventually([this] { return KeptApprovals(); }); break;
        case KillAt::Posting:
            // The sale is stored and its approval settled by the posting,
            // with the posting screen still open.
            reached = Eventually([this] { return !CardTenders().empty() && !KeptApprovals(); });
            break;
        case KillAt::VoidingRefused:
            // The refused approval is kept while its void waits.
            reached = terminal_->WaitForRequests(2) && Eventually([this] { return KeptApprovals(); });
            break;
        case KillAt::RefusalShown:
            // The void answered and the kept approval dropped, the box up.
            reached = terminal_->WaitForRequests(2) && Eventually([this] { return !KeptApprovals(); });
            break;
    }
    ASSERT_TRUE(reached) << TillOutput() << Requests();
    ::kill(till_->pid(), SIGKILL);
    EXPECT_EQ(till_->Wait(), 128 + SIGKILL) << "the till was killed";
    // Before the restart only the void of a refused approval is sent.
    const bool refusedFirst = row.at == KillAt::VoidingRefused || row.at == KillAt::RefusalShown;
    EXPECT_EQ(Voids().size(), refusedFirst ? 1u : 0u) << "nothing else is voided before the restart" << Requests();
    EXPECT_EQ(KeptApprovals(), row.voided) << "the approval is kept until its sale is posted";

    // The next sale on the same root, with the terminal where it listens.
    Set("MPSBPortNo", std::to_string(terminal_->Port()));
    // The terminal records a request once it has acted on it.
    ASSERT_TRUE(terminal_->WaitForRequests(row.firstRequests)) << Requests();
    StartTill("second", CardSale(StopAt::Nowhere, row.voided));
    const int status = till_->Wait(std::chrono::seconds(120));
    const std::string output = TillOutput();
    EXPECT_EQ(status, 0) << output;

    // Every approval ends posted or voided once.
    const std::size_t total = row.firstRequests + (row.voided ? 2u : 1u);
    EXPECT_TRUE(terminal_->WaitForRequests(total)) << output << Requests();
    const std::vector<std::string> voids = Voids();
    ASSERT_EQ(voids.size(), row.voids) << output << Requests();
    const std::vector<std::string> requests = terminal_->Requests();
    ASSERT_EQ(requests.size(), total) << output << Requests();
    EXPECT_EQ(requests.back().rfind("BRANDEL-POS;0200;", 0), 0u) << "the new sale's request comes last";
    if (row.voided) {
        EXPECT_EQ(voids.front(), "BRANDEL-POS;0220;000001");
        EXPECT_NE(output.find("has been voided on the MPSB terminal"), std::string::npos) << output;
        EXPECT_NE(output.find("XXXXXXXXXXXX1513"), std::string::npos) << "the masked card is shown";
        EXPECT_NE(output.find("50.00"), std::string::npos) << "the amount is shown";
    } else {
        EXPECT_EQ(output.find("has been voided"), std::string::npos) << output;
    }
    EXPECT_FALSE(KeptApprovals()) << "no approval stays kept\n" << output;

    // The second sale posts; the first stands posted only when it was.
    const auto tenders = CardTenders();
    ASSERT_EQ(tenders.size(), row.firstPosted ? 2u : 1u) << output;
    EXPECT_EQ(tenders.back().second, "000002") << "the second sale is posted\n" << output;
    if (row.firstPosted) {
        EXPECT_EQ(tenders.front().second, "000001");
    }

    EXPECT_EQ(FilesHolding(root(), {kCard}), std::vector<std::string>{}) << "card data left in the root";
}

INSTANTIATE_TEST_SUITE_P(Steps, MPSBTillCrashTest, ::testing::ValuesIn(kCrashRows), [](const auto& info) {
    return CaseName(info.param.id);
});

} // namespace
} // namespace vx::eft::testing
