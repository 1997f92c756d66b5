// frmPCChargeConfigurationTest.cpp - the PC Charge configuration window
// played by the scripted operator on a PC Charge till with the simulated
// pad: opening and the pad check, the field checks, OK's storing of the
// coded user and the document, and the script step on the pad.
#include "eft/us/frmPCChargeConfiguration.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "eft/data/clsEncrypt.h"
#include "eft/us/clsPCChargeConfig.h"
#include "eft/us/clsPCChargeExch.h"
#include "eft/us/clsORLSigCap.h"
#include "eft/us/tests/SigCapTest.h"
#include "eft/us/tests/USPopupTest.h"
#include "host/HostRegistry.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/files/WindowsPath.h"
#include "platform/registry/RegistryValues.h"
#include "platform/forms/Form.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Transcript.h"

namespace vx::eft::testing {
namespace {

using namespace forms::step;

constexpr const char* kOK = "frmPCChargeConfiguration.cmdOK";
constexpr const char* kCancel = "frmPCChargeConfiguration.cmdCancel";
// The PC Charge options have their own row, under provider 1; the ICVerify window's node is stored
// under provider 0.
constexpr const char* kSelectOptions = "SELECT Options FROM VxEFT_ProjectConfiguration WHERE ProviderID = 1";

// Adds the pad to a PC Charge till and keeps a copy of the stored options. The tests play the
// window through Play and then look at the registry, the table and the pad's frames.
class frmPCChargeConfigurationTest : public OnPadTill<USPopupTest> {
protected:
    void SetUp() override {
        OnPadTill<USPopupTest>::SetUp();
        if (HasFatalFailure()) return;
        storedOptions_ = Rows(kSelectOptions);
        // The folder that FillAll types must exist, or OK would stop at the path. "D:\Missing" is
        // left uncreated for the row that needs the refusal.
        std::filesystem::create_directories(files::MapPath("D:\\PCC").host);
    }
    // The window goes before the base fixture takes down the till it works on.
    void TearDown() override {
        forms::ReleaseDefaultInstance<frmPCChargeConfiguration>();
        OnPadTill<USPopupTest>::TearDown();
    }
    static frmPCChargeConfiguration& Window() { return forms::DefaultInstance<frmPCChargeConfiguration>(); }
    // Shows the window modally, from the console's menu, while the
    // operator plays `steps`.
    void Play(std::vector<forms::Step> steps) {
        // Show is modal, so the whole script has to be queued before it. The object made by its
        // ProgID stays referenced until the window has closed.
        Script(std::move(steps));
        vb::ObjectRef window = com::CreateObject(kPCChargeConfigurationProgId);
        Window().Show(forms::vbModal);
    }
    // Valid while the global holds the record; the cast checks nothing.
    static clsPCChargeConfig& Config() { return static_cast<clsPCChargeConfig&>(*gobjPCChargeConfig.Get()); }
    static std::string StoredUser() {
        return host::ReadHostValue("SOFTWARE\\Zarezuzedu\\Vx Tender", "PCChargeUser").value_or("<none>");
    }
    // Every field filled with a value that passes.
    static forms::Step FillAll() {
        // The blanks around the path, the user and both merchant numbers are deliberate: the
        // stored values must come out without them. The second company is chosen in each list
        // because opening selects the first, so a stored 1 can only come from this step.
        return Call("every field filled", [] {
            frmPCChargeConfiguration& w = Window();
            w.txtPCChargePath.Text(" D:\\PCC ");
            w.txtUser.Text(" clerk9 ");
            // Index 1 needs two entries. A failed ASSERT leaves just this step; the rest of the
            // script still runs.
            ASSERT_GE(w.cmbCreditCardCompany1.ListCount(), 2);
            ASSERT_GE(w.cmbDebitCardCompany1.ListCount(), 2);
            w.cmbCreditCardCompany1.ListIndex(1);
            w.cmbDebitCardCompany1.ListIndex(1);
            w.txtCCMerchantNo1.Text(" CC-1 ");
            w.txtDCMerchantNo1.Text(" DC-2 ");
        });
    }
    // The options as they were before the test, compared after a cancelled or refused save.
    std::vector<std::vector<std::string>> storedOptions_;
};

TEST_F(frmPCChargeConfigurationTest, OpeningShowsTheExchangeValuesAndCancelStoresNothing) {
    const std::string user = StoredUser();
    // Ten characters typed as the user leave eight in the box. The closing Cancel then has a
    // changed field to discard.
    Play({Call("opened", [] {
              frmPCChargeConfiguration& w = Window();
              EXPECT_EQ(w.Caption(), "PCCharge Configuration");
              EXPECT_EQ(w.txtPCChargePath.Text(), kPCChargeFolder);
              EXPECT_EQ(w.txtCCMerchantNo1.Text(), kPCChargeMerchant);
              EXPECT_EQ(w.txtUser.Text(), kPCChargeUser);
              EXPECT_EQ(w.cmbCreditCardCompany1.ListIndex(), 0) << "the stored processor is selected";
              EXPECT_EQ(w.cmbDebitCardCompany1.ListIndex(), 0);
              ASSERT_EQ(w.cmbScript.ListCount(), 3);
              EXPECT_EQ(w.cmbScript.List(0), "Install");
              EXPECT_EQ(w.cmbScript.List(1), "Already Installed");
              EXPECT_EQ(w.cmbScript.List(2), "Not In Use");
              EXPECT_EQ(w.cmbScript.ListIndex(), 2) << "the script is not marked installed";
              EXPECT_TRUE(w.IsModal());
          }),
          Tab("frmPCChargeConfiguration.tabConfiguration", 1), Type("frmPCChargeConfiguration.txtUser", "abcdefghij"),
          Call("eight characters at most", [] { EXPECT_EQ(Window().txtUser.Text().size(), 8u); }), Click(kCancel)});
    EXPECT_FALSE(Window().IsLoaded());
    EXPECT_TRUE(pad_->Frames().empty()) << "the pad is never opened for a script not in use";
    // The user lives in the registry and the rest in the table, so both have to be compared.
    EXPECT_EQ(StoredUser(), user);
    EXPECT_EQ(Rows(kSelectOptions), storedOptions_);
    EXPECT_TRUE(Prompts().empty()) << forms::transcript::Text();
}

TEST_F(frmPCChargeConfigurationTest, AScriptMarkedInstalledIsCheckedOnThePadWhenOpening) {
    // One state of the pad at the moment the window opens, and what the window makes of it.
    struct Row {
        const char* what;
        // Takes the owning pointer by reference, so that a row can destroy the pad as well as
        // change it.
        std::function<void(std::unique_ptr<peers::SimulatedPad>&)> pad;
        // -1 means that no entry is selected, the outcome of a check that failed.
        int selected;
        const char* message;
    };
    // The rows share one pad and their order counts: the second leaves OWNER changed and the last
    // destroys the pad, so no row that needs our script can follow them.
    const Row rows[] = {
        {"our script", [](auto&) {}, 1, nullptr},
        {"another script", [](auto& pad) { pad->SetTextVariable("OWNER", "OTHER"); }, -1,
         "Could not verify ORL script source"},
        {"no pad", [](auto& pad) { pad.reset(); }, -1,
         "Unable to open port. Please check if device is switched On."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Marked again for each row, so that each opening makes the check whatever the row before
        // left in the exchange.
        Exch().ORLScriptInstalled = true;
        row.pad(pad_);
        std::vector<forms::Step> steps;
        // The failure is shown while the window is still opening, so its box has to be answered
        // before the "opened" step can run.
        if (row.message) steps.push_back(Answer(forms::vbOK, row.message));
        const int selected = row.selected;
        steps.push_back(Call("opened", [selected] { EXPECT_EQ(Window().cmbScript.ListIndex(), selected); }));
        steps.push_back(Click(kCancel));
        Play(steps);
        EXPECT_FALSE(Window().IsLoaded());
    }
}

TEST_F(frmPCChargeConfigurationTest, OkNamesTheFirstFieldThatFailsAndStoresNothing) {
    // One refusal: the change that spoils a correct window, the message it must bring and the
    // control that must then hold the focus.
    struct Row {
        const char* message;
        std::function<void(frmPCChargeConfiguration&)> change;  // applied after every field is filled
        const char* focus;
    };
    // The first row spoils all fields at once and still expects the message about the path, which
    // shows that the path is checked first. The others spoil one field each; blanks count as
    // empty.
    const Row rows[] = {
        {"Please specify path to pccharge executable",
         [](auto& w) {
             for (forms::TextBox* box : {&w.txtPCChargePath, &w.txtUser, &w.txtCCMerchantNo1, &w.txtDCMerchantNo1})
                 box->Text("");
             // -1 clears the selection, which the window treats as no company chosen.
             w.cmbCreditCardCompany1.ListIndex(-1);
             w.cmbDebitCardCompany1.ListIndex(-1);
         },
         "txtPCChargePath"},
        {"Please specify path to pccharge executable", [](auto& w) { w.txtPCChargePath.Text("   "); },
         "txtPCChargePath"},
        {"Cannot find the specified PCCharge folder", [](auto& w) { w.txtPCChargePath.Text("D:\\Missing"); },
         "txtPCChargePath"},
        {"Please specify user name configured in PCCharge Server", [](auto& w) { w.txtUser.Text("  "); }, "txtUser"},
        {"Please select credit card processing company", [](auto& w) { w.cmbCreditCardCompany1.ListIndex(-1); },
         "cmbCreditCardCompany1"},
        {"Please select debit card processing company", [](auto& w) { w.cmbDebitCardCompany1.ListIndex(-1); },
         "cmbDebitCardCompany1"},
        {"Please specify merchant number", [](auto& w) { w.txtCCMerchantNo1.Text(" "); }, "txtCCMerchantNo1"},
        {"Please specify merchant number", [](auto& w) { w.txtDCMerchantNo1.Text(""); }, "txtDCMerchantNo1"},
    };
    const std::string user = StoredUser();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.focus);
        // Copied out of the row, so that the steps own what they use when they run later.
        const auto change = row.change;
        const std::string focus = row.focus;
        // Filling everything first leaves the row's change as the one reason for a refusal. After
        // the box the window must still be open, with the focus on the field to correct.
        Play({FillAll(), Call("changed", [change] { change(Window()); }), Click(kOK), Answer(forms::vbOK, row.message),
              Call("refused", [focus] {
                  forms::Control* active = Window().ActiveControl();
                  ASSERT_NE(active, nullptr);
                  EXPECT_EQ(active->Name(), focus);
                  EXPECT_TRUE(Window().IsLoaded());
              }),
              Click(kCancel)});
        // Both stores are checked after each row: a user written before a later field was refused
        // would show here.
        EXPECT_EQ(StoredUser(), user);
        EXPECT_EQ(Rows(kSelectOptions), storedOptions_);
    }
}

TEST_F(frmPCChargeConfigurationTest, OkStoresTheCodedUserAndTheDocumentThatReadsBack) {
    Play({FillAll(), Click(kOK)});
    EXPECT_FALSE(Window().IsLoaded()) << forms::transcript::Text();
    // The blanks typed around the name are gone before it is coded, and the registry holds the
    // coded form.
    EXPECT_EQ(StoredUser(), gobjEncrypt->Code("clerk9"));
    // The expected document in full. The user is not part of it, being kept in the registry; the
    // script reads False because the choice was left at "Not In Use".
    const std::string document =
        "<Configuration><PCCharge><PrimaryCCProcessCoIndex>1</PrimaryCCProcessCoIndex>"
        "<PrimaryCCProcessCoMerchantID>CC-1</PrimaryCCProcessCoMerchantID>"
        "<PrimaryDCProcessCoIndex>1</PrimaryDCProcessCoIndex>"
        "<PrimaryDCProcessCoMerchantID>DC-2</PrimaryDCProcessCoMerchantID>"
        "<xmlORLScriptInstalled>False</xmlORLScriptInstalled><Path>D:\\PCC</Path><MSCN>42</MSCN></PCCharge>"
        "</Configuration>";
    EXPECT_EQ(Rows(kSelectOptions), (std::vector<std::vector<std::string>>{{document}}));
    EXPECT_TRUE(pad_->Frames().empty()) << "no pad step for a script not in use";

    // A new exchange object reads the user back; the record reads the rest.
    EXPECT_EQ(vb::CStr(com::Get(com::CreateObject("EFT.clsPCChargeExch"), "UserID")), "clerk9");
    // The values are wiped first, so that what is found afterwards can only have come from the
    // stored document.
    Exch().Path("");
    Exch().PrimaryCCProcessCoIndex(0);
    Exch().PrimaryDCProcessCoIndex = 0;
    Config().PrimaryDCProcessCoMerchantID.clear();
    ASSERT_TRUE(vb::CBool(com::Call(gobjPCChargeConfig, "Load")));
    EXPECT_EQ(Exch().Path(), "D:\\PCC");
    EXPECT_EQ(Exch().PrimaryCCProcessCoIndex(), 1);
    EXPECT_EQ(Exch().PrimaryDCProcessCoIndex, 1);
    EXPECT_EQ(Exch().PrimaryCCProcessCoMerchantID, "CC-1");
    // Closes the circle through the window: the debit merchant number was cleared above, so the
    // box can show it only because Load put it back.
    Play({Call("reopened", [] { EXPECT_EQ(Window().txtDCMerchantNo1.Text(), "DC-2"); }), Click(kCancel)});
}

TEST_F(frmPCChargeConfigurationTest, ARefusedUserWriteShowsTheErrorAndStoresNoDocument) {
    // The key is deleted between filling the fields and OK, so all field checks pass and the write
    // itself fails.
    Play({FillAll(), Call("the add-in key is gone", [] {
              registry::DeleteKeyTree(registry::HKEY_LOCAL_MACHINE, "SOFTWARE\\Zarezuzedu\\Vx Tender");
          }),
          Click(kOK), Answer(forms::vbOK, "The setting \"PCChargeUser\" could not be saved (status 2)"),
          Call("still open", [] { EXPECT_TRUE(Window().IsLoaded()); }), Click(kCancel)});
    EXPECT_EQ(StoredUser(), "<none>");
    // The user is written before the document, and a failure there ends the save. In the other
    // order a new document would stand beside an old user.
    EXPECT_EQ(Rows(kSelectOptions), storedOptions_);
}

TEST_F(frmPCChargeConfigurationTest, ScriptChoiceRunsOnThePadBeforeStoring) {
    // One choice in the script list, with the state of the pad and of the exchange it meets.
    struct Row {
        const char* what;
        // Whether the exchange already marks the script as installed when the window opens.
        bool markedInstalled;
        const char* owner;  // the OWNER the pad's running script holds
        int choice;
        const char* message;  // the failure shown, none when OK stores
        // Whether the script itself must go to the pad. Choosing "Already Installed" stores the
        // mark without sending it.
        bool downloaded;
    };
    // The rows run on one pad and one table. The row with the other owner comes last: a marked row
    // after it would meet "OTHER" on opening and show a box its script does not expect.
    const Row rows[] = {
        {"install", false, kPadScriptOwner, 0, nullptr, true},
        {"already installed", false, kPadScriptOwner, 1, nullptr, false},
        {"reinstall over ours", true, kPadScriptOwner, 0, nullptr, true},
        {"marked installed, another script", true, "OTHER", 0, "Could not verify ORL script source", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Both marks are taken anew for each row, since the rows before have sent frames and
        // stored a document.
        const std::size_t before = pad_->Frames().size();
        const auto storedBefore = Rows(kSelectOptions);
        Exch().ORLScriptInstalled = row.markedInstalled;
        const int choice = row.choice;
        const std::string owner = row.owner;
        // OWNER is set after the fields and with the window already open, so that the row's owner
        // is met by OK and not by the check on opening.
        std::vector<forms::Step> steps = {FillAll(), Call("the pad's script", [this, owner, choice] {
                                              pad_->SetTextVariable("OWNER", owner);
                                              Window().cmbScript.ListIndex(choice);
                                          }),
                                          Click(kOK)};
        // A failed check leaves the window open with the choice back at "Not In Use", so the
        // script must close it with Cancel.
        if (row.message) {
            steps.push_back(Answer(forms::vbOK, row.message));
            steps.push_back(Call("falls back", [] {
                EXPECT_EQ(Window().cmbScript.ListIndex(), 2);
                EXPECT_TRUE(Window().IsLoaded());
            }));
            steps.push_back(Click(kCancel));
        }
        Play(steps);
        // Counts from the frames seen before this row, so an earlier row's download is not taken
        // for this one's.
        EXPECT_EQ(PadScriptDownloadedSince(*pad_, before), row.downloaded);
        if (row.message) {
            EXPECT_EQ(Rows(kSelectOptions), storedBefore) << "nothing stored";
            continue;
        }
        // Holds for the rows that started unmarked too: a successful OK sets the mark in the
        // exchange as well as in the document.
        EXPECT_TRUE(Exch().ORLScriptInstalled);
        const auto stored = Rows(kSelectOptions);
        // The sizes are asserted before the indexing below, which would otherwise read past an
        // empty result.
        ASSERT_EQ(stored.size(), 1u);
        ASSERT_EQ(stored[0].size(), 1u);
        EXPECT_NE(stored[0][0].find("<xmlORLScriptInstalled>True</xmlORLScriptInstalled>"), std::string::npos);
        // The last label is what the pad shows now; earlier labels belong to the steps before it.
        const auto labels = PadLabels(*pad_);
        ASSERT_FALSE(labels.empty());
        EXPECT_EQ(labels.back(), "padStart") << "the pad is back at its start screen";
    }
}

} // namespace
} // namespace vx::eft::testing
