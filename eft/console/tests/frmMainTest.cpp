// frmMainTest.cpp - the console's main window entered through clsMain.Process
// on the sample store, with recording windows for the ones its menus open:
// the toolbar, status bar and menus by provider, tables check and login, the
// menu and toolbar actions, the rebuild on activation, EnableSettlementButton
// and the unload order with a second opening.
#include "eft/console/frmMain.h"

#include <gtest/gtest.h>

#include <functional>

#include "eft/console/tests/ConsoleTest.h"
#include "eft/EftModule.h"
#include "eft/data/clsDatabase.h"
#include "eft/data/modSessionRows.h"
#include "eft/data/modSessionSettings.h"
#include "eft/data/modSessionStartup.h"
#include "eft/data/tests/RecordingNeighbours.h"
#include "eft/session/frmAbout.h"
#include "eft/session/modSessionBackOffice.h"
#include "eft/shared/SessionObjects.h"
#include "eft/us/tests/SigCapTest.h"
#include "host/HostRegistry.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/Form.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Transcript.h"

namespace vx::eft {
namespace {

using namespace forms::step;
using testing::RecordingNeighbours;

// Menu path of the item that closes the main window. Each script in these tests ends with a click
// on it, so RunConsole returns only after the window has gone through its own unload.
constexpr const char* kExit = "frmMain.mnustorechild(7)";

// Shared helpers for tests that script the console. A test builds a list of steps, hands it to
// RunConsole, and checks the live window from Call steps, because the window does not exist yet
// while the list is being built.
class frmMainTest : public testing::ConsoleTest {
protected:
    // Looks the window up by name on each call, so a step gets the instance that is open when the
    // step runs. Call it only from steps, not while the script is being put together.
    static frmMain& Main() { return ConsoleWindow<frmMain>("frmMain"); }

