// frmSplash.h - the console's start-up window ("EFT.frmSplash"): the add-in's
// version while the back office starts the console, and the system-
// information program.
//
// Exports: frmSplash, kSplashProgId.
//
// Model. Only the back-office start-up shows it (ShowSplash, modeless) and
// takes it down (HideSplash, modSessionBackOffice.h). Loading covers the
// client area with the border shape, writes "Store Version <major>.<minor>.
// <revision>" and then, with gflagSplashMode clear (the start-up never sets
// it), hides the shape, translates the captions and sets the caption to
// "Vx EFT - About" (each half translated). With the flag set the shape
// stays, the captions stay as designed and OK and System Info are hidden.
// System Info runs StartSysInfo (SysInfo.h) under the window's hourglass.
#pragma once

#include <string>

#include "platform/com/MemberTable.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/FormDispatchable.h"
#include "platform/registry/Registry.h"

namespace vx::eft {

inline constexpr const char* kSplashProgId = "EFT.frmSplash";

class frmSplash : public forms::Form, public forms::FormDispatchable<frmSplash> {
public:
    frmSplash() : forms::Form("frmSplash") {}

    // The automation interface: StartSysInfo; other names go to the form.
    static const com::MemberTable& Members();

    forms::CommandButton cmdSysInfo{this, "cmdSysInfo"};
    forms::CommandButton cmdOK{this, "cmdOK"};
    forms::Label lblVersion{this, "lblVersion"};
    forms::Label lblCompanyProduct{this, "lblCompanyProduct"};
    forms::Label lblWarning{this, "lblWarning"};
    forms::Image picIcon{this, "picIcon"};
    forms::Image picLogo{this, "picLogo"};
    forms::Shape Shape1{this, "Shape1"};

    // The shared system-information start (SysInfo.h).
    void StartSysInfo();
    // The shared registry reader (SysInfo.h).
    static bool GetKeyValue(registry::HKEY KeyRoot, const std::string& KeyName, const std::string& SubKeyRef,
                            std::string& KeyVal);

protected:
    void Design() override;
    void Form_Load() override;

private:
    void cmdOK_Click();
    void cmdSysInfo_Click();
};

} // namespace vx::eft
