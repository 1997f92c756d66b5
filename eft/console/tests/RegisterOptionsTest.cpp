// RegisterOptionsTest.cpp - the per-register options grid on the sample
// store's Register table, with registers that have an options row and
// registers that have none, played by the scripted operator on a window
// that carries the grid and its two changing legend lines.
#include "eft/console/RegisterOptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "eft/console/tests/ConsoleTest.h"
#include "eft/data/PreparedCommands.h"
#include "eft/data/modSessionStartup.h"
#include "eft/shared/SessionObjects.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/Grid.h"
#include "platform/forms/MsgBox.h"
#include "platform/ado/StatementRecorder.h"
#include "platform/vb/VbError.h"

namespace vx::eft {
namespace {

using namespace forms::step;

constexpr const char* kDescriptionRefusal =
    "Please Use RMS Manager > Database > Registers ; To change name of Register";
constexpr const char* kCcscnpLegend = "CCSCNP - Print CC Receipt when Customer is not present";

// The part of the global settings window the grid needs: the grid, the two
// legend lines it changes and an OK button that saves the rows.
class frmOptionsGrid : public forms::Form {
public:
    frmOptionsGrid() : forms::Form("frmOptionsGrid") {}
    forms::Grid grdOptions{this, "grdOptions"};
    forms::Label lblAPR{this, "lblAPR"};
    forms::Label lblCCSCNP{this, "lblCCSCNP"};
    forms::CommandButton cmdOk{this, "cmdOk"};
    RegisterOptions options{grdOptions, lblAPR, lblCCSCNP};
    bool loaded = false;
    bool saved = false;

protected:
    void Design() override {
        lblAPR.Caption("APR - Append CC receipt to RMS Receipt");
        lblCCSCNP.Caption("CCSCNP");
        cmdOk.Click = [this] {
            saved = options.SaveVxEFT_Configuration();
            forms::Unload(*this);
        };
    }
    void Form_Load() override { loaded = options.LoadRegisterOptionsGrid(); }
};

class RegisterOptionsTest : public testing::ConsoleTest {
protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        if (HasFatalFailure()) return;
        ConnectShared();
        // Two more registers without an options row, after the sample's own.
        db_->Execute("INSERT INTO Register (ID, Number, Description) VALUES (20, 20, 'Front desk')");
        db_->Execute("INSERT INTO Register (ID, Number, Description) VALUES (21, 21, 'Garden')");
        db_->Execute("UPDATE VxEFT_Configuration SET MOTS = -1, PCR = -1, AVS = 0, CV2 = 0, CCSCNP = -1");
    }
    void TearDown() override {
        gLocalSettings.gintProgramActivateValue = 0;
        ConsoleTest::TearDown();
    }
    enum class End { Ok, Close, Steps };
    // Shows the grid window for `provider` and plays `steps`, then presses
    // OK, closes the window or leaves the end to the steps.
    void Play(std::int32_t provider, std::vector<forms::Step> steps, End end = End::Ok) {
        gLocalSettings.gintProgramActivateValue = provider;
        if (end != End::Steps) steps.push_back(end == End::Ok ? Click("frmOptionsGrid.cmdOk") : Close("frmOptionsGrid"));
        Script(std::move(steps));
        window_ = std::make_unique<frmOptionsGrid>();
        window_->Show(forms::vbModal);
    }
    static frmOptionsGrid& Window() {
        auto* window = dynamic_cast<frmOptionsGrid*>(forms::Screen::ActiveForm());
        if (!window) throw std::runtime_error("the options grid is not the active window");
        return *window;
    }
    // The grid row of register `id` (-1 when not listed).
    static int RowOf(const forms::Grid& grid, const std::string& id) {
        for (int row = 1; row < grid.Rows(); ++row) {
            if (grid.TextMatrix(row, 1) == id) return row;
        }
        return -1;
    }
    std::vector<std::vector<std::string>> Stored(const std::string& id) {
        return Rows("SELECT MOTS, AVS, CV2, CCSCNP, Printer1 FROM VxEFT_Configuration WHERE RegisterID = " + id);
    }
    std::unique_ptr<frmOptionsGrid> window_;
};

TEST_F(RegisterOptionsTest, LoadListsEveryRegisterAndShadesWhatTheProviderDoesNotUse) {
    struct Case {
        std::int32_t provider;
        std::vector<int> hidden;    // besides column 1
        std::vector<int> grey;      // option columns in light grey
        bool aprLegend;
    };
    const std::vector<Case> cases = {
        {1, {9}, {6}, true},
        {2, {4, 5}, {}, false},
        {5, {4, 5}, {3, 4, 5, 6, 7}, false},
        {7, {4, 5}, {6, 7}, false},
        {11, {4, 5}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("provider " + std::to_string(c.provider));
        Play(c.provider, {Call("layout", [&c] {
                 frmOptionsGrid& w = Window();
                 forms::Grid& g = w.grdOptions;
                 EXPECT_TRUE(w.loaded);
                 ASSERT_EQ(g.Cols(), 13);
                 ASSERT_GE(g.Rows(), 4);
                 EXPECT_EQ(g.FixedRows(), 1);
                 EXPECT_EQ(g.FixedCols(), 0);
                 EXPECT_EQ(g.TextMatrix(0, 2), "MOTS");
                 EXPECT_EQ(g.Row(), 1);
                 EXPECT_EQ(g.Col(), 2);
                 const int known = RowOf(g, "7");
                 const int fresh = RowOf(g, "20");
                 ASSERT_GE(known, 1);
                 ASSERT_GE(fresh, 1);
                 EXPECT_EQ(g.TextMatrix(known, 2), "-1");
                 EXPECT_EQ(g.TextMatrix(fresh, 0), "Front desk");
                 for (int col = 2; col <= 12; ++col) EXPECT_EQ(g.TextMatrix(fresh, col), "") << col;
                 EXPECT_EQ(g.ColWidth(0), 1350);
                 EXPECT_EQ(g.ColWidth(8), 1100);
                 EXPECT_EQ(g.ColWidth(12), 850);
                 EXPECT_EQ(g.ColDataType(3), forms::flexDTBoolean);
                 for (int col = 0; col <= 12; ++col) {
                     const bool hidden = col == 1 || std::find(c.hidden.begin(), c.hidden.end(), col) != c.hidden.end();
                     EXPECT_EQ(g.ColHidden(col), hidden) << col;
                 }
                 const int last = g.Rows() - 1;
                 for (int row : {1, last}) {
                     EXPECT_EQ(g.CellBackColor(row, 0), kRegisterOptionsGrey);
                     EXPECT_EQ(g.CellBackColor(row, 1), kRegisterOptionsGrey);
                     for (int col = 3; col <= 7; ++col) {
                         const bool grey = std::find(c.grey.begin(), c.grey.end(), col) != c.grey.end();
                         const std::int32_t want =
                             grey ? kRegisterOptionsGrey : (col == 6 ? kRegisterOptionsWhite : 0);
                         EXPECT_EQ(g.CellBackColor(row, col), want) << row << "," << col;
                     }
                 }
                 EXPECT_EQ(w.lblAPR.Visible(), c.aprLegend);
                 EXPECT_EQ(w.lblCCSCNP.Caption(), c.aprLegend ? "CCSCNP" : kCcscnpLegend);
                 EXPECT_EQ(g.Stored(71), vb::Variant(std::int32_t{2}));
             })},
             End::Close);
    }
}

TEST_F(RegisterOptionsTest, ProviderDecidesWhichCellsTheOperatorCanChange) {
    struct Case {
        std::int32_t provider;
        std::vector<int> locked;
    };
    const std::vector<Case> cases = {
        {1, {6, 9, 12}},           {5, {3, 6, 7, 12}},          {6, {3, 6, 7, 12}},
        {7, {6, 7, 9, 12}},        {10, {2, 6, 7, 8, 9, 12}},   {11, {3, 6, 8, 9, 12}},
        {13, {2, 3, 6, 7, 8, 9, 12}}, {8, {}},                  {9, {}},
        {2, {9, 12}},              {4, {9, 12}},                {12, {9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("provider " + std::to_string(c.provider));
        db_->Execute("DELETE FROM VxEFT_Configuration WHERE RegisterID <> 7");
        Play(c.provider, {Call("try every option", [&c] {
                 forms::Grid& g = Window().grdOptions;
                 const int row = RowOf(g, "7");
                 ASSERT_GE(row, 1);
                 for (int col = 2; col <= 12; ++col) {
                     const std::string before = g.TextMatrix(row, col);
                     g.ClickCell(row, col);
                     const bool locked = std::find(c.locked.begin(), c.locked.end(), col) != c.locked.end();
                     EXPECT_EQ(g.TextMatrix(row, col) == before, locked) << col;
                 }
             })},
             End::Close);
    }
}

TEST_F(RegisterOptionsTest, UkCcscnpOpensOnlyWhenEveryRegisterTakesMailOrders) {
    // The new registers have no row yet, so their MOTS is unticked: CCSCNP
    // stays as it is on every row until every MOTS is ticked.
    Play(3, {Call("locked, then open", [] {
                 forms::Grid& g = Window().grdOptions;
                 const int row = RowOf(g, "7");
                 ASSERT_GE(row, 1);
                 g.ClickCell(row, 9);
                 EXPECT_EQ(g.TextMatrix(row, 9), "-1");
                 for (int r = 1; r < g.Rows(); ++r) {
                     if (g.TextMatrix(r, 2) != "-1") g.ClickCell(r, 2);
                 }
                 for (int r = 1; r < g.Rows(); ++r) EXPECT_EQ(g.TextMatrix(r, 2), "-1") << r;
                 g.ClickCell(row, 9);
                 EXPECT_EQ(g.TextMatrix(row, 9), "0");
             })});
    using Table = std::vector<std::vector<std::string>>;
    EXPECT_EQ(Stored("7"), (Table{{"-1", "0", "0", "0", "0"}}));
    EXPECT_EQ(Stored("21"), (Table{{"-1", "0", "0", "0", "0"}}));
}

TEST_F(RegisterOptionsTest, DescriptionStaysAndMotsCarriesItsFollowers) {
    struct Case {
        std::int32_t provider;
        std::vector<std::string> off;   // AVS, CV2, CCSCNP after MOTS is unticked
        std::vector<std::string> on;    // AVS, CV2, CCSCNP after it is ticked again
    };
    // Register 7 starts with MOTS and AVS ticked, CV2 unticked, CCSCNP ticked.
    const std::vector<Case> cases = {
        {5, {"0", "0", "0"}, {"-1", "-1", "0"}},
        {12, {"0", "0", "0"}, {"-1", "-1", "0"}},
        {11, {"-1", "0", "-1"}, {"-1", "-1", "-1"}},
        {2, {"-1", "0", "-1"}, {"-1", "0", "-1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("provider " + std::to_string(c.provider));
        db_->Execute("UPDATE VxEFT_Configuration SET MOTS = -1, AVS = -1, CV2 = 0, CCSCNP = -1");
        const auto followers = [](const std::vector<std::string>& want) {
            return [want] {
                forms::Grid& g = Window().grdOptions;
                const int row = RowOf(g, "7");
                ASSERT_GE(row, 1);
                g.ClickCell(row, 2);
                EXPECT_EQ((std::vector<std::string>{g.TextMatrix(row, 6), g.TextMatrix(row, 7), g.TextMatrix(row, 9)}),
                          want);
            };
        };
        std::string description;
        Play(c.provider,
             {Call("description", [&description] { description = Window().grdOptions.TextMatrix(1, 0); }),
              Cell("frmOptionsGrid.grdOptions", 1, 0), Type("frmOptionsGrid.grdOptions", "Z"),
              Answer(forms::vbOK, kDescriptionRefusal), Call("unchanged", [&description] {
                  EXPECT_EQ(Window().grdOptions.TextMatrix(1, 0), description);
                  EXPECT_FALSE(Window().grdOptions.Editing());
              }),
              Call("MOTS off", followers(c.off)), Call("MOTS on", followers(c.on))},
             End::Close);
    }
}

TEST_F(RegisterOptionsTest, SaveUpdatesKnownRowsAndInsertsNewOnes) {
    // Provider 8 locks nothing. Register 7 exists: MOTS unticked with
    // CCSCNP ticked is stored as CCSCNP 0. Register 20 has no row: it is
    // inserted with its cells as they are, CCSCNP ticked and MOTS not.
    Play(8, {Call("edit", [] {
                 forms::Grid& g = Window().grdOptions;
                 const int known = RowOf(g, "7");
                 const int fresh = RowOf(g, "20");
                 ASSERT_GE(known, 1);
                 ASSERT_GE(fresh, 1);
                 g.ClickCell(known, 2);
                 EXPECT_EQ(g.TextMatrix(known, 9), "-1");
                 g.ClickCell(fresh, 9);
                 g.ClickCell(fresh, 10);
             })});
    ASSERT_TRUE(window_);
    EXPECT_TRUE(window_->saved);
    using Table = std::vector<std::vector<std::string>>;
    EXPECT_EQ(Rows("SELECT MOTS, AVS, CV2, CCSCNP FROM VxEFT_Configuration WHERE RegisterID = 7"),
              (Table{{"0", "0", "0", "0"}}));
    EXPECT_EQ(Stored("20"), (Table{{"0", "0", "0", "-1", "-1"}}));
    EXPECT_EQ(Stored("21"), (Table{{"0", "0", "0", "0", "0"}}));
    // A second save updates the rows it inserted: still one row each.
    Play(8, {});
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM VxEFT_Configuration WHERE RegisterID = 20"), (Table{{"1"}}));
    EXPECT_EQ(Stored("20"), (Table{{"0", "0", "0", "0", "-1"}}));
}

// A till of register 20 is set up (its options row made) while the back
// office saves the grid, and its write comes between the console's update,
// which found no row, and its insert. The update and the insert are one
// write: the till waits for it (here past its bound of one second) and,
// trying again, finds the row. Apart, register 20 had two rows.
TEST_F(RegisterOptionsTest, ATillSetUpWhileTheGridIsSavedLeavesOneRowPerRegister) {
    db_->SetCommandTimeout(1);
    gstrRegisterID = "20";
    const std::string tillsRow = sql_->InsertVxEFT_Configuration_First();
    gstrRegisterID.clear();
    const auto tillSetUp = [&] {
        try {
            db_->Execute(tillsRow);
            return true;
        } catch (const vb::VbError&) {
            return false;
        }
    };
    bool interleaved = false;
    bool tillsFirstTry = true;
    {
        ado::StepHook hook(ado::BeforeFirst({"INSERT", "VxEFT_Configuration"}, [&] { tillsFirstTry = tillSetUp(); },
                                            interleaved));
        Play(8, {});
    }
    ASSERT_TRUE(window_);
    EXPECT_TRUE(window_->saved);
    EXPECT_TRUE(interleaved);
    EXPECT_FALSE(tillsFirstTry) << "the till wrote between the console's update and its insert";
    EXPECT_TRUE(tillSetUp());
    using Table = std::vector<std::vector<std::string>>;
    EXPECT_EQ(Rows("SELECT RegisterID, COUNT(*) FROM VxEFT_Configuration GROUP BY RegisterID ORDER BY RegisterID"),
              (Table{{"7", "1"}, {"20", "1"}, {"21", "1"}}));
    EXPECT_TRUE(Prompts().empty()) << ::testing::PrintToString(Prompts());
}

TEST_F(RegisterOptionsTest, DatabaseFailureIsReportedAndEndsTheStep) {
    // The table goes while the window is open: the save fails at its first
    // row with the error box; without the table the grid cannot be read.
    Play(8, {Call("drop", [this] { db_->Execute("DROP TABLE VxEFT_Configuration"); }), Click("frmOptionsGrid.cmdOk"),
             Answer(forms::vbOK)},
         End::Steps);
    ASSERT_TRUE(window_);
    EXPECT_TRUE(window_->loaded);
    EXPECT_FALSE(window_->saved);
    Play(8, {Answer(forms::vbOK), Close("frmOptionsGrid")}, End::Steps);
    ASSERT_TRUE(window_);
    EXPECT_FALSE(window_->loaded);
}

} // namespace
} // namespace vx::eft