    // The visible toolbar buttons, "-" for a separator.
    static std::string VisibleButtons() {
        // Buttons are numbered from 1. Hidden ones are skipped together with their place in the
        // list, so two separators whose middle button is missing come out as "-,-".
        std::string out;
        frmMain& w = Main();
        for (int i = 1; i <= w.tbarApplication.ButtonCount(); ++i) {
            const forms::ToolbarButton& b = w.tbarApplication.Button(i);
            if (!b.visible) continue;
            // The std::string around "-" gives both branches a string type, so the plus signs join
            // text instead of moving a char pointer.
            out += (out.empty() ? "" : ",") + (b.style == forms::tbrSeparator ? std::string("-") : b.key);
        }
        return out;
    }
    // The captions of the visible items of a menu array.
    static std::string VisibleItems(forms::ControlArray<forms::Menu>& items) {
        // Walks the indexes the control array reports instead of counting from 0, so gaps in the
        // numbering do no harm. Captions keep their "&" access key marks, and expected texts must
        // include them.
        std::string out;
        for (int i : items.Indexes()) {
            if (items[i].Visible()) out += (out.empty() ? "" : ",") + items[i].Caption();
        }
        return out;
    }
    // A fresh add-in for the next console of the same test.
    static void Fresh() {
        // Needed by tests that run several consoles in one body, where the fixture is set up just
        // once. Clearing the transcript keeps the text printed on a failure to the row that
        // failed.
        ResetAddInState();
        forms::transcript::Clear();
    }
};

// Each row runs a whole console of its own. The same check covers toolbar, menus and separators,
// so a row states the full expected look for its provider, table state and login.
TEST_F(frmMainTest, ToolbarAndMenusFollowTheProviderTheTablesAndTheLogin) {
    // Buttons expected with tables present and a login given, without Settlement. The shorter list
    // below is the same one less Local Settings, Global Settings and Journal, each with the
    // separator that follows it.
    const std::string all =
        "Connection,Administrator,User,-,Local Settings,-,Global Settings,-,Journal,-,Help,Exit";
    const std::string always = "Connection,Administrator,User,-,Help,Exit";
    // The first four fields are the setup and the rest the expected look. The two conditions that
    // shorten the toolbar are separate flags because they differ on the provider menu: it is
    // hidden when tables are missing but stays after a blank login.
    struct Row {
        const char* id;
        int mode;
        bool tablesMissing;
        bool blankLogin;
        std::string buttons;
        bool tableMenus;        // "&Database" and "&Journal"
        std::string program;    // visible "&Program" items; "" for the menu hidden
        bool settlementItem;
        bool globalSeparator;   // the separator before "&Global Settings"
    };
    // Mode 1 is the one row with a settlement item and button, and mode 10 the one row without the
    // separator before "&Global Settings". The first two rows reuse modes 9 and 8, so their
    // differences from the later rows for those modes come from the tables and the login alone.
    const std::vector<Row> rows = {
        {"tables missing", 9, true, false, always, false, "", false, true},
        {"blank login keeps the provider menu", 8, false, true, always, false, "P&CCharge", false, true},
        {"Australian on the classic host", 1,  false, false,
         "Connection,Administrator,User,-,Local Settings,-,Global Settings,-,Settlement,-,Journal,-,Help,Exit",
         true, "", true, true},
        {"no provider", 7, false, false, all, true, "", false, true},
        {"PC Charge", 8, false, false, all, true, "P&CCharge", false, true},
        {"ICVerify", 9, false, false, all, true, "&ICVerify", false, true},
        {"New Zealand", 10, false, false, all, true, "Corvane", false, false},
        {"South Africa", 11, false, false, all, true, "&Drovan", false, true},
        {"UK card terminal", 12, false, false, all, true, "&Pellam", false, true},
        {"MPSB", 13, false, false, all, true, "&MPSB", false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        Fresh();
        // The provider mode has to be stored before RunConsole, since the window builds its menus
        // from it while opening.
        Set("ProgramActivate", std::to_string(row.mode));
        CreateTables();
        // Dropping a single table is enough for the console to treat its tables as missing. The
        // full set is created first, so that this one is the only difference from the other rows.
        if (row.tablesMissing) db_->Execute(sql_->DropVxEFT_ChangedTenders());
        // Lives for one pass of the loop, so each row starts with its own recorder. The classes
        // named by RealConsoleClasses run for real.
        RecordingNeighbours neighbours({}, RealConsoleClasses());
        // Captures the row by reference, which is sound because RunConsole finishes within the
        // same pass of the loop.
        const auto check = [&row] {
            frmMain& w = Main();
            EXPECT_EQ(VisibleButtons(), row.buttons);
            EXPECT_EQ(w.mnuoptions.Visible(), row.tableMenus);
            EXPECT_EQ(w.mnuJournal.Visible(), row.tableMenus);
            EXPECT_EQ(w.mnuProgram.Visible(), !row.program.empty());
            // With the menu hidden, its items are left unchecked: an empty program text means no
            // menu, not a menu without items.
            if (!row.program.empty()) {
                EXPECT_EQ(VisibleItems(w.mnuProgramChild), row.program);
            }
            EXPECT_EQ(w.mnuoptionschild[5].Visible(), row.settlementItem);
            // Item 4 is the separator that goes with settlement item 5, so both must appear and
            // disappear together.
            EXPECT_EQ(w.mnuoptionschild[4].Visible(), row.settlementItem);
            EXPECT_EQ(w.mnuoptionschild[2].Visible(), row.globalSeparator);
            // This flag belongs to the item itself and stays set even in the rows where mnuoptions
            // is expected to be hidden.
            EXPECT_TRUE(w.mnuoptionschild[3].Visible());
            EXPECT_EQ(VisibleItems(w.mnuHelpChild), "Contents,-,About");
        };
        std::vector<forms::Step> steps;
        // A blank login confirms the dialog with nothing typed. The other rows type a user and
        // password, and the login steps must come first because the main window is reached through
        // them.
        if (row.blankLogin) {
            ScriptLogIn("-1|0");
            steps = {Click("frmLogin.cmdOK")};
        } else {
            steps = {Type("frmLogin.txtUserID", "manager"), Type("frmLogin.txtPassword", "secret"),
                     Click("frmLogin.cmdOK")};
        }
        steps.push_back(Call("menus", check));
        steps.push_back(Click(kExit));
        // The login steps are already in the script, so RunConsole is told not to add its own.
        ASSERT_TRUE(RunConsole(std::move(steps), /*withLogin=*/false)) << forms::transcript::Text();
        // Read after the console has closed, so the flag must outlast the window.
        EXPECT_EQ(gflagEmptyLogin, row.blankLogin);
        EXPECT_TRUE(Prompts().empty()) << forms::transcript::Text();
    }
}

// Checks what a successful build leaves in the status bar and toolbar, then breaks the connection
// and rebuilds in the same console to see what a failed build leaves.
TEST_F(frmMainTest, LoadNamesTheWindowAndBuildsThePanelsFromTheConnection) {
    RecordingNeighbours neighbours({}, RealConsoleClasses());
    const auto check = [] {
        frmMain& w = Main();
        EXPECT_EQ(w.Caption(), "Zarezuzedu - Vx EFT");
        ASSERT_EQ(w.sbarApplication.PanelCount(), 8);
        const char* keys[] = {"Message", "Server", "Database", "Cap", "Num", "Ins", "Date", "Time"};
        // The key array counts from 0 and the panels from 1: i = 0 compares Panel(1) with
        // "Message", i = 7 compares Panel(8) with "Time".
        for (int i = 0; i < 8; ++i) EXPECT_EQ(w.sbarApplication.Panel(i + 1).key, keys[i]);
        EXPECT_EQ(w.sbarApplication.Panel("Server").text, gobjDatabase->DBServer());
        EXPECT_EQ(w.sbarApplication.Panel("Database").text, gobjDatabase->DBName());
        // Guards the comparison above, which would also hold if both the panel and the database
        // name were empty.
        EXPECT_FALSE(gobjDatabase->DBName().empty());
        EXPECT_EQ(w.sbarApplication.Panel("Message").autoSize, 1);
        EXPECT_EQ(w.sbarApplication.Panel("Date").minWidth, 1200);
        EXPECT_EQ(w.sbarApplication.Panel("Cap").style, forms::sbrCaps);
        const forms::ToolbarButton& connection = w.tbarApplication.Button("Connection");
        EXPECT_EQ(connection.image, "Connection");
        EXPECT_EQ(connection.toolTipText, "Connection");
        // The button carries its name in the tooltip and shows only a picture.
        EXPECT_TRUE(connection.caption.empty());
    };
    // A rebuild that fails part way shows the error box and leaves the rest
    // of that rebuild undone; the window stays open.
    const auto breakConnection = [] {
        // Takes the connection away and rebuilds at once. The call raises the error box, which the
        // Answer step right after this one must be there to close.
        gobjDatabase.Reset();
        Main().ConfigureStatusBar();
    };
    const auto undone = [] {
        // Zero panels, not eight, shows that the rebuild removes the old panels before it needs
        // the connection and fails before adding the first new one.
        EXPECT_EQ(Main().sbarApplication.PanelCount(), 0);
        EXPECT_TRUE(Main().IsLoaded());
    };
    // The final exit click also proves that the window can still be closed after the connection
    // has gone.
    ASSERT_TRUE(RunConsole({Call("panels", check), Call("break", breakConnection),
                            Answer(forms::vbOK, "Error at Line 2"), Call("undone", undone), Click(kExit)}))
        << forms::transcript::Text();
}

TEST_F(frmMainTest, MenuItemsAndToolbarButtonsOpenTheirWindows) {
    struct Action {
        std::string id;
        std::function<void()> act;   // the operator's click
        std::string window;          // the modal window it opens
    };
    // These two make click functions. The path or key is captured by value because the click
    // happens much later, when the script runs.
    const auto menu = [](std::string path) { return [path] { forms::act::Click(path); }; };
    const auto button = [](std::string key) {
        return [key] { forms::act::PressButton("frmMain.tbarApplication", key); };
    };
    struct Group {
        int mode;
        std::vector<Action> actions;
    };
    // Provider items exist only under their own mode, so each mode gets its own console. The group
    // for mode 1 holds the items common to the providers, and reaches most of them both by menu
    // and by toolbar button.
    const std::vector<Group> groups = {
        {1,
         {{"Connection", menu("frmMain.mnustorechild(1)"), "frmConnection"},
          {"Administrator", menu("frmMain.mnustorechild(3)"), "frmAdministrator"},
          {"Local Settings", menu("frmMain.mnuoptionschild(1)"), "frmConfigurationLocal"},
          {"Global Settings", menu("frmMain.mnuoptionschild(3)"), "frmConfigurationGlobal"},
          {"About", menu("frmMain.mnuHelpChild(2)"), "frmAbout"},
          {"Journal", menu("frmMain.mnuJournalChild(1)"), "frmJournalViewer"},
          {"Journal button", button("Journal"), "frmJournalViewer"},
          {"Connection button", button("Connection"), "frmConnection"},
          {"Administrator button", button("Administrator"), "frmAdministrator"},
          {"Local Settings button", button("Local Settings"), "frmConfigurationLocal"},
          {"Global Settings button", button("Global Settings"), "frmConfigurationGlobal"}}},
        {8, {{"PC Charge", menu("frmMain.mnuProgramChild(0)"), "frmPCChargeConfiguration"}}},
        {9, {{"ICVerify configuration", menu("frmMain.mnuICVerify(0)"), "frmICVerifyConfiguration"}}},
        {10,
         {{"New Zealand configuration", menu("frmMain.mnuCorvane(0)"), "frmCorvaneConfiguration"},
          {"New Zealand administration", menu("frmMain.mnuCorvane(2)"), "frmCorvaneAdmin"}}},
        {11, {{"South-African configuration", menu("frmMain.mnuDrovan(0)"), "frmSADrovanConfiguration"}}},
        {12, {{"UK terminal configuration", menu("frmMain.mnuPellam(0)"), "frmPellamConfiguration"}}},
    };
    for (const auto& group : groups) {
        SCOPED_TRACE("mode " + std::to_string(group.mode));
        Fresh();
        Set("ProgramActivate", std::to_string(group.mode));
        RecordingNeighbours neighbours({}, RealConsoleClasses());
        std::vector<forms::Step> steps;
        for (const auto& action : group.actions) {
            steps.push_back(Call(action.id, action.act));
            const std::string window = action.window;
            steps.push_back(Call(action.id + " open", [window] {
                // ASSERT_NE leaves just this lambda when no window is active, which protects the
                // dereferences below. The script itself goes on to its next step.
                forms::Form* active = forms::Screen::ActiveForm();
                ASSERT_NE(active, nullptr);
                EXPECT_EQ(active->Name(), window);
                EXPECT_TRUE(active->IsModal());
            }));
            // The window is modal, so it has to be closed before the next action can reach the
            // main window.
            steps.push_back(Close(window));
            steps.push_back(Call(action.id + " back", [] { EXPECT_EQ(forms::Screen::ActiveForm(), &Main()); }));
        }
        steps.push_back(Click(kExit));
        ASSERT_TRUE(RunConsole(std::move(steps))) << forms::transcript::Text();
        EXPECT_TRUE(Prompts().empty()) << forms::transcript::Text();
    }
}

// The providers' configuration windows open as the add-in makes them, by
// their ProgIDs (not the recording stand-ins of the test above).
TEST_F(frmMainTest, ProviderConfigurationItemsOpenTheRealWindows) {
    struct Row {
        int mode;
        const char* item;
        const char* window;
        const char* caption;
        std::vector<std::string> objects;  // the provider's objects it works on
    };
    const Row rows[] = {
        {8, "frmMain.mnuProgramChild(0)", "frmPCChargeConfiguration", "PCCharge Configuration",
         {"clsPCChargeExch", "clsPCChargeConfig"}},
        {9, "frmMain.mnuICVerify(0)", "frmICVerifyConfiguration", "ICVerify Configuration",
         {"clsICVerifyConfig", "clsICVerifyExch"}},
        {10, "frmMain.mnuCorvane(0)", "frmCorvaneConfiguration", "EFTPOS Configuration",
         {"clsCorvaneExch", "clsCorvaneConfig"}},
        {11, "frmMain.mnuDrovan(0)", "frmSADrovanConfiguration", "Drovan Configuration",
         {"clsSADrovanExch", "clsSADrovanConfig"}},
        {12, "frmMain.mnuPellam(0)", "frmPellamConfiguration", "Customer Not Present Configuration",
         {"clsVxCCConfig", "clsPellamExch"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.window);
        Fresh();
        Set("ProgramActivate", std::to_string(row.mode));
        // The US windows make a signature pad driver when they open.
        std::unique_ptr<peers::SimulatedPad> pad;
        if (row.mode == 8 || row.mode == 9) pad = testing::StartSimulatedPad(root());
        // Starts from the usual real classes and adds this row's window and its objects, so the
        // rest of the add-in is still recorded.
        std::vector<std::string> real = RealConsoleClasses();
        real.push_back(row.window);
        real.insert(real.end(), row.objects.begin(), row.objects.end());
        RecordingNeighbours neighbours({}, real);
        const std::string window = row.window, caption = row.caption;
        ASSERT_TRUE(RunConsole({Click(row.item), Call("open", [window, caption] {
                                    forms::Form* active = forms::Screen::ActiveForm();
                                    ASSERT_NE(active, nullptr);
                                    EXPECT_EQ(active->Name(), window);
                                    EXPECT_EQ(active->Caption(), caption);
                                    EXPECT_TRUE(active->IsModal());
                                }),
                                Close(window), Click(kExit)}))
            << forms::transcript::Text();
        EXPECT_TRUE(Prompts().empty()) << forms::transcript::Text();
    }
}

TEST_F(frmMainTest, DatabaseItemsRefreshTheRegistersPrintersFirst) {
    RecordingNeighbours neighbours({}, RealConsoleClasses());
    // Without a WHERE clause the name goes to every register, so the test does not depend on which
    // one the console runs as.
    db_->Execute("UPDATE Register SET Printer1Name = 'Counter printer'");
    // Run just before each opening. Without the second run, the name loaded by the first click
    // would still be there and the toolbar check would pass without any refresh.
    const auto stale = [] { gstrActivePrinterName = "stale"; };
    const auto refreshed = [] { EXPECT_EQ(gstrActivePrinterName, "Counter printer"); };
    // Covers one window by menu and the other by toolbar button. The refreshed check runs while
    // the window is still open, so the name must be loaded by the opening and not by the close.
    ASSERT_TRUE(RunConsole({Call("stale", stale), Click("frmMain.mnuoptionschild(1)"), Call("refreshed", refreshed),
                            Close("frmConfigurationLocal"), Call("stale", stale),
                            Call("button", [] { forms::act::PressButton("frmMain.tbarApplication", "Global Settings"); }),
                            Call("refreshed", refreshed), Close("frmConfigurationGlobal"), Click(kExit)}))
        << forms::transcript::Text();
}

// Users and Help are each reached by menu and by button. The gateway is then released and Users
// clicked again, which must end in the error 91 box and leave the console usable.
TEST_F(frmMainTest, UsersAsksTheGatewayAndHelpOpensTheHelpFile) {
    RecordingNeighbours neighbours({}, RealConsoleClasses());
    const auto executed = [] {
        return host::ReadHostValue("SOFTWARE\\VeRovuda\\NetGW\\Script", "Executed").value_or("");
    };
    ASSERT_TRUE(RunConsole({Click("frmMain.mnustorechild(5)"),
                            Call("users button", [] { forms::act::PressButton("frmMain.tbarApplication", "User"); }),
                            Click("frmMain.mnuHelpChild(0)"),
                            Call("help button", [] { forms::act::PressButton("frmMain.tbarApplication", "Help"); }),
                            Call("no gateway", [] { gobjNetGW.Reset(); }), Click("frmMain.mnustorechild(5)"),
                            Answer(forms::vbOK, "Error No : 91"), Click(kExit)}))
        << forms::transcript::Text();
    // One "2:" line for each of the two clicks made while the gateway was there. The third click
    // failed and must add nothing.
    EXPECT_EQ(executed(), "2:\n2:\n");
    const auto help = forms::HelpCalls();
    ASSERT_EQ(help.size(), 2u);
    for (const auto& call : help) {
        // Looks for the name inside the path, so the folder in front of it does not matter.
        EXPECT_NE(call.file.find("VeRovuda.chm"), std::string::npos) << call.file;
    }
}

// The menu follows the switch at the next rebuild, so each change of the switch is followed by
// one: first by a direct call, then by closing a child window.
TEST_F(frmMainTest, MerchantDirectoriesShowExactlyWhileTheSwitchIsOn) {
    Set("ProgramActivate", "9");
    RecordingNeighbours neighbours({}, RealConsoleClasses());
    const auto shown = [](bool on) {
        return [on] {
            // The separator belongs to the directories item: with the switch off, both are hidden
            // and only the configuration item is left.
            EXPECT_EQ(VisibleItems(Main().mnuICVerify), on ? "Confi&guration,-,&Merchant Directories"
                                                           : "Confi&guration");
        };
    };
    // Sets the property late bound on the live exchange object, so it must run as a step, while
    // the console is open.
    const auto turn = [](bool on) { return [on] { com::Let(gobjICVerifyExch, "IndividualDirectory", on); }; };
    ASSERT_TRUE(RunConsole({
        Call("off", shown(false)),
        // The ICVerify configuration asks for the rebuild by name.
        Call("on", turn(true)), Call("rebuild", [] { com::Call(ConsoleForm("frmMain"), "ConfigureStatusBar"); }),
        Call("shown", shown(true)), Click("frmMain.mnuICVerify(2)"), Close("frmMerchantDirectories"),
        // Closing a window of the console rebuilds it.
        Call("off", turn(false)), Click("frmMain.mnuICVerify(0)"), Close("frmICVerifyConfiguration"),
        Call("hidden", shown(false)), Click(kExit)}))
        << forms::transcript::Text();
}

TEST_F(frmMainTest, MpsbSettlementRunsTheBackOfficeSettlement) {
    Set("ProgramActivate", "13");
    RecordingNeighbours neighbours({}, RealConsoleClasses());
    // No Close step stands between the two clicks, because settlement runs without opening a
    // window that the script would have to close.
    ASSERT_TRUE(RunConsole({Click("frmMain.mnuMPSB(0)"), Click(kExit)})) << forms::transcript::Text();
    // Exactly one event: none would mean the item is not wired, two that settlement ran twice for
    // one click.
    EXPECT_EQ(RecordingNeighbours::EventsStartingWith("ProcessBO").size(), 1u)
        << ::testing::PrintToString(RecordingNeighbours::Events());
}

// Runs the function once under the mode that has settlement and once under a mode that has not.
TEST_F(frmMainTest, EnableSettlementButtonEnablesOnlyTheAustralianClassicSettlement) {
    for (int mode : {1, 7}) {
        SCOPED_TRACE(mode);
        Fresh();
        Set("ProgramActivate", std::to_string(mode));
        RecordingNeighbours neighbours({}, RealConsoleClasses());
        const auto check = [mode] {
            frmMain& w = Main();
            // Puts the item in the opposite of the expected state first. Mode 1 starts disabled
            // and must end enabled, mode 7 starts enabled and must end disabled, so a function
            // that did nothing would fail in both.
            w.mnuoptionschild[5].Enabled(mode == 7);
            // Only mode 1 starts with the button disabled. In mode 7 it starts enabled, and the
            // check below shows that the call leaves it so, although the menu item is switched
            // off.
            if (mode == 1) w.tbarApplication.Button("Settlement").enabled = false;
            EnableSettlementButton();
            EXPECT_EQ(w.mnuoptionschild[5].Enabled(), mode == 1);
            EXPECT_EQ(w.mnuoptionschild[4].Visible(), mode == 1);
            EXPECT_TRUE(w.tbarApplication.Button("Settlement").enabled);
        };
        ASSERT_TRUE(RunConsole({Call("enable", check), Click(kExit)})) << forms::transcript::Text();
    }
}

// The first console must release its windows and shared objects on closing. The second one, in the
// same process, shows that everything released is built again.
TEST_F(frmMainTest, ClosingUnloadsTheOtherWindowsAndTheDummyAndASecondOpeningWorks) {
    RecordingNeighbours neighbours({}, RealConsoleClasses());
    // A window of the add-in still loaded (hidden) when the console closes.
    const auto loadAbout = [] { forms::DefaultInstance<frmAbout>().Load(); };
    ASSERT_TRUE(RunConsole({Call("another window", loadAbout), Click(kExit)})) << forms::transcript::Text();
    EXPECT_FALSE(forms::DefaultInstance<frmAbout>().IsLoaded());
    // The dummy window's object outlives the close and only its window is unloaded, hence one
    // check for the pointer and one for the loaded state.
    ASSERT_NE(Dummy(), nullptr);
    EXPECT_FALSE(Dummy()->IsLoaded());
    EXPECT_FALSE(gobjDatabase);
    EXPECT_FALSE(gobjTranslate);

    // Opened again in the same process: no second login, and what the close
    // released is there again, the prepared commands on the new connection.
    RecordingNeighbours::Events().clear();
    const auto working = [] {
        // Stops this step if there is no connection, before the panel text that depends on it is
        // read.
        ASSERT_TRUE(gobjDatabase);
        EXPECT_TRUE(gobjTranslate);
        EXPECT_FALSE(Main().sbarApplication.Panel("Database").text.empty());
    };
    // No login steps are added, so a login dialog on the second opening would break the script.
    // Opening a settings window shows that the new connection is really usable.
    ASSERT_TRUE(RunConsole({Call("working", working), Click("frmMain.mnuoptionschild(1)"),
                            Close("frmConfigurationLocal"), Click(kExit)},
                           /*withLogin=*/false))
        << forms::transcript::Text();
    EXPECT_TRUE(Prompts().empty()) << forms::transcript::Text();
    // The commands belong to a connection, so the new one needs them prepared again, and just
    // once.
    EXPECT_EQ(RecordingNeighbours::EventsStartingWith("PrepareReceiptCommands").size(), 1u);
}

// Repeats the fixture on the other store schema. Overriding StoreSchema is the only change, so
// differences in the console come from the schema.
class frmMainVur2009Test : public frmMainTest {
protected:
    host::Schema StoreSchema() const override { return host::Schema::Vur2009; }
};

// Uses mode 1, which shows settlement on the classic host, so its absence here is due to the
// schema and not to the provider.
TEST_F(frmMainVur2009Test, NoSettlementButtonAndNoPrinterRefresh) {
    Set("ProgramActivate", "1");
    RecordingNeighbours neighbours({}, RealConsoleClasses());
    const auto check = [] {
        frmMain& w = Main();
        EXPECT_TRUE(gflagPOS2009);
        // The count includes separators and equals the 13 entries of the visible list below, so
        // the Settlement button is absent, not merely hidden. The two separators that would
        // surround it stand side by side.
        EXPECT_EQ(w.tbarApplication.ButtonCount(), 13);
        for (int i = 1; i <= w.tbarApplication.ButtonCount(); ++i) {
            EXPECT_NE(w.tbarApplication.Button(i).key, "Settlement");
        }
        EXPECT_EQ(VisibleButtons(),
                  "Connection,Administrator,User,-,Local Settings,-,Global Settings,-,-,Journal,-,Help,Exit");
        EXPECT_FALSE(w.mnuoptionschild[4].Visible());
        EXPECT_FALSE(w.mnuoptionschild[5].Visible());
        // Set after the window has been built and just before the settings window opens. On the
        // classic schema that opening replaces the name, while here it must survive.
        gstrActivePrinterName = "kept";
    };
    ASSERT_TRUE(RunConsole({Call("toolbar", check), Click("frmMain.mnuoptionschild(1)"),
                            Call("kept", [] { EXPECT_EQ(gstrActivePrinterName, "kept"); }),
                            Close("frmConfigurationLocal"), Click(kExit)}))
        << forms::transcript::Text();
}

} // namespace
} // namespace vx::eft
