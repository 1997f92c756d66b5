// SpainTillCrashTest.cpp - the till program vxpos killed (SIGKILL) at each
// step of a Spanish card sale, then started again on the same root for the
// next sale, beside the simulated card host service. Whatever the step, the
// host's approval ends in a posted sale or in exactly one void, the next
// sale posts, the cashier is told of a void made at the start (amount and
// masked card), and no file of the root keeps the card number or the track.
//
// vxpos runs on the real clock, so the test waits for the child's files and
// the host's requests with a deadline; nothing here sleeps for a fixed time.
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "eft/spain/tests/SpainTillTest.h"
#include "eft/testing/RootScan.h"
#include "eft/testing/TillCrash.h"
#include "platform/opos/Spool.h"

namespace vx::eft::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCard = "4512345678901234";
constexpr const char* kTrack2 = "4512345678901234=2812101";
constexpr const char* kSwipe = "%B4512345678901234^PEREZ/ANA^2812101?;4512345678901234=2812101?";
// The message code of a void in a host request (bytes 4 and 5).
constexpr const char* kVoidCode = "15";

// The steps of the card sale at which the till is killed.
enum class KillAt { WaitingForCard, RequestSent, ApprovalKept, ApprovalShown, Posting };

struct CrashRow {
    const char* id;
    KillAt at;
    bool voided;       // the start voids the first sale's approval
    bool firstPosted;  // the first sale stands posted
};

const CrashRow kCrashRows[] = {
    {"waiting-for-the-card", KillAt::WaitingForCard, false, false},
    // The plug-in itself voids the operation it had in flight, when it next
    // opens: nothing is kept for the start to void.
    {"request-sent", KillAt::RequestSent, false, false},
    // The completion has just written the kept approval; the popup may not
    // have ended the plug-in's transaction yet.
    {"killed-right-after-the-kept-approval-is-written", KillAt::ApprovalKept, true, false},
    {"approval-shown", KillAt::ApprovalShown, true, false},
    {"after-posting", KillAt::Posting, false, true},
};

void PrintTo(const CrashRow& row, std::ostream* os) { *os << row.id; }

// One card sale of 50.00 swiped on the popup, up to where the cashier stops:
// nowhere, with the popup waiting for the card, with the card swiped (the
// host holds its answer), with the approval shown (and reprinted, so the
// test sees the completion over), or with the posting screen open. A stop
// is a wait the test ends by killing the till.
enum class StopAt { Nowhere, CardWindow, Swiped, ApprovalKept, ApprovalShown, PostingScreen };

