// frmConfigurationGlobalTest.cpp - the global settings window opened from
// the console's options menu on the sample store, for several providers,
// played by the scripted operator; the settings row is read back from the
// store.
#include "eft/console/frmConfigurationGlobal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eft/console/tests/ConsoleTest.h"
#include "eft/EftModule.h"
#include "eft/data/modSessionSettings.h"
#include "eft/data/tests/RecordingNeighbours.h"
#include "eft/session/modSessionBackOffice.h"
#include "platform/forms/Form.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Transcript.h"
#include "platform/ado/StatementRecorder.h"
#include "platform/vb/VbError.h"

namespace vx::eft {
namespace {

using namespace forms::step;
using testing::RecordingNeighbours;

constexpr const char* kExit = "frmMain.mnustorechild(7)";
constexpr const char* kOpen = "frmMain.mnuoptionschild(3)";
constexpr const char* kRestart = "Application must be restarted in order for this change to take effect";

class frmConfigurationGlobalTest : public testing::ConsoleTest {
protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        if (HasFatalFailure()) return;
        db_->Execute("UPDATE VxEFT_Settings SET Mask = 'XXXX', MaximumNoOfUsers = 4, UseVeRovuda = 1, "
                     "FooterLine5 = 'old', PCCW_CCMerchantNo2 = 'M-2', PCCW_CCProcessingCompany2 = 3");
    }
    static frmConfigurationGlobal& Window() {
        auto* window = dynamic_cast<frmConfigurationGlobal*>(forms::Screen::ActiveForm());
        if (!window) throw std::runtime_error("the global settings window is not the active window");
        return *window;
    }
    // Opens the window from the menu for `provider`, plays `steps` (which
    // close it) and leaves the console.
    void Play(int provider, std::vector<forms::Step> steps) {
        ResetAddInState();
        forms::transcript::Clear();
        Set("ProgramActivate", std::to_string(provider));
        steps.insert(steps.begin(), Click(kOpen));
        steps.push_back(Click(kExit));
        std::vector<std::string> real = Classes();
        if (realCardConfig_) real.push_back("clsVxCCConfig");
        RecordingNeighbours neighbours({}, real);
        ASSERT_TRUE(RunConsole(std::move(steps))) << forms::transcript::Text();
    }
    std::vector<std::vector<std::string>> Settings() {
        return Rows("SELECT Mask, MaximumNoOfUsers, FooterLine5, PCCW_CCMerchantNo2, PCCW_CCProcessingCompany2 "
                    "FROM VxEFT_Settings");
    }
    // The add-in's own card configuration class instead of its stand-in.
    bool realCardConfig_ = false;
    static std::vector<std::string> Classes() {
        std::vector<std::string> names = RealConsoleClasses();
        names.push_back("frmConfigurationGlobal");
        return names;
    }
};

TEST_F(frmConfigurationGlobalTest, ArrangementFollowsTheProvider) {
    struct Case {
        int provider;
        std::vector<bool> tabs;    // Options, Mask, Register enabled
        int current;
        bool maxUsers;             // fraMaxUser shown
        bool mask6and4;            // checked and disabled, custom mask empty and disabled
        bool gratuityShown;
    };
    const std::vector<Case> cases = {
        {2, {false, true, true}, 1, false, true, true},  // no card module table
        {9, {true, true, true}, 0, true, false, true},
        {1, {true, false, true}, 0, false, false, true},
        {7, {false, false, true}, 2, false, false, true},
        {11, {true, false, true}, 0, false, false, false},
        {13, {false, false, true}, 2, true, false, true},   // shown, but its tab is off
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("provider " + std::to_string(c.provider));
        Play(c.provider, {Call("arranged", [&c] {
                              frmConfigurationGlobal& w = Window();
                              EXPECT_EQ(w.Caption(), "Vx EFT Global Configuration");
                              EXPECT_EQ(w.HelpContextID(), 5);
                              for (int tab = 0; tab < 3; ++tab) {
                                  EXPECT_EQ(w.tabConfiguration.TabEnabled(tab), c.tabs[tab]) << tab;
                                  EXPECT_TRUE(w.tabConfiguration.TabVisible(tab)) << tab;
                              }
                              EXPECT_EQ(w.tabConfiguration.Tab(), c.current);
                              EXPECT_EQ(w.fraMaxUser.Visible(), c.maxUsers);
                              EXPECT_EQ(w.chkMask6and4.Value() == 1, c.mask6and4);
                              EXPECT_EQ(w.chkMask6and4.Enabled(), !c.mask6and4);
                              EXPECT_EQ(w.fraCustomMask.Enabled(), !c.mask6and4);
                              EXPECT_EQ(w.txtCardNumberMask.Text(), c.mask6and4 ? "" : "XXXX");
                              EXPECT_EQ(w.chkGratuity.Visible(), c.gratuityShown);
                              EXPECT_EQ(w.chkUseVeRovuda.Visible(), c.current == 2);
                              EXPECT_GE(w.grdOptions.Rows(), 2);
                          }),
                          Close("frmConfigurationGlobal")});
    }
    // Cancel stored nothing.
    EXPECT_EQ(Settings(), (std::vector<std::vector<std::string>>{{"XXXX", "4", "old", "M-2", "3"}}));
}

TEST_F(frmConfigurationGlobalTest, SaveStoresTheBoxesAndKeepsTheOtherFields) {
    struct Case {
        int provider;
        std::vector<forms::Step> input;
        std::vector<std::string> stored;   // Mask, MaximumNoOfUsers, FooterLine5
    };
    const std::vector<Case> cases = {
        // The mask lets 0, X and x (as X) through; the user count digits only.
        {0, {Tab("frmConfigurationGlobal.tabConfiguration", 1), Call("clear", [] { Window().txtCardNumberMask.Text(""); }),
             Type("frmConfigurationGlobal.txtCardNumberMask", "0xA9X1 0")},
         {"0XX0", "4", "old"}},
        {9, {Call("clear", [] { Window().txtMaximumNoOfUsers.Text(""); }),
             Type("frmConfigurationGlobal.txtMaximumNoOfUsers", "1a2-5")},
         {"XXXX", "125", "old"}},
        // UK mode 2: the custom mask is empty and disabled, so "" is stored.
        {2, {}, {"", "4", "old"}},
        // Spain opens on the Register tab; the Receipt tab is on with the tender.
        {7, {Tab("frmConfigurationGlobal.tabConfiguration", 3),
             Call("clear", [] { Window().txtFooterLine4.Text(""); }),
             Type("frmConfigurationGlobal.txtFooterLine(4)", "Thanks")},
         {"XXXX", "4", "Thanks"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("provider " + std::to_string(c.provider));
        db_->Execute("UPDATE VxEFT_Settings SET Mask = 'XXXX', MaximumNoOfUsers = 4, FooterLine5 = 'old'");
        std::vector<forms::Step> steps = c.input;
        steps.push_back(Click("frmConfigurationGlobal.cmdOk"));
        steps.push_back(Answer(forms::vbOK, kRestart));
        steps.push_back(Call("closed", [] { EXPECT_EQ(forms::Screen::ActiveForm()->Name(), "frmMain"); }));
        Play(c.provider, steps);
        EXPECT_EQ(Settings(), (std::vector<std::vector<std::string>>{
                                  {c.stored[0], c.stored[1], c.stored[2], "M-2", "3"}}));
        EXPECT_EQ(gConfiguration.Mask, c.stored[0]);
    }
}

TEST_F(frmConfigurationGlobalTest, UserCountBeyondSixteenBitsIsRefusedAndTheWindowStays) {
    Play(9, {Call("paste", [] { Window().txtMaximumNoOfUsers.Text("99999"); }), Click("frmConfigurationGlobal.cmdOk"),
             Answer(forms::vbOK), Call("still open", [] {
                 EXPECT_EQ(Window().txtMaximumNoOfUsers.Text(), "99999");
             }),
             Click("frmConfigurationGlobal.cmdCancel")});
    EXPECT_EQ(Settings(), (std::vector<std::vector<std::string>>{{"XXXX", "4", "old", "M-2", "3"}}));
}

// The UK modes with the stored-card table: the two synchronisation boxes come
// from provider 5's options row, and saving stores them there (updating the
// row, or inserting it when there is none).
TEST_F(frmConfigurationGlobalTest, UkSynchronisationBoxesLoadAndSaveTheProviderRow) {
    realCardConfig_ = true;
    CreateStoredCardTable();
    auto xml = [](int vxcc, int ignore) {
        return "<Configuration><UKSelvane><VxCC>" + std::to_string(vxcc) + "</VxCC><IgnoreAddress>" +
               std::to_string(ignore) + "</IgnoreAddress></UKSelvane></Configuration>";
    };
    struct Case {
        int provider;
        bool row;                     // provider 5's row exists (VxCC 1, IgnoreAddress 1)
        bool vxcc, ignoreShown, ignore;  // as loaded
        std::vector<forms::Step> input;
        std::string stored;           // VxCC element stored
        std::string storedIgnore;     // IgnoreAddress element stored, "" for any
    };
    const std::vector<Case> cases = {
        {12, true, true, true, true, {}, "<VxCC>1</VxCC>", "<IgnoreAddress>1</IgnoreAddress>"},
        // Unticking the module clears and disables the address box.
        {12, true, true, true, true,
         {Untick("frmConfigurationGlobal.chkVxC"), Call("address off", [] {
              EXPECT_EQ(Window().chkIgnoreAddress.Value(), 0);
              EXPECT_FALSE(Window().chkIgnoreAddress.Enabled());
          })},
         "<VxCC>0</VxCC>", "<IgnoreAddress>0</IgnoreAddress>"},
        // Mode 2 has no address box.
        {2, true, true, false, false, {Untick("frmConfigurationGlobal.chkVxC")}, "<VxCC>0</VxCC>", ""},
        {3, false, false, false, false, {Tick("frmConfigurationGlobal.chkVxC")}, "<VxCC>1</VxCC>", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("provider " + std::to_string(c.provider) + (c.row ? " with row" : " without row"));
        db_->Execute("DELETE FROM VxEFT_ProjectConfiguration");
        if (c.row) Run(sql_->InsertProjectConfiguration(), {vb::Variant(std::int32_t{5}), vb::Variant(xml(1, 1))});
        std::vector<forms::Step> steps = {Call("loaded", [&c] {
            frmConfigurationGlobal& w = Window();
            EXPECT_TRUE(w.tabConfiguration.TabEnabled(0));
            EXPECT_EQ(w.tabConfiguration.Tab(), 0);
            EXPECT_TRUE(w.chkVxC.Visible());
            EXPECT_EQ(w.chkVxC.Value() == 1, c.vxcc);
            EXPECT_EQ(w.chkIgnoreAddress.Visible(), c.ignoreShown);
            EXPECT_EQ(w.chkIgnoreAddress.Value() == 1, c.ignore);
        })};
        steps.insert(steps.end(), c.input.begin(), c.input.end());
        steps.push_back(Click("frmConfigurationGlobal.cmdOk"));
        steps.push_back(Answer(forms::vbOK, kRestart));
        Play(c.provider, steps);
        const auto rows = Rows(sql_->SelectProjectConfiguration(5));
        ASSERT_EQ(rows.size(), 1u);
        ASSERT_EQ(rows[0].size(), 1u);
        EXPECT_NE(rows[0][0].find(c.stored), std::string::npos) << rows[0][0];
        if (!c.storedIgnore.empty()) {
            EXPECT_NE(rows[0][0].find(c.storedIgnore), std::string::npos) << rows[0][0];
        }
    }
}

// The back office of another register saves the UK options at the same
// time, and its write comes between this one's update, which found no row,
// and its insert. The two are one write: the other waits for it (here past
// its bound of one second) and, trying again, updates the row this one
// made. Apart, provider 5 had two rows and one save was never read again.
TEST_F(frmConfigurationGlobalTest, AnotherRegistersSaveAtOnceLeavesTheProviderOneRow) {
    realCardConfig_ = true;
    CreateStoredCardTable();
    db_->Execute("DELETE FROM VxEFT_ProjectConfiguration");
    db_->SetCommandTimeout(1);
    const std::string others = "<Configuration><UKSelvane><VxCC>0</VxCC></UKSelvane></Configuration>";
    const auto otherSaves = [&] {
        try {
            db_->BeginTrans();
        } catch (const vb::VbError&) {
            return false;
        }
        std::int64_t changed = 0;
        Run(sql_->UpdateProjectConfiguration(), {vb::Variant(others), vb::Variant(std::int32_t{5})}, &changed);
        if (changed == 0) Run(sql_->InsertProjectConfiguration(), {vb::Variant(std::int32_t{5}), vb::Variant(others)});
        db_->CommitTrans();
        return true;
    };
    bool interleaved = false;
    bool othersFirstTry = true;
    {
        ado::StepHook hook(ado::BeforeFirst({"INSERT", "VxEFT_ProjectConfiguration"},
                                            [&] { othersFirstTry = otherSaves(); }, interleaved));
        Play(3, {Tick("frmConfigurationGlobal.chkVxC"), Click("frmConfigurationGlobal.cmdOk"),
                 Answer(forms::vbOK, kRestart)});
    }
    EXPECT_TRUE(interleaved);
    EXPECT_FALSE(othersFirstTry) << "the other register wrote between this one's update and its insert";
    EXPECT_TRUE(otherSaves());
    EXPECT_EQ(Rows(sql_->SelectProjectConfiguration(5)), (std::vector<std::vector<std::string>>{{others}}));
}

class frmConfigurationGlobalVur2009Test : public frmConfigurationGlobalTest {
protected:
    host::Schema StoreSchema() const override { return host::Schema::Vur2009; }
};

// On the VUR 2009 host the Receipt tab is always on and the synchronisation
// boxes are off and cleared; saving still stores the settings row.
TEST_F(frmConfigurationGlobalVur2009Test, ReceiptTabOnAndSynchronisationOff) {
    realCardConfig_ = true;
    CreateStoredCardTable();
    Run(sql_->InsertProjectConfiguration(),
        {vb::Variant(std::int32_t{5}),
         vb::Variant(std::string("<Configuration><UKSelvane><VxCC>1</VxCC><IgnoreAddress>1</IgnoreAddress>"
                                 "</UKSelvane></Configuration>"))});
    db_->Execute("UPDATE VxEFT_Settings SET UseVeRovuda = 0");
    Play(12, {Call("arranged", [] {
                  frmConfigurationGlobal& w = Window();
                  EXPECT_TRUE(gflagPOS2009);
                  EXPECT_TRUE(w.tabConfiguration.TabEnabled(3));
                  for (forms::CheckBox* box : {&w.chkVxC, &w.chkIgnoreAddress}) {
                      EXPECT_EQ(box->Value(), 0);
                      EXPECT_FALSE(box->Enabled());
                  }
              }),
              Tab("frmConfigurationGlobal.tabConfiguration", 3),
              Call("clear", [] { Window().txtFooterLine4.Text(""); }),
              Type("frmConfigurationGlobal.txtFooterLine(4)", "Bye"), Click("frmConfigurationGlobal.cmdOk"),
              Answer(forms::vbOK, kRestart)});
    EXPECT_EQ(Rows("SELECT FooterLine5 FROM VxEFT_Settings"), (std::vector<std::vector<std::string>>{{"Bye"}}));
}

} // namespace
} // namespace vx::eft
