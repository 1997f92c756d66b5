// frmConfigurationGlobal.h - the console's window for the store-wide
// settings ("EFT.frmConfigurationGlobal", "Vx EFT Global Configuration"):
// the settings row of VxEFT_Settings as gConfiguration holds it, the two
// synchronisation options of the UK card configuration, the card-number
// mask, the per-register options grid and the reprint lines.
//
// Exports: frmConfigurationGlobal, kConfigurationGlobalProgId.
//
// Model. The main window's options menu shows it modally. Load arranges the
// four tabs and the boxes for the till's provider value, host flavour and
// device type as they stand at that moment, lays out the register grid
// (RegisterOptions) and copies gConfiguration into the boxes; it does not
// read the settings row. A tab is switched off through TabEnabled (it stays
// in view, greyed, and cannot be opened). OK stores the UK synchronisation
// options (provider 5's row of VxEFT_ProjectConfiguration, by parameters),
// the register rows, then gConfiguration and the settings row through the
// prepared command with its 31 parameters set by name, shows the restart
// message, closes and lets the main window adjust its settlement button.
// The save is not one transaction: what a failing step leaves is what the
// steps before it stored. Cancel stores nothing. Help sends F1 (help topic
// 5).
//
// Failures: loading and saving show a run-time error in the error box (no
// procedure name, statement 0); after a failure while saving the window
// stays open with the operator's input.
#pragma once

#include <string>

#include "eft/console/RegisterOptions.h"
#include "platform/com/MemberTable.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/FormDispatchable.h"
#include "platform/forms/Grid.h"

namespace vx::eft {

inline constexpr const char* kConfigurationGlobalProgId = "EFT.frmConfigurationGlobal";

class frmConfigurationGlobal : public forms::Form, public forms::FormDispatchable<frmConfigurationGlobal> {
public:
    frmConfigurationGlobal() : forms::Form("frmConfigurationGlobal") {}
    static const com::MemberTable& Members();

    // Tabs: 0 Options, 1 Mask, 2 Register, 3 Receipt.
    forms::TabControl tabConfiguration{this, "tabConfiguration"};
    forms::Frame fraOptions{this, "fraOptions"};
    forms::CheckBox chkCashBack{this, "chkCashBack"};
    forms::CheckBox chkGratuity{this, "chkGratuity"};
    forms::CheckBox chkPrintICCDebugInfo{this, "chkPrintICCDebugInfo"};
    forms::CheckBox chkUseVeRovuda{this, "chkUseVeRovuda"};
    forms::CheckBox chkVxC{this, "chkVxC"};
    forms::CheckBox chkIgnoreAddress{this, "chkIgnoreAddress"};
    forms::Frame fraGlobalSettings{this, "fraGlobalSettings"};
    forms::Label Label1{this, "Label1"};
    forms::TextBox txtReceiptName{this, "txtReceiptName"};
    forms::Frame fraMaxUser{this, "fraMaxUser"};
    forms::Label lblAccountNumber{this, "lblAccountNumber", 0};
    forms::TextBox txtMaximumNoOfUsers{this, "txtMaximumNoOfUsers"};

    forms::Frame fraMask{this, "fraMask"};
    forms::CheckBox chkMask6and4{this, "chkMask6and4"};
    forms::Frame fraCustomMask{this, "fraCustomMask"};
    forms::TextBox txtCardNumberMask{this, "txtCardNumberMask"};
    forms::Label lblLegend0{this, "lblLegend", 0};
    forms::Label lblLegend1{this, "lblLegend", 1};
    forms::Label lblLegend2{this, "lblLegend", 2};
    forms::Label lblExample{this, "lblExample"};
    forms::Label lblMaskString{this, "lblMaskString"};
    forms::Label lblCardNumber{this, "lblCardNumber"};
    forms::Label lblDisplayedAs{this, "lblDisplayedAs"};
    forms::Label lblMaskStringValue{this, "lblMaskStringValue"};
    forms::Label lblCardNumberValue{this, "lblCardNumberValue"};
    forms::Label lblDisplayedAsValue{this, "lblDisplayedAsValue"};

    forms::Frame fraRegister{this, "fraRegister"};
    forms::Grid grdOptions{this, "grdOptions"};
    forms::Label lblMOTS{this, "lblMOTS"};
    forms::Label lblPCR{this, "lblPCR"};
    forms::Label lblAPR{this, "lblAPR"};
    forms::Label lblAVS{this, "lblAVS"};
    forms::Label lblCV2{this, "lblCV2"};
    forms::Label lblCCSCNP{this, "lblCCSCNP"};
    forms::Label lblPrinter1{this, "lblPrinter1"};
    forms::Label lblPrinter2{this, "lblPrinter2"};
    forms::Label lblEComm{this, "lblEComm"};

    forms::Frame frmReceipt{this, "frmReceipt"};
    forms::Label Label2{this, "Label2"};
    forms::Label lblFields2{this, "lblFields", 2};
    forms::Label lblFields3{this, "lblFields", 3};
    forms::TextBox txtFooterLine0{this, "txtFooterLine", 0};
    forms::TextBox txtFooterLine1{this, "txtFooterLine", 1};
    forms::TextBox txtFooterLine2{this, "txtFooterLine", 2};
    forms::TextBox txtFooterLine3{this, "txtFooterLine", 3};
    forms::TextBox txtFooterLine4{this, "txtFooterLine", 4};
    forms::TextBox txtCreditCardLine0{this, "txtCreditCardLine", 0};
    forms::TextBox txtCreditCardLine1{this, "txtCreditCardLine", 1};

    forms::CommandButton cmdOk{this, "cmdOk"};
    forms::CommandButton cmdCancel{this, "cmdCancel"};
    forms::CommandButton cmdHelp{this, "cmdHelp"};

    RegisterOptions registerOptions{grdOptions, lblAPR, lblCCSCNP};

    // Copies gConfiguration into the boxes.
    void LoadGlobalSettingInRespFields();
    // Sets chkVxC and chkIgnoreAddress from gobjVxCCConfig.
    void LoadVxCCOptions();
    // Stores `options` as provider 5's row of VxEFT_ProjectConfiguration.
    void SaveProviderOptions(const std::string& options);

protected:
    void Design() override;
    void Form_Load() override;

private:
    enum Tab { kOptions = 0, kMask = 1, kRegister = 2, kReceipt = 3 };
    void Arrange();
    void cmdOk_Click();
    void chkVxC_Click();
    void chkUseVeRovuda_Click();
    void txtCardNumberMask_KeyPress(int& KeyAscii);
    void txtMaximumNoOfUsers_KeyPress(int& KeyAscii);
    forms::TextBox& FooterLine(int i);
    forms::TextBox& CreditCardLine(int i);
};

} // namespace vx::eft
