// PCChargeLateAnswerTest.cpp - a card sale whose wait for PC Charge runs
// out, then the next sale: the request that timed out is withdrawn, and an
// answer PC Charge gives it late is settled before the next request (an
// approval voided, the cashier told; a decline removed), never read as the
// next sale's answer.
#include <gtest/gtest.h>

#include <filesystem>

#include "eft/shared/ExchangeFiles.h"
#include "eft/us/PCChargeKeptApprovals.h"
#include "eft/us/tests/USPopupTest.h"
#include "platform/files/WindowsPath.h"
#include "platform/forms/Transcript.h"

namespace vx::eft::testing {
namespace {

using forms::step::Answer;
using forms::step::Call;
using forms::step::Click;
using forms::step::Swipe;
using forms::step::Wait;
using PCAnswer = peers::pccharge::Answer;

constexpr const char* kClose = "frmUSPCChargePopup.cmdCancel";

// What PC Charge does with the first sale's request, which the till gives
// up on after two seconds.
enum class Late { NotTaken, Approved, Declined };

struct LateRow {
    const char* id;
    Late late;
    std::vector<const char*> commands;   // the requests PC Charge reads, in order
    const char* told;                    // the box before the next request; "" none
};

class PCChargeLateAnswerTest : public USPopupTest {
protected:
    bool InFolder(const std::string& name) const {
        return std::filesystem::exists(files::MapPath(kPCChargeFolder).host / name);
    }
};

TEST_F(PCChargeLateAnswerTest, AnswerAfterTheTimeOutIsSettledBeforeTheNextRequest) {
    const LateRow rows[] = {
        {"withdrawn before PC Charge took it", Late::NotTaken, {"1"}, ""},
        {"late approval", Late::Approved, {"1", "3", "1"}, "after the till had stopped waiting for it. It has been voided"},
        {"late decline", Late::Declined, {"1", "1"}, ""},
    };
    for (const LateRow& row : rows) {
        SCOPED_TRACE(row.id);
        PCCharge().Stop();
        std::vector<PCAnswer> script;
        if (row.late == Late::Approved) {
            script = {PCAnswer::Held(PCAnswer::Approved("L00001", "RL1")), PCAnswer::Approved("V00001", "RL1")};
        } else if (row.late == Late::Declined) {
            script = {PCAnswer::Held(PCAnswer::Declined("05", "DECLINED"))};
        }
        script.push_back(PCAnswer::Approved("A00002", "R2"));
        PCCharge().SetScript(script);
        if (row.late != Late::NotTaken) PCCharge().Start();
        const std::size_t before = PCCharge().Requests().size();

        // The first sale: PC Charge takes the request (or is not running)
        // and stays silent; the second tick of a two-second wait times out.
        TimeOut("2");
        std::vector<forms::Step> steps = {Swipe(kSwipe), Wait(2000)};
        if (row.late != Late::NotTaken) steps.push_back(Sent(before + 1, false));
        steps = Then(steps, Seconds(2));
        steps.push_back(Answer(1, "PC Charge did not answer in time: no card payment is taken."));
        steps.push_back(Call("timed out and withdrawn", [this] {
            EXPECT_TRUE(Popup().fraTimeOut.Visible());
            EXPECT_FALSE(InFolder(PCCharge().RequestName())) << "the request is withdrawn";
            EXPECT_TRUE(ExchangeFileExists(PCChargeWithdrawnName())) << "the withdrawn request is noted";
        }));
        steps.push_back(Click(kClose));
        Script(steps);
        EXPECT_FALSE(Authorise(25)) << forms::transcript::Text();

        if (row.late == Late::NotTaken) {
            // PC Charge comes up after the withdrawal: nothing to take.
            PCCharge().Poll();
            EXPECT_EQ(PCCharge().Requests().size(), before);
            PCCharge().Start();
        } else {
            PCCharge().ReleaseHeld();
            ASSERT_TRUE(PCCharge().WaitFor([&] { return InFolder(PCCharge().AnswerName()); }))
                << "PC Charge's late answer";
        }

        // The next sale: the late answer is settled before its request.
        TimeOut("20");
        steps = {Swipe(kSwipe), Wait(2000)};
        if (row.late == Late::Approved) {
            steps.push_back(Sent(before + 2));
            steps.push_back(Wait(1000));
            steps.push_back(Answer(1, row.told));
        }
        steps.push_back(Sent(before + row.commands.size()));
        steps.push_back(Second());
        steps.push_back(Call("the next sale's own answer", [] {
            EXPECT_EQ(Popup().lblApprovalCode.Caption(), "A00002");
        }));
        steps.push_back(Click(kClose));
        Script(steps);
        EXPECT_TRUE(Authorise(25)) << forms::transcript::Text();

        const auto requests = PCCharge().Requests();
        ASSERT_EQ(requests.size(), before + row.commands.size());
        for (std::size_t i = 0; i < row.commands.size(); ++i) {
            EXPECT_EQ(requests[before + i].Value("Command"), row.commands[i]) << "request " << i;
        }
        if (row.late == Late::Approved) {
            const auto& voided = requests[before + 1];
            EXPECT_EQ(voided.Value("REFERENCE"), "RL1");
            EXPECT_EQ(voided.Value("TRANS_AMOUNT"), requests[before].Value("TRANS_AMOUNT")) << "the void names the sale's amount";
            EXPECT_EQ(voided.Value("ACCT_NUM"), "");
        }
        for (const PendingApproval& a : ReadPendingApprovals(PCChargeKeptApprovalsName())) {
            EXPECT_EQ(a.authCode, "A00002") << "only the next sale's approval stays kept until it is posted";
        }
        EXPECT_FALSE(ExchangeFileExists(PCChargeWithdrawnName())) << "the note goes with the answer";
        EXPECT_FALSE(InFolder(PCCharge().RequestName()) || InFolder(PCCharge().AnswerName()));
    }
}

} // namespace
} // namespace vx::eft::testing
