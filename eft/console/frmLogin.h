// frmLogin.h - the console's login window ("EFT.frmLogin"): user id and
// password checked by the outside gateway, the change-password window and the
// connection window.
//
// Exports: frmLogin, kLoginProgId.
//
// Model. The back-office start-up shows it modally once gobjNetGW exists and
// goes on only with gflagLoggedIn set. Opening probes the gateway with two
// empty texts: 2147483647 means no login is asked for, and the user id,
// password and Change Password are disabled. OK sends the two texts as typed;
// a negative answer is a refusal ("The User was not found or the password is
// incorrect.", the user id selected), any other answer logs in (blank when
// both texts are blank once trimmed: gflagEmptyLogin). Change Password checks
// the same way and opens frmChPassword with the user id and old password
// filled. Setup reloads the held connection values and "Session Variable"
// from the add-in key and opens the connection window. The gateway's five
// known failures are shown as their text in the login box; any other failure
// goes to the error box. Attempts are not limited here: a limit or delay
// belongs to the gateway, which checks the users.
#pragma once

#include "platform/com/MemberTable.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/FormDispatchable.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

inline constexpr const char* kLoginProgId = "EFT.frmLogin";

// The probe's answer of a gateway that asks for no login.
inline constexpr std::int32_t kNoLoginAsked = 2147483647;

class frmLogin : public forms::Form, public forms::FormDispatchable<frmLogin> {
public:
    frmLogin() : forms::Form("frmLogin") {}

    // The automation interface: only the form's own members.
    static const com::MemberTable& Members();

    forms::Label lblUserID{this, "lblUserID"};
    forms::Label lblPassword{this, "lblPassword"};
    forms::TextBox txtUserID{this, "txtUserID"};
    forms::TextBox txtPassword{this, "txtPassword"};
    forms::ExButton cmdOK{this, "cmdOK"};
    forms::ExButton cmdCancel{this, "cmdCancel"};
    forms::ExButton cmdConnection{this, "cmdConnection"};
    forms::ExButton cmdChPassword{this, "cmdChPassword"};
    forms::Label lblCompanyProduct{this, "lblCompanyProduct"};
    forms::Label lblVersion{this, "lblVersion"};
    forms::Image picLogin{this, "picLogin"};

protected:
    void Design() override;
    void Form_Load() override;

private:
    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdConnection_Click();
    void cmdChPassword_Click();
    // The gateway's answer for the two box texts, as typed.
    std::int32_t CheckUser();
    // The refusal's box, then the user id selected.
    void Refused();
    // A failure of the gateway: a known text in the login box, else the
    // error box.
    static void GatewayFailed(const vb::VbError& e);
};

} // namespace vx::eft
