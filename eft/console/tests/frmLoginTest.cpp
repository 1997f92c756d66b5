// frmLoginTest.cpp - the login window played by the scripted operator against
// the gateway stand-in (its user list and scripted answers): the opening
// probe, OK, Change Password, Setup, the gateway's failures and Help.
#include "eft/console/frmLogin.h"

#include <gtest/gtest.h>

#include "eft/console/frmConnection.h"
#include "eft/data/modSessionStartup.h"
#include "eft/session/frmChPassword.h"
#include "eft/session/modSessionBackOffice.h"
#include "eft/console/tests/ConsoleTest.h"
#include "eft/shared/SessionObjects.h"
#include "platform/forms/Form.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Transcript.h"

namespace vx::eft {
namespace {

using namespace forms::step;

// Besides being the expected prompt, this text decides in the OK test whether the focus should
// return to the user id.
constexpr const char* kRefused = "The User was not found or the password is incorrect.";

class frmLoginTest : public testing::ConsoleTest {
protected:
    static frmLogin& Window() { return ConsoleWindow<frmLogin>("frmLogin"); }
    void Play(std::vector<forms::Step> steps) {
        Script(std::move(steps));
        Window().Show(forms::vbModal);
    }
};

TEST_F(frmLoginTest, OkLogsInOrRefusesAsTheGatewayAnswers) {
    struct Row {
        const char* id;
        std::string script;  // after the opening probe's answer
        const char* user;
        const char* password;
        bool loggedIn;
        bool blank;
        std::string box;    // prompt of the one box shown, empty for none
        std::string title;
    };
    const std::string login = "Vx Zuvevo Vazodo - Login";
    const std::vector<Row> rows = {
        {"user list accepts", "", "manager", "secret", true, false, "", ""},
        {"user list refuses", "", "manager", "wrong", false, false, kRefused, login},
        {"blanks are a blank login", "0", "  ", " ", true, true, "", ""},
        {"known failure", "error:Invalid User.", "manager", "secret", false, false, "Invalid User.", login},
        {"known failure, trimmed", "error: Invalid Parameters. ", "x", "y", false, false, "Invalid Parameters.",
         login},
        {"other failure", "error:Other", "manager", "secret", false, false, "", "Vx EFT"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // Both flags are globals that outlive a row. Without the reset, a refused row after an
        // accepted one would still see true.
        gflagLoggedIn = false;
        gflagEmptyLogin = false;
        forms::transcript::Clear();
        // The first answer goes to the probe made at opening, the next one to OK. The blanks row
        // becomes "-1|0"; a row without a script is just "-1", which leaves the decision to the
        // user list.
        ScriptLogIn(row.script.empty() ? "-1" : "-1|" + row.script);
        std::vector<forms::Step> steps{Type("frmLogin.txtUserID", row.user), Type("frmLogin.txtPassword", row.password),
                                       Click("frmLogin.cmdOK")};
        // An accepted login closes the window by itself. A refused one keeps it open behind a box,
        // so the box must be answered and the window cancelled, or Show would not return.
        if (!row.loggedIn) {
            steps.push_back(Answer(forms::vbOK, row.box));
            const bool refused = row.box == kRefused;
            steps.push_back(Call("still open", [refused] {
                EXPECT_TRUE(Window().cmdOK.Enabled());
                // Only a refusal sends the focus back to the user id.
                EXPECT_EQ(Window().ActiveControl() == &Window().txtUserID, refused);
            }));
            steps.push_back(Click("frmLogin.cmdCancel"));
        }
        Play(steps);
        EXPECT_EQ(gflagLoggedIn, row.loggedIn);
        EXPECT_EQ(gflagEmptyLogin, row.blank);
        const auto boxes = forms::transcript::Boxes();
        if (row.loggedIn) {
            EXPECT_TRUE(boxes.empty()) << forms::transcript::Text();
        } else {
            ASSERT_EQ(boxes.size(), 1u) << forms::transcript::Text();
            EXPECT_EQ(boxes[0].title, row.title);
            // The "other failure" row gives no prompt, so it is judged by the title alone.
            if (!row.box.empty()) {
                EXPECT_EQ(boxes[0].prompt, row.box);
            }
        }
        EXPECT_FALSE(Window().IsLoaded());
    }
}

TEST_F(frmLoginTest, RefusalSelectsTheUserId) {
    Play({Type("frmLogin.txtUserID", "manager"), Click("frmLogin.cmdOK"), Answer(forms::vbOK, kRefused),
          Call("selected", [] {
              EXPECT_EQ(Window().txtUserID.SelStart(), 0);
              // Seven is the length of "manager": the whole id is selected, ready to be typed
              // over.
              EXPECT_EQ(Window().txtUserID.SelLength(), 7);
          }),
          Close("frmLogin")});
    EXPECT_FALSE(gflagLoggedIn);
}

TEST_F(frmLoginTest, GatewayAskingForNoLoginDisablesTheBoxes) {
    // The first number answers the opening probe and switches the boxes off; the second answers
    // OK, which then counts as a blank login.
    ScriptLogIn("2147483647|2147483647");
    const auto check = [] {
        frmLogin& w = Window();
        EXPECT_EQ(w.Caption(), "Vx Zuvevo Vazodo - Login");
        EXPECT_EQ(w.lblVersion.Caption(), std::string("Store Version ") + VX_TEST_VERSION);
        EXPECT_FALSE(w.txtUserID.Enabled());
        EXPECT_FALSE(w.txtPassword.Enabled());
        EXPECT_FALSE(w.cmdChPassword.Enabled());
        // The way to the connection window must stay open even when no login is asked for.
        EXPECT_TRUE(w.cmdConnection.Enabled());
    };
    Play({Call("opened", check), Click("frmLogin.cmdOK")});
    EXPECT_TRUE(gflagLoggedIn);
    EXPECT_TRUE(gflagEmptyLogin);
}

TEST_F(frmLoginTest, ChangePasswordOpensTheChangeWindowFilledOrRefuses) {
    const auto filled = [] {
        // Runs while the change window lies on top of the login window; both typed values must
        // have been carried over.
        frmChPassword& change = forms::DefaultInstance<frmChPassword>();
        EXPECT_TRUE(change.IsModal());
        EXPECT_EQ(change.txtUserID.Text(), "manager");
        EXPECT_EQ(change.txtOldPassword.Text(), "secret");
    };
    // The first half uses a pair the user list accepts and reaches the change window. After the
    // cancel only the password is replaced, and the same button now ends in the refusal box and
    // must be usable again afterwards.
    Play({Type("frmLogin.txtUserID", "manager"), Type("frmLogin.txtPassword", "secret"),
          Click("frmLogin.cmdChPassword"), Call("filled", filled), Click("frmChPassword.cmdCancel"),
          Type("frmLogin.txtPassword", "wrong"), Click("frmLogin.cmdChPassword"), Answer(forms::vbOK, kRefused),
          Call("enabled again", [] { EXPECT_TRUE(Window().cmdChPassword.Enabled()); }),
          Click("frmLogin.cmdCancel")});
    // Having a pair checked for a password change does not count as logging in.
    EXPECT_FALSE(gflagLoggedIn);
}

TEST_F(frmLoginTest, SetupReloadsTheHeldValuesAndOpensTheConnectionWindow) {
    Set("Session Variable", "42");
    // Memory is made to differ from the store, so a reload can be told from values that were
    // simply left as they were.
    gLocalSettings.gstrDataSource = "stale";
    const auto loaded = [] {
        EXPECT_EQ(gLocalSettings.gstrSessionVariableSetting, "42");
        EXPECT_EQ(gLocalSettings.gstrDataSource, "(local)");
        EXPECT_EQ(gLocalSettings.gstrConnectTimeout, "15");
        auto* connection = dynamic_cast<frmConnection*>(ConsoleForm("frmConnection").Get());
        // The pointer is checked before use; a failed ASSERT leaves this lambda only, and the
        // remaining steps still play.
        ASSERT_NE(connection, nullptr);
        EXPECT_TRUE(connection->IsModal());
        EXPECT_EQ(connection->txtPassword.Text(), "");
    };
    Play({Click("frmLogin.cmdConnection"), Call("loaded", loaded), Click("frmConnection.cmdCancel"),
          Key("F1"), Click("frmLogin.cmdCancel")});
    EXPECT_FALSE(gflagLoggedIn);
    ASSERT_EQ(forms::HelpCalls().size(), 1u);
    // F1 is pressed after the connection window has closed, so the login window answers with its
    // own topic, 10; the connection window's is 3.
    EXPECT_EQ(forms::HelpCalls()[0].topic, 10);
}

} // namespace
} // namespace vx::eft
