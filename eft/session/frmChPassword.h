// frmChPassword.h - the console's change-password window.
//
// Exports: frmChPassword.
//
// Model. The console's login window, after the gateway accepted the user
// name and password typed there, fills txtUserID and txtOldPassword and
// shows this window modally (DefaultInstance<frmChPassword>()). OK checks
// that the new password is not blank and that the confirmation matches it
// (both compared without outer blanks), then sends the confirmation as
// typed to the gateway gobjNetGW through Execute(1, password); an answer
// above 0 closes the window, any other keeps it open. The user name and the
// old password are not read here: the gateway changes the password of the
// user logged in through it. Enter in the confirmation box is OK; Enter in
// the user box moves to the old password with its text selected. When it
// loads the window sets KeyPreview True and HelpContextID 10 (the two window
// properties), translates its captions and then sets its caption and the
// version line untranslated.
#pragma once

#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"

namespace vx::eft {

class frmChPassword : public forms::Form {
public:
    frmChPassword() : forms::Form("frmChPassword") {}

    forms::Label lblCompanyProduct{this, "lblCompanyProduct"};
    forms::Label lblVersion{this, "lblVersion"};
    forms::Label Label1{this, "Label1"};
    forms::TextBox txtUserID{this, "txtUserID"};
    forms::Label Label2{this, "Label2"};
    forms::TextBox txtOldPassword{this, "txtOldPassword"};
    forms::Label Label3{this, "Label3"};
    forms::TextBox txtNewPassword{this, "txtNewPassword"};
    forms::Label Label4{this, "Label4"};
    forms::TextBox txtConfPassword{this, "txtConfPassword"};
    forms::CommandButton cmdok{this, "cmdok"};
    forms::CommandButton cmdCancel{this, "cmdCancel"};

protected:
    void Design() override;
    void Form_Load() override;

private:
    void cmdok_Click();
    void cmdCancel_Click();
    void txtConfPassword_KeyPress(int& KeyAscii);
    void txtUserID_KeyPress(int& KeyAscii);
};

} // namespace vx::eft
