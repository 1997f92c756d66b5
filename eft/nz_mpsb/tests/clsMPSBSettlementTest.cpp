// clsMPSBSettlementTest.cpp - the MPSB batch close from the host's custom
// button and from the back office's entry, against the simulated terminal.
#include <gtest/gtest.h>

#include "eft/data/clsAccountHistories.h"
#include "eft/data/modSessionStartup.h"
#include "eft/nz_mpsb/tests/MPSBPopupTest.h"
#include "eft/nz_mpsb/clsMPSBSettlement.h"
#include "host/HostContext.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/Transcript.h"

namespace vx::eft::testing {
namespace {

namespace mpsb = peers::mpsb;
using forms::step::Answer;
using forms::step::Call;
using forms::step::Click;

// The fields are separated by semicolons. The two replies differ in the ninth, the result code,
// and the tenth, its text; the popup's error box repeats the tenth, as in "Error: BATCH NOT
// FOUND".
const std::string kSettled = "HDR;0510;;;87654321;MER55;;RRN1;00;SETTLED;02/03/09;18:00;;;B2;D2";
const std::string kRefused = "HDR;0510;;;87654321;MER55;;RRN1;95;BATCH NOT FOUND;02/03/09;18:00;;;B2;D2";

// The settlement window stays open inside the call that starts it, so each test queues its
// operator steps with Script first and then makes the call, during which the steps play.
class clsMPSBSettlementTest : public MPSBPopupTest {
protected:
    // Takes the back office's way in, without the custom button, and makes a new settlement object
    // for each call.
    bool ProcessBO() {
        const vb::ObjectRef settlement = com::CreateObject(kMPSBSettlementProgId);
        return vb::CBool(com::Call(settlement, "ProcessBO"));
    }
    // The checks are a step because the window can be read only while it is open. The amount label
    // stays empty for a settlement.
    static forms::Step ShowsSettlement() {
        return Call("the settlement window", [] {
            EXPECT_EQ(Popup().Caption(), "MPSB Settlement");
            EXPECT_EQ(Popup().lblTransType.Caption(), "SETTLEMENT");
            EXPECT_EQ(Popup().lblAmount.Caption(), "");
        });
    }
};

// The button's answer says that the command ran, not that the batch was closed: it is true for the
// refused reply too. ProcessBO, tested below, answers the terminal's decision instead.
TEST_F(clsMPSBSettlementTest, ButtonRunsTheSettlementAndAnswersTrueWhateverItsOutcome) {
    // The Command column holds the ProgID of the class to create, and the number 1 is what
    // PressButton is given.
    Host().Context().db->Execute(
        "INSERT INTO CustomButtons (ID, Number, Caption, Command, Description, Style) VALUES "
        "(1, 1, 'MPSB Settlement', 'EFT.clsMPSBSettlement', 'MPSB Settlement Transaction.', 7)");
    // Both replies are queued at once, one for each press. The count given to TerminalHas runs on,
    // so the second press waits for request 2.
    Terminal().SetScript({mpsb::Reply::Answer(kSettled), mpsb::Reply::Answer(kRefused)});
    Script({TerminalHas(1), Tick(), ShowsSettlement(), Click("frmMPSBPopUp.cmdCancel")});
    EXPECT_TRUE(Host().PressButton(1)) << forms::transcript::Text();
    Script({TerminalHas(2), Tick(), Answer(1, "Error: BATCH NOT FOUND"), Click("frmMPSBPopUp.cmdCancel")});
    EXPECT_TRUE(Host().PressButton(1)) << forms::transcript::Text();

    EXPECT_EQ(Terminal().Requests(), (std::vector<std::string>(2, "BRANDEL-POS;0500;191")));
    EXPECT_EQ(AccountHistories()->Count(), 0) << "a settlement writes no history";
    // Both flags must be down again after the refused settlement as well as the settled one.
    EXPECT_FALSE(vb::CBool(com::Get(gobjMPSBExch, "blnMPSBSettle")));
    EXPECT_FALSE(vb::CBool(com::Get(gobjMPSBExch, "blnMPSBRefralTrans")));
}

// A settled reply answers true and a refused one false. When the connection closes without data
// the operator decides, and OK counts as approved.
TEST_F(clsMPSBSettlementTest, BackOfficeEntryAnswersTheTerminalsDecision) {
    struct Row {
        const char* id;
        mpsb::Reply reply;
        std::vector<forms::Step> operatorSteps;
        bool approved;
    };
    const std::vector<Row> rows = {
        {"approved", mpsb::Reply::Answer(kSettled), {Tick(), ShowsSettlement(), Click("frmMPSBPopUp.cmdCancel")}, true},
        {"refused",
         mpsb::Reply::Answer(kRefused),
         {Tick(), Answer(1, "Error: BATCH NOT FOUND"), Click("frmMPSBPopUp.cmdCancel")},
         false},
        {"referral confirmed",
         mpsb::Reply::CloseWithoutData(),
         {Call("only the confirmation is asked",
               [] {
                   // No tick comes before this step, so the waiting events are run first; only
                   // then can the window show what the closed connection led to.
                   forms::DoEvents();
                   EXPECT_EQ(Popup().lblReferralTitle.Caption(), "Press OK to Complete");
                   // The terminal and card number boxes stay hidden here, as the operator only has
                   // to confirm.
                   EXPECT_FALSE(Popup().txtTerminalId.Visible());
                   EXPECT_FALSE(Popup().txtCardNumber.Visible());
               }),
          Click("frmMPSBPopUp.cmdOK"), Click("frmMPSBPopUp.cmdCancel")},
         true},
    };
    std::size_t n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        Terminal().SetScript({row.reply});
        // Each row sets its own terminal script, but the request count goes on from row to row, so
        // n is raised and not started again.
        std::vector<forms::Step> steps{TerminalHas(++n)};
        steps.insert(steps.end(), row.operatorSteps.begin(), row.operatorSteps.end());
        Script(steps);
        EXPECT_EQ(ProcessBO(), row.approved) << forms::transcript::Text();
        EXPECT_FALSE(vb::CBool(com::Get(gobjMPSBExch, "blnMPSBSettle")));
    }
    EXPECT_EQ(AccountHistories()->Count(), 0);
}

} // namespace
} // namespace vx::eft::testing
