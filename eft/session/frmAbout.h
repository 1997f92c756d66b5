// frmAbout.h - the console's About window: the product name and version, a
// link to the project's web page and the operating system's
// system-information program.
//
// Exports: frmAbout, kAboutAddress.
//
// Model. The console's Help menu shows it (DefaultInstance<frmAbout>()).
// System Info finds the program through the registry: the value "PATH" of
// HKEY_LOCAL_MACHINE "SOFTWARE\Microsoft\Shared Tools\MSINFO", else the
// folder in "MSINFO" of "SOFTWARE\Microsoft\Shared Tools Location" with
// "\MSINFO32.EXE" when that file exists, and runs it through Shell with a
// normal window; without either it shows the error box. A click on the
// link opens its address with the system's default program for it.
#pragma once

#include <string>

#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/registry/Registry.h"

namespace vx::eft {

// The address behind lblHyperlink.
inline constexpr const char* kAboutAddress = "https://vx-eft.example/";

class frmAbout : public forms::Form {
public:
    frmAbout() : forms::Form("frmAbout") {}

    forms::Label lblCompanyProduct{this, "lblCompanyProduct"};
    forms::Label lblVersion{this, "lblVersion"};
    forms::Image Image1{this, "Image1"};
    forms::Label lblHyperlink{this, "lblHyperlink"};
    forms::CommandButton cmdOK{this, "cmdOK"};
    forms::CommandButton cmdSysInfo{this, "cmdSysInfo"};

    // Runs the system-information program (eft/shared/SysInfo.h, shared with the
    // start-up window; see the file comment); a
    // run-time error, or no program found, shows the error box with an
    // empty procedure name.
    void StartSysInfo();

    // Reads value `SubKeyRef` of key `KeyName` below `KeyRoot` (opened with
    // the access mask 0x2003F) into `KeyVal`: a text value unchanged, a
    // 32-bit number as the decimal text of "&h" and the hexadecimal digits of
    // its bytes from the last to the first, each without a leading zero (so
    // bytes below 0x10 lose theirs, as the original did). Other types leave
    // `KeyVal` as it was. True when the key and value were read; any failure
    // answers False with `KeyVal` empty. The key is closed in every case.
    static bool GetKeyValue(registry::HKEY KeyRoot, const std::string& KeyName, const std::string& SubKeyRef,
                            std::string& KeyVal);

protected:
    void Design() override;
    void Form_Load() override;

private:
    void cmdOK_Click();
    void cmdSysInfo_Click();
    void lblHyperlink_Click();
};

} // namespace vx::eft
