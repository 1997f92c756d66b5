// frmSADrovanConfigurationTest.cpp - the South-African settings window shown
// modally on its own (as the configuration console's menu shows it) on a
// till started in mode 11, with the scripted operator on its boxes, grid and
// buttons, the provider's row and the budget periods read back from the
// store and "GCManual" from the registry.
#include "eft/south_africa/frmSADrovanConfiguration.h"

#include <gtest/gtest.h>

#include <memory>

#include "eft/data/modSessionStartup.h"
#include "eft/south_africa/tests/SAPopupTest.h"
#include "host/HostRegistry.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/Form.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/ScriptOperator.h"
#include "platform/forms/Transcript.h"

namespace vx::eft::testing {
namespace {

using forms::step::Answer;
using forms::step::Call;
using forms::step::Cell;
using forms::step::Click;
using forms::step::Type;

// Step and cell helpers address a control as window.control. In this grid column 0 is the program
// type, column 1 the key and column 2 the period.
constexpr const char* kGrid = "frmSADrovanConfiguration.grdBudgetPeriod";
// This box follows an OK that saved everything. A refused OK shows another prompt, so answering
// with this text also checks that the save went through.
constexpr const char* kRestart = "Application must be restarted in order for this change to take effect";
// The text is compared whole with the prompt in the refusal test, so its spelling has to stay the
// same as the window's.
constexpr const char* kUnique = "Pleae enter unique no";
constexpr const char* kNoPeriod = "Please Enter Budget Period";
// Serves both ways: it is the document expected after the budget switch alone is turned on, and
// the stored row that the last test makes the window load.
constexpr const char* kOnOff =
    "<Configuration><SADrovan><BudgetPeriod>1</BudgetPeriod><PreAuthCode>0</PreAuthCode></SADrovan></Configuration>";

// Starts each test with no provider row, no periods, the running provider's budget switch off and
// the gift-card text empty. A test then states only what differs from that.
class frmSADrovanConfigurationTest : public SAPopupTest {
protected:
    void SetUp() override {
        SAPopupTest::SetUp();
        // A fatal failure in the base set-up only returns from that function. Without this check
        // the deletes below would run on a till that did not start.
        if (HasFatalFailure()) return;
        Run("DELETE FROM VxEFT_ProjectConfiguration");
        Run("DELETE FROM VxEFT_BudgetPeriod");
        BudgetPeriods(false);
        // The settings are a global that outlives a test, so a value written by an earlier OK
        // would otherwise decide how the gift-card box loads here.
        gLocalSettings.gstrGCManual.clear();
    }
    void TearDown() override {
        // The window goes before the base takes down what it was built on.
        window_.reset();
        SAPopupTest::TearDown();
    }
    // Shows a new window modally with `steps` played; the steps end it.
    void Open(std::vector<forms::Step> steps) {
        // The steps are queued before Show because a modal Show returns only once the window is
        // closed. The last step must therefore close it, through Cancel or through an OK that is
        // not refused.
        Script(std::move(steps));
        // The window is assigned to the member before it is shown, so Call steps can reach it
        // through Window() and Grid() while Show is still running. A second Open in the same test
        // replaces it with a fresh instance.
        window_ = forms::NewInstance<frmSADrovanConfiguration>();
        window_->Show(forms::vbModal);
        EXPECT_FALSE(window_->IsLoaded()) << forms::transcript::Text();
    }
    frmSADrovanConfiguration& Window() { return *window_; }
    forms::Grid& Grid() { return window_->grdBudgetPeriod; }
    // Types `period` into row `row`'s period cell and ends the edit by
    // clicking the row's key cell.
    static std::vector<forms::Step> Period(int row, const std::string& period) {
        // Leaving the cell is what makes the window judge the period, so a box raised by a bad
        // value comes after the third step, and a following step has to answer it.
        return {Cell(kGrid, row, 2), Type(kGrid, period), Cell(kGrid, row, 1)};
    }
    static std::vector<forms::Step> OkAndRestart() {
        // Fits only an OK that succeeds. With the budget box on and no period entered the window
        // raises kNoPeriod instead, and that test scripts its own answer.
        return {Click("frmSADrovanConfiguration.cmdok"), Answer(forms::vbOK, kRestart)};
    }
    std::vector<std::vector<std::string>> Periods() {
        // Sorting by key gives the comparisons a fixed order, and the numbers come back as text,
        // as in {"11", "1", "6"}.
        return Rows("SELECT EFTType, BGID, BudgetPeriod FROM VxEFT_BudgetPeriod ORDER BY BGID");
    }
    std::vector<std::vector<std::string>> Options() {
        return Rows("SELECT Options FROM VxEFT_ProjectConfiguration WHERE ProviderID = 4");
    }
    static std::optional<std::string> GCManual() {
        // An empty optional means the value was not written at all, which a test must tell apart
        // from a value written as "0".
        return host::ReadHostValue("SOFTWARE\\Zarezuzedu\\Vx Tender", "GCManual");
    }
    void AddStored(int type, int key, int period) {
        // Writes straight to the table, so a stored period can exist before the window has ever
        // been opened.
        Run("INSERT INTO VxEFT_BudgetPeriod (EFTType, BGID, BudgetPeriod) VALUES (?, ?, ?)",
            {vb::Variant(type), vb::Variant(key), vb::Variant(period)});
    }

