// frmConnectionTest.cpp - the database connection window played by the
// scripted operator on the sample store: opening, the required boxes, the
// time-out check, OK's storing and first connection, Test, Help, and the
// window opened by the back-office start-up after a failed first connection.
#include "eft/console/frmConnection.h"

#include <gtest/gtest.h>

#include "eft/data/PreparedCommands.h"
#include "eft/data/clsDatabase.h"
#include "eft/data/clsEncrypt.h"
#include "eft/data/modSessionStartup.h"
#include "eft/data/tests/RecordingNeighbours.h"
#include "eft/session/modSessionBackOffice.h"
#include "eft/console/tests/ConsoleTest.h"
#include "eft/shared/SessionObjects.h"
#include "host/HostDatabase.h"
#include "host/HostRegistry.h"
#include "platform/ado/SimulatedServer.h"
#include "platform/forms/Form.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Transcript.h"
#include "platform/vb/Strings.h"

namespace vx::eft {
namespace {

using namespace forms::step;
using testing::RecordingNeighbours;

// Each test plays a list of operator steps against the modal window. Play returns only when the
// window has closed, so checks that need it open sit inside Call steps, and checks after Play look
// at what is left: the store, the held settings, the prompts and the connection.
class frmConnectionTest : public testing::ConsoleTest {
protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        // Read after the base set-up, in the coded form the store holds. Tests compare against it
        // to tell a password that was left alone from one that was written again.
        storedPassword_ = Stored("Password");
    }
    static frmConnection& Window() { return ConsoleWindow<frmConnection>("frmConnection"); }
    static std::string FocusName() {
        // With no active control the name is "", so a focus check fails with a readable mismatch
        // instead of going through a null pointer.
        forms::Control* active = Window().ActiveControl();
        return active ? active->Name() : "";
    }
    // Shows the window modally while the operator plays `steps`.
    void Play(std::vector<forms::Step> steps) {
        // The steps have to be queued before Show, because a modal Show does not come back until
        // the window is closed. Each list must therefore also contain the step that closes it.
        Script(std::move(steps));
        Window().Show(forms::vbModal);
    }
    // A second server with its own catalogue and login.
    static void AddOtherServer(const std::string& server) {
        ado::SimulatedServer::AddServer(server);
        ado::SimulatedServer::AddDatabase("Other", "host.db");
        // User u with pw belongs to the catalogue Other; the rows that type a password use these
        // three values together.
        ado::SimulatedServer::AddLogin("u", "pw", "Other");
    }
    std::string storedPassword_;
};

TEST_F(frmConnectionTest, OpeningShowsTheStoredValuesButNeverThePassword) {
    const auto check = [] {
        frmConnection& w = Window();
        EXPECT_EQ(w.Caption(), "Vx EFT - Connection");
        EXPECT_EQ(w.txtServerName.Text(), "(local)");
        EXPECT_EQ(w.txtUserName.Text(), "sa");
        EXPECT_EQ(w.txtPassword.Text(), "");
        EXPECT_EQ(w.txtDatabase.Text(), "VxStore");
        EXPECT_EQ(w.txtConnectionTimeout.Text(), "15");
        EXPECT_EQ(w.txtPassword.PasswordChar(), "*");
        EXPECT_EQ(w.txtUserName.SelStart(), 0);
        // Start 0 and length 2 cover the whole of "sa": entering the box selects its text, so
        // typing replaces it.
        EXPECT_EQ(w.txtUserName.SelLength(), 2);
    };
    Play({Click("frmConnection.txtUserName"), Call("opened", check), Click("frmConnection.cmdCancel")});
    EXPECT_EQ(gLocalSettings.gstrPassword, storedPassword_) << "held in the stored, coded form";
    // The transcript is searched for the password in the clear; npos means it appears nowhere in
    // what the windows showed.
    EXPECT_EQ(forms::transcript::Text().find(host::StorePassword("")), std::string::npos);
    EXPECT_FALSE(Window().IsLoaded());
}

TEST_F(frmConnectionTest, OkNamesTheFirstEmptyRequiredBoxAndStoresNothing) {
    struct Row {
        const char* box;
        const char* message;
    };
    const std::vector<Row> rows = {
        {"txtServerName", "Please Enter The Database Server Name."},
        {"txtUserName", "Please Enter The User Name."},
        {"txtDatabase", "Please Enter The Database Name."},
        {"txtConnectionTimeout", "Please Enter The Connection Timeout."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.box);
        forms::transcript::Clear();
        // One box is overwritten with two blanks while the others keep their stored values, so the
        // message must name exactly that box. Blanks count as empty here.
        const std::string box = std::string("frmConnection.") + row.box;
        // Enter answers OK without leaving the box, so the time-out's check
        // does not run first.
        Play({Type(box, "  "), Key("Enter"), Answer(forms::vbOK, row.message),
              Call("focus", [&] { EXPECT_EQ(FocusName(), row.box); }), Key("Esc")});
        // Comparing the whole list also demands that no second box followed the first complaint.
        EXPECT_EQ(Prompts(), std::vector<std::string>{row.message});
        EXPECT_EQ(Stored("Data Source"), "(local)");
        EXPECT_EQ(Stored("Connect Timeout"), "15");
        EXPECT_FALSE(gflagConnected);
    }
}

TEST_F(frmConnectionTest, OkStoresTrimmedValuesAndOpensTheConsolesConnection) {
    struct Row {
        const char* id;
        const char* server;
        const char* user;
        const char* password;  // typed; empty keeps the stored one
        const char* database;
        std::string dataSourceName;
    };
    // The second row puts a semicolon into the server name. In a connection string that character
    // separates items, so a name pasted in raw would turn "Provider=X" into an item of its own;
    // the data source name must come back in one piece.
    const std::vector<Row> rows = {
        {"stored password kept", " (local) ", "sa", "", "VxStore", "(local)"},
        {"typed password, separator in the server", "srv;Provider=X", " u ", "pw", "Other", "srv;Provider=X"},
    };
    // The second row connects for real, so its server, catalogue and login must exist before OK is
    // clicked.
    AddOtherServer("srv;Provider=X");
    Set("Session Variable", "42");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // The first row leaves the console connected, and OK on a connected console asks for a
        // restart instead of connecting. Clearing the flag and taking a new database object makes
        // each row a first connection again.
        gflagConnected = false;
        gobjDatabase = vb::MakeObject<clsDatabase>();
        forms::transcript::Clear();
        Play({Type("frmConnection.txtServerName", row.server), Type("frmConnection.txtUserName", row.user),
              Type("frmConnection.txtPassword", row.password), Type("frmConnection.txtDatabase", row.database),
              Type("frmConnection.txtConnectionTimeout", " 20 "), Click("frmConnection.cmdOK")});
        EXPECT_TRUE(forms::transcript::Boxes().empty()) << forms::transcript::Text();
        EXPECT_TRUE(gflagConnected);
        EXPECT_FALSE(Window().IsLoaded());
        ASSERT_TRUE(gobjDatabase->Connection());
        EXPECT_EQ(vb::CStr(gobjDatabase->Connection()->Properties()->Item("Data Source Name")->Value()),
                  row.dataSourceName);
        EXPECT_EQ(Stored("Data Source"), vb::Trim(row.server));
        EXPECT_EQ(Stored("User ID"), vb::Trim(row.user));
        EXPECT_EQ(Stored("Initial Catalog"), row.database);
        EXPECT_EQ(Stored("Connect Timeout"), "20");
        EXPECT_EQ(Stored("Session Variable"), "42") << "not loaded yet: the till's setting stays";
        if (*row.password) {
            // Two checks together show the coding: the stored text differs from the typed one, and
            // decoding it gives "pw" back.
            EXPECT_NE(Stored("Password"), row.password);
            EXPECT_EQ(gobjEncrypt->DeCode(Stored("Password")), row.password);
        } else {
            EXPECT_EQ(Stored("Password"), storedPassword_);
        }
        // The held settings must follow the store, with the password in its coded form in both
        // places.
        EXPECT_EQ(gLocalSettings.gstrPassword, Stored("Password"));
        EXPECT_EQ(gLocalSettings.gstrDataSource, vb::Trim(row.server));
    }
}

