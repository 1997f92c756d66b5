// frmConnection.cpp - the database connection window and its registration.
#include "eft/console/frmConnection.h"

#include "eft/EftModule.h"
#include "eft/data/PreparedCommands.h"
#include "eft/data/clsDatabase.h"
#include "eft/data/clsEncrypt.h"
#include "eft/data/modSessionStartup.h"
#include "eft/session/modSessionBackOffice.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/shared/SessionObjects.h"
#include "platform/vb/Strings.h"
#include "platform/vb/Variant.h"
#include "platform/vb/VbError.h"
#include "platform/forms/PlainLayout.h"

namespace vx::eft {
namespace {

// Edits the database connection values kept under the add-in registry key and tries them out.
// Loading moves them from the key into gLocalSettings and on into the boxes; OK goes the other
// way, from the boxes through gLocalSettings to the key, and then opens the console's shared
// database object. Test hands the box texts straight to a throwaway database object and reads the
// key only for an empty password box. gflagConnected picks the path at both ends: whether loading
// reads the key, and whether OK ends in a restart message or a connection attempt.
constexpr const char* kAddInKey = "SOFTWARE\\Zarezuzedu\\Vx Tender";
constexpr std::int32_t kLocalMachine = 2;
constexpr int kHelpTopic = 3;
constexpr int kHourglass = 11;
constexpr int kDefaultPointer = 0;

com::ClassInfo Describe() {
    return DescribeForm<frmConnection>(kConnectionProgId, "{9c41e7d2-5a38-4b0f-8e63-d27f1a4c95b8}");
}

// Without a translator object the text comes back unchanged, so captions can still be built.
std::string Translated(const std::string& text) {
    return gobjTranslate ? gobjTranslate->TranslateString(text) : text;
}

// Error 91 is Visual Basic's "object variable not set". Raising it turns a missing registry object
// into a VbError, which the event handlers catch and show in the error box, instead of a null
// dereference.
clsRegistry& Registry() {
    if (!gobjRegistry) vb::Raise(91);
    return *gobjRegistry;
}

void ReadSetting(const char* value, std::string& target) { Registry().GetData(kLocalMachine, kAddInKey, value, target); }

void WriteSetting(const char* value, const std::string& data) {
    Registry().SetValueAndData(kLocalMachine, kAddInKey, value, data);
}

// Prefers the shared encryption object; without one, a new object serves this call alone and
// gobjEncrypt stays unset.
vb::Ref<clsEncrypt> Encrypt() { return gobjEncrypt ? gobjEncrypt : vb::MakeObject<clsEncrypt>(); }

// The stored password in its coded form, as the add-in key holds it.
std::string StoredCodedPassword() {
    std::string coded;
    ReadSetting("Password", coded);
    return coded;
}

} // namespace

VX_EFT_CLASS(Describe);

const com::MemberTable& frmConnection::Members() {
    static const com::MemberTable table = com::MemberTableBuilder<frmConnection>("frmConnection").Build();
    return table;
}

void frmConnection::Design() {
    Caption("Connection");
    tabConnection.Tabs(1);
    tabConnection.TabCaption(0, "&Database Connection Parameters");
    lblServerName.Caption("S&erver Name");
    lblUserName.Caption("&User Name");
    lblPassword.Caption("&Password");
    lblDatabase.Caption("D&atabase");
    lblConnectionTimeout.Caption("Co&nnection Timeout");
    txtServerName.MaxLength(25);
    txtUserName.MaxLength(50);
    txtPassword.MaxLength(20);
    txtPassword.PasswordChar("*");
    txtDatabase.MaxLength(50);
    txtConnectionTimeout.MaxLength(50);
    txtConnectionTimeout.Text("0");
    // The list order is the tab order: the five boxes get 0 to 4, then OK 5, Cancel 6, Test 7 and
    // Help 8.
    int tab = 0;
    for (forms::Control* control : std::initializer_list<forms::Control*>{
             &txtServerName, &txtUserName, &txtPassword, &txtDatabase, &txtConnectionTimeout, &cmdOK,
             &cmdCancel, &cmdTestConnection, &cmdHelp})
        control->TabIndex(tab++);
    for (forms::TextBox* box : {&txtServerName, &txtUserName, &txtPassword, &txtDatabase, &txtConnectionTimeout}) {
        box->Container(&tabConnection, 0);
        // Entering a box selects its whole text, so typing replaces it. The pointer is captured by
        // value because the loop variable is gone when the event fires; the box itself is a member
        // of the form and outlives the loop.
        box->GotFocus = [box] {
            box->SelStart(0);
            box->SelLength(vb::Len(box->Text()));
        };
    }
    cmdHelp.Caption("&Help");
    cmdTestConnection.Caption("&Test ");
    cmdOK.Caption("&OK");
    cmdOK.Default(true);
    cmdCancel.Caption("&Cancel");
    cmdCancel.Cancel(true);
    // Help is reachable with a bad time-out: the check waits for the others.
    cmdHelp.CausesValidation(false);
    forms::PlainLayout(*this)
        .Line(picDatabase, 480, 480)
        .Page(tabConnection, 0)
        .Field(lblServerName, txtServerName)
        .Field(lblUserName, txtUserName)
        .Field(lblPassword, txtPassword)
        .Field(lblDatabase, txtDatabase)
        .Field(lblConnectionTimeout, txtConnectionTimeout)
        .End()
        .Buttons({&cmdOK, &cmdCancel, &cmdTestConnection, &cmdHelp})
        .Apply();
    cmdOK.Click = [this] { cmdOK_Click(); };
    cmdTestConnection.Click = [this] { cmdTestConnection_Click(); };
    cmdCancel.Click = [this] { cmdCancel_Click(); };
    cmdHelp.Click = [this] { cmdHelp_Click(); };
    txtConnectionTimeout.Validate = [this](int& Cancel) { txtConnectionTimeout_Validate(Cancel); };
}

void frmConnection::Form_Load() {
    try {
        HelpContextID(kHelpTopic);
        if (gobjTranslate) gobjTranslate->Translate(*this);
        // Set after the form-wide translation, so this joined caption is the one that stays. Its
        // two halves are translated separately.
        Caption(Translated("Vx EFT") + " - " + Translated("Connection"));
        tabConnection.TabCaption(0, Translated(tabConnection.TabCaption(0)));
        tabConnection.Tab(0);
        LocalSettings& s = gLocalSettings;
        // The values are read into gLocalSettings itself, not into a copy, so they stay there
        // after Cancel. "Session Variable" is not among them, which is why OK has to test that
        // held value before writing it.
        if (!gflagConnected) {
            ReadSetting("User ID", s.gstrUserID);
            ReadSetting("Password", s.gstrPassword);
            ReadSetting("Initial Catalog", s.gstrInitialCatalog);
            ReadSetting("Data Source", s.gstrDataSource);
            ReadSetting("Connect Timeout", s.gstrConnectTimeout);
        }
        txtServerName.Text(s.gstrDataSource);
        txtUserName.Text(s.gstrUserID);
        // The stored password is never decoded into the window.
        txtPassword.Text("");
        txtDatabase.Text(s.gstrInitialCatalog);
        txtConnectionTimeout.Text(s.gstrConnectTimeout);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

bool frmConnection::RequiredBoxesFilled() {
    // Table order is checking order, and the first empty box ends the check. The password is left
    // out because an empty one is a valid answer on OK. Text of blanks alone counts as empty.
    const std::pair<forms::TextBox*, const char*> required[] = {
        {&txtServerName, "Please Enter The Database Server Name."},
        {&txtUserName, "Please Enter The User Name."},
        {&txtDatabase, "Please Enter The Database Name."},
        {&txtConnectionTimeout, "Please Enter The Connection Timeout."},
    };
    for (const auto& [box, message] : required) {
        if (!vb::Trim(box->Text()).empty()) continue;
        msgResponse(message, 0);
        // Visual Basic forms raise an error when focus is set to a control that cannot take it,
        // hence the question first.
        if (box->CanTakeFocus()) box->SetFocus();
        return false;
    }
    return true;
}

// The values are held and written before any connection is tried. When the attempt fails, the new
// values are therefore already in the key, and the window stays open for another try.
void frmConnection::cmdOK_Click() {
    try {
        if (!RequiredBoxesFilled()) return;
        LocalSettings& s = gLocalSettings;
        s.gstrDataSource = vb::Trim(txtServerName.Text());
        s.gstrUserID = vb::Trim(txtUserName.Text());
        s.gstrInitialCatalog = vb::Trim(txtDatabase.Text());
        s.gstrConnectTimeout = vb::Trim(txtConnectionTimeout.Text());
        const std::string typed = vb::Trim(txtPassword.Text());
        // An empty box keeps the stored password.
        s.gstrPassword = typed.empty() ? StoredCodedPassword() : Encrypt()->Code(typed);
        // Before the start-up has loaded the held value it is empty; the
        // till's setting then stays as stored.
        if (!s.gstrSessionVariableSetting.empty()) WriteSetting("Session Variable", s.gstrSessionVariableSetting);
        WriteSetting("Data Source", s.gstrDataSource);
        WriteSetting("User ID", s.gstrUserID);
        // With an empty box gstrPassword holds what was just read from the key, so there is
        // nothing new to write.
        if (!typed.empty()) WriteSetting("Password", s.gstrPassword);
        WriteSetting("Initial Catalog", s.gstrInitialCatalog);
        WriteSetting("Connect Timeout", s.gstrConnectTimeout);
        // A console that is already connected does not reopen its database here; the new values
        // wait in the key for the next start.
        if (gflagConnected) {
            msgResponse("Application must be restarted in order for this change to take effect", 0);
            forms::Unload(*this);
            return;
        }
        if (!gobjDatabase) vb::Raise(91);
        // The empty arguments carry no values: this text is built from the held settings assigned
        // above, whereas Test passes true and the box texts.
        const std::string connection = BuildConnectionString(false, "", "", "", "", "");
        if (gobjDatabase->ConnectionSuccessful(vb::Variant(connection))) {
            // Set before unloading, so the code that resumes after this modal window finds the
            // flag already up.
            gflagConnected = true;
            forms::Unload(*this);
        }
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

// Tries the typed values on its own clsDatabase, so gobjDatabase, gLocalSettings and
// gflagConnected keep their state whatever the result. The pointer is reset after the try block,
// which both a finished test and a caught VbError reach.
void frmConnection::cmdTestConnection_Click() {
    forms::Screen::MousePointer(kHourglass);
    try {
        const auto probe = vb::MakeObject<clsDatabase>();
        const std::string password =
            txtPassword.Text().empty() ? Encrypt()->DeCode(StoredCodedPassword()) : txtPassword.Text();
        const std::string connection =
            BuildConnectionString(true, txtUserName.Text(), password, txtDatabase.Text(), txtServerName.Text(),
                                  txtConnectionTimeout.Text());
        if (probe->ConnectionSuccessful(vb::Variant(connection))) msgResponse("Test Connection Successful", 0);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
    forms::Screen::MousePointer(kDefaultPointer);
}

void frmConnection::cmdCancel_Click() { forms::Unload(*this); }

void frmConnection::cmdHelp_Click() {
    try {
        // Help goes through the F1 key, so it opens the topic that Form_Load set with
        // HelpContextID.
        forms::SendKeys("{F1}");
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

// A nonzero Cancel keeps the focus in the box. Empty text is not numeric either: "30" passes,
// while "30s" and "" are held back.
void frmConnection::txtConnectionTimeout_Validate(int& Cancel) {
    if (vb::IsNumeric(vb::Variant(txtConnectionTimeout.Text()))) return;
    msgResponse("InValid Numeric Value, Please Enter Numeric Value in Seconds", 0);
    Cancel = 1;
}

} // namespace vx::eft
