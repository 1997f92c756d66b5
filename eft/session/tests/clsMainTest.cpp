// clsMainTest.cpp - the back office's entry "EFT.clsMain" and its start-up
// on the sample store, with recording console windows and the gateway
// stand-in.
#include "eft/session/clsMain.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "eft/EftModule.h"
#include "eft/data/clsDatabase.h"
#include "eft/data/clsEncrypt.h"
#include "eft/data/PreparedCommands.h"
#include "eft/data/modSessionSettings.h"
#include "eft/session/clsOPOS.h"
#include "eft/shared/SessionObjects.h"
#include "host/HostDatabase.h"
#include "eft/session/modSessionBackOffice.h"
#include "eft/data/modSessionStartup.h"
#include "eft/session/tests/BackOfficeStoreTest.h"
#include "eft/data/tests/RecordingNeighbours.h"
#include "host/PosHost.h"
#include "platform/ado/SimulatedServer.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/files/WindowsPath.h"
#include "platform/forms/Dispatch.h"
#include "platform/forms/Form.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Transcript.h"

namespace vx::eft {
namespace {

using forms::step::Answer;
using forms::step::Call;
using forms::step::Close;
using testing::RecordingNeighbours;

// Runs the back office start-up through a late-bound Process call and checks what it leaves
// behind: global flags, windows shown, prompts and log text. A test sets up RecordingNeighbours to
// collect window and object events, scripts the steps for the modal windows it expects, and then
// hands a loaded form to Process. Process answers False in all these runs, so success is read from
// gflagInitialised and from the events. Start-up state lives in globals, so a test that wants a
// second fresh start calls ResetAddInState in between.
class frmDummy : public forms::Form {
public:
    frmDummy() : forms::Form("frmDummy") {}
};

class clsMainTest : public testing::BackOfficeStoreTest {
protected:
    void SetUp() override {
        BackOfficeStoreTest::SetUp();
        dummy_ = forms::NewInstance<frmDummy>();
    }
    void TearDown() override {
        // A failed start-up has already unloaded the form, so it is unloaded here only if it is
        // still loaded.
        if (dummy_->IsLoaded()) forms::Unload(*dummy_);
        dummy_.reset();
        BackOfficeStoreTest::TearDown();
    }
    // Process through late binding, as the manager program calls it.
    bool Process(const vb::Variant& argument) {
        // A new clsMain serves each call, so what a second call knows about the first has to come
        // from the globals.
        const vb::ObjectRef main = com::CreateObject("EFT.clsMain");
        return vb::CBool(com::Call(main, "Process", argument));
    }
    bool ProcessDummy() {
        // The form is loaded before the call, so a later IsLoaded check tells whether start-up
        // unloaded it. Modeless, because a modal Show would not return to reach Process.
        dummy_->Show(forms::vbModeless);
        return Process(vb::Variant(forms::DispatchOf(*dummy_)));
    }
    static std::vector<std::string> Shows(const std::string& name) {
        // The match is by prefix, so a window whose name merely begins with `name` would be
        // counted too.
        return RecordingNeighbours::EventsStartingWith("Show " + name);
    }
    // Whether the shared console window `name` is up modally.
    static bool IsModal(const char* name) {
        return vb::Ref<forms::FormObject>::From(ConsoleForm(name))->Target().IsModal();
    }
    // The login screen's step: it is modal and lets the user in.
    static void LogIn() {
        // Runs as a scripted step while the login window is up. It sets the flag but does not end
        // the window, so a Close("frmLogin") step has to follow it.
        EXPECT_TRUE(IsModal("frmLogin"));
        gflagLoggedIn = true;
    }
    static std::string LogText() {
        // Without a log object the answer is empty text, in which a search for a secret finds
        // nothing. Check for a known line first, so that "not found" has a meaning.
        if (!gobjLog) return {};
        std::ifstream in(files::MapPath(gobjLog->LogFilePath()).host, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::shared_ptr<frmDummy> dummy_;
};

TEST_F(clsMainTest, ProcessIgnoresAnythingButAForm) {
    RecordingNeighbours neighbours;
    // A text that names a form and an object that is no form are both turned away before anything
    // is set up: the entry point stays 0 and no log object is made.
    EXPECT_FALSE(Process(vb::Variant(std::string("frmDummy"))));
    EXPECT_FALSE(Process(vb::Variant(com::CreateObject("EFT.clsMain"))));
    EXPECT_EQ(gintEntryPoint, 0);
    EXPECT_FALSE(gobjLog) << "nothing ran";
    EXPECT_TRUE(RecordingNeighbours::Events().empty());
}

TEST_F(clsMainTest, SuccessShowsTheMainWindowAndASecondCallOnlyShowsItAgain) {
    RecordingNeighbours neighbours;
    Script({Call("login", LogIn), Close("frmLogin")});
    EXPECT_FALSE(ProcessDummy()) << forms::transcript::Text();
    EXPECT_TRUE(gflagInitialised) << forms::transcript::Text();
    EXPECT_EQ(gintEntryPoint, 10);
    EXPECT_TRUE(gobjDummyForm);
    EXPECT_EQ(Shows("frmLogin"), (std::vector<std::string>{"Show frmLogin"}));
    EXPECT_EQ(Shows("frmMain"), (std::vector<std::string>{"Show frmMain"}));
    // The main window is modeless, so Process returns while it is open; the login window is modal
    // and holds start-up until it closes.
    EXPECT_FALSE(IsModal("frmMain"));
    EXPECT_TRUE(vb::Ref<forms::FormObject>::From(ConsoleForm("frmMain"))->Target().Visible());
    EXPECT_EQ(RecordingNeighbours::EventsStartingWith("PrepareReceiptCommands"),
              (std::vector<std::string>{"PrepareReceiptCommands clsReceipt#1"}));
    EXPECT_TRUE(gobjOPOS);
    EXPECT_EQ(gstrRegisterID, "7");
    EXPECT_EQ(gStore.StoreID, glngStoreID);
    // Success leaves the caller's form loaded; the failure tests expect it to be unloaded.
    EXPECT_TRUE(dummy_->IsLoaded());
    EXPECT_TRUE(Prompts().empty()) << forms::transcript::Text();

    // The operator closes the console and opens it again.
    const vb::Ref<clsLog> firstLog = gobjLog;
    // Only the window goes away. The globals of the first run stay, which is why the next call
    // needs no script: it asks for no login.
    forms::Unload(vb::Ref<forms::FormObject>::From(ConsoleForm("frmMain"))->Target());
    // Cleared so that the exact list below holds the events of the second call alone.
    RecordingNeighbours::Events().clear();
    EXPECT_FALSE(ProcessDummy());
    EXPECT_TRUE(gobjLog);
    // `firstLog` still holds the old object, so the new one cannot sit at the same address and the
    // comparison of pointers is reliable.
    EXPECT_NE(gobjLog.Get(), firstLog.Get()) << "a new log object";
    EXPECT_TRUE(gobjLog->IsEnabled());
    EXPECT_EQ(RecordingNeighbours::Events(),
              (std::vector<std::string>{"Load frmMain", "Show frmMain"}));
}

TEST_F(clsMainTest, FailureShowsTheErrorBoxAndUnloadsTheForms) {
    // `missing` lists what cannot be created in that run, and `step` is the line number the error
    // box then reports.
    struct Row {
        const char* id;
        std::vector<std::string> missing;
        int step;
    };
    const std::vector<Row> rows = {
        {"no-login-screen", {"frmLogin"}, 12},
        {"no-receipt-renderer", {"clsReceipt"}, 23},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // The rows share the process, so globals and transcript are cleared, or the second row
        // would see the state and the boxes of the first.
        ResetAddInState();
        forms::transcript::Clear();
        RecordingNeighbours neighbours(row.missing);
        std::vector<forms::Step> steps;
        // The row with 12 fails at the login window itself, so it gets no login steps. The row
        // with 23 fails later and has to pass the login first.
        if (row.step > 12) steps = {Call("login", LogIn), Close("frmLogin")};
        steps.push_back(Answer(forms::vbOK, "InitialiseObjectBackOffice in ModSession\r\nError at Line " +
                                                std::to_string(row.step)));
        Script(steps);
        EXPECT_FALSE(ProcessDummy());
        EXPECT_FALSE(gflagInitialised);
        EXPECT_FALSE(dummy_->IsLoaded()) << "the dummy form is unloaded";
        // This covers the start-up's own windows as well as the dummy form.
        EXPECT_TRUE(forms::LoadedForms().empty());
        EXPECT_TRUE(Shows("frmMain").empty());
        // 0 is VB's default pointer, and it has to be in place on the failure path too.
        EXPECT_EQ(forms::Screen::MousePointer(), 0);
    }
}

TEST_F(clsMainTest, GatewayGetsTheConnectionDataThatNoLogHolds) {
    // Short made-up names give a connection text that is easy to search for. The settings must
    // name the same server, database and user, or the connection fails before the gateway is
    // reached.
    ado::SimulatedServer::AddServer("srv");
    ado::SimulatedServer::AddDatabase("db", "host.db");
    ado::SimulatedServer::AddLogin("u", "pw", "db");
    Set("Data Source", "srv");
    Set("Initial Catalog", "db");
    Set("User ID", "u");
    // The setting holds the password in coded form, while the gateway is expected to receive it
    // decoded, as the last part of "srv;db;u;pw".
    Set("Password", vb::MakeObject<clsEncrypt>()->Code("pw"));
    RecordingNeighbours neighbours;
    Script({Call("login", LogIn), Close("frmLogin")});
    EXPECT_FALSE(ProcessDummy());
    ASSERT_TRUE(gflagInitialised) << forms::transcript::Text();
    EXPECT_EQ(vb::CStr(com::Get(gobjNetGW, "ConnectionText")), "srv;db;u;pw");
    const std::string log = LogText();
    // Finding this line proves that the log was really read; otherwise the searches for absent
    // text would also pass on an empty log.
    EXPECT_NE(log.find("-------------------In InitialiseObjectBackOffice 1"), std::string::npos);
    EXPECT_EQ(log.find("srv;db;u;pw"), std::string::npos);
    // This also catches the password on its own, outside the joined connection text.
    EXPECT_EQ(log.find("pw"), std::string::npos);
    EXPECT_EQ(forms::transcript::Text().find("pw"), std::string::npos);
    EXPECT_NE(gLocalSettings.gstrPassword, "pw") << "the stored form is kept, coded";
}

TEST_F(clsMainTest, FailedConnectionShowsTheConnectionScreen) {
    // Coded properly but not the right password, so decoding works and it is the connection that
    // fails.
    Set("Password", vb::MakeObject<clsEncrypt>()->Code("wrong"));
    {
        SCOPED_TRACE("screen does not connect");
        RecordingNeighbours neighbours;
        Script({Answer(forms::vbOK, "Failed to Connect to DataBase"),
                Call("modal", [] { EXPECT_TRUE(IsModal("frmConnection")); }), Close("frmConnection")});
        EXPECT_FALSE(ProcessDummy());
        EXPECT_EQ(Prompts().size(), 1u) << forms::transcript::Text();
        EXPECT_EQ(Shows("frmConnection"), (std::vector<std::string>{"Show frmConnection"}));
        // Closing the window without a connection ends start-up: one prompt, and the login is not
        // reached.
        EXPECT_TRUE(Shows("frmLogin").empty());
    }
    ResetAddInState();
    forms::transcript::Clear();
    {
        SCOPED_TRACE("screen connects");
        RecordingNeighbours neighbours;
        // Plays the user's part in the connection window: it corrects the stored password,
        // connects, and puts the result in gflagConnected. Start-up goes on to the login once the
        // window closes with that flag set.
        const auto connect = [] {
            Set("Password", vb::MakeObject<clsEncrypt>()->Code(host::StorePassword("")));
            gflagConnected = gobjDatabase->ConnectionSuccessful(
                vb::Variant(BuildConnectionString(false, "", "", "", "", "")));
        };
        Script({Answer(forms::vbOK, "Failed to Connect to DataBase"), Call("connect", connect),
                Close("frmConnection"), Call("login", LogIn), Close("frmLogin")});
        EXPECT_FALSE(ProcessDummy());
        EXPECT_TRUE(gflagInitialised) << forms::transcript::Text();
        EXPECT_EQ(Shows("frmSplash"), (std::vector<std::string>{"Show frmSplash"}));
        // The detour through the connection window must still leave the splash window shown once
        // and unloaded once.
        EXPECT_EQ(RecordingNeighbours::EventsStartingWith("Unload frmSplash").size(), 1u);
    }
}

TEST_F(clsMainTest, LoginScreenMustBePassed) {
    RecordingNeighbours neighbours;
    // Closes the window without setting gflagLoggedIn. Start-up then stops without any prompt and
    // unloads the dummy form.
    Script({Call("modal", [] { EXPECT_TRUE(IsModal("frmLogin")); }), Close("frmLogin")});
    EXPECT_FALSE(ProcessDummy());
    EXPECT_EQ(Shows("frmLogin"), (std::vector<std::string>{"Show frmLogin"}));
    EXPECT_TRUE(Prompts().empty());
    EXPECT_FALSE(dummy_->IsLoaded());
}

TEST_F(clsMainTest, AfterAPosHookTheHostCashierIsTakenWithoutLogin) {
    host::PosHost pos;
    // Both globals must be set before the call. No steps are scripted, since no modal window is
    // expected on this path.
    gflagFromPOSHook = true;
    gobjSession = pos.GetSession();
    RecordingNeighbours neighbours;
    EXPECT_FALSE(ProcessDummy());
    EXPECT_TRUE(gflagInitialised) << forms::transcript::Text();
    EXPECT_TRUE(Shows("frmLogin").empty());
    EXPECT_EQ(gstrCashierNumber, "100");
}

TEST_F(clsMainTest, EmptySettingsTableGetsItsSeedRowBeforeTheLoad) {
    // With the table empty, start-up has to insert a row before it loads the settings. The second
    // footer line, equal to the store name, shows that the load came after the insert.
    db_->Execute("DELETE FROM VxEFT_Settings");
    RecordingNeighbours neighbours;
    Script({Call("login", LogIn), Close("frmLogin")});
    EXPECT_FALSE(ProcessDummy());
    ASSERT_TRUE(gflagInitialised) << forms::transcript::Text();
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM VxEFT_Settings"), (std::vector<std::vector<std::string>>{{"1"}}));
    EXPECT_EQ(gConfiguration.FooterLine2, gStore.StoreName);
    // Guards the comparison above, which two empty texts would also pass.
    EXPECT_FALSE(gStore.StoreName.empty());
}

TEST_F(clsMainTest, FailingTableCheckSkipsSeedsLoadAndProviderObjects) {
    db_->Execute("DELETE FROM VxEFT_Settings");
    // The dropped table makes the check fail, and the emptied settings table shows the effect: the
    // count stays 0 because no seed row is inserted.
    db_->Execute(sql_->DropVxEFT_ChangedTenders());
    Set("ProgramActivate", "12");
    RecordingNeighbours neighbours;
    Script({Call("login", LogIn), Close("frmLogin")});
    EXPECT_FALSE(ProcessDummy());
    // A failed table check does not stop start-up: it still completes and shows the main window
    // once.
    EXPECT_TRUE(gflagInitialised) << forms::transcript::Text();
    EXPECT_FALSE(gflagTablesChecked);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM VxEFT_Settings"), (std::vector<std::vector<std::string>>{{"0"}}));
    EXPECT_TRUE(RecordingNeighbours::EventsStartingWith("New clsVxCCConfig").empty());
    EXPECT_EQ(Shows("frmMain").size(), 1u);
}

} // namespace
} // namespace vx::eft
