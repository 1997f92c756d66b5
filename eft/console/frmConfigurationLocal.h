// frmConfigurationLocal.h - the console's local settings window
// ("EFT.frmConfigurationLocal"): the till's program type, card input device,
// EFT time-out, log switch, receipt printers, the provider's own values, the
// host session variables that carry the add-in's receipt texts and the
// receipt template installed for the provider.
//
// Exports: frmConfigurationLocal, kConfigurationLocalProgId.
//
// Model. The main window shows the one shared instance modally over itself.
// Loading fills the lists, sets the program list's position from
// gLocalSettings (which runs ShowProgramSettings) and copies the record into
// the boxes; then the session-variable number and list, and the tabs'
// switches. Switch A of a tab is its TabVisible, switch B its TabEnabled;
// loading sets A once, ShowProgramSettings sets B of the EFT Admin tab. The
// program type follows the list at once (gintProgramActivateValue); when
// the window closes without a complete save the record is put back as it was
// at opening, so the console keeps acting for the till's stored provider.
//
// The two EFT Admin password boxes open empty; an empty box on OK keeps the
// stored value (it is not written). The Spanish floors show with a comma
// before the hundredths and are read back with the comma as the decimal
// sign, only for type 7 (the only type that writes them); blank floors stay
// blank. The stored gift-voucher item is looked up only when it is a whole
// 32-bit number; any other text finds no item.
//
// Saving: fields into the record, the provider values of the chosen type
// (type 11 checked first), the host's custom buttons, the register's
// printers, the general values, the provider objects (8 to 11), "Session
// Variable", the session-variable slots and the receipt template (classic
// host), then the restart message and the window closes.
//
// Failures: loading, a program-type change and saving show the error box (no
// procedure name) and end that sequence; the window stays open. The template
// installation reports its failures in the error box and saving goes on.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "eft/data/modSessionStartup.h"
#include "eft/session/ctlLookup.h"
#include "platform/com/MemberTable.h"
#include "platform/forms/CommonControls.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/FormDispatchable.h"

namespace vx::eft {

inline constexpr const char* kConfigurationLocalProgId = "EFT.frmConfigurationLocal";

class frmConfigurationLocal : public forms::Form, public forms::FormDispatchable<frmConfigurationLocal> {
public:
    frmConfigurationLocal() : forms::Form("frmConfigurationLocal") {}

    // The automation interface: only the form's own members.
    static const com::MemberTable& Members();

    // Tabs of tabConfiguration.
    static constexpr int kTabEDC = 0;
    static constexpr int kTabEFTAdmin = 1;
    static constexpr int kTabSession = 2;
    static constexpr int kTabPrinter1 = 3;
    static constexpr int kTabPrinter2 = 4;

    forms::TabControl tabConfiguration{this, "tabConfiguration"};

    // EDC tab.
    forms::Label lblProgram{this, "lblProgram"};
    forms::ComboBox cmbProgram{this, "cmbProgram"};
    forms::Label lblDevice{this, "lblDevice"};
    forms::ComboBox cmbDevice{this, "cmbDevice"};
    forms::CheckBox chkPrepareLog{this, "chkPrepareLog"};
    forms::Frame fraEDCTimeOut{this, "fraEDCTimeOut"};
    forms::Label lblDeviceTimeOut{this, "lblDeviceTimeOut"};
    forms::TextBox txtDeviceTimeOut{this, "txtDeviceTimeOut"};
    forms::Frame fraAccountNumber{this, "fraAccountNumber"};
    forms::Label lblAccountNumber{this, "lblAccountNumber"};
    forms::TextBox txtAccountNumber{this, "txtAccountNumber"};
    forms::Frame fraTesselConfiguration{this, "fraTesselConfiguration"};
    forms::Label lblIPAddress{this, "lblIPAddress"};
    forms::TextBox txtIPAddress{this, "txtIPAddress"};
    forms::Label lblPortNo{this, "lblPortNo"};
    forms::TextBox txtPortNo{this, "txtPortNo"};
    forms::Frame fraKittockConfiguration{this, "fraKittockConfiguration"};
    forms::Label lblKittockIPAddress{this, "lblKittockIPAddress"};
    forms::TextBox txtKittockIPAddress{this, "txtKittockIPAddress"};
    forms::Label lblKittockPortNo{this, "lblKittockPortNo"};
    forms::TextBox txtKittockPortNo{this, "txtKittockPortNo"};
    forms::Frame fraPortwayConfiguration{this, "fraPortwayConfiguration"};
    forms::Label lblPortwayIPAddress{this, "lblPortwayIPAddress"};
    forms::TextBox txtPortwayIPAddress{this, "txtPortwayIPAddress"};
    forms::Label lblPortwayPortNo{this, "lblPortwayPortNo"};
    forms::TextBox txtPortwayPortNo{this, "txtPortwayPortNo"};
    forms::Frame fraVivoredConfiguration{this, "fraVivoredConfiguration"};
    forms::Label lblVivoredLocalFloor{this, "lblVivoredLocalFloor"};
    forms::TextBox txtVivoredLocalFloor{this, "txtVivoredLocalFloor"};
    forms::Label lblVivoredTotalFloor{this, "lblVivoredTotalFloor"};
    forms::TextBox txtVivoredTotalFloor{this, "txtVivoredTotalFloor"};
    forms::Frame fraDrovanSettings{this, "fraDrovanSettings"};
    forms::Label lblDrvWorkstation{this, "lblDrvWorkstation"};
    forms::TextBox txtDrvWorkstation{this, "txtDrvWorkstation"};
    forms::Label lblDrovanSubtenant{this, "lblDrovanSubtenant"};
    forms::TextBox txtDrovanSubtenant{this, "txtDrovanSubtenant"};
    forms::Label lblDrovanLineofBusiness{this, "lblDrovanLineofBusiness"};
    forms::TextBox txtDrovanLineofBusiness{this, "txtDrovanLineofBusiness"};
    forms::Frame fraGiftCardItem{this, "fraGiftCardItem"};
    forms::Label lblGiftCardItem{this, "lblGiftCardItem"};
    ctlLookup ctlGiftCardItem{this, "ctlGiftCardItem"};
    forms::CheckBox chkShwBlnce{this, "chkShwBlnce"};
    forms::Frame fraPellamConfiguration{this, "fraPellamConfiguration"};
    forms::Label lblPellamIPAdd{this, "lblPellamIPAdd"};
    forms::TextBox txtPellamIPAdd{this, "txtPellamIPAdd"};
    forms::Label lblPellamPortNo{this, "lblPellamPortNo"};
    forms::TextBox txtPellamPortNo{this, "txtPellamPortNo"};
    forms::Label lblPellamCNPPortNo{this, "lblPellamCNPPortNo"};
    forms::TextBox txtPellamCNPPortNo{this, "txtPellamCNPPortNo"};
    forms::Label lblPV3AccountID{this, "lblPV3AccountID"};
    forms::TextBox txtPV3AccountID{this, "txtPV3AccountID"};
    forms::Frame fraMPSB{this, "fraMPSB"};
    forms::Label lblMPSBIP{this, "lblMPSBIP"};
    forms::TextBox txtMPSBIP{this, "txtMPSBIP"};
    forms::Label lblMPSBPORT{this, "lblMPSBPORT"};
    forms::TextBox txtMPSBPORT{this, "txtMPSBPORT"};

