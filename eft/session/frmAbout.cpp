// frmAbout.cpp - the About window.
#include "eft/session/frmAbout.h"

#include "eft/shared/SessionObjects.h"
#include "eft/shared/MessageBoxes.h"

#include "platform/files/FileSystemObject.h"
#include "platform/files/Versions.h"
#include "platform/vb/Interaction.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

namespace vx::eft {
namespace {

constexpr registry::DWORD kOpenAccess = 0x2003F;
constexpr int kHourglass = 11;
constexpr int kDefaultPointer = 0;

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
    cmdOK.Click = [this] { cmdOK_Click(); };
    cmdSysInfo.Click = [this] { cmdSysInfo_Click(); };
    lblHyperlink.Click = [this] { lblHyperlink_Click(); };
}

void frmAbout::Form_Load() {
    try {
        if (gobjTranslate) gobjTranslate->Translate(*this);
        Caption(Translated(kTitleModule) + " - " + Translated("About"));
        lblCompanyProduct.Caption(Translated(kTitleModule));
        const files::AppInfo app = files::AddInAppInfo();
        lblVersion.Caption(Translated("Version") + " " + std::to_string(app.Major) + "." + std::to_string(app.Minor) +
                           "." + std::to_string(app.Revision));
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmAbout::cmdOK_Click() { forms::Unload(*this); }

void frmAbout::cmdSysInfo_Click() {
    forms::Screen::MousePointer(kHourglass);
    StartSysInfo();
    forms::Screen::MousePointer(kDefaultPointer);
}

void frmAbout::lblHyperlink_Click() {
    vb::ShellExecuteA(nullptr, "open", lblHyperlink.Caption().c_str(), nullptr, nullptr, vb::vbNormalFocus);
}

void frmAbout::StartSysInfo() {
    try {
        std::string program;
        if (!GetKeyValue(registry::HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO", "PATH", program)) {
            std::string folder;
            const files::FileSystemObject fso;
            if (!GetKeyValue(registry::HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Shared Tools Location", "MSINFO",
                             folder) ||
                !fso.FileExists(folder + "\\MSINFO32.EXE")) {
                // Neither value leads to the program: the error box tells so.
                msgError(vb::VbError(53, "frmAbout", vb::ErrorText(53)), "", 0);
                return;
            }
            program = folder + "\\MSINFO32.EXE";
        }
        vb::Shell(program, vb::vbNormalFocus);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

bool frmAbout::GetKeyValue(registry::HKEY KeyRoot, const std::string& KeyName, const std::string& SubKeyRef,
                           std::string& KeyVal) {
    registry::HKEY key = 0;
    if (registry::RegOpenKeyEx(KeyRoot, KeyName.c_str(), 0, kOpenAccess, &key) != 0) {
        KeyVal.clear();
        return false;
    }
    std::string buffer(1024, '\0');
    registry::DWORD type = 0;
    registry::DWORD size = static_cast<registry::DWORD>(buffer.size());
    const auto status = registry::RegQueryValueEx(key, SubKeyRef.c_str(), nullptr, &type,
                                                  reinterpret_cast<registry::BYTE*>(buffer.data()), &size);
    registry::RegCloseKey(key);
    if (status != 0) {
        KeyVal.clear();
        return false;
    }
    buffer.resize(size);
    if (!buffer.empty() && buffer.back() == '\0') buffer.pop_back();
    if (type == registry::REG_SZ) {
        KeyVal = buffer;
    } else if (type == registry::REG_DWORD) {
        std::string hex;
        for (auto it = buffer.rbegin(); it != buffer.rend(); ++it) hex += vb::Hex(vb::Variant(static_cast<std::int32_t>(static_cast<unsigned char>(*it))));
        KeyVal = vb::CStr(vb::Variant(vb::CLng(vb::Variant("&h" + hex))));
    }
    return true;
}

} // namespace vx::eft
