// ICVerifyTillCrashTest.cpp - the till program vxpos killed (SIGKILL) at
// each step of an ICVerify card sale beside the simulated ICVerify, then
// started again on the same root for the next sale. Whatever the step, an
// approval ICVerify gave either stands posted or is shown to the cashier
// once to void in ICVerify (the till never keeps the card number a void
// needs), the next sale posts, no request or answer is left in the folder
// and no file of the root keeps the card number.
//
// vxpos runs on the real clock, so the test waits for the child's files with
// a deadline; nothing here sleeps for a fixed time. Where the till must die
// before ICVerify answers, the simulated ICVerify is not running: the test
// makes its one pass over the folder after the kill.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "eft/testing/RootScan.h"
#include "eft/testing/TillCrash.h"
#include "eft/us/tests/USTillCrashTest.h"
#include "peers/icverify/ICVerifyServer.h"

namespace vx::eft::testing {
namespace {

namespace fs = std::filesystem;
namespace icv = peers::icverify;

constexpr const char* kCard = kCrashCard;
constexpr const char* kNotCompleted = "was not completed when the till stopped";
constexpr const char* kLate = "approved an earlier card payment";

// The steps of the card sale at which the till is killed. TimedOut: ICVerify
// took the request and stays silent until the till has timed out; once the
// till is dead it answers late.
enum class KillAt { WaitingForSwipe, RequestWritten, AnswerUnread, ApprovalShown, Posting, TimedOut };

struct CrashRow {
    const char* id;
    KillAt at;
    bool lateApproval;          // for TimedOut: the late answer approves
    const char* told;           // what the restart tells the cashier, or nullptr
    bool firstPosted;           // the first sale stands posted
    std::size_t firstRequests;  // what ICVerify receives from the first till
};

const CrashRow kCrashRows[] = {
    {"waiting-for-the-swipe", KillAt::WaitingForSwipe, false, nullptr, false, 0},
    {"request-written", KillAt::RequestWritten, false, nullptr, false, 1},
    {"answer-written-unread", KillAt::AnswerUnread, false, kLate, false, 1},
    {"approval-shown", KillAt::ApprovalShown, false, kNotCompleted, false, 1},
    {"during-posting", KillAt::Posting, false, nullptr, true, 1},
    {"timed-out-then-late-approval", KillAt::TimedOut, true, kLate, false, 1},
    {"timed-out-then-late-decline", KillAt::TimedOut, false, nullptr, false, 1},
};

void PrintTo(const CrashRow& row, std::ostream* os) { *os << row.id; }

std::string CardSale(StopAt stop, bool startBox) { return USCardSale("frmUSICVPopup", stop, startBox); }

icv::Answer Held(icv::Answer answer) {
    answer.held = true;
    return answer;
}

class ICVerifyTillCrashTest : public USTillCrashTest, public ::testing::WithParamInterface<CrashRow> {
protected:
    void SetUp() override {
        USTillCrashTest::SetUp();
        // The store seeded in the ICVerify mode, as the demo makes it.
        Seed("9");
        if (HasFatalFailure()) return;
        Set("ICVerify Request Dir", "C:\\ICVerify\\");
        folder_ = root() / "drive_c" / "ICVerify";
        fs::create_directories(folder_);
        fs::permissions(folder_, fs::perms::owner_all);
        icverify_ = std::make_unique<icv::ICVerifyServer>(icv::Options{folder_, 1, "", std::chrono::milliseconds(5)});
    }
    void TearDown() override {
        till_.reset();
        icverify_.reset();
        USTillCrashTest::TearDown();
    }

    bool InFolder(const std::string& name) const { return fs::exists(folder_ / name); }

    std::string Requests() const {
        std::string text = "\nICVerify's requests:\n";
        for (const icv::Request& request : icverify_->Requests()) text += "  " + request.line + "\n";
        return text;
    }