    // EFT Admin tab.
    forms::Label lblDSN{this, "lblDSN"};
    forms::TextBox txtDSN{this, "txtDSN"};
    forms::Label lblUserName{this, "lblUserName"};
    forms::TextBox txtUserName{this, "txtUserName"};
    forms::Label lblPassword{this, "lblPassword"};
    forms::TextBox txtPassword{this, "txtPassword"};
    forms::Label lblAccUserName{this, "lblAccUserName"};
    forms::TextBox txtAccUserName{this, "txtAccUserName"};
    forms::Label lblAccUserPassWord{this, "lblAccUserPassWord"};
    forms::TextBox txtAccUserPassWord{this, "txtAccUserPassWord"};

    // Session variable tab.
    forms::Frame fraCmbSession{this, "fraCmbSession"};
    forms::Label lblSessionVariable{this, "lblSessionVariable"};
    forms::ComboBox cmbSessionVariable{this, "cmbSessionVariable"};
    forms::Frame fralvwSession{this, "fralvwSession"};
    forms::Label lblSessionList{this, "lblSessionList"};
    forms::ListView lvwSession{this, "lvwSession"};
    forms::CommandButton cmdUp{this, "cmdUp"};
    forms::CommandButton cmdDown{this, "cmdDown"};

    // Receipt printer tabs.
    forms::Label lblPrinterType{this, "lblPrinterType"};
    forms::ControlArray<forms::OptionButton> optType{this, "optType", {0, 1}};
    forms::Label lblOPOSPrinterName{this, "lblOPOSPrinterName"};
    forms::TextBox txtOPOSPrinterName{this, "txtOPOSPrinterName"};
    forms::Label lblPrinters{this, "lblPrinters"};
    forms::ComboBox cmbPrinters{this, "cmbPrinters"};
    forms::Label lblPrinterTypeRc2{this, "lblPrinterTypeRc2"};
    forms::ControlArray<forms::OptionButton> optTypeRc2{this, "optTypeRc2", {0, 1}};
    forms::Label lblOPOSPrinterNameRc2{this, "lblOPOSPrinterNameRc2"};
    forms::TextBox txtOPOSPrinterNameRc2{this, "txtOPOSPrinterNameRc2"};
    forms::Label lblPrintersRc2{this, "lblPrintersRc2"};
    forms::ComboBox cmbPrintersRc2{this, "cmbPrintersRc2"};

    forms::CommandButton cmdok{this, "cmdok"};
    forms::CommandButton cmdCancel{this, "cmdCancel"};
    forms::CommandButton cmdHelp{this, "cmdHelp"};

protected:
    void Design() override;
    void Form_Load() override;
    void Form_Unload(int& Cancel) override;

private:
    void PopulateProgramTypes();
    void PopulateDeviceTypes();
    void PopulateDeviceTypesStandard();
    void PopulateDeviceTypesUS();
    void PopulatePrinters();
    void LoadLocalSettingInRespFields();
    void LoadLocalSettingFromRespFields();
    void ShowProgramSettings();
    void SetDeviceChoices();
    void WriteProviderValues(int type);
    bool ValidateDrovanSettings();

    void cmbProgram_Click();
    void cmbDevice_Click();
    void optType_Click(forms::ControlArray<forms::OptionButton>& options, forms::TextBox& opos,
                       forms::ComboBox& windows);
    void txtDeviceTimeOut_KeyPress(int& KeyAscii);
    void txtDeviceTimeOut_Validate(int& Cancel);
    void txtDrvWorkstation_KeyPress(int& KeyAscii);
    void txtDrovanLineofBusiness_KeyPress(int& KeyAscii);
    void ctlGiftCardItem_Lookup();
    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdHelp_Click();

    // Session-variable slots and the receipt template.
    void LoadSessionVariableList();
    void MoveSessionVariable(int step);
    void SetVxSessionVariables();
    void InstallReceiptTemplate();

    bool loading_ = false;
    bool saved_ = false;
    LocalSettings openedWith_;
};

} // namespace vx::eft
