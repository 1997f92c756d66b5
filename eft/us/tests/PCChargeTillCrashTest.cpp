// PCChargeTillCrashTest.cpp - the till program vxpos killed (SIGKILL) at
// each step of a PC Charge card sale beside the simulated PC Charge, then
// started again on the same root for the next sale. Whatever the step, every
// approval PC Charge gave ends in a posted sale or in exactly one void, the
// next sale posts, the cashier is told of a void made at the start, and no
// file of the root keeps the card number.
//
// vxpos runs on the real clock, so the test waits for the child's files with
// a deadline; nothing here sleeps for a fixed time. Where the till must die
// before PC Charge answers, the simulated PC Charge is not running: the test
// makes its one pass over the folder after the kill.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "eft/data/clsEncrypt.h"
#include "eft/testing/RootScan.h"
#include "eft/testing/TillCrash.h"
#include "eft/us/tests/USTillCrashTest.h"
#include "peers/pccharge/PCChargeServer.h"

namespace vx::eft::testing {
namespace {

namespace fs = std::filesystem;
namespace pcc = peers::pccharge;

constexpr const char* kCard = kCrashCard;
constexpr const char* kUser = "till7";

// The steps of the card sale at which the till is killed. TimedOut: PC
// Charge took the request and stays silent until the till has timed out and
// withdrawn it; once the till is dead it answers late (an approval when the
// restart voids it, else a decline).
enum class KillAt { WaitingForSwipe, RequestWritten, AnswerUnread, ApprovalShown, Posting, TimedOut };

// How PC Charge meets the void of the restart: it approves it, refuses it,
// or is down at a first restart (which cannot void it now) and approves it
// at the start after.
enum class Void { None, Approved, Refused, DownThenApproved };

struct CrashRow {
    const char* id;
    KillAt at;
    Void voids;                 // the restart voids the first sale's approval
    bool firstPosted;           // the first sale stands posted
    std::size_t firstRequests;  // what PC Charge receives from the first till
};

const CrashRow kCrashRows[] = {
    {"waiting-for-the-swipe", KillAt::WaitingForSwipe, Void::None, false, 0},
    {"request-written", KillAt::RequestWritten, Void::None, false, 1},
    {"answer-written-unread", KillAt::AnswerUnread, Void::Approved, false, 1},
    {"approval-shown", KillAt::ApprovalShown, Void::Approved, false, 1},
    {"approval-shown-void-refused", KillAt::ApprovalShown, Void::Refused, false, 1},
    {"approval-shown-pccharge-down-at-start", KillAt::ApprovalShown, Void::DownThenApproved, false, 1},
    {"during-posting", KillAt::Posting, Void::None, true, 1},
    {"timed-out-then-late-approval", KillAt::TimedOut, Void::Approved, false, 1},
    {"timed-out-then-late-decline", KillAt::TimedOut, Void::None, false, 1},
};

void PrintTo(const CrashRow& row, std::ostream* os) { *os << row.id; }

std::string CardSale(StopAt stop, bool startBox) { return USCardSale("frmUSPCChargePopup", stop, startBox); }

class PCChargeTillCrashTest : public USTillCrashTest, public ::testing::WithParamInterface<CrashRow> {
protected:
    void SetUp() override {
        USTillCrashTest::SetUp();
        // The store seeded in the PC Charge mode, as the demo makes it.
        Seed("8");
        if (HasFatalFailure()) return;
        StoreSql("INSERT INTO VxEFT_ProjectConfiguration (ProviderID, Options) VALUES (1, '<Configuration><PCCharge>"
                 "<PrimaryCCProcessCoIndex>0</PrimaryCCProcessCoIndex><PrimaryCCProcessCoMerchantID>M-77"
                 "</PrimaryCCProcessCoMerchantID><PrimaryDCProcessCoIndex>0</PrimaryDCProcessCoIndex>"
                 "<PrimaryDCProcessCoMerchantID></PrimaryDCProcessCoMerchantID><xmlORLScriptInstalled>False"
                 "</xmlORLScriptInstalled><Path>C:\\PCCharge</Path><MSCN>42</MSCN></PCCharge></Configuration>')");
        Set("PCChargeUser", vb::MakeObject<clsEncrypt>()->Code(kUser));
        folder_ = root() / "drive_c" / "PCCharge";
        fs::create_directories(folder_);
        fs::permissions(folder_, fs::perms::owner_all);
        pccharge_ = std::make_unique<pcc::PCChargeServer>(pcc::Options{folder_, kUser, "", std::chrono::milliseconds(5)});
    }
    void TearDown() override {
        till_.reset();
        pccharge_.reset();
        USTillCrashTest::TearDown();
    }

