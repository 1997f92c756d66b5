// frmICVerifyConfiguration.h - the ICVerify configuration window
// ("EFT.frmICVerifyConfiguration"): the till's default request folder, the
// split of requests into per-card-type folders, the signature pad script,
// and the installation of the ICVerify receipt template.
//
// Exports: frmICVerifyConfiguration, kICVerifyConfigurationProgId,
// kICVerifyReceiptDummyName, kICVerifyReceiptName.
//
// Model. Shown modally by the console's ICVerify menu; it works on
// gobjICVerifyExch and gobjICVerifyConfig. Each load makes a new pad driver
// and shows the till's "ICVerify Request Dir". OK checks the folder, copies
// the values into the exchange object, runs the chosen script step unless
// "Not In Use" is chosen (a failing step selects "Not In Use" and saves
// nothing), then stores in this order: the node (provider 0's Options), the
// till's "ICVerify Request Dir", and the host's installed receipt template
// (the add-in's source with "SessionVariable1" resolved to the till's
// "Session Variable"). After the template it reports the update, rebuilds
// the console's status bar when the split is on, and closes; a failed
// template leaves the window open with the first two stored.
#pragma once

#include "eft/us/clsORLSigCap.h"
#include "platform/com/MemberTable.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/FormDispatchable.h"
#include "platform/vb/ObjectRef.h"

namespace vx::eft {

inline constexpr const char* kICVerifyConfigurationProgId = "EFT.frmICVerifyConfiguration";
// The template source in the add-in's folder and the host's installed copy.
inline constexpr const char* kICVerifyReceiptDummyName = "Dummy - ICVerify 40 col Receipt.xml";
inline constexpr const char* kICVerifyReceiptName = "ICVerify 40 col Receipt.xml";

class frmICVerifyConfiguration : public forms::Form, public forms::FormDispatchable<frmICVerifyConfiguration> {
public:
    frmICVerifyConfiguration();
    ~frmICVerifyConfiguration() override;
    static const com::MemberTable& Members();

    forms::TabControl tabConfiguration{this, "tabConfiguration"};
    forms::Label lblPath{this, "lblPath"};
    forms::TextBox txtPath{this, "txtPath"};
    forms::CheckBox chkIndividualDirectory{this, "chkIndividualDirectory"};
    forms::Label lblMerchantMessage{this, "lblMerchantMessage"};
    forms::Label lblNote{this, "lblNote"};
    forms::Label lblNoteText{this, "lblNoteText"};
    forms::Label lblScript{this, "lblScript"};
    forms::ComboBox cmbScript{this, "cmbScript"};
    forms::CommandButton cmdOk{this, "cmdOk"};
    forms::CommandButton cmdCancel{this, "cmdCancel"};
    forms::CommandButton cmdHelp{this, "cmdHelp"};

protected:
    void Design() override;
    void Form_Load() override;

private:
    void LoadSettings();
    bool ValidateInput();
    bool InstallScript();
    bool InstallReceiptTemplate();
    void chkIndividualDirectory_Click();
    void txtPath_Validate(int& Cancel);
    void cmdOK_Click();
    void cmdCancel_Click();

    vb::Ref<clsORLSigCap> m_objSigCap;
};

} // namespace vx::eft