    fs::path folder_;
    std::unique_ptr<icv::ICVerifyServer> icverify_;
};

TEST_P(ICVerifyTillCrashTest, KilledTillLeavesNoApprovalWithoutSaleOrTheCashierTold) {
    const CrashRow& row = GetParam();
    const icv::Answer first = icv::Answer::Of('Y', "000001");
    const icv::Answer second = icv::Answer::Of('Y', "000002");
    StopAt stop = StopAt::Waiting;
    // Where the till must die before ICVerify answers, ICVerify runs only
    // after the kill.
    bool runsFirst = true;
    switch (row.at) {
        case KillAt::WaitingForSwipe:
            icverify_->SetScript({second});
            stop = StopAt::Swipe;
            break;
        case KillAt::RequestWritten:
            icverify_->SetScript({icv::Answer::Silence(), second});
            runsFirst = false;
            break;
        case KillAt::AnswerUnread:
            icverify_->SetScript({first, second});
            runsFirst = false;
            break;
        case KillAt::ApprovalShown:
            icverify_->SetScript({first, second});
            stop = StopAt::ApprovalShown;
            break;
        case KillAt::Posting:
            icverify_->SetScript({first, second});
            stop = StopAt::PostingScreen;
            break;
        case KillAt::TimedOut:
            icverify_->SetScript({Held(row.lateApproval ? first : icv::Answer::Of('N', "000005", "DECLINED")), second});
            stop = StopAt::TimedOut;
            // The card is keyed on the manual screen (no countdown there),
            // and the popup waits two seconds (20 ticks).
            StoreSql("UPDATE VxEFT_Configuration SET MOTS = -1");
            Set("DeviceTimeOut", "20");
            break;
    }
    if (runsFirst) icverify_->Start();
    StartTill("first", CardSale(stop, false));

    const std::string request = icverify_->RequestName();
    const std::string answer = icverify_->AnswerName();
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
            // ICVerify took the request; the till's wait ran out.
            reached = Eventually([&] {
                return icverify_->Holding() && !FilesHolding(root(), {"ICVerify did not answer within"}).empty();
            });
            break;
    }
    ASSERT_TRUE(reached) << TillOutput() << Requests();
    ::kill(till_->pid(), SIGKILL);
    EXPECT_EQ(till_->Wait(), 128 + SIGKILL) << "the till was killed";
    if (!runsFirst) {
        // ICVerify takes the stopped till's request (and, for the unread
        // answer, answers it) after the till died.
        icverify_->Poll();
        ASSERT_EQ(icverify_->Requests().size(), 1u) << Requests();
        EXPECT_EQ(InFolder(answer), row.at == KillAt::AnswerUnread);
        icverify_->Start();
    }
    if (row.at == KillAt::TimedOut) {
        // ICVerify answers the request after the till died.
        icverify_->ReleaseHeld();
        ASSERT_TRUE(icverify_->WaitFor([&] { return InFolder(answer); })) << Requests();
        StoreSql("UPDATE VxEFT_Configuration SET MOTS = 0");
        Set("DeviceTimeOut", "900");
    }
    EXPECT_EQ(KeptApprovals(), row.at == KillAt::ApprovalShown) << "the approval is kept until its sale is posted";

    // The next sale on the same root.
    StartTill("second", CardSale(StopAt::Nowhere, row.told != nullptr));
    const int status = till_->Wait(std::chrono::seconds(150));
    const std::string output = TillOutput();
    EXPECT_EQ(status, 0) << output;

    const std::size_t total = row.firstRequests + 1;
    EXPECT_TRUE(icverify_->WaitForRequests(total)) << output << Requests();
    const std::vector<icv::Request> requests = icverify_->Requests();
    ASSERT_EQ(requests.size(), total) << output << Requests();
    if (row.told) {
        EXPECT_NE(output.find(row.told), std::string::npos) << output;
        EXPECT_NE(output.find("000001"), std::string::npos) << "the authorisation is named\n" << output;
        EXPECT_NE(output.find("in ICVerify"), std::string::npos) << "the cashier voids it in ICVerify\n" << output;
    } else {
        EXPECT_EQ(output.find(kNotCompleted), std::string::npos) << output;
        EXPECT_EQ(output.find(kLate), std::string::npos) << output;
    }
    if (row.at == KillAt::ApprovalShown) {
        EXPECT_NE(output.find("XXXXXXXXXXXX1111"), std::string::npos) << "the masked card is shown";
        EXPECT_NE(output.find("50.00"), std::string::npos) << "the amount is shown";
    }
    EXPECT_FALSE(KeptApprovals()) << "no approval stays kept\n" << output;

    // The second sale posts; the first stands posted only when it was.
    const auto tenders = CardTenders();
    ASSERT_EQ(tenders.size(), row.firstPosted ? 2u : 1u) << output;
    EXPECT_EQ(tenders.back().second, "000002") << "the second sale is posted\n" << output;
    if (row.firstPosted) {
        EXPECT_EQ(tenders.front().second, "000001");
    }

    EXPECT_FALSE(InFolder(request) || InFolder(answer)) << "no exchange file is left";
    EXPECT_EQ(FilesHolding(root(), {kCard}), std::vector<std::string>{}) << "card data left in the root";
}

INSTANTIATE_TEST_SUITE_P(Steps, ICVerifyTillCrashTest, ::testing::ValuesIn(kCrashRows), [](const auto& info) {
    return CaseName(info.param.id);
});

} // namespace
} // namespace vx::eft::testing
