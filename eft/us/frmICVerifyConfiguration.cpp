// frmICVerifyConfiguration.cpp - the ICVerify configuration window and its
// registration (see frmICVerifyConfiguration.h).
#include "eft/us/frmICVerifyConfiguration.h"

#include "eft/EftModule.h"
#include "eft/data/modReceiptTemplate.h"
#include "eft/data/modSessionStartup.h"
#include "eft/session/modSessionBackOffice.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/us/USConfigurationShared.h"
#include "eft/us/clsICVerifyConfig.h"
#include "eft/us/clsICVerifyExch.h"
#include "platform/com/LateBinding.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

// Fills the window from the till's stored request folder and the shared exchange object, and on OK
// puts the choices back into that object and into storage. Design lays out the controls and wires
// the handlers; Form_Load then makes the pad driver and calls LoadSettings. cmdOK_Click drives the
// saving in a fixed order: check the input, copy it to the exchange, run the script step, store
// the node and the folder, install the receipt. A step that fails ends the run there, and errors
// raised on the way reach an error box.
com::ClassInfo Describe() {
    return DescribeForm<frmICVerifyConfiguration>(kICVerifyConfigurationProgId,
                                                  "{C7A1D5E3-62B9-4F08-8D4C-1E9B73F0A526}");
}

// Page numbers count from 0 and must stay below the count given to Tabs in Design. ValidateInput
// also passes kSettingsTab to RefuseField along with the field at fault.
constexpr int kSettingsTab = 0;
constexpr int kScriptTab = 1;

// Raises error 91 (object variable not set) when the global is empty, so callers need a VbError
// handler above them; Form_Load and cmdOK_Click have one. The cast is unchecked and relies on the
// global holding a clsICVerifyExch.
clsICVerifyExch& Exchange() {
    if (!gobjICVerifyExch) vb::Raise(91);
    return static_cast<clsICVerifyExch&>(*gobjICVerifyExch.Get());
}

clsICVerifyConfig& Config() {
    if (!gobjICVerifyConfig) vb::Raise(91);
    return static_cast<clsICVerifyConfig&>(*gobjICVerifyConfig.Get());
}

} // namespace

VX_EFT_CLASS(Describe);

frmICVerifyConfiguration::frmICVerifyConfiguration() : forms::Form("frmICVerifyConfiguration") {}

frmICVerifyConfiguration::~frmICVerifyConfiguration() = default;

// The table is built once, on the first call, and shared by later ones. No method is added to it
// here.
const com::MemberTable& frmICVerifyConfiguration::Members() {
    static const com::MemberTable table =
        com::MemberTableBuilder<frmICVerifyConfiguration>("frmICVerifyConfiguration").Build();
    return table;
}

void frmICVerifyConfiguration::Design() {
    Caption("ICVerify Configuration");
    Move(0, 0, 6720, 4950);
    tabConfiguration.Move(120, 120, 6255, 3795);
    tabConfiguration.Tabs(2);
    tabConfiguration.TabCaption(kSettingsTab, "&Settings");
    tabConfiguration.TabCaption(kScriptTab, "&Signature Capture Device");
    // These controls belong to the first page; the script label and list are put on the second
    // page further down. A new control needs a Container call as well as a Move to appear on a
    // page.
    for (forms::Control* c : std::initializer_list<forms::Control*>{&lblPath, &txtPath, &chkIndividualDirectory,
                                                                    &lblMerchantMessage, &lblNote, &lblNoteText})
        c->Container(&tabConfiguration, kSettingsTab);
    lblPath.Caption("Default request directory path");
    lblPath.Move(240, 600, 5760, 285);
    txtPath.MaxLength(100);
    txtPath.Move(240, 920, 5760, 315);
    chkIndividualDirectory.Caption("Split requests based on card types");
    chkIndividualDirectory.Move(240, 1380, 5760, 315);
    lblMerchantMessage.Caption(
        "Use menu Program --> ICVerify --> Merchant Directories to set individual merchant directories.");
    lblMerchantMessage.Move(240, 1760, 5760, 495);
    lblNote.Caption("Note:- ");
    lblNote.Move(240, 2400, 720, 285);
    lblNoteText.Caption(
        "Pressing Ok will update the receipt \"ICVerify 40 col Receipt.xml\" with the session variable specified "
        "in connection form. Please update the RMS receipt format after saving the configuration information.");
    lblNoteText.Move(960, 2400, 5040, 1095);
    lblScript.Container(&tabConfiguration, kScriptTab);
    cmbScript.Container(&tabConfiguration, kScriptTab);
    lblScript.Caption("Signature capture device communication script.");
    lblScript.Move(240, 600, 5760, 285);
    // Style 2 is the drop-down list: the user can pick an entry but not type one, so ListIndex is
    // enough to tell which script step was chosen.
    constexpr int kDropDownList = 2;
    cmbScript.Style(kDropDownList);
    cmbScript.Move(240, 960, 3000, 315);
    // The order of this list is the tab order: txtPath gets 0, the check box 1, the script list 2,
    // and the buttons 3 to 5.
    int tab = 0;
    for (forms::Control* c : std::initializer_list<forms::Control*>{&txtPath, &chkIndividualDirectory, &cmbScript,
                                                                    &cmdOk, &cmdCancel, &cmdHelp})
        c->TabIndex(tab++);
    cmdOk.Caption("&OK");
    cmdOk.Default(true);
    cmdOk.Move(2640, 4020, 1215, 375);
    cmdCancel.Caption("&Cancel");
    cmdCancel.Cancel(true);
    cmdCancel.Move(3960, 4020, 1215, 375);
    cmdHelp.Caption("&Help");
    cmdHelp.Move(5280, 4020, 1215, 375);
    // The handlers capture this, which holds because the controls are members of the form and go
    // when it goes.
    cmdOk.Click = [this] { cmdOK_Click(); };
    cmdCancel.Click = [this] { cmdCancel_Click(); };
    chkIndividualDirectory.Click = [this] { chkIndividualDirectory_Click(); };
    txtPath.Validate = [this](int& Cancel) { txtPath_Validate(Cancel); };
}

