// CorvaneAdminTest.cpp - the New Zealand admin window against the POS
// interface server and the simulated engine: opened by its custom button at
// the till, where the engine's receipt prints on the host's printers, and
// directly in the back office, where it prints on the window's own OPOS
// printer.
#include <gtest/gtest.h>

#include <filesystem>

#include "eft/data/modSessionStartup.h"
#include "eft/nz_mpsb/frmCorvaneAdmin.h"
#include "eft/nz_mpsb/tests/CorvanePopupTest.h"
#include "eft/session/clsStartPOS.h"
#include "eft/shared/SessionObjects.h"
#include "host/HostRegistry.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/MessageQueue.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Transcript.h"
#include "platform/opos/Spool.h"

namespace vx::eft::testing {
namespace {

using forms::step::Answer;
using forms::step::Click;

constexpr const char* kReceipt = "TERMINAL TOTALS";

class CorvaneAdminTest : public CorvanePopupTest {
protected:
    void SetUp() override {
        CorvanePopupTest::SetUp();
        if (HasFatalFailure()) return;
        // The till's start initialises the add-in, as before any button.
        ASSERT_TRUE(Host().Hooks().CallProcess(host::kHookStart, kStartPOSProgId,
                                               vb::ObjectRef(Host().GetSession().Get())))
            << forms::transcript::Text();
        ASSERT_EQ(Engine().Ask(std::string("do put ReceiptData ") + kReceipt).rfind("status 0x00000000", 0), 0u);
    }
    // Plays the script's steps on the shown (modeless) window; the last
    // one's action may still be queued.
    void PlaySteps() {
        forms::ThreadQueue::Current().PumpUntil([this] { return Operator().RemainingCount() == 0; }, "the steps");
    }
    // Plays the steps, the last being OK, and waits until OK has run to its
    // end (the engine told not to print the merchant details).
    void PlayUntilDone() {
        PlaySteps();
        ASSERT_FALSE(Engine().WaitForCall("EnablePrintMerchantDetails", ++runs_).empty()) << "OK never ran";
    }
    std::size_t runs_ = 0;
    static clsCorvaneExch& Exch() { return static_cast<clsCorvaneExch&>(*gobjCorvaneExch.Get()); }
    static frmCorvaneAdmin& Window() { return forms::DefaultInstance<frmCorvaneAdmin>(); }
};

TEST_F(CorvaneAdminTest, ButtonShowsTheWindowAndOkRunsTheChosenFunction) {
    struct Row {
        const char* id;
        const char* option;   // nullptr: the one selected at the opening
        const char* call;     // StartAdminFunction's type, then after the identifier its background flag
        std::size_t indent;
    };
    const Row rows[] = {
        {"logon", nullptr, "1 0", 7},
        {"reset totals", "frmCorvaneAdmin.optSelectAdminFunction(3)", "5 0", 12},
    };
    vb::ObjectRef button = com::CreateObject(kShowNzAdminTasksProgId);
    std::size_t calls = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        std::filesystem::remove(opos::SpoolPath("Receipt1"));
        EXPECT_TRUE(vb::CBool(com::Call(button, "Process", vb::ObjectRef(Host().GetSession().Get()))));
        ASSERT_TRUE(Window().IsLoaded());
        EXPECT_TRUE(Window().Visible()) << "shown without waiting";
        EXPECT_TRUE(Window().optSelectAdminFunction4.Value()) << "Logon is selected at the opening";
        std::vector<forms::Step> steps;
        if (row.option) steps.push_back(Click(row.option));
        steps.push_back(Click("frmCorvaneAdmin.cmdOk"));
        Script(steps);
        PlayUntilDone();
        std::string call = Engine().WaitForCall("StartAdminFunction", ++calls);
        std::string expected = row.call;
        expected.insert(expected.find(' '), " " + std::to_string(Window().mlngUniqueID));
        EXPECT_EQ(call, "StartAdminFunction " + expected);
        EXPECT_EQ(Engine().WaitForCall("EnablePrintMerchantDetails", calls), "EnablePrintMerchantDetails 0");
        EXPECT_EQ(opos::PaperText("Receipt1"),
                  "\n" + std::string(row.indent, ' ') + kReceipt + "\n\n\n\n\n" + opos::kCutLine + "\n");
        EXPECT_TRUE(Window().Visible()) << "the window stays open";
        EXPECT_FALSE(Exch().blnIsBackOffice);
        Script({Click("frmCorvaneAdmin.cmdCancel")});
        PlaySteps();
        EXPECT_TRUE(PumpUntilHolds([] { return !Window().IsLoaded(); })) << "Close unloads the window";
    }
}

TEST_F(CorvaneAdminTest, BackOfficePrintsOnTheWindowsOwnPrinter) {
    struct Row {
        const char* id;
        const char* pcr;
        bool printed;
    };
    const Row rows[] = {{"customer receipt on", "-1", true}, {"customer receipt off", "0", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        ASSERT_TRUE(Succeeds(std::string("UPDATE VxEFT_Configuration SET PCR = ") + row.pcr));
        std::filesystem::remove(opos::SpoolPath("Receipt1"));
        gobjSession = nullptr;
        Window().Show(forms::vbModeless);
        Script({Click("frmCorvaneAdmin.optSelectAdminFunction(2)"), Click("frmCorvaneAdmin.cmdOk")});
        PlayUntilDone();
        EXPECT_TRUE(Exch().blnIsBackOffice);
        const std::string paper = opos::PaperText("Receipt1");
        if (row.printed) {
            const std::string line = "\n" + std::string(18, ' ') + kReceipt + "\n";
            const auto at = paper.find(line);
            ASSERT_NE(at, std::string::npos) << paper;
            EXPECT_NE(paper.find("Vx Sample Store"), std::string::npos) << paper;
            EXPECT_LT(paper.find("Vx Sample Store"), at) << "the store header first";
            EXPECT_EQ(paper.substr(at + line.size()), "\n\n\n\n\n" + std::string(opos::kCutLine) + "\n") << paper;
            EXPECT_EQ(vb::CLng(com::Get(Window().OPOSPOSPrinter1, "RecLineChars")), 45);
            EXPECT_EQ(vb::CLng(com::Get(Window().OPOSPOSPrinter1, "MapMode")), 4);
        } else {
            EXPECT_EQ(paper.find(kReceipt), std::string::npos) << paper;
        }
        Script({Click("frmCorvaneAdmin.cmdCancel")});
        PlaySteps();
        ASSERT_TRUE(PumpUntilHolds([] { return !Window().IsLoaded(); }));
        gobjSession = vb::ObjectRef(Host().GetSession().Get());
    }
}

// An engine that never returns from the function gives it up at the till's
// device time-out with a box, and the window stays usable.
TEST_F(CorvaneAdminTest, AnEngineHangingInTheFunctionIsGivenUpAtTheDeviceTimeOut) {
    gLocalSettings.gstrDeviceTimeOut = "1";
    ASSERT_EQ(Engine().Ask("hold StartAdminFunction"), "ok");
    vb::ObjectRef button = com::CreateObject(kShowNzAdminTasksProgId);
    EXPECT_TRUE(vb::CBool(com::Call(button, "Process", vb::ObjectRef(Host().GetSession().Get()))));
    ASSERT_TRUE(Window().IsLoaded());
    const std::size_t boxes = Prompts().size();
    Script({Click("frmCorvaneAdmin.cmdOk"), Answer(forms::vbOK, "no answer within its time limit")});
    PlaySteps();
    ASSERT_EQ(Engine().Ask("release"), "ok");
    EXPECT_FALSE(Engine().WaitForCall("StartAdminFunction", 1).empty()) << "the function was asked for";
    EXPECT_EQ(Prompts().size(), boxes + 1) << forms::transcript::Text();
    Script({Click("frmCorvaneAdmin.cmdCancel")});
    PlaySteps();
    EXPECT_TRUE(PumpUntilHolds([] { return !Window().IsLoaded(); })) << "Close unloads the window";
}

TEST_F(CorvaneAdminTest, ProcessWithoutASessionAnswersFalse) {
    vb::ObjectRef button = com::CreateObject(kShowNzAdminTasksProgId);
    EXPECT_FALSE(vb::CBool(com::Call(button, "Process", vb::ObjectRef())));
    EXPECT_FALSE(Window().IsLoaded());
    EXPECT_TRUE(Prompts().empty());
}

} // namespace
} // namespace vx::eft::testing
