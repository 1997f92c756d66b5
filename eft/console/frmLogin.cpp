// frmLogin.cpp - the login window and its registration.
#include "eft/console/frmLogin.h"

#include <array>

#include "eft/EftModule.h"
#include "eft/data/modSessionStartup.h"
#include "eft/session/frmChPassword.h"
#include "eft/session/modSessionBackOffice.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/shared/SessionObjects.h"
#include "platform/com/LateBinding.h"
#include "platform/files/Versions.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"
#include "platform/forms/PlainLayout.h"

namespace vx::eft {
namespace {

// Asks for a user and password and lets the gateway object judge them: a result below zero is a
// refusal, any other lets the operator in. Loading first probes the gateway with empty texts to
// learn whether a login is asked at all. OK and Change Password share one check and two failure
// paths, Refused for a negative result and GatewayFailed for a raised error. Success reaches the
// rest of the console through gflagLoggedIn and gflagEmptyLogin, which Cancel leaves untouched.
constexpr const char* kAddInKey = "SOFTWARE\\Zarezuzedu\\Vx Tender";
constexpr int kHelpTopic = 10;
constexpr int kDefaultPointer = 0;
constexpr const char* kRefused = "The User was not found or the password is incorrect.";

// The gateway's failures the operator is told in its own words.
constexpr std::array<const char*, 5> kGatewayFailures = {
    "Could not initialize session", "Could not upgrade user tables", "Invalid User.", "Invalid Parameters.",
    "Invalid User or Password.",
};

com::ClassInfo Describe() { return DescribeForm<frmLogin>(kLoginProgId, "{5e8a2d17-c4b9-4a63-9f0e-83d6b1c7a245}"); }

std::string Translated(const std::string& text) {
    return gobjTranslate ? gobjTranslate->TranslateString(text) : text;
}

// Calls the gateway late-bound and converts its answer to a 32-bit number. A missing gateway
// raises error 91, which the click handlers pass to GatewayFailed; Form_Load does not catch it.
std::int32_t LogIn(const std::string& user, const std::string& password) {
    if (!gobjNetGW) vb::Raise(91);
    return vb::CLng(com::Call(gobjNetGW, "LogIn", user, password));
}

} // namespace

VX_EFT_CLASS(Describe);

const com::MemberTable& frmLogin::Members() {
    static const com::MemberTable table = com::MemberTableBuilder<frmLogin>("frmLogin").Build();
    return table;
}

void frmLogin::Design() {
    Caption("Login");
    lblUserID.Caption("User Id:");
    lblPassword.Caption("Password:");
    txtUserID.Text("");
    txtPassword.Text("");
    txtPassword.PasswordChar("*");
    txtUserID.TabIndex(0);
    txtPassword.TabIndex(1);
    cmdOK.TabIndex(2);
    cmdCancel.TabIndex(3);
    cmdConnection.TabIndex(4);
    cmdChPassword.TabIndex(5);
    cmdOK.Caption("&OK");
    cmdCancel.Caption("&Cancel");
    cmdConnection.Caption("&Setup");
    cmdChPassword.Caption("C&hange Password");
    lblCompanyProduct.Caption(kTitleModule);
    lblVersion.Caption("Version");
    picLogin.Move(0, 0, 480, 480);
    forms::PlainLayout(*this)
        .Row({&picLogin, &lblCompanyProduct})
        .Line(lblVersion, 3000)
        .Field(lblUserID, txtUserID)
        .Field(lblPassword, txtPassword)
        .Buttons({&cmdOK, &cmdCancel, &cmdConnection, &cmdChPassword})
        .Apply();
    cmdOK.Click = [this] { cmdOK_Click(); };
    cmdCancel.Click = [this] { cmdCancel_Click(); };
    cmdConnection.Click = [this] { cmdConnection_Click(); };
    cmdChPassword.Click = [this] { cmdChPassword_Click(); };
}

void frmLogin::Form_Load() {
    forms::Screen::MousePointer(kDefaultPointer);
    HelpContextID(kHelpTopic);
    const files::AppInfo app = files::AddInAppInfo();
    // Replaces the caption from Design; version 3, 2, 15 would read "Store Version 3.2.15".
    lblVersion.Caption("Store Version " + std::to_string(app.Major) + "." + std::to_string(app.Minor) + "." +
                       std::to_string(app.Revision));
    if (gobjTranslate) gobjTranslate->Translate(*this);
    Caption(Translated(kTitleModule) + " - " + Translated("Login"));
    // A failing probe is the start-up's to report.
    const bool asked = LogIn("", "") != kNoLoginAsked;
    // When no login is asked, the boxes stay empty and greyed, and OK sends the same two empty
    // texts as this probe.
    txtUserID.Enabled(asked);
    txtPassword.Enabled(asked);
    cmdChPassword.Enabled(asked);
}

std::int32_t frmLogin::CheckUser() { return LogIn(txtUserID.Text(), txtPassword.Text()); }

// After the message the whole user id is selected, so the next keystroke replaces it. The typed
// password stays in its box.
void frmLogin::Refused() {
    msgModule(kRefused, "Login");
    if (txtUserID.CanTakeFocus()) txtUserID.SetFocus();
    txtUserID.SelStart(0);
    txtUserID.SelLength(vb::Len(txtUserID.Text()));
}

// The trimmed text must equal a listed one exactly, full stop and case included, to be shown
// plainly; anything else goes to the error box. The inner try is needed because this runs inside
// the callers' catch blocks, where an error from the message itself would escape them and leave
// their button disabled.
void frmLogin::GatewayFailed(const vb::VbError& e) {
    const std::string text = vb::Trim(e.Description());
    try {
        for (const char* known : kGatewayFailures) {
            if (text == known) {
                msgModule(text, "Login");
                return;
            }
        }
        msgError(e, "", 0);
    } catch (const vb::VbError& boxError) {
        msgError(boxError, "", 0);
    }
}

void frmLogin::cmdOK_Click() {
    // Disabled for the length of the check, so a second click cannot start another login. The
    // success path returns early and must enable it itself.
    cmdOK.Enabled(false);
    try {
        if (CheckUser() < 0) {
            Refused();
        } else {
            // Only an accepted login with both boxes blank sets this flag: user " " with no
            // password does, user "a" with no password does not.
            if (vb::Trim(txtUserID.Text()).empty() && vb::Trim(txtPassword.Text()).empty()) gflagEmptyLogin = true;
            gflagLoggedIn = true;
            cmdOK.Enabled(true);
            forms::Unload(*this);
            return;
        }
    } catch (const vb::VbError& e) {
        GatewayFailed(e);
    }
    cmdOK.Enabled(true);
}

void frmLogin::cmdChPassword_Click() {
    cmdChPassword.Enabled(false);
    try {
        // The change window opens only for a user and password the gateway accepts. gflagLoggedIn
        // is not set here, so the operator still has to log in with OK.
        if (CheckUser() < 0) {
            Refused();
        } else {
            frmChPassword& change = forms::DefaultInstance<frmChPassword>();
            // Filled before Show, because a modal Show returns only when that window has closed.
            change.txtUserID.Text(txtUserID.Text());
            change.txtOldPassword.Text(txtPassword.Text());
            change.Show(forms::vbModal);
        }
    } catch (const vb::VbError& e) {
        GatewayFailed(e);
    }
    cmdChPassword.Enabled(true);
}

void frmLogin::cmdConnection_Click() {
    try {
        if (!gobjRegistry) vb::Raise(91);
        LocalSettings& s = gLocalSettings;
        // Each entry points into gLocalSettings, so the loop fills the held values directly.
        // "Session Variable" is included so that OK in the connection window can write back the
        // till's own setting.
        const std::pair<const char*, std::string*> values[] = {
            {"Session Variable", &s.gstrSessionVariableSetting}, {"User ID", &s.gstrUserID},
            {"Password", &s.gstrPassword},                       {"Initial Catalog", &s.gstrInitialCatalog},
            {"Data Source", &s.gstrDataSource},                  {"Connect Timeout", &s.gstrConnectTimeout},
        };
        for (const auto& [name, target] : values) gobjRegistry->GetData(2, kAddInKey, name, *target);
        com::Call(ConsoleForm("frmConnection"), "Show", forms::vbModal);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmLogin::cmdCancel_Click() { forms::Unload(*this); }

} // namespace vx::eft
