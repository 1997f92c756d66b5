// frmConnection.h - the console's database connection window
// ("EFT.frmConnection"): server, user, password, database and connect
// time-out of the add-in key, a test of typed values, and the console's
// first connection.
//
// Exports: frmConnection, kConnectionProgId.
//
// Model. Always shown modally: by the back-office start-up after a failed
// first connection, by the login window's Setup, and by the main window.
// While the console is not connected, opening reads the five values of the
// add-in key into the held values (gLocalSettings, the password in its coded
// form) and fills the boxes from them. The password box always opens empty:
// the stored password is never decoded into the window. OK checks the
// required boxes, sets the held values and writes "Session Variable", "Data
// Source", "User ID", "Password", "Initial Catalog" and "Connect Timeout" in
// that order; an empty password box keeps the stored password (a stored
// password cannot be emptied here), a typed one is stored coded. "Session
// Variable" is written back only once the held value has been loaded (it is
// not before the start-up's end), so the till's own setting is never blanked.
// Then a connected console is told to restart; otherwise the console's
// database object connects with the stored values and the window closes on
// success. Test opens the typed values, untrimmed, on a fresh database object
// (an empty password box: the stored password, decoded only into the
// connection text) and changes nothing. Leaving the time-out box for
// anything but Help checks that it holds a number.
#pragma once

#include "platform/com/MemberTable.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/FormDispatchable.h"

namespace vx::eft {

inline constexpr const char* kConnectionProgId = "EFT.frmConnection";

class frmConnection : public forms::Form, public forms::FormDispatchable<frmConnection> {
public:
    frmConnection() : forms::Form("frmConnection") {}

    // The automation interface: only the form's own members.
    static const com::MemberTable& Members();

    forms::TabControl tabConnection{this, "tabConnection"};
    forms::Label lblServerName{this, "lblServerName"};
    forms::Label lblUserName{this, "lblUserName"};
    forms::Label lblPassword{this, "lblPassword"};
    forms::Label lblDatabase{this, "lblDatabase"};
    forms::Label lblConnectionTimeout{this, "lblConnectionTimeout"};
    forms::TextBox txtServerName{this, "txtServerName"};
    forms::TextBox txtUserName{this, "txtUserName"};
    forms::TextBox txtPassword{this, "txtPassword"};
    forms::TextBox txtDatabase{this, "txtDatabase"};
    forms::TextBox txtConnectionTimeout{this, "txtConnectionTimeout"};
    forms::Image picDatabase{this, "picDatabase"};
    forms::CommandButton cmdHelp{this, "cmdHelp"};
    forms::CommandButton cmdTestConnection{this, "cmdTestConnection"};
    forms::CommandButton cmdOK{this, "cmdOK"};
    forms::CommandButton cmdCancel{this, "cmdCancel"};

protected:
    void Design() override;
    void Form_Load() override;

private:
    void cmdOK_Click();
    void cmdTestConnection_Click();
    void cmdCancel_Click();
    void cmdHelp_Click();
    void txtConnectionTimeout_Validate(int& Cancel);
    // The first required box left empty gets the message and the focus.
    bool RequiredBoxesFilled();
};

} // namespace vx::eft