TEST_F(frmConnectionTest, OkOnAConnectedConsoleStoresAndAsksForARestart) {
    // Only the flag is set; the database object has no connection. That lets the last check notice
    // if OK tried to open one.
    gflagConnected = true;
    LocalSettings& s = gLocalSettings;
    // The held values are filled by hand because no start-up has loaded them. With a session
    // variable held in memory OK writes it out, so "7" must arrive in the store; in the
    // first-connection test nothing is held and the store's "42" stays.
    s.gstrSessionVariableSetting = "7";
    s.gstrDataSource = "(local)";
    s.gstrUserID = "sa";
    s.gstrInitialCatalog = "VxStore";
    s.gstrConnectTimeout = "15";
    Play({Click("frmConnection.cmdOK"),
          Answer(forms::vbOK, "Application must be restarted in order for this change to take effect")});
    EXPECT_FALSE(Window().IsLoaded());
    EXPECT_EQ(Stored("Session Variable"), "7");
    EXPECT_EQ(Stored("Password"), storedPassword_);
    EXPECT_FALSE(gobjDatabase->Connection()) << "the open connection is left alone";
}

TEST_F(frmConnectionTest, TestOpensTheTypedValuesOnAFreshObjectAndChangesNothing) {
    struct Row {
        const char* id;
        const char* password;
        const char* message;
    };
    const std::vector<Row> rows = {
        {"stored password", "", "Test Connection Successful"},
        {"typed password", "pw", "Test Connection Successful"},
        {"wrong password", "nope", "Failed to Connect to DataBase"},
    };
    AddOtherServer("srv");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        forms::transcript::Clear();
        // The password picks the target: an empty one goes to the local server as sa with the
        // stored password, a typed one to srv as u. There "pw" matches the login and "nope" does
        // not.
        const bool stored = !*row.password;
        // The pointer is read after the box has been answered and must be 0, the default shape,
        // after a failed attempt as well as a successful one.
        Play({Type("frmConnection.txtServerName", stored ? "(local)" : "srv"),
              Type("frmConnection.txtUserName", stored ? "sa" : "u"),
              Type("frmConnection.txtPassword", row.password),
              Type("frmConnection.txtDatabase", stored ? "VxStore" : "Other"), Click("frmConnection.cmdTestConnection"),
              Answer(forms::vbOK, row.message), Call("pointer", [] { EXPECT_EQ(forms::Screen::MousePointer(), 0); }),
              Click("frmConnection.cmdCancel")});
        EXPECT_EQ(Prompts().size(), 1u) << forms::transcript::Text();
        EXPECT_FALSE(gflagConnected);
        // Even after a successful test the shared database object has no connection, which shows
        // that the trial ran on another object.
        EXPECT_FALSE(gobjDatabase->Connection());
        EXPECT_EQ(Stored("Data Source"), "(local)");
        EXPECT_EQ(Stored("Password"), storedPassword_);
    }
}

