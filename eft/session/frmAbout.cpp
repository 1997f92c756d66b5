// frmAbout.cpp - the About window.
#include "eft/session/frmAbout.h"

#include "eft/shared/SysInfo.h"

#include "eft/shared/SessionObjects.h"
#include "eft/shared/MessageBoxes.h"

#include "platform/files/Versions.h"
#include "platform/vb/Interaction.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"
#include "platform/forms/PlainLayout.h"

namespace vx::eft {
namespace {

constexpr int kHourglass = 11;
constexpr int kDefaultPointer = 0;

// Without the translation object the text comes back unchanged, so the window can also be shown
// untranslated.
std::string Translated(const std::string& text) {
    return gobjTranslate ? gobjTranslate->TranslateString(text) : text;
}

} // namespace

void frmAbout::Design() {
    Caption("About");
    lblCompanyProduct.Caption(kTitleModule);
    lblVersion.Caption("Version");
    lblHyperlink.Caption(kAboutAddress);
    cmdOK.Caption("OK");
    cmdSysInfo.Caption("&System Info...");
    Image1.Move(0, 0, 480, 480);
    forms::PlainLayout(*this)
        .Row({&Image1, &lblCompanyProduct})
        .Line(lblVersion, 3000)
        .Line(lblHyperlink)
        .Buttons({&cmdOK, &cmdSysInfo})
        .Apply();
    cmdOK.Click = [this] { cmdOK_Click(); };
    cmdSysInfo.Click = [this] { cmdSysInfo_Click(); };
    lblHyperlink.Click = [this] { lblHyperlink_Click(); };
}

void frmAbout::Form_Load() {
    try {
        if (gobjTranslate) gobjTranslate->Translate(*this);
        // Built after the whole-form translation, because the title joins two texts that are
        // translated one by one.
        Caption(Translated(kTitleModule) + " - " + Translated("About"));
        lblCompanyProduct.Caption(Translated(kTitleModule));
        const files::AppInfo app = files::AddInAppInfo();
        // Only the word is translated. Major 2, minor 1 and revision 7 give "Version 2.1.7".
        lblVersion.Caption(Translated("Version") + " " + std::to_string(app.Major) + "." + std::to_string(app.Minor) +
                           "." + std::to_string(app.Revision));
    } catch (const vb::VbError& e) {
        // The error is shown and not passed on, so the window still opens with the captions set so
        // far.
        msgError(e, "", 0);
    }
}

void frmAbout::cmdOK_Click() { forms::Unload(*this); }

void frmAbout::cmdSysInfo_Click() {
    forms::Screen::MousePointer(kHourglass);
    StartSysInfo();
    // Reached only when StartSysInfo returns, so the pointer depends on that call reporting its
    // own errors.
    forms::Screen::MousePointer(kDefaultPointer);
}

void frmAbout::lblHyperlink_Click() {
    // The caption itself is what gets opened, so changing the displayed text changes the target
    // too.
    vb::ShellExecuteA(nullptr, "open", lblHyperlink.Caption().c_str(), nullptr, nullptr, vb::vbNormalFocus);
}

// The eft:: qualifier is needed: the bare name would find this member and recurse without end.
void frmAbout::StartSysInfo() { eft::StartSysInfo(); }

bool frmAbout::GetKeyValue(registry::HKEY KeyRoot, const std::string& KeyName, const std::string& SubKeyRef,
                           std::string& KeyVal) {
    // Qualified for the same reason as in StartSysInfo.
    return eft::GetKeyValue(KeyRoot, KeyName, SubKeyRef, KeyVal);
}

} // namespace vx::eft