void frmICVerifyConfiguration::Form_Load() {
    try {
        // The driver has to exist before LoadSettings, which dereferences it to show the script
        // choice.
        m_objSigCap = vb::MakeObject<clsORLSigCap>();
        LoadSettings();
        tabConfiguration.Tab(kSettingsTab);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

// The folder comes from the add-in value and not from the exchange object, and is then copied into
// that object. Opening the window therefore already brings exch.Path in line with the stored
// value, even if the user cancels.
void frmICVerifyConfiguration::LoadSettings() {
    clsICVerifyExch& exch = Exchange();
    const std::string folder = ReadAddInValue(kICVerifyRequestDirValue);
    txtPath.Text(folder);
    if (exch.IndividualDirectory) chkIndividualDirectory.Value(1);
    // Set here as well as in the click handler, because with the split off the check box is not
    // touched above and nothing else would hide the hint.
    lblMerchantMessage.Visible(exch.IndividualDirectory);
    exch.Path = folder;
    ShowScriptChoice(cmbScript, *m_objSigCap, exch.ORLScriptInstalled);
}

void frmICVerifyConfiguration::chkIndividualDirectory_Click() {
    lblMerchantMessage.Visible(chkIndividualDirectory.Value() == 1);
}

// Ends the folder with a backslash when the field is left: "C:\Req" becomes "C:\Req\", while an
// empty box or a path that already ends in one stays as it is. Cancel is not set, so this handler
// does not hold the focus.
void frmICVerifyConfiguration::txtPath_Validate(int& /*Cancel*/) {
    const std::string path = vb::Trim(txtPath.Text());
    if (!path.empty() && path.back() != '\\') txtPath.Text(txtPath.Text() + "\\");
}

// The empty check comes first so that a blank box gets its own message and FolderExists is not
// asked about an empty path. The first failing check ends the method.
bool frmICVerifyConfiguration::ValidateInput() {
    const std::string path = vb::Trim(txtPath.Text());
    if (path.empty())
        return RefuseField("Please specify path to request directory", tabConfiguration, kSettingsTab, txtPath);
    if (!FolderExists(path))
        return RefuseField("Cannot find the specified folder", tabConfiguration, kSettingsTab, txtPath);
    return true;
}

bool frmICVerifyConfiguration::InstallScript() {
    clsICVerifyExch& exch = Exchange();
    return InstallScriptChoice(*m_objSigCap, cmbScript.ListIndex(), exch.ORLScriptInstalled, exch.ORLScript());
}

// Catches its own errors and turns them into false, so that cmdOK_Click can keep the window open
// without showing a second error box.
bool frmICVerifyConfiguration::InstallReceiptTemplate() {
    try {
        const std::string root = HostRootFor(ReadAddInValue("Add On Program"));
        const std::string variable = ReadAddInValue("Session Variable");
        // The 1 picks the placeholder "SessionVariable1". The text is resolved in memory and the
        // write is the last step, so a source that cannot be read leaves the installed receipt
        // untouched.
        const std::string text = ResolvePlaceholder(ReadTemplateSource(kICVerifyReceiptDummyName), 1, variable);
        const std::optional<std::string> receipts = ReadHostPath(root, "Receipts");
        // Error 76 is "Path not found". Raising it here also guards the dereference of the
        // optional below.
        if (!receipts) vb::Raise(76, "InstallReceiptTemplate", "The host's receipts folder is not set");
        WriteInstalledTemplate(*receipts, kICVerifyReceiptName, text);
        return true;
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
        return false;
    }
}

void frmICVerifyConfiguration::cmdOK_Click() {
    try {
        if (!ValidateInput()) return;
        clsICVerifyExch& exch = Exchange();
        // The exchange object takes the new values before the script step, so after a failed step
        // it holds them although nothing has been stored.
        exch.Path = vb::Trim(txtPath.Text());
        exch.IndividualDirectory = chkIndividualDirectory.Value() == 1;
        if (cmbScript.ListIndex() == kScriptNotInUse) {
            exch.ORLScriptInstalled = false;
        } else if (!InstallScript()) {
            // With the list back on "Not In Use", pressing OK again skips the script step and can
            // save the other settings.
            cmbScript.ListIndex(kScriptNotInUse);
            return;
        }
        // LoadXML answers "" when it could not build the node; storing that
        // would wipe the store's ICVerify settings.
        const std::string node = Config().LoadXML();
        // The raise jumps to the handler below, past the three storing steps and the Unload.
        if (node.empty()) vb::Raise(5, "clsICVerifyConfig", "The ICVerify settings could not be built");
        exch.SaveConfiguration(node);
        WriteAddInValue(kICVerifyRequestDirValue, exch.Path);
        if (!InstallReceiptTemplate()) return;
        msgResponse("XML receipt has been updated. Please configure it in ZIVA", 0);
        if (exch.IndividualDirectory) com::Call(ConsoleForm("frmMain"), "ConfigureStatusBar");
        forms::Unload(*this);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmICVerifyConfiguration::cmdCancel_Click() { forms::Unload(*this); }

} // namespace vx::eft
