// frmPCChargeConfiguration.h - the PC Charge configuration window
// ("EFT.frmPCChargeConfiguration"): the PC Charge folder, the credit and
// debit processors with their merchant numbers, the till's PC Charge user
// and the signature pad script.
//
// Exports: frmPCChargeConfiguration, kPCChargeConfigurationProgId.
//
// Model. Shown modally by the console's provider menu on a till whose
// provider is PC Charge; it works on gobjPCChargeExch and gobjPCChargeConfig
// (the debit merchant number is the configuration record's). Each load
// makes a new pad driver, kept with the window's data after it closes, and
// fills the boxes from the exchange object. OK checks the fields in order,
// copies them into the exchange object, runs the chosen script step unless
// "Not In Use" is chosen (a failing step selects "Not In Use" and saves
// nothing), writes the coded user to "PCChargeUser" of the add-in key, stores
// the document as provider 1's Options and closes. Failures go to the error
// box and leave the window open.
#pragma once

#include "eft/us/clsORLSigCap.h"
#include "platform/com/MemberTable.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/FormDispatchable.h"
#include "platform/vb/ObjectRef.h"

namespace vx::eft {

inline constexpr const char* kPCChargeConfigurationProgId = "EFT.frmPCChargeConfiguration";

class frmPCChargeConfiguration : public forms::Form, public forms::FormDispatchable<frmPCChargeConfiguration> {
public:
    frmPCChargeConfiguration();
    ~frmPCChargeConfiguration() override;
    static const com::MemberTable& Members();

    forms::TabControl tabConfiguration{this, "tabConfiguration"};
    forms::Label lblPath{this, "lblPath"};
    forms::TextBox txtPCChargePath{this, "txtPCChargePath"};
    forms::Frame fraCreditCard{this, "fraCreditCard"};
    forms::Label lblCreditCardCompany{this, "lblCreditCardCompany"};
    forms::ComboBox cmbCreditCardCompany1{this, "cmbCreditCardCompany1"};
    forms::Label lblCCMerchantNo{this, "lblCCMerchantNo"};
    forms::TextBox txtCCMerchantNo1{this, "txtCCMerchantNo1"};
    forms::Frame fraDebitCard{this, "fraDebitCard"};
    forms::Label lblDebitCardCompany{this, "lblDebitCardCompany"};
    forms::ComboBox cmbDebitCardCompany1{this, "cmbDebitCardCompany1"};
    forms::Label lblDCMerchantNo{this, "lblDCMerchantNo"};
    forms::TextBox txtDCMerchantNo1{this, "txtDCMerchantNo1"};
    forms::Label lblUser{this, "lblUser"};
    forms::TextBox txtUser{this, "txtUser"};
    forms::Label lblScript{this, "lblScript"};
    forms::ComboBox cmbScript{this, "cmbScript"};
    forms::CommandButton cmdOK{this, "cmdOK"};
    forms::CommandButton cmdCancel{this, "cmdCancel"};
    forms::CommandButton cmdHelp{this, "cmdHelp"};

protected:
    void Design() override;
    void Form_Load() override;

private:
    void LoadSettings();
    bool ValidateSettings();
    bool InstallScript();
    void cmdOK_Click();
    void cmdCancel_Click();

    vb::Ref<clsORLSigCap> pad_;
};

} // namespace vx::eft