    std::shared_ptr<frmSADrovanConfiguration> window_;
};

TEST_F(frmSADrovanConfigurationTest, LoadShowsTheSwitchesAndTheStoredPeriodsInTableOrder) {
    AddStored(11, 1, 6);
    AddStored(11, 2, 12);
    // The third period is smaller than the two before it. Finding 3 in row 3 shows that the rows
    // follow the keys 1, 2, 3 and not the size of the period.
    AddStored(11, 3, 3);
    BudgetPeriods(true);
    // The blanks around the 1 are deliberate input: the box must still come up checked.
    gLocalSettings.gstrGCManual = " 1 ";
    Open({Call("the loaded window",
               [this] {
                   EXPECT_EQ(Window().Caption(), "Drovan Configuration");
                   EXPECT_EQ(Window().chkEnableBudgetPeriod.Value(), 1);
                   EXPECT_EQ(Window().chkEnablePreAuthCode.Value(), 0);
                   EXPECT_EQ(Window().chkGCOnly.Value(), 1);
                   EXPECT_EQ(Window().chkGCOnly.Caption(), "Enable Gift Card Only For Manual Transaction");
                   EXPECT_EQ(Window().chkEnablePreAuthCode.Caption(), "Enable Preauthorisation Code");
                   EXPECT_EQ(Window().chkEnableBudgetPeriod.Caption(), "Enable Budget Period");
                   EXPECT_TRUE(Grid().Enabled()) << "the box's click enabled it";
                   // A fatal check inside a step leaves only that step. It keeps the cell reads
                   // below from going past the last row, and the Cancel step still closes the
                   // window.
                   ASSERT_EQ(Grid().Rows(), 4) << "the header and the three periods";
                   EXPECT_TRUE(Grid().ColHidden(0));
                   EXPECT_EQ(Grid().ColWidth(1), 1200);
                   EXPECT_EQ(Grid().ColWidth(2), 1250);
                   EXPECT_EQ(Grid().TextMatrix(1, 2), "6");
                   EXPECT_EQ(Grid().TextMatrix(2, 2), "12");
                   EXPECT_EQ(Grid().TextMatrix(3, 2), "3");
                   EXPECT_EQ(Grid().TextMatrix(3, 1), "3");
               }),
          Click("frmSADrovanConfiguration.cmdCancel")});
    EXPECT_TRUE(Options().empty()) << "Cancel saves nothing";

    // The second half opens a new window on the opposite state: no periods, the budget switch off
    // and the gift-card text "0".
    Run("DELETE FROM VxEFT_BudgetPeriod");
    BudgetPeriods(false);
    gLocalSettings.gstrGCManual = "0";
    Open({Call("the empty table",
               [this] {
                   ASSERT_EQ(Grid().Rows(), 2) << "the header and one empty row";
                   EXPECT_EQ(Grid().TextMatrix(1, 2), "");
                   EXPECT_FALSE(Grid().Enabled()) << "no click ran: disabled, as the click handler leaves it";
                   EXPECT_EQ(Window().chkEnableBudgetPeriod.Value(), 0);
                   EXPECT_EQ(Window().chkGCOnly.Value(), 0);
               }),
          Click("frmSADrovanConfiguration.cmdCancel")});
}

TEST_F(frmSADrovanConfigurationTest, OkSavesTheDocumentInsertingTheRowFirstAndUpdatingItAfter) {
    // The box loads unchecked because the set-up turned the switch off, so one click turns it on
    // and enables the grid for the typing that follows.
    std::vector<forms::Step> first = {Click("frmSADrovanConfiguration.chkEnableBudgetPeriod")};
    for (const auto& s : Period(1, "6")) first.push_back(s);
    for (const auto& s : OkAndRestart()) first.push_back(s);
    Open(first);
    // The sizes are asserted before indexing, because reading row 0 of an empty result would be
    // undefined.
    ASSERT_EQ(Options().size(), 1u) << forms::transcript::Text();
    ASSERT_EQ(Options()[0].size(), 1u);
    EXPECT_EQ(Options()[0][0], kOnOff);
    // Entering 6 in row 1 opened row 2 with a key but no period. OK must leave that row out of the
    // table.
    EXPECT_EQ(Periods(), (std::vector<std::vector<std::string>>{{"11", "1", "6"}}))
        << "the open row after it holds no period";
    EXPECT_EQ(vb::CInt(com::Get(gobjDrovanConfig, "EnableBudgetPeriod")), 0)
        << "the running provider keeps what it loaded";

    // The second OK, with the pre-authorisation switched on, updates the row.
    std::vector<forms::Step> second = {Click("frmSADrovanConfiguration.chkEnableBudgetPeriod"),
                                       Click("frmSADrovanConfiguration.chkEnablePreAuthCode")};
    for (const auto& s : OkAndRestart()) second.push_back(s);
    Open(second);
    // Still one row for the provider: the second save replaced the document and did not insert
    // beside it.
    ASSERT_EQ(Options().size(), 1u);
    ASSERT_EQ(Options()[0].size(), 1u);
    EXPECT_EQ(Options()[0][0],
              "<Configuration><SADrovan><BudgetPeriod>1</BudgetPeriod><PreAuthCode>1</PreAuthCode></SADrovan>"
              "</Configuration>");
}

TEST_F(frmSADrovanConfigurationTest, FirstPeriodTakesKeyOneAndOpensTheNextRow) {
    // The program type is what the window writes into the hidden first column of a new row, here
    // "11".
    Set("ProgramActivate", "11");
    std::vector<forms::Step> steps = {Click("frmSADrovanConfiguration.chkEnableBudgetPeriod")};
    for (const auto& s : Period(1, "6")) steps.push_back(s);
    steps.push_back(Call("the grid after the first period", [this] {
        // Header, the finished row and the new open row make three. The new row already carries
        // type 11 and the next key, 2, while its period waits to be typed.
        ASSERT_EQ(Grid().Rows(), 3);
        EXPECT_EQ(Grid().TextMatrix(1, 0), "11");
        EXPECT_EQ(Grid().TextMatrix(1, 1), "1");
        EXPECT_EQ(Grid().TextMatrix(1, 2), "6");
        EXPECT_EQ(Grid().TextMatrix(2, 0), "11") << "the program type";
        EXPECT_EQ(Grid().TextMatrix(2, 1), "2");
        EXPECT_EQ(Grid().TextMatrix(2, 2), "");
    }));
    // The key column cannot be edited.
    for (const auto& s : std::vector<forms::Step>{Cell(kGrid, 1, 1), Type(kGrid, "9"), Cell(kGrid, 1, 2)})
        steps.push_back(s);
    // The 9 typed into the key cell had no effect. Keys come from the window alone, which is what
    // keeps them in sequence.
    steps.push_back(Call("the key kept", [this] { EXPECT_EQ(Grid().TextMatrix(1, 1), "1"); }));
    for (const auto& s : Period(2, "12")) steps.push_back(s);
    for (const auto& s : OkAndRestart()) steps.push_back(s);
    Open(steps);
    // The period 12 is stored under key 2, the key its row was given when it was opened.
    EXPECT_EQ(Periods(), (std::vector<std::vector<std::string>>{{"11", "1", "6"}, {"11", "2", "12"}}));
}

TEST_F(frmSADrovanConfigurationTest, DuplicateZeroOrNonNumericPeriodIsRefusedAndEmptied) {
    struct Row {
        const char* id;
        const char* typed;
    };
    // Row 1 holds 6 in each pass, so typing 6 again in row 2 is the duplicate. The values 0 and x
    // are refused with the same prompt.
    const Row rows[] = {{"duplicate", "6"}, {"zero", "0"}, {"not-a-number", "x"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // The transcript grows over the passes. Clearing it lets the check further down expect
        // exactly one box for this value.
        forms::transcript::Clear();
        std::vector<forms::Step> steps = {Click("frmSADrovanConfiguration.chkEnableBudgetPeriod")};
        for (const auto& s : Period(1, "6")) steps.push_back(s);
        for (const auto& s : Period(2, row.typed)) steps.push_back(s);
        // The box is raised by the last click of Period, so its answer must be the very next step.
        steps.push_back(Answer(forms::vbOK, kUnique));
        steps.push_back(Call("the emptied cell", [this] {
            ASSERT_GE(Grid().Rows(), 3);
            EXPECT_EQ(Grid().TextMatrix(2, 2), "");
            EXPECT_EQ(Grid().TextMatrix(1, 2), "6") << "the first period stays";
        }));
        steps.push_back(Click("frmSADrovanConfiguration.cmdCancel"));
        Open(steps);
        const auto& boxes = forms::transcript::Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].prompt, kUnique);
        // Even the accepted period 6 was not stored, since Cancel drops the grid's contents. The
        // next pass therefore starts from an empty table again.
        EXPECT_TRUE(Periods().empty());
    }
}

TEST_F(frmSADrovanConfigurationTest, BudgetPeriodOnWithoutAPeriodKeepsTheWindowOpenAfterSavingTheDocument) {
    // Shows the order inside OK: the document is saved, then the periods are checked, and only
    // after that is GCManual written. The refusal falls between the two writes, so the first is
    // done and the second is not.
    Open({Click("frmSADrovanConfiguration.chkEnableBudgetPeriod"), Click("frmSADrovanConfiguration.cmdok"),
          Answer(forms::vbOK, kNoPeriod), Call("the window still open", [this] {
              EXPECT_TRUE(Window().IsLoaded());
              ASSERT_EQ(Options().size(), 1u);
              ASSERT_EQ(Options()[0].size(), 1u);
              EXPECT_EQ(Options()[0][0], kOnOff) << "the switches are saved already";
              EXPECT_FALSE(GCManual().has_value()) << "not before the check passes";
          }),
          Click("frmSADrovanConfiguration.cmdCancel")});
    const auto& boxes = forms::transcript::Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Error");
}

TEST_F(frmSADrovanConfigurationTest, UncheckingTheBoxDisablesTheGridAndDeletesNoPeriod) {
    AddStored(11, 1, 6);
    AddStored(11, 2, 12);
    // The switch is on at load, so the single click below turns it off.
    BudgetPeriods(true);
    std::vector<forms::Step> steps = {Click("frmSADrovanConfiguration.chkEnableBudgetPeriod"),
                                      Call("the grid disabled", [this] { EXPECT_FALSE(Grid().Enabled()); })};
    for (const auto& s : OkAndRestart()) steps.push_back(s);
    Open(steps);
    // Switching budget periods off changes only the document. The entered periods stay and are
    // there again when the switch is turned back on.
    EXPECT_EQ(Periods(), (std::vector<std::vector<std::string>>{{"11", "1", "6"}, {"11", "2", "12"}}));
    ASSERT_EQ(Options().size(), 1u);
    ASSERT_EQ(Options()[0].size(), 1u);
    EXPECT_EQ(Options()[0][0],
              "<Configuration><SADrovan><BudgetPeriod>0</BudgetPeriod><PreAuthCode>0</PreAuthCode></SADrovan>"
              "</Configuration>");
}

TEST_F(frmSADrovanConfigurationTest, GiftCardOnlyBoxWritesGCManualAsTextAndCloses) {
    struct Row {
        const char* id;
        const char* before;
        bool click;
        const char* written;
    };
    // Empty text counts as off, so a click gives "1", and a click on "1" gives "0". The last row
    // starts with "0" in the registry from the row before, so finding "1" shows that OK writes the
    // value even when the box was not touched.
    const Row rows[] = {{"switched-on", "", true, "1"}, {"switched-off", "1", true, "0"}, {"left-on", "1", false, "1"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        gLocalSettings.gstrGCManual = row.before;
        std::vector<forms::Step> steps;
        if (row.click) steps.push_back(Click("frmSADrovanConfiguration.chkGCOnly"));
        for (const auto& s : OkAndRestart()) steps.push_back(s);
        Open(steps);
        EXPECT_EQ(GCManual(), std::optional<std::string>(row.written));
        // Unlike the budget switch, the running settings change at once along with the registry.
        EXPECT_EQ(gLocalSettings.gstrGCManual, row.written);
    }
}

TEST_F(frmSADrovanConfigurationTest, AnotherProvidersConsoleGetsTheObjectsForTheWindowsLife) {
    Run("INSERT INTO VxEFT_ProjectConfiguration (ProviderID, Options) VALUES (4, ?)",
        {vb::Variant(std::string(kOnOff))});
    // With both objects gone the window has to make its own and read the stored row. That is why
    // the budget box is expected checked, although the set-up had turned the switch off in the
    // running object.
    gobjDrovanExch = nullptr;
    gobjDrovanConfig = nullptr;
    std::vector<forms::Step> steps = {Call("the loaded record",
                                           [this] {
                                               EXPECT_TRUE(gobjDrovanExch);
                                               EXPECT_EQ(Window().chkEnableBudgetPeriod.Value(), 1);
                                               EXPECT_EQ(Window().chkEnablePreAuthCode.Value(), 0);
                                           }),
                                      Click("frmSADrovanConfiguration.chkEnablePreAuthCode")};
    for (const auto& s : Period(1, "4")) steps.push_back(s);
    for (const auto& s : OkAndRestart()) steps.push_back(s);
    Open(steps);
    // The window drops the objects it made. Left behind, they would make a till of another
    // provider look as if this one were running.
    EXPECT_FALSE(gobjDrovanExch) << "let go with the window";
    EXPECT_FALSE(gobjDrovanConfig);
    ASSERT_EQ(Options().size(), 1u);
    ASSERT_EQ(Options()[0].size(), 1u);
    EXPECT_EQ(Options()[0][0],
              "<Configuration><SADrovan><BudgetPeriod>1</BudgetPeriod><PreAuthCode>1</PreAuthCode></SADrovan>"
              "</Configuration>");
    EXPECT_EQ(Periods(), (std::vector<std::vector<std::string>>{{"11", "1", "4"}}));
}

} // namespace
} // namespace vx::eft::testing