TEST_F(frmConnectionTest, TimeOutMustBeANumberExceptForHelpAndEsc) {
    // Clicking OK takes the focus out of the time-out box, which sets off its check: one box
    // appears and the focus stays where it was. Help and Esc then work with "abc" still typed.
    Play({Type("frmConnection.txtConnectionTimeout", "abc"), Click("frmConnection.cmdOK"),
          Answer(forms::vbOK, "InValid Numeric Value, Please Enter Numeric Value in Seconds"),
          Call("kept", [] { EXPECT_EQ(FocusName(), "txtConnectionTimeout"); }), Click("frmConnection.cmdHelp"),
          Key("Esc")});
    // One prompt for three actions: OK raised it, Help and Esc did not.
    EXPECT_EQ(Prompts().size(), 1u) << forms::transcript::Text();
    ASSERT_EQ(forms::HelpCalls().size(), 1u);
    EXPECT_EQ(forms::HelpCalls()[0].topic, 3);
    EXPECT_EQ(Stored("Connect Timeout"), "15");
    EXPECT_FALSE(Window().IsLoaded());
}

TEST_F(frmConnectionTest, StartUpOpensTheWindowAfterAFailedConnectionAndKeepsTheSessionVariable) {
    // The wrong password is coded first because the store holds the coded form. The first
    // connection then reaches the server and fails at the login.
    Set("Password", vb::MakeObject<clsEncrypt>()->Code("wrong"));
    Set("Session Variable", "42");
    // The second list names the classes that stay real. The login window is not in it, so its
    // showing is recorded as an event, which is counted below.
    RecordingNeighbours neighbours({}, {"frmConnection", "frmSplash"});
    // Start-up opens the windows itself, so the steps for the box, the connection window and the
    // login are queued before it is called. The login is answered by setting the flag and closing
    // the window.
    Script({Answer(forms::vbOK, "Failed to Connect to DataBase"),
            Type("frmConnection.txtPassword", host::StorePassword("")), Click("frmConnection.cmdOK"),
            Call("login", [] { gflagLoggedIn = true; }), Close("frmLogin")});
    InitialiseObjectBackOffice();
    EXPECT_EQ(RecordingNeighbours::EventsStartingWith("Show frmLogin").size(), 1u) << forms::transcript::Text();
    EXPECT_TRUE(gflagConnected);
    EXPECT_EQ(Stored("Session Variable"), "42");
    EXPECT_EQ(gobjEncrypt->DeCode(Stored("Password")), host::StorePassword(""));
}

} // namespace
} // namespace vx::eft
