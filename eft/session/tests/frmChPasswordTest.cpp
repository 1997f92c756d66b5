// frmChPasswordTest.cpp - the change-password window against the gateway
// stand-in, driven by the scripted operator.
#include "eft/session/frmChPassword.h"

#include <gtest/gtest.h>

#include "eft/shared/SessionObjects.h"
#include "eft/session/modSessionBackOffice.h"
#include "eft/testing/EftTest.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Transcript.h"

namespace vx::eft {
namespace {

using namespace forms::step;

// Drives the change-password window through typed text, keys, clicks and answered message boxes,
// then asks the gateway which password it now accepts. SetUp registers the gateway library and
// keeps one gateway object with one user in the global gobjNetGW, which the window works through.
// ShowAfterLogin logs in on that object, fills the user and old password boxes and runs the window
// modally, so a test's script has to be queued before it. LogIn checks the outcome from a second
// object.
class frmChPasswordTest : public testing::EftTest {
protected:
    void SetUp() override {
        EftTest::SetUp();
        // Has to come before the CreateObject below, which finds the gateway class through this
        // registration; the ASSERT ends SetUp at once if it fails.
        ASSERT_EQ(com::RegisterServer("C:\\Program Files\\VeRovuda\\VeRovudaNetGW.dll"), com::S_OK);
        gobjTranslate = vb::MakeObject<clsTranslate>();
        gobjLog = vb::MakeObject<clsLog>();
        gobjNetGW = com::CreateObject(kNetGWProgId);
        // The 3 given here is the number a successful LogIn answers, which LogIn and
        // ShowAfterLogin both compare with.
        com::Call(gobjNetGW, "AddUser", "admin", "old", 3);
    }
    void TearDown() override {
        // The default instances outlive a single test, so they are dropped here; otherwise the
        // next test would meet this one's texts and window state.
        forms::ReleaseDefaultInstances();
        EftTest::TearDown();
    }
    // Uses its own gateway object, so the answer shows what the gateway has stored and the login
    // held by gobjNetGW stays as it was.
    static bool LogIn(const std::string& password) {
        const vb::ObjectRef other = com::CreateObject(kNetGWProgId);
        return vb::CLng(com::Call(other, "LogIn", "admin", password)) == 3;
    }
    static frmChPassword& Window() { return forms::DefaultInstance<frmChPassword>(); }
    // Shows the window as the login window does, after its LogIn.
    static void ShowAfterLogin() {
        // The login must go through gobjNetGW itself: InvalidUserShowsTheModuleBox swaps in an
        // object nobody logged in on, and the change is then refused.
        ASSERT_EQ(vb::CLng(com::Call(gobjNetGW, "LogIn", "admin", "old")), 3);
        Window().txtUserID.Text("admin");
        Window().txtOldPassword.Text("old");
        Window().Show(forms::vbModal);
    }
};

TEST_F(frmChPasswordTest, RefusedEntriesKeepTheWindowOpen) {
    struct Row {
        const char* id;
        std::string newPassword, confirmation, box;
    };
    // Three spaces count as blank, while "ne w" against "new" shows that a space inside the text
    // still makes a difference.
    const std::vector<Row> rows = {
        {"blank", "   ", "   ", "New Password can not be blank."},
        {"differs", "new1", "new2", "Confirm Password does not match with the New Password."},
        {"differs-inside", "ne w", "new", "Confirm Password does not match with the New Password."},
    };
    // The window stays open between attempts, so both boxes are emptied first and each row starts
    // the same whatever the last refusal left in them.
    const auto clear = Call("clear", [] {
        Window().txtNewPassword.Text("");
        Window().txtConfPassword.Text("");
    });
    std::vector<forms::Step> steps;
    for (const auto& row : rows) {
        steps.push_back(clear);
        steps.push_back(Type("frmChPassword.txtNewPassword", row.newPassword));
        steps.push_back(Type("frmChPassword.txtConfPassword", row.confirmation));
        steps.push_back(Click("frmChPassword.cmdok"));
        steps.push_back(Answer(forms::vbOK, row.box));
    }
    // The current password again: the gateway answers 0.
    steps.push_back(clear);
    steps.push_back(Type("frmChPassword.txtNewPassword", "old"));
    steps.push_back(Type("frmChPassword.txtConfPassword", "old"));
    steps.push_back(Click("frmChPassword.cmdok"));
    // Checked from inside the script, because the window is closed by the time ShowAfterLogin
    // returns.
    steps.push_back(Call("still open", [] {
        EXPECT_TRUE(Window().Visible());
        EXPECT_TRUE(Window().cmdok.Enabled());
    }));
    steps.push_back(Click("frmChPassword.cmdCancel"));
    Script(steps);
    ShowAfterLogin();
    // One box for each of the three rows and none for the fourth attempt: the gateway's refusal of
    // the unchanged password brings up no message.
    EXPECT_EQ(forms::transcript::Boxes().size(), rows.size());
    EXPECT_TRUE(LogIn("old"));
}

TEST_F(frmChPasswordTest, ConfirmationIsSentAsTypedAndClosesTheWindow) {
    // "new" and " new " pass as equal, so outer spaces are ignored in the comparison, yet the
    // password stored is the confirmation with its spaces. That is why the login with " new "
    // works below and the one with "new" does not.
    Script({Type("frmChPassword.txtNewPassword", "new"), Type("frmChPassword.txtConfPassword", " new "),
            Key("Enter")});
    ShowAfterLogin();
    EXPECT_FALSE(Window().IsLoaded());
    EXPECT_TRUE(LogIn(" new "));
    EXPECT_FALSE(LogIn("new"));
    EXPECT_TRUE(forms::transcript::Boxes().empty()) << forms::transcript::Text();
}

TEST_F(frmChPasswordTest, InvalidUserShowsTheModuleBox) {
    gobjNetGW = com::CreateObject(kNetGWProgId);  // nobody logged in through it
    Script({Type("frmChPassword.txtNewPassword", "new"), Type("frmChPassword.txtConfPassword", "new"),
            Click("frmChPassword.cmdok"), Answer(forms::vbOK, "Invalid User."),
            Call("still open", [] { EXPECT_TRUE(Window().cmdok.Enabled()); }), Click("frmChPassword.cmdCancel")});
    Window().Show(forms::vbModal);
    ASSERT_EQ(forms::transcript::Boxes().size(), 1u);
    EXPECT_EQ(forms::transcript::Boxes()[0].title, "Vx Zuvevo Vazodo - Change Password");
}

TEST_F(frmChPasswordTest, LoadSetsCaptionVersionAndPasswordBoxes) {
    frmChPassword& w = Window();
    // Load alone is enough to set these properties, so no script or login is needed.
    w.Load();
    EXPECT_EQ(w.Caption(), "Vx Zuvevo Vazodo - Change Password");
    EXPECT_EQ(w.lblVersion.Caption(), std::string("Version ") + VX_TEST_VERSION);
    EXPECT_TRUE(w.KeyPreview());
    EXPECT_EQ(w.HelpContextID(), 10);
    for (forms::TextBox* box : {&w.txtOldPassword, &w.txtNewPassword, &w.txtConfPassword})
        EXPECT_EQ(box->PasswordChar(), "*");
    EXPECT_EQ(w.txtNewPassword.MaxLength(), 20);
    EXPECT_EQ(w.txtConfPassword.MaxLength(), 20);
}

TEST_F(frmChPasswordTest, EnterInTheUserBoxSelectsTheOldPassword) {
    // The focus is moved first so that Enter is pressed in the user box. The selection then runs
    // from 0 over 3 characters, the whole of the "old" that ShowAfterLogin put in the next box.
    Script({Call("focus user", [] { Window().txtUserID.SetFocus(); }), Key("Enter"),
            Call("selected", [] {
                EXPECT_EQ(Window().ActiveControl(), &Window().txtOldPassword);
                EXPECT_EQ(Window().txtOldPassword.SelStart(), 0);
                EXPECT_EQ(Window().txtOldPassword.SelLength(), 3);
            }),
            Click("frmChPassword.cmdCancel")});
    ShowAfterLogin();
}

} // namespace
} // namespace vx::eft
