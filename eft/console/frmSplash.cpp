// frmSplash.cpp - the start-up window and its registration.
#include "eft/console/frmSplash.h"

#include "eft/EftModule.h"
#include "eft/shared/SysInfo.h"
#include "eft/session/modSessionBackOffice.h"
#include "eft/shared/SessionObjects.h"
#include "platform/files/Versions.h"
#include "platform/forms/PlainLayout.h"

namespace vx::eft {
namespace {

// Shows the add-in's version in a window that serves either as a bare start-up picture or as an
// About box with buttons. Design lays out the fixed texts and wires the buttons; Form_Load then
// fills in the version and picks the look from gflagSplashMode. The system-information and
// registry methods forward to the shared functions of the same names.
constexpr int kHourglass = 11;
constexpr int kDefaultPointer = 0;

com::ClassInfo Describe() { return DescribeForm<frmSplash>(kSplashProgId, "{3b7e1c52-8d4a-4f96-b2e0-71c9a5d3e8f4}"); }

// Falls back to the untranslated text when no translation object exists, so the caption can be
// built either way.
std::string Translated(const std::string& text) {
    return gobjTranslate ? gobjTranslate->TranslateString(text) : text;
}

} // namespace

VX_EFT_CLASS(Describe);

const com::MemberTable& frmSplash::Members() {
    static const com::MemberTable table =
        com::MemberTableBuilder<frmSplash>("frmSplash").Method("StartSysInfo", &frmSplash::StartSysInfo).Build();
    return table;
}

void frmSplash::Design() {
    Caption("frmSplash");
    cmdSysInfo.Caption("&System Info...");
    cmdOK.Caption("&OK");
    // A placeholder that Form_Load replaces with the full version text.
    lblVersion.Caption("Version");
    lblCompanyProduct.Caption("Zuvevo Vazodo");
    lblWarning.Caption(
        "Warning: this computer program is protected by copyright law and international treaties. Unauthorized "
        "reproduction or distribution of this program, or any portion of it, may result in severe civil and "
        "criminal penalties.");
    picIcon.Move(0, 0, 480, 480);
    picLogo.Move(0, 0, 480, 480);
    forms::PlainLayout(*this)
        .Row({&picIcon, &lblCompanyProduct, &picLogo})
        .Line(lblVersion, 3000)
        .Line(lblWarning, 6000, 780)
        .Buttons({&cmdOK, &cmdSysInfo})
        .Apply();
    cmdSysInfo.Click = [this] { cmdSysInfo_Click(); };
    cmdOK.Click = [this] { cmdOK_Click(); };
}

void frmSplash::Form_Load() {
    // The border is sized from the client area at load, after the layout has been applied.
    Shape1.Move(0, 0, ScaleWidth(), ScaleHeight());
    const files::AppInfo app = files::AddInAppInfo();
    // Major 4, minor 2 and revision 17 would give "Store Version 4.2.17".
    lblVersion.Caption("Store Version " + std::to_string(app.Major) + "." + std::to_string(app.Minor) + "." +
                       std::to_string(app.Revision));
    if (gflagSplashMode) {
        // The start-up look: the border stays, the buttons go.
        cmdOK.Visible(false);
        cmdSysInfo.Visible(false);
        // Leaving here also skips the translation and the About caption below.
        return;
    }
    Shape1.Visible(false);
    if (gobjTranslate) gobjTranslate->Translate(*this);
    // Set after the form's translation, so this composed caption is the one that remains.
    Caption(Translated("Vx EFT") + " - " + Translated("About"));
}

void frmSplash::cmdOK_Click() { forms::Unload(*this); }

void frmSplash::cmdSysInfo_Click() {
    MousePointer(kHourglass);
    StartSysInfo();
    MousePointer(kDefaultPointer);
}

// The namespace qualifier is needed: an unqualified call would find this method first and recurse
// without end. GetKeyValue below relies on the same rule.
void frmSplash::StartSysInfo() { eft::StartSysInfo(); }

bool frmSplash::GetKeyValue(registry::HKEY KeyRoot, const std::string& KeyName, const std::string& SubKeyRef,
                            std::string& KeyVal) {
    return eft::GetKeyValue(KeyRoot, KeyName, SubKeyRef, KeyVal);
}

} // namespace vx::eft