    bool InFolder(const std::string& name) const { return fs::exists(folder_ / name); }

    // Whether the root holds the note of a withdrawn request.
    bool WithdrawnNote() const { return HoldsFileWithExtension(root(), ".wdr"); }

    std::vector<pcc::Request> Voids() const {
        std::vector<pcc::Request> out;
        for (const pcc::Request& request : pccharge_->Requests()) {
            if (request.Value("Command") == "3") out.push_back(request);
        }
        return out;
    }
    std::string Requests() const {
        std::string text = "\nPC Charge's requests:\n";
        for (const pcc::Request& request : pccharge_->Requests()) text += "  " + request.text + "\n";
        return text;
    }

    fs::path folder_;
    std::unique_ptr<pcc::PCChargeServer> pccharge_;
};

TEST_P(PCChargeTillCrashTest, KilledTillLeavesNoApprovalWithoutSaleOrOneVoid) {
    const CrashRow& row = GetParam();
    const pcc::Answer first = pcc::Answer::Approved("A00001", "R1");
    const pcc::Answer second = pcc::Answer::Approved("A00002", "R2");
    const bool voided = row.voids != Void::None;
    // PC Charge's answers to the voids of the restarts, in order.
    std::vector<pcc::Answer> voidAnswers;
    switch (row.voids) {
        case Void::None: break;
        case Void::Approved:
        case Void::DownThenApproved: voidAnswers = {pcc::Answer::Approved("V00001", "R1")}; break;
        case Void::Refused: voidAnswers = {pcc::Answer::Declined("12", "VOID REFUSED")}; break;
    }
    const auto script = [&](std::vector<pcc::Answer> answers) {
        answers.insert(answers.end(), voidAnswers.begin(), voidAnswers.end());
        answers.push_back(second);
        return answers;
    };
    StopAt stop = StopAt::Waiting;
    // Where the till must die before PC Charge answers, PC Charge runs only
    // after the kill.
    bool runsFirst = true;
    switch (row.at) {
        case KillAt::WaitingForSwipe:
            pccharge_->SetScript(script({}));
            stop = StopAt::Swipe;
            break;
        case KillAt::RequestWritten:
            pccharge_->SetScript(script({pcc::Answer::Silence()}));
            runsFirst = false;
            break;
        case KillAt::AnswerUnread:
            pccharge_->SetScript(script({first}));
            runsFirst = false;
            break;
        case KillAt::ApprovalShown:
            pccharge_->SetScript(script({first}));
            stop = StopAt::ApprovalShown;
            break;
        case KillAt::Posting:
            pccharge_->SetScript(script({first}));
            stop = StopAt::PostingScreen;
            break;
        case KillAt::TimedOut:
            pccharge_->SetScript(script({pcc::Answer::Held(voided ? first : pcc::Answer::Declined())}));
            stop = StopAt::TimedOut;
            // The card is keyed on the manual screen (no countdown there),
            // and the popup waits two seconds (20 ticks).
            StoreSql("UPDATE VxEFT_Configuration SET MOTS = -1");
            Set("DeviceTimeOut", "20");
            break;
    }
    if (runsFirst) pccharge_->Start();
    StartTill("first", CardSale(stop, false));

    const std::string request = pccharge_->RequestName();
    const std::string answer = pccharge_->AnswerName();
    bool reached = false;
    switch (row.at) {
        case KillAt::WaitingForSwipe:
            // The keyboard window logs its load.
            reached = Eventually([this] { return !FilesHolding(root(), {"blnGC="}).empty(); });
            break;
        case KillAt::RequestWritten:
        case KillAt::AnswerUnread: reached = Eventually([&] { return InFolder(request); }); break;
        case KillAt::ApprovalShown:
            // Kept, and the exchange files it came in are gone.
            reached = Eventually([&] { return KeptApprovals() && !InFolder(request) && !InFolder(answer); });
            break;
        case KillAt::Posting:
            // The sale is stored and its approval settled by the posting,
            // with the posting screen still open.
            reached = Eventually([this] { return !CardTenders().empty() && !KeptApprovals(); });
            break;
        case KillAt::TimedOut:
            // PC Charge took the request; the till withdrew it and noted it.
            reached = Eventually([&] { return pccharge_->Holding() && WithdrawnNote() && !InFolder(request); });
            break;
    }
    ASSERT_TRUE(reached) << TillOutput() << Requests();
    ::kill(till_->pid(), SIGKILL);
    EXPECT_EQ(till_->Wait(), 128 + SIGKILL) << "the till was killed";
    if (!runsFirst) {
        // PC Charge takes the stopped till's request (and, for the unread
        // answer, answers it) after the till died.
        pccharge_->Poll();
        ASSERT_EQ(pccharge_->Requests().size(), 1u) << Requests();
        EXPECT_EQ(InFolder(answer), row.at == KillAt::AnswerUnread);
        pccharge_->Start();
    }
    if (row.at == KillAt::TimedOut) {
        // PC Charge answers the withdrawn request after the till died.
        pccharge_->ReleaseHeld();
        ASSERT_TRUE(pccharge_->WaitForAnswers(1)) << Requests();
        StoreSql("UPDATE VxEFT_Configuration SET MOTS = 0");
        Set("DeviceTimeOut", "900");
    }
    EXPECT_TRUE(Voids().empty()) << "nothing is voided before the restart" << Requests();
    EXPECT_EQ(KeptApprovals(), row.at == KillAt::ApprovalShown) << "the approval is kept until its sale is posted";

    if (row.voids == Void::DownThenApproved) {
        // A start that PC Charge does not answer within the time-out: the
        // cashier is told, the approval stays kept and no request is left.
        pccharge_->Stop();
        Set("DeviceTimeOut", "1");
        StartTill("down", "start\n  answer OK\nend\n");
        EXPECT_EQ(till_->Wait(std::chrono::seconds(120)), 0) << TillOutput();
        EXPECT_NE(TillOutput().find("could not be voided now"), std::string::npos) << TillOutput();
        EXPECT_TRUE(KeptApprovals()) << "an approval not voided stays for the next start";
        EXPECT_FALSE(InFolder(request)) << "the unanswered void is not left for PC Charge";
        Set("DeviceTimeOut", "900");
        pccharge_->Start();
    }

    // The next sale on the same root.
    StartTill("second", CardSale(StopAt::Nowhere, voided));
    const int status = till_->Wait(std::chrono::seconds(150));
    const std::string output = TillOutput();
    EXPECT_EQ(status, 0) << output;

    // Every approval ends posted or voided once.
    const std::size_t total = row.firstRequests + (voided ? 2u : 1u);
    EXPECT_TRUE(pccharge_->WaitForRequests(total)) << output << Requests();
    const std::vector<pcc::Request> voids = Voids();
    ASSERT_EQ(voids.size(), voided ? 1u : 0u) << output << Requests();
    const std::vector<pcc::Request> requests = pccharge_->Requests();
    ASSERT_EQ(requests.size(), total) << output << Requests();
    EXPECT_EQ(requests.back().Value("Command"), "1") << "the new sale's request comes last";
    if (voided) {
        EXPECT_EQ(voids.front().Value("REFERENCE"), "R1");
        EXPECT_EQ(voids.front().Value("TRANS_AMOUNT"), requests.front().Value("TRANS_AMOUNT"))
            << "the void names the sale's amount";
        EXPECT_EQ(voids.front().Value("ACCT_NUM"), "") << "the void carries no card number";
        const char* told = row.voids == Void::Refused ? "PC Charge refused its void: VOID REFUSED"
                                                      : "has been voided through PC Charge";
        EXPECT_NE(output.find(told), std::string::npos) << output;
        EXPECT_NE(output.find("XXXXXXXXXXXX1111"), std::string::npos) << "the masked card is shown";
        EXPECT_NE(output.find("50.00"), std::string::npos) << "the amount is shown";
    } else {
        EXPECT_EQ(output.find("has been voided"), std::string::npos) << output;
    }
    EXPECT_FALSE(KeptApprovals()) << "no approval stays kept\n" << output;
    EXPECT_FALSE(WithdrawnNote()) << "the withdrawn request's answer was read\n" << output;

    // The second sale posts; the first stands posted only when it was.
    const auto tenders = CardTenders();
    ASSERT_EQ(tenders.size(), row.firstPosted ? 2u : 1u) << output;
    EXPECT_EQ(tenders.back().second, "A00002") << "the second sale is posted\n" << output;
    if (row.firstPosted) {
        EXPECT_EQ(tenders.front().second, "A00001");
    }

    EXPECT_FALSE(InFolder(request) || InFolder(answer)) << "no exchange file is left";
    EXPECT_EQ(FilesHolding(root(), {kCard}), std::vector<std::string>{}) << "card data left in the root";
}

INSTANTIATE_TEST_SUITE_P(Steps, PCChargeTillCrashTest, ::testing::ValuesIn(kCrashRows), [](const auto& info) {
    return CaseName(info.param.id);
});

} // namespace
} // namespace vx::eft::testing
