// frmConfigurationLocalTest.cpp - the local settings window played by the
// scripted operator on the sample store: the program list and the tabs by
// program type, saving and its stops, the provider values and floors, the
// EFT Admin passwords, the gift-voucher item, the session-variable slots and
// the receipt template installed into the host's receipts folder.
#include "eft/console/frmConfigurationLocal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "eft/data/modReceiptTemplate.h"
#include "eft/console/tests/ConsoleTest.h"
#include "eft/data/modSessionSettings.h"
#include "eft/data/modSessionStartup.h"
#include "eft/console/ctlList.h"
#include "eft/shared/SessionObjects.h"
#include "host/HostRegistry.h"
#include "platform/files/WindowsPath.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Transcript.h"
#include "platform/opos/Printer.h"
#include "platform/vb/Locale.h"

namespace vx::eft {
namespace {

using namespace forms::step;

constexpr const char* kWindow = "frmConfigurationLocal";
constexpr const char* kRestart = "Application must be restarted in order for this change to take effect";
// The host key whose values are named "1" to "10", one for each session variable. An empty value
// counts as free, and the slot tests read the owner of a variable from its text.
constexpr const char* kSessionKey = "SOFTWARE\\Zarezuzedu\\Session Variables";
constexpr const char* kAnz = "ANZ_40Col_Receipt_Type-B_V1.04.xml";
constexpr const char* kAddInFolder = "C:\\Program Files\\Zarezuzedu\\Vx Tender\\";

// Scripted steps address a control as "window.control", so Path("cmdok") gives
// "frmConfigurationLocal.cmdok".
std::string Path(const std::string& control) { return std::string(kWindow) + "." + control; }

// Maps the Windows path to its place on the test machine and reads it in binary, so "\r\n"
// compares unchanged. A file that can't be opened gives empty text, not an error.
std::string ReadRootFile(const std::string& windowsPath) {
    std::ifstream in(files::MapPath(windowsPath).host, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Creates the parent folders first, because opening an output stream does not create them. An
// existing file is replaced as a whole, which lets a test put the marker text back between rows.
void WriteRootFile(const std::string& windowsPath, const std::string& text) {
    const auto host = files::MapPath(windowsPath).host;
    std::filesystem::create_directories(host.parent_path());
    std::ofstream(host, std::ios::binary) << text;
}

// Gives each test a connected sample store, two printers, the source templates, marked receipt
// files and ten free session variables. Tests then change single settings before calling Play,
// which reads whatever gLocalSettings holds at that moment.
class frmConfigurationLocalTest : public testing::ConsoleTest {
protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so without this
        // check the rest would run on a half-built console.
        if (HasFatalFailure()) return;
        // A fixed starting locale. The floors test switches it row by row, so the next test must
        // not depend on what was left.
        vb::ApplyLocaleProfile("en-US");
        ConnectShared();
        // Registered in the reverse of the order the window is expected to list them, so the
        // opening test can tell the two orders apart.
        ASSERT_TRUE(opos::RegisterPrinter("Slip Printer", true));
        ASSERT_TRUE(opos::RegisterPrinter("Office Laser", false));
        // The source templates carry a "Dummy_" prefix that the installed receipts lack:
        // "Dummy_ANZ_40Col_Receipt_Type-B_V1.04.xml" is the source of the file named by kAnz.
        for (const char* name : {"Dummy_ANZ_40Col_Receipt_Type-B_V1.04.xml", "Dummy_NZ_40Col_Receipt_Type-B_V1.05.xml",
                                 "Dummy_SA_40Col_Receipt_Type-B_V1.05.xml"}) {
            std::ifstream in(std::string(VX_CONSOLE_TEMPLATES) + "/" + name, std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            // A template that could not be opened reads as empty, so a wrong source folder stops
            // the test here and not later as a puzzling install result.
            ASSERT_FALSE(text.str().empty()) << name;
            WriteRootFile(std::string(kAddInFolder) + name, text.str());
        }
        // File names are appended to this value without a separator, so the host's "Receipts"
        // value has to end in a backslash.
        receipts_ = host::ReadHostValue(std::string(kHostRootZiva) + "\\Manager\\Path", "Receipts").value_or("");
        ASSERT_FALSE(receipts_.empty());
        // A short marker stands in for each installed receipt. A test sees that a template was
        // installed when the text is no longer "installed\r\n", and that it was left alone when it
        // still is.
        for (const char* name : {kAnz, "NZ_40Col_Receipt_Type-B_V1.05.xml", "SA_40Col_Receipt_Type-B_V1.05.xml"})
            WriteRootFile(receipts_ + name, "installed\r\n");
        // Frees all ten variables, so a slot test has to fill in just the ones it wants occupied.
        for (int i = 1; i <= 10; ++i) host::WriteHostValue(kSessionKey, std::to_string(i), "");
        LocalSettings& s = gLocalSettings;
        // Floors are stored as digits without a separator, the last two being decimals: "1000000"
        // is shown as "10000,00" and "000" as "0,00".
        s.gstrVivoredLocalFloor = "1000000";
        s.gstrVivoredTotalFloor = "000";
        // The passwords go into both the settings in memory and the store, so a test can check
        // that a save leaves the two in agreement.
        s.gstrEFT_PassWord = "link-secret";
        s.gstrEFT_AccPassWord = "account-secret";
        Set("EFT_PassWord", "link-secret");
        Set("EFT_AccPassWord", "account-secret");
        s.gstrDrovanGCItem = "3";
    }
    void TearDown() override {
        // The flag is a global that outlives the fixture, so it is cleared here even when the test
        // that set it failed midway.
        gflagPOS2009 = false;
        ConsoleTest::TearDown();
    }
    // Static, so that the step lambdas can call it without capturing the test object.
    static frmConfigurationLocal& Window() { return ConsoleWindow<frmConfigurationLocal>(kWindow); }
    // Opens the window on program type `type` while the operator plays `steps`.
    void Play(int type, std::vector<forms::Step> steps) {
        // The order matters: the window takes its program type from the settings as it opens, and
        // the modal Show returns once the window has closed, so the steps must be queued
        // beforehand. The steps therefore have to end by closing the window, through Cancel or a
        // completed save.
        gLocalSettings.gintProgramActivateValue = type;
        Script(std::move(steps));
        Window().Show(forms::vbModal);
    }
    std::string Installed(const char* name = kAnz) const { return ReadRootFile(receipts_ + name); }
    std::string receipts_;
};

// The checks run as a step while the window is open, since the modal call leaves no other chance
// to look at it.
TEST_F(frmConfigurationLocalTest, OpensWithTheProgramListAndPutsTheProgramTypeBackOnCancel) {
    const auto check = [] {
        frmConfigurationLocal& w = Window();
        EXPECT_EQ(w.Caption(), "Vx EFT - Local Settings");
        EXPECT_EQ(w.HelpContextID(), 2);
        ASSERT_EQ(w.cmbProgram.ListCount(), 14);
        // The blank first entry makes the list index equal to the program type, which is why type
        // 2 opens on index 2 below.
        EXPECT_EQ(w.cmbProgram.List(0), "");
        EXPECT_EQ(w.cmbProgram.List(10), "Corvane -  NZ EFT");
        EXPECT_EQ(w.cmbProgram.List(11), "Drovan -  SA EFT");
        EXPECT_EQ(w.cmbProgram.List(13), "MPSB EFT");
        EXPECT_EQ(w.cmbProgram.ListIndex(), 2);
        // The Windows printers in the system's order.
        ASSERT_EQ(w.cmbPrinters.ListCount(), 2);
        ASSERT_EQ(w.cmbPrintersRc2.ListCount(), 2);
        EXPECT_EQ(w.cmbPrinters.List(0), "Office Laser");
        EXPECT_EQ(w.cmbPrinters.List(1), "Slip Printer");
        EXPECT_EQ(w.cmbPrintersRc2.List(0), "Office Laser");
        EXPECT_EQ(w.txtPassword.Text(), "") << "a stored password is never shown";
        EXPECT_EQ(w.txtAccUserPassWord.Text(), "");
        EXPECT_EQ(w.ctlGiftCardItem.ID(), 3);
        EXPECT_EQ(w.ctlGiftCardItem.text(), "Gift Voucher");
        // The comma appears although the locale is en-US, so the display of floors does not follow
        // the locale.
        EXPECT_EQ(w.txtVivoredLocalFloor.Text(), "10000,00");
        EXPECT_EQ(w.txtVivoredTotalFloor.Text(), "0,00");
    };
    // Choosing a program changes the type in memory at once, before any save. Cancel must
    // therefore restore the type the window opened with: 2 becomes 9 and then 2 again.
    Play(2, {Call("opened", check), Choose(Path("cmbProgram"), 9),
             Call("followed", [] { EXPECT_EQ(gLocalSettings.gintProgramActivateValue, 9); }),
             Click(Path("cmdCancel"))});
    EXPECT_FALSE(Window().IsLoaded());
    EXPECT_EQ(gLocalSettings.gintProgramActivateValue, 2) << "Cancel keeps the till's provider";
    // Play sets the type in memory alone, so the store still holds its own "7" and would show a
    // different value had Cancel written anything.
    EXPECT_EQ(Stored("ProgramActivate"), "7") << "Cancel writes nothing";
}

// Each row opens the window on a type, may switch to another, and then compares the time-out frame
// and the tabs. The row that opens on 13 and moves to 3 ends with the EFT Admin tab enabled, as
// for 3, yet hidden along with the session and printer 1 tabs, unlike a window opened on 3
// directly. The switch does not bring hidden tabs back.
TEST_F(frmConfigurationLocalTest, TabsAndFramesFollowTheProgramType) {
    struct Row {
        int type;
        int chosenLater;  // -1: none
        bool timeOut, eftAdminShown, eftAdminEnabled, sessionShown, printersShown;
    };
    const Row rows[] = {
        {1, -1, false, true, false, true, true},
        {3, -1, true, true, true, true, false},
        {12, -1, true, true, false, true, true},
        {13, 3, true, false, true, false, false},
        // A later opening starts from the designed switches.
        {3, -1, true, true, true, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        std::vector<forms::Step> steps;
        if (row.chosenLater >= 0) steps.push_back(Choose(Path("cmbProgram"), row.chosenLater));
        // Capturing the row by reference is sound because Play returns before the loop moves on to
        // the next row.
        steps.push_back(Call("tabs", [&row] {
            frmConfigurationLocal& w = Window();
            const forms::TabControl& t = w.tabConfiguration;
            EXPECT_EQ(w.fraEDCTimeOut.Visible(), row.timeOut);
            EXPECT_EQ(t.TabVisible(frmConfigurationLocal::kTabEFTAdmin), row.eftAdminShown);
            EXPECT_EQ(t.TabEnabled(frmConfigurationLocal::kTabEFTAdmin), row.eftAdminEnabled);
            EXPECT_EQ(t.TabVisible(frmConfigurationLocal::kTabSession), row.sessionShown);
            EXPECT_EQ(t.TabVisible(frmConfigurationLocal::kTabPrinter1), row.printersShown);
            EXPECT_EQ(t.TabVisible(frmConfigurationLocal::kTabPrinter2), row.printersShown);
        }));
        steps.push_back(Click(Path("cmdCancel")));
        Play(row.type, std::move(steps));
    }
}

// Covers two different stops. With a blank type OK does nothing and shows no message; with type 11
// and no workstation it names the missing field. Both leave the window open, so the script has to
// cancel.
TEST_F(frmConfigurationLocalTest, SavingStopsWithoutWritingOnABlankTypeOrABlankWorkstation) {
    Play(2, {Choose(Path("cmbProgram"), 0), Click(Path("cmdok")),
             Call("still open", [] { EXPECT_TRUE(Window().IsLoaded()); }), Click(Path("cmdCancel"))});
    // Checked between the two openings, because the second one does raise a message.
    EXPECT_TRUE(Prompts().empty());
    // The line of business is turned into capitals. The workstation box also drops characters:
    // "ab-0c9" loses the dash and the zero and becomes "ABC9".
    Play(11, {Type(Path("txtDrovanLineofBusiness"), "retail"), Click(Path("cmdok")),
              Answer(forms::vbOK, "Please specify the Workstation."),
              Call("capitals", [] { EXPECT_EQ(Window().txtDrovanLineofBusiness.Text(), "RETAIL"); }),
              Type(Path("txtDrvWorkstation"), "ab-0c9"),
              Call("keys", [] { EXPECT_EQ(Window().txtDrvWorkstation.Text(), "ABC9"); }), Click(Path("cmdCancel"))});
    EXPECT_EQ(Stored("ProgramActivate"), "7");
    EXPECT_EQ(Stored("DrovanLineOfBusiness"), "<none>");
    EXPECT_EQ(Stored("DeviceType"), "<none>");
}

// Type 4 has its own address and port values beside the general ones. The typed pair goes to the
// former, and the general pair is written from the settings unchanged.
TEST_F(frmConfigurationLocalTest, KittockSavesBothAddressesAndAsksForARestart) {
    gLocalSettings.gstrIPAddress = "10.0.0.5";
    gLocalSettings.gstrPortNo = "2000";
    Play(4, {Type(Path("txtKittockIPAddress"), "10.0.0.9"), Type(Path("txtKittockPortNo"), "7000"),
             Click(Path("cmdok")), Answer(forms::vbOK, kRestart)});
    EXPECT_FALSE(Window().IsLoaded());
    EXPECT_EQ(Stored("KittockIPAddress"), "10.0.0.9");
    EXPECT_EQ(Stored("KittockPortNo"), "7000");
    EXPECT_EQ(Stored("IPAddress"), "10.0.0.5");
    EXPECT_EQ(Stored("PortNo"), "2000");
    EXPECT_EQ(Stored("ProgramActivate"), "4");
    EXPECT_EQ(Stored("DeviceType"), "1");
    EXPECT_EQ(Stored("PortwayIPAddress"), "<none>") << "another type's values stay";
    EXPECT_EQ(Stored("VivoredLocalFloor"), "<none>");
    EXPECT_EQ(gLocalSettings.gintProgramActivateValue, 4);
}

// Because the boxes open empty, an empty box on save has to mean "unchanged" and not "clear". Here
// one box is filled and the other is not, so the first password is replaced and the second
// survives in the store and in memory.
TEST_F(frmConfigurationLocalTest, EftAdminPasswordsOpenEmptyAndAnEmptyBoxKeepsTheStoredOne) {
    Play(3, {Tab(Path("tabConfiguration"), frmConfigurationLocal::kTabEFTAdmin),
             Type(Path("txtAccUserPassWord"), "new-account"), Click(Path("cmdok")), Answer(forms::vbOK, kRestart)});
    EXPECT_EQ(Stored("EFT_PassWord"), "link-secret");
    EXPECT_EQ(Stored("EFT_AccPassWord"), "new-account");
    EXPECT_EQ(gLocalSettings.gstrEFT_PassWord, "link-secret");
}

// Each row sets the floor in memory and in the store separately, saves, and compares the store.
// "12,5" becomes "1250" because the decimals are filled up to two digits before the comma is
// dropped, and "0,00" becomes "000". The same stored floor gives the same result under en-US and
// es-ES.
TEST_F(frmConfigurationLocalTest, FloorsAreReadWithTheCommaTheDisplayWritesAndOnlyForTheSpanishType) {
    struct Row {
        const char* locale;
        int type;
        const char* stored;
        const char* typed;  // nullptr: unchanged
        const char* written;
        const char* registryBefore;
    };
    const Row rows[] = {
        {"en-US", 7, "1000000", nullptr, "1000000", "1000000"},
        {"es-ES", 7, "1000000", nullptr, "1000000", "1000000"},
        {"es-ES", 7, "1000000", "12,5", "1250", "1000000"},
        {"en-US", 7, "000", "0,00", "000", "000"},
        {"en-US", 7, "", nullptr, "", ""},
        // Another type neither converts nor writes the floors.
        {"en-US", 4, "", nullptr, "kept", "kept"},
        {"en-US", 4, "12", nullptr, "kept", "kept"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.locale) + " " + row.stored);
        vb::ApplyLocaleProfile(row.locale);
        gLocalSettings.gstrVivoredLocalFloor = row.stored;
        gLocalSettings.gstrVivoredTotalFloor = "";
        Set("VivoredLocalFloor", row.registryBefore);
        std::vector<forms::Step> steps;
        if (row.typed) {
            // The box opens with the stored floor in it, so it is emptied first and the typed text
            // is all it holds.
            steps.push_back(Call("clear", [] { Window().txtVivoredLocalFloor.Text(""); }));
            steps.push_back(Type(Path("txtVivoredLocalFloor"), row.typed));
        }
        steps.push_back(Click(Path("cmdok")));
        steps.push_back(Answer(forms::vbOK, kRestart));
        Play(row.type, std::move(steps));
        EXPECT_FALSE(Window().IsLoaded());
        // For type 4 the store keeps "kept" whatever the floor in memory is, which shows that the
        // floors were left out of that save.
        EXPECT_EQ(Stored("VivoredLocalFloor"), row.written);
    }
}

// The text begins with 3, an item that exists, and would match if taken as a condition. The picker
// must take it as neither and report ID 0 with no text.
TEST_F(frmConfigurationLocalTest, AGiftVoucherItemOfSqlTextFindsNoItem) {
    gLocalSettings.gstrDrovanGCItem = "3 or 1=1";
    Play(11, {Call("opened",
                   [] {
                       EXPECT_EQ(Window().ctlGiftCardItem.ID(), 0);
                       EXPECT_EQ(Window().ctlGiftCardItem.text(), "");
                   }),
              Click(Path("cmdCancel"))});
}

TEST_F(frmConfigurationLocalTest, TheChosenGiftVoucherIsSavedAndThePickerLeftInBatchMode) {
    // Starts with no item, so the "3" found in the store afterwards can only come from the picker.
    gLocalSettings.gstrDrovanGCItem = "";
    Play(11, {Call("fields",
                   [] {
                       // OK refuses type 11 without a workstation, so the fields are filled before
                       // the picker is used.
                       Window().txtDrvWorkstation.Text("WS1");
                       Window().txtDrovanLineofBusiness.Text("RETAIL");
                   }),
              Click(Path("ctlGiftCardItem")), Key("F4"),
              Call("picker",
                   [] {
                       // The picker is a second window opened over the settings window by F4, so
                       // its steps address "frmSelectBatch" and it has to be closed by its own OK
                       // before the settings window can be saved.
                       forms::Form* picker = forms::Screen::ActiveForm();
                       ASSERT_NE(picker, nullptr);
                       EXPECT_EQ(picker->Caption(), "Select Gift voucher Item");
                       // Resolve returns a general control. The pointer form of the cast gives
                       // null for another kind of control, which the assertion below turns into a
                       // readable failure.
                       auto* list = dynamic_cast<ctlList*>(&forms::act::Resolve("frmSelectBatch.grdBatches"));
                       ASSERT_NE(list, nullptr);
                       list->grdList().Row(1);
                   }),
              Click("frmSelectBatch.cmdOK"),
              Call("chosen", [] { EXPECT_EQ(Window().ctlGiftCardItem.text(), "Gift Voucher"); }),
              Click(Path("cmdok")), Answer(forms::vbOK, kRestart)});
    EXPECT_EQ(Stored("DrovanGCItem"), "3");
    EXPECT_EQ(Stored("DrovanWorkstation"), "WS1");
    EXPECT_EQ(Stored("DrovanLineOfBusiness"), "RETAIL");
    const std::string text = Installed("SA_40Col_Receipt_Type-B_V1.05.xml");
    // The receipt name inside the installed file is the installed name, without the source's
    // "Dummy_" prefix.
    EXPECT_NE(text.find("<Receipt name=\"SA_40Col_Receipt_Type-B_V1.05.xml\">"), std::string::npos) << text;
    EXPECT_NE(text.find("<Line>Session.Variable4</Line>"), std::string::npos);
    EXPECT_EQ(Installed(), "installed\r\n") << "the other types' template stays";
}

// Each pair clicks into the first field and then on chkPrepareLog. The click merely makes the
// field lose focus: leaving cmbProgram puts the focus on txtDrvWorkstation, not on the box that
// was clicked. In the last pair the clicked box is itself the expected target.
TEST_F(frmConfigurationLocalTest, LeavingASouthAfricanFieldMovesTheFocusAlongTheirOrder) {
    const std::pair<const char*, const char*> rows[] = {
        {"cmbProgram", "txtDrvWorkstation"},     {"txtDrvWorkstation", "txtDrovanSubtenant"},
        {"txtDrovanLineofBusiness", "txtDeviceTimeOut"}, {"txtDeviceTimeOut", "ctlGiftCardItem"},
        {"ctlGiftCardItem", "chkShwBlnce"},      {"txtDrovanSubtenant", "chkPrepareLog"},
    };
    std::vector<forms::Step> steps;
    for (const auto& [from, to] : rows) {
        steps.push_back(Click(Path(from)));
        steps.push_back(Click(Path("chkPrepareLog")));
        // The steps run after the loop has ended, so each carries its own copies of the two names.
        steps.push_back(Call(std::string("left ") + from, [to = std::string(to), from = std::string(from)] {
            forms::Control* active = Window().ActiveControl();
            EXPECT_EQ(active ? active->Name() : "", to) << "leaving " << from;
        }));
    }
    steps.push_back(Click(Path("cmdCancel")));
    Play(11, std::move(steps));
}

// Type 1 uses one chosen number instead of the slots. Index 3 is the number 4, so the template's
// SessionVariable1 becomes Session.Variable4, while 2 and 3 keep their own numbers.
TEST_F(frmConfigurationLocalTest, TheSessionVariableNumberResolvesTheTemplateOfTheOtherTypes) {
    Play(1, {Tab(Path("tabConfiguration"), frmConfigurationLocal::kTabSession), Choose(Path("cmbSessionVariable"), 3),
             Click(Path("cmdok")), Answer(forms::vbOK, kRestart)});
    const std::string text = Installed();
    EXPECT_NE(text.find("<Line>Session.Variable4</Line>"), std::string::npos) << text;
    EXPECT_NE(text.find("<Line>Session.Variable2</Line>"), std::string::npos);
    EXPECT_NE(text.find("<Line>Session.Variable3</Line>"), std::string::npos);
    // The closing "<" keeps a placeholder such as SessionVariable10 from matching.
    EXPECT_EQ(text.find("SessionVariable1<"), std::string::npos);
    // The number must agree in three places after a save: the store, the session global and the
    // local settings.
    EXPECT_EQ(Stored("Session Variable"), "4");
    EXPECT_EQ(gstrSessionVariable, "4");
    EXPECT_EQ(gLocalSettings.gstrSessionVariableSetting, "4");
    EXPECT_EQ(host::ReadHostValue(kSessionKey, "1").value_or("?"), "") << "the slots key is not written";
}

// Variables 1 and 2 belong to another program and 8 already holds slot 4. On opening, slots 1 to 3
// take the first free variables, 3, 4 and 5, and slot 4 stays on 8.
TEST_F(frmConfigurationLocalTest, SlotsLandInFreeHostVariablesAndMoveToTheNearestFreeOne) {
    host::WriteHostValue(kSessionKey, "1", "Other Program");
    host::WriteHostValue(kSessionKey, "2", "Other Program");
    host::WriteHostValue(kSessionKey, "8", "Vx Zuvevo Vazodo - 4");
    // Builds a step that compares the whole list. The expected rows are copied into the step
    // because the argument is gone by the time it runs, and list items count from 1 while the
    // vector counts from 0.
    const auto rows = [](std::vector<std::string> expected) {
        return [expected] {
            frmConfigurationLocal& w = Window();
            ASSERT_EQ(w.lvwSession.ItemCount(), 10);
            for (int i = 1; i <= 10; ++i) {
                EXPECT_EQ(w.lvwSession.Item(i).text, std::to_string(i));
                EXPECT_EQ(w.lvwSession.Item(i).SubItem(1), expected[i - 1]) << "row " << i;
            }
        };
    };
    const std::string s1 = "Vx Zuvevo Vazodo - 1", s2 = "Vx Zuvevo Vazodo - 2", s3 = "Vx Zuvevo Vazodo - 3",
                      s4 = "Vx Zuvevo Vazodo - 4", o = "Other Program";
    // Another program's row does not move, and slot 1 on row 3 can't go up because rows 1 and 2
    // are taken. Slot 2 moves down from row 4 past the occupied row 5 to row 6. The selection goes
    // with it, so the next click takes it to row 7.
    Play(2, {Tab(Path("tabConfiguration"), frmConfigurationLocal::kTabSession),
             Call("placed", rows({o, o, s1, s2, s3, "", "", s4, "", ""})),
             Call("other", [] { Window().lvwSession.SelectedIndex(1); }), Click(Path("cmdDown")),
             Call("not moved", rows({o, o, s1, s2, s3, "", "", s4, "", ""})),
             Call("select", [] { Window().lvwSession.SelectedIndex(3); }), Click(Path("cmdUp")),
             Call("no free row above", rows({o, o, s1, s2, s3, "", "", s4, "", ""})),
             Call("select", [] { Window().lvwSession.SelectedIndex(4); }), Click(Path("cmdDown")),
             Call("jumped", rows({o, o, s1, "", s3, s2, "", s4, "", ""})), Click(Path("cmdDown")),
             Call("again", rows({o, o, s1, "", s3, "", s2, s4, "", ""})), Click(Path("cmdok")),
             Answer(forms::vbOK, kRestart)});
    EXPECT_EQ(host::ReadHostValue(kSessionKey, "1").value_or("?"), o);
    // Saving also clears the variable a slot has left: 4 is empty again and 7 holds slot 2.
    EXPECT_EQ(host::ReadHostValue(kSessionKey, "4").value_or("?"), "");
    EXPECT_EQ(host::ReadHostValue(kSessionKey, "7").value_or("?"), s2);
    const std::string text = Installed();
    // Each placeholder takes the number of the variable its slot ended on: slot 1 gives 3, slot 2
    // gives 7, slot 3 gives 5 and slot 4 gives 8.
    EXPECT_NE(text.find("<Line>Session.Variable3</Line>"), std::string::npos) << text;
    EXPECT_NE(text.find("<Line>Session.Variable7</Line>"), std::string::npos);
    EXPECT_NE(text.find("<Line>Session.Variable5</Line>"), std::string::npos);
    EXPECT_NE(text.find("<Line>Session.Variable8</Line>"), std::string::npos);
    EXPECT_NE(text.find("<Line>SessionVariable5</Line>"), std::string::npos) << "an unassigned slot stays";
}

// The add-on name picks the host root, and the comparison is case-sensitive: "ziva" installs into
// the other host's folder. When the AddIns value is missing, error 53, "File not found" in Visual
// Basic, is shown and no receipt changes, yet the save goes on to the restart message.
TEST_F(frmConfigurationLocalTest, TheHostRootAndItsFoldersDecideWhatIsInstalled) {
    struct Row {
        const char* addOn;
        bool addInsReadable;
        bool quickSellChanged;
        bool zivaChanged;
        bool errorBox;
    };
    const Row rows[] = {
        {"ZIVA", true, false, true, false},
        {"ziva", true, true, false, false},
        {"ZIVA", false, false, false, true},
    };
    const std::string quickSell = "C:\\QuickSell\\Receipts\\";
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.addOn) + (row.addInsReadable ? "" : " without AddIns"));
        Set("Add On Program", row.addOn);
        host::WriteHostValue(std::string(kHostRootQuickSell) + "\\Manager\\Path", "AddIns", "C:\\QuickSell\\AddIns\\");
        host::WriteHostValue(std::string(kHostRootQuickSell) + "\\Manager\\Path", "Receipts", quickSell);
        // Both receipts get their marker back in every row, since an earlier row may have replaced
        // one of them.
        WriteRootFile(quickSell + kAnz, "installed\r\n");
        WriteRootFile(receipts_ + kAnz, "installed\r\n");
        // Nothing restores the deleted value within the loop, so the row without AddIns has to
        // stay last.
        if (!row.addInsReadable)
            gobjRegistry->DeleteExistingValue(2, std::string(kHostRootZiva) + "\\Manager\\Path", "AddIns");
        std::vector<forms::Step> steps = {Click(Path("cmdok"))};
        if (row.errorBox) steps.push_back(Answer(forms::vbOK, "Error No : 53"));
        steps.push_back(Answer(forms::vbOK, kRestart));
        Play(3, std::move(steps));
        EXPECT_EQ(ReadRootFile(quickSell + kAnz) != "installed\r\n", row.quickSellChanged);
        EXPECT_EQ(Installed() != "installed\r\n", row.zivaChanged);
        EXPECT_EQ(host::ReadHostValue(kSessionKey, "1").value_or("?"), "Vx Zuvevo Vazodo - 1")
            << "the slots are written all the same";
    }
}

// The list has the same two entries for each type tried. The type decides which one is selected
// and whether the operator may change it, which of these types only 9 allows.
TEST_F(frmConfigurationLocalTest, TheDeviceListFollowsTheProgramType) {
    struct Row {
        int type;
        const char* selected;
        bool enabled;
    };
    const Row rows[] = {{1, "COM Port", false}, {2, "Keyboard", false}, {13, "Keyboard", false}, {9, "Keyboard", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        Play(row.type, {Call("device",
                             [&row] {
                                 const forms::ComboBox& device = Window().cmbDevice;
                                 ASSERT_EQ(device.ListCount(), 2);
                                 EXPECT_EQ(device.Text(), row.selected);
                                 EXPECT_EQ(device.Enabled(), row.enabled);
                             }),
                        Click(Path("cmdCancel"))});
    }
    // The US provider objects are made after the general values are
    // written; a complete save closes the window itself.
    const auto saved = [this](std::vector<forms::Step> steps) {
        steps.push_back(Click(Path("cmdok")));
        steps.push_back(Answer(forms::vbOK, "Application must be restarted in order for this change to take effect"));
        Play(9, std::move(steps));
        EXPECT_FALSE(Window().IsLoaded()) << "the save closes the window";
        return Stored("DeviceType");
    };
    // The stored type is one more than the list index. Memory holds 2, but the window opens on the
    // first entry and saves "1"; choosing index 1 saves "2". The signature message appears on the
    // choice itself, so it is answered before OK is clicked.
    gLocalSettings.gintDeviceType = 2;
    EXPECT_EQ(saved({}), "1") << "the stored device is not selected";
    EXPECT_EQ(saved({Choose(Path("cmbDevice"), 1),
                     Answer(forms::vbOK,
                            "Please configure signature capture device through respective program configuration")}),
              "2");
}

// Typed keys are filtered, so "1a2-3 " leaves "123". Larger values are set directly as text, and
// the limit is checked when the box loses focus: 32767 passes silently, while 40000 is refused,
// the box is emptied and the focus returns to it.
TEST_F(frmConfigurationLocalTest, TheTimeOutBoxTakesDigitsAndRefusesMoreThanTheMaximum) {
    Play(2, {Type(Path("txtDeviceTimeOut"), "1a2-3 "),
             Call("digits", [] { EXPECT_EQ(Window().txtDeviceTimeOut.Text(), "123"); }),
             Call("stored", [] { Window().txtDeviceTimeOut.Text("32767"); }), Click(Path("chkPrepareLog")),
             Click(Path("txtDeviceTimeOut")), Call("too big", [] { Window().txtDeviceTimeOut.Text("40000"); }),
             Click(Path("chkPrepareLog")), Answer(forms::vbOK, "Maximum allowed value for seconds is 32767"),
             Call("emptied",
                  [] {
                      EXPECT_EQ(Window().txtDeviceTimeOut.Text(), "");
                      forms::Control* active = Window().ActiveControl();
                      EXPECT_EQ(active ? active->Name() : "", "txtDeviceTimeOut");
                  }),
             Click(Path("cmdCancel"))});
    // One message in total proves that the maximum itself was accepted.
    EXPECT_EQ(Prompts().size(), 1u);
}

// The list runs from 1 to 10, and a stored value outside it, or a blank one, falls back to 10.
TEST_F(frmConfigurationLocalTest, TheStoredSessionVariableSelectsItsNumberOrTen) {
    const std::pair<const char*, const char*> rows[] = {{"0", "10"}, {"11", "10"}, {"", "10"}, {"4", "4"}};
    for (const auto& [stored, shown] : rows) {
        SCOPED_TRACE(stored);
        Set("Session Variable", stored);
        Play(1, {Call("number", [shown = std::string(shown)] { EXPECT_EQ(Window().cmbSessionVariable.Text(), shown); }),
                 Click(Path("cmdCancel"))});
    }
}

// Type "0" is the OPOS printer with a typed name and "1" a Windows printer from the list; the
// option enables the matching box and disables the other. Printer one is switched from OPOS to
// Windows, so its saved name comes from the list. Printer two opened with a blank type, which the
// save turns into "1".
TEST_F(frmConfigurationLocalTest, ReceiptPrintersOpenOnTheirStoredTypeAndSaveTheChosenBox) {
    LocalSettings& s = gLocalSettings;
    s.gstrReceiptPrinterOneType = "0";
    s.gstrReceiptPrinterOneName = "ReceiptOPOS";
    s.gstrReceiptPrinterTwoType = "";
    s.gstrReceiptPrinterTwoName = "Office Laser";
    Play(1, {Call("opened",
                  [] {
                      frmConfigurationLocal& w = Window();
                      EXPECT_TRUE(w.optType[0].Value());
                      EXPECT_TRUE(w.txtOPOSPrinterName.Enabled());
                      EXPECT_FALSE(w.cmbPrinters.Enabled());
                      EXPECT_TRUE(w.optTypeRc2[1].Value()) << "a blank type is the Windows option";
                      EXPECT_TRUE(w.cmbPrintersRc2.Enabled());
                      EXPECT_FALSE(w.txtOPOSPrinterNameRc2.Enabled());
                      EXPECT_EQ(w.cmbPrintersRc2.Text(), "Office Laser");
                  }),
             Tab(Path("tabConfiguration"), frmConfigurationLocal::kTabPrinter1), Click(Path("optType(1)")),
             Choose(Path("cmbPrinters"), 1), Click(Path("cmdok")), Answer(forms::vbOK, kRestart)});
    EXPECT_EQ(Stored("ReceiptPrinterOneType"), "1");
    EXPECT_EQ(Stored("ReceiptPrinterOneName"), "Slip Printer");
    EXPECT_EQ(Stored("ReceiptPrinterTwoType"), "1");
    EXPECT_EQ(Stored("ReceiptPrinterTwoName"), "Office Laser");
}

TEST_F(frmConfigurationLocalTest, TheConsoleOpensItOverItsMainWindowAndSavingClosesIt) {
    // Here the console loads its own settings, so the type goes into the store and not into memory
    // as Play does. Index 3 in the open window shows that it was read from there.
    Set("ProgramActivate", "3");
    ASSERT_TRUE(RunConsole({Click("frmMain.mnuoptionschild(1)"),
                            Call("open",
                                 [] {
                                     forms::Form* active = forms::Screen::ActiveForm();
                                     ASSERT_NE(active, nullptr);
                                     EXPECT_EQ(active->Name(), kWindow);
                                     EXPECT_TRUE(active->IsModal());
                                     EXPECT_EQ(Window().cmbProgram.ListIndex(), 3);
                                 }),
                            Choose(Path("cmbProgram"), 4), Click(Path("cmdok")), Answer(forms::vbOK, kRestart),
                            Call("back", [] { EXPECT_FALSE(Window().IsLoaded()); }),
                            Click("frmMain.mnustorechild(7)")}))
        << forms::transcript::Text();
    EXPECT_EQ(Stored("ProgramActivate"), "4");
    EXPECT_EQ(gLocalSettings.gintProgramActivateValue, 4);
}

// On this host type 7, which uses a single number, keeps its session tab, while type 3, which uses
// slots, loses it. Saving type 3 still stores the program type, but leaves the receipt marker and
// the host's session variables as they were.
TEST_F(frmConfigurationLocalTest, OnAVur2009HostTheSlotTypesHaveNoSessionTabAndNothingIsInstalled) {
    gflagPOS2009 = true;
    const auto tabs = [](bool session) {
        return [session] {
            const forms::TabControl& t = Window().tabConfiguration;
            EXPECT_EQ(t.TabVisible(frmConfigurationLocal::kTabSession), session);
            EXPECT_TRUE(t.TabVisible(frmConfigurationLocal::kTabPrinter1));
            EXPECT_TRUE(t.TabVisible(frmConfigurationLocal::kTabPrinter2));
        };
    };
    Play(7, {Call("number type", tabs(true)), Click(Path("cmdCancel"))});
    Play(3, {Call("slot type", tabs(false)), Click(Path("cmdok")), Answer(forms::vbOK, kRestart)});
    EXPECT_EQ(Stored("ProgramActivate"), "3");
    EXPECT_EQ(Installed(), "installed\r\n");
    EXPECT_EQ(host::ReadHostValue(kSessionKey, "1").value_or("?"), "");
}

} // namespace
} // namespace vx::eft