std::string CardSale(StopAt stop, bool startVoid) {
    constexpr const char* kHeld = "  wait 120000\n";
    std::string script;
    // The start voids the kept approval on the popup, which the cashier
    // closes, then reads the message.
    if (startVoid) {
        script += "start\n  wait 60000 for text frmSpainPopup.cmdok &Close\n  click frmSpainPopup.cmdok\n"
                  "  answer OK\nend\n";
    }
    script += "sale\n  item 1001 1\n  item 1002 1\n  cell frmTender.grdTenderType 2 2\n"
              "  type frmTender.grdTenderType 50\n  key Enter\n  click frmTender.cmdOK\n"
              "  wait 60000 for form frmSpainPopup\n";
    if (stop == StopAt::CardWindow) return script + kHeld + "end\n";
    script += std::string("  swipe ") + kSwipe + "\n";
    if (stop == StopAt::Swiped) return script + kHeld + "end\n";
    script += "  wait 60000 for text frmSpainPopup.cmdok &Close\n";
    if (stop == StopAt::ApprovalKept) return script + kHeld + "end\n";
    if (stop == StopAt::ApprovalShown) return script + "  click frmSpainPopup.cmdReprint\n" + kHeld + "end\n";
    script += "  click frmSpainPopup.cmdok\n";
    if (stop == StopAt::PostingScreen) script += kHeld;
    return script + "  click frmPostTender.cmdClose\nend\n";
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class SpainTillCrashTest : public SpainTillTest, public ::testing::WithParamInterface<CrashRow> {
protected:
    void SetUp() override {
        SpainTillTest::SetUp();
        // The plug-in's installation folder as it stands before its first
        // open, so the test sees the till open it.
        for (const auto& entry : fs::directory_iterator(HostPath("C:\\Vivored\\PE\\"))) before_.push_back(entry.path());
    }
    bool PluginOpened() const {
        for (const auto& entry : fs::recursive_directory_iterator(HostPath("C:\\Vivored\\PE\\"))) {
            if (entry.is_regular_file() && std::find(before_.begin(), before_.end(), entry.path()) == before_.end())
                return true;
        }
        return false;
    }
    // The kept approvals of till 1.
    fs::path Kept() const {
        for (const auto& entry : fs::recursive_directory_iterator(root())) {
            if (entry.path().filename() == "S0000001.apv") return entry.path();
        }
        return {};
    }
    // The voids the host received or the plug-in holds in its resend table
    // for a later send ("%05d" and the 396-byte request per entry), one per
    // EPS number.
    std::vector<std::string> Voids() const {
        std::map<std::string, std::string> byNumber;
        auto add = [&byNumber](const std::string& request) {
            if (request.size() > 328 && request.compare(4, 2, kVoidCode) == 0) byNumber[request.substr(22, 6)] = request;
        };
        for (const auto& a : host_.Arrivals()) add(a.bytes);
        for (const auto& entry : fs::recursive_directory_iterator(root())) {
            if (!entry.path().filename().string().starts_with("REENVIOSPE")) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            for (std::size_t at = 0; at + 5 + 396 <= text.size(); at += 5 + 396) add(text.substr(at + 5, 396));
        }
        std::vector<std::string> out;
        for (const auto& [number, request] : byNumber) out.push_back(request);
        return out;
    }
    std::vector<std::string> CardTenders() const {
        return Rows("SELECT TransactionNumber, CreditCardApprovalCode FROM TenderEntry WHERE CreditCardNumber <> '' "
                    "ORDER BY TransactionNumber");
    }

    std::vector<fs::path> before_;
};

TEST_P(SpainTillCrashTest, KilledTillLeavesNoApprovalWithoutSaleOrOneVoid) {
    const CrashRow& row = GetParam();
    const StopAt stop = row.at == KillAt::WaitingForCard  ? StopAt::CardWindow
                        : row.at == KillAt::RequestSent   ? StopAt::Swiped
                        : row.at == KillAt::ApprovalShown ? StopAt::ApprovalShown
                        : row.at == KillAt::ApprovalKept  ? StopAt::ApprovalKept
                                                          : StopAt::PostingScreen;
    if (row.at == KillAt::RequestSent) host_.Script('A', {peers::vivored::Doing(peers::vivored::Behaviour::Held)});
    child_ = Start({"--script", Script(CardSale(stop, false), "first")}, "first");
    ASSERT_GT(child_, 0);
    bool reached = false;
    switch (row.at) {
        case KillAt::WaitingForCard: reached = Eventually([this] { return PluginOpened(); }); break;
        case KillAt::RequestSent: reached = host_.WaitArrivals(1, std::chrono::seconds(60)); break;
        case KillAt::ApprovalKept: reached = Eventually([this] { return !Kept().empty(); }); break;
        case KillAt::ApprovalShown:
            // Kept, and the reprint (a second cut ticket and voucher) shows
            // the completion is over.
            reached = Eventually(
                [this] { return !Kept().empty() && Count(opos::PaperText("Receipt1"), opos::kCutLine) >= 4; });
            break;
        case KillAt::Posting:
            // The posting holds the sale and has settled its approval.
            reached = Eventually([this] { return CardTenders().size() == 1 && Kept().empty(); });
            break;
    }
    ASSERT_TRUE(reached) << Finish(-1, "first").output << "\npaper:\n" << opos::PaperText("Receipt1");
    ::kill(child_, SIGKILL);
    const Run killed = Finish(child_, "first");
    child_ = -1;
    EXPECT_EQ(killed.status, -1) << "the till was killed";
    host_.Release();
    const std::size_t firstRequests = host_.Arrivals().size();
    ASSERT_EQ(firstRequests, row.at == KillAt::WaitingForCard ? 0u : 1u) << killed.output;
    EXPECT_EQ(Kept().empty(), !row.voided) << "an approval stays kept only while its sale is not posted";

    // The next sale on the same root.
    const Run next = Vxpos({"--script", Script(CardSale(StopAt::Nowhere, row.voided), "second")}, "second");
    EXPECT_EQ(next.status, 0) << next.output;

    const std::vector<std::string> voids = Voids();
    const bool voidExpected = row.voided || row.at == KillAt::RequestSent;
    ASSERT_EQ(voids.size(), voidExpected ? 1u : 0u) << next.output;
    if (voidExpected) {
        // The void names the first sale's operation (store, POS and EPS
        // number of its request).
        const std::string first = host_.Arrivals().front().bytes;
        EXPECT_EQ(voids.front().substr(315, 14), first.substr(14, 14));
    }
    if (row.voided) {
        EXPECT_NE(next.output.find("has been voided"), std::string::npos) << next.output;
        EXPECT_NE(next.output.find("XXXXXXXXXXXX1234"), std::string::npos) << "the masked card is shown";
        EXPECT_NE(next.output.find("50.00"), std::string::npos) << "the amount is shown";
    } else {
        EXPECT_EQ(next.output.find("has been voided"), std::string::npos) << next.output;
    }
    EXPECT_TRUE(Kept().empty()) << "no approval stays kept\n" << next.output;

    const auto tenders = CardTenders();
    ASSERT_EQ(tenders.size(), row.firstPosted ? 2u : 1u) << next.output;

    EXPECT_EQ(FilesHolding(root(), {kCard, kTrack2}), std::vector<std::string>{}) << "card data left in the root";
}

INSTANTIATE_TEST_SUITE_P(Steps, SpainTillCrashTest, ::testing::ValuesIn(kCrashRows), [](const auto& info) {
    return CaseName(info.param.id);
});

} // namespace
} // namespace vx::eft::testing
