// frmChPassword.cpp - the change-password window.
#include "eft/session/frmChPassword.h"

#include "eft/shared/SessionObjects.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/session/modSessionBackOffice.h"

#include "platform/com/LateBinding.h"
#include "platform/files/Versions.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"
#include "platform/forms/PlainLayout.h"

namespace vx::eft {
namespace {

constexpr int kEnter = 13;
constexpr int kPasswordLength = 20;

// Falls back to the given text when there is no translation object, so the messages below still
// appear.
std::string Translated(const std::string& text) {
    return gobjTranslate ? gobjTranslate->TranslateString(text) : text;
}

} // namespace

void frmChPassword::Design() {
    Caption("Change Password");
    lblCompanyProduct.Caption(kTitleModule);
    lblVersion.Caption("Version");
    Label1.Caption("User Id:");
    Label2.Caption("Old Password:");
    Label3.Caption("New Password:");
    Label4.Caption("Confirm Password:");
    for (forms::TextBox* box : {&txtUserID, &txtOldPassword, &txtNewPassword, &txtConfPassword}) box->Text("");
    txtUserID.TabIndex(0);
    txtOldPassword.TabIndex(1);
    txtNewPassword.TabIndex(2);
    txtConfPassword.TabIndex(3);
    cmdok.TabIndex(4);
    cmdCancel.TabIndex(5);
    txtOldPassword.PasswordChar("*");
    txtNewPassword.PasswordChar("*");
    // Both new-password boxes share the limit of 20. With different limits, a long password could
    // be cut in one box only and the two would never match.
    txtNewPassword.MaxLength(kPasswordLength);
    txtConfPassword.PasswordChar("*");
    txtConfPassword.MaxLength(kPasswordLength);
    cmdok.Caption("&OK");
    cmdCancel.Caption("&Cancel");
    cmdok.Click = [this] { cmdok_Click(); };
    cmdCancel.Click = [this] { cmdCancel_Click(); };
    forms::PlainLayout(*this)
        .Line(lblCompanyProduct)
        .Line(lblVersion, 3000)
        .Field(Label1, txtUserID)
        .Field(Label2, txtOldPassword)
        .Field(Label3, txtNewPassword)
        .Field(Label4, txtConfPassword)
        .Buttons({&cmdok, &cmdCancel})
        .Apply();
    txtConfPassword.KeyPress = [this](int& KeyAscii) { txtConfPassword_KeyPress(KeyAscii); };
    txtUserID.KeyPress = [this](int& KeyAscii) { txtUserID_KeyPress(KeyAscii); };
}

void frmChPassword::Form_Load() {
    try {
        KeyPreview(true);
        HelpContextID(10);
        if (gobjTranslate) gobjTranslate->Translate(*this);
        Caption(std::string(kTitleModule) + " - " + "Change Password");
        const files::AppInfo app = files::AddInAppInfo();
        lblVersion.Caption("Version " + std::to_string(app.Major) + "." + std::to_string(app.Minor) + "." +
                           std::to_string(app.Revision));
    } catch (const vb::VbError& e) {
        // A failure while loading is shown here and goes no further, so the window still opens.
        msgError(e, "", 0);
    }
}

// Checks the new password, then passes it to the gateway object. OK is disabled during the call
// and enabled again on each path that keeps the window open.
void frmChPassword::cmdok_Click() {
    try {
        // Blanks are trimmed first, so a password made only of spaces counts as blank.
        if (vb::Trim(txtNewPassword.Text()).empty()) {
            msgResponse(Translated("New Password can not be blank."), 0);
            return;
        }
        // Blanks at either end are ignored but case is not: "abc " matches "abc", while "Abc" does
        // not.
        if (vb::Trim(txtConfPassword.Text()) != vb::Trim(txtNewPassword.Text())) {
            msgResponse(Translated("Confirm Password does not match with the New Password."), 0);
            return;
        }
        cmdok.Enabled(false);
        const std::int32_t result = vb::CLng(com::Call(gobjNetGW, "Execute", 1, txtConfPassword.Text()));
        // Only a positive result closes the window. With 0 or less it stays open, without a
        // message, and OK becomes available again.
        if (result > 0) {
            // Enabling OK after the unload would load the window again.
            forms::Unload(*this);
            return;
        }
        cmdok.Enabled(true);
    } catch (const vb::VbError& e) {
        try {
            // The error is recognised by its exact text, apart from blanks at the ends, so this
            // wording has to stay in step with what the gateway object raises. Other errors go to
            // the general error box.
            if (vb::Trim(e.Description()) == "Invalid User.") {
                msgModule("Invalid User.", "Change Password");
            } else {
                msgError(e, "", 0);
            }
        } catch (const vb::VbError& boxError) {
            // Showing the first box can itself fail. Catching that here lets control go on to the
            // line that enables OK again.
            msgError(boxError, "", 0);
        }
        cmdok.Enabled(true);
    }
}

void frmChPassword::cmdCancel_Click() { forms::Unload(*this); }

void frmChPassword::txtConfPassword_KeyPress(int& KeyAscii) {
    // Enter in the last field acts as OK by calling the handler directly, without going through
    // the button.
    if (KeyAscii == kEnter) cmdok_Click();
}

void frmChPassword::txtUserID_KeyPress(int& KeyAscii) {
    if (KeyAscii != kEnter) return;
    try {
        txtOldPassword.SetFocus();
        // Home followed by Shift+End selects the whole old password, so typing replaces it. The
        // keys go to the focused control, so SetFocus has to come first.
        forms::SendKeys("{Home}+{END}");
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

} // namespace vx::eft
