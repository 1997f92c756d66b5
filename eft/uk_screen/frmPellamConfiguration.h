// frmPellamConfiguration.h - the settings window of the card terminal's
// card-not-present web service ("Customer Not Present Configuration") and
// the record of its thirteen settings.
//
// Exports: PellamSettings, frmPellamConfiguration.
//
// Model. The window shows the web-service values of gLocalSettings (loaded
// at start-up in mode 12; empty otherwise) on two tabs: the local settings
// (XML version, host, namespace, GUID, merchant data, account identifier,
// refund password shown as "*", account number, test or live) and the four
// service addresses. OK checks that every field is filled (a field of blanks
// counts as empty; the first empty one gets its message and the focus, and
// nothing is stored), copies the fields untrimmed into gLocalSettings, and,
// when an XML version is chosen, writes the thirteen values under the
// add-in's key and closes. Cancel closes and stores nothing. The account
// identifier is the web service's own ("PellamWebAccountID"), apart from
// the card terminal's "PellamAccountID". The refund password is stored as
// typed, as the start-up loads it and the refund request sends it; it is
// never logged. The result of each registry write is not looked at.
//
// Failures: a failure of the load or of OK shows the error box (no procedure
// name, statement 0) and the window stays open.
#pragma once

#include <string>

#include "platform/forms/Controls.h"
#include "platform/com/MemberTable.h"
#include "platform/forms/Form.h"
#include "platform/forms/FormDispatchable.h"

namespace vx::eft {

// The thirteen settings of the web service, in the record's order; all text.
struct PellamSettings {
    std::string strPellamWebAdd;
    std::string strPellamHost;
    std::string strPellamMhData;
    std::string strPellamAccountID;
    std::string strPellamGUID;
    std::string strPellamRefundPw;
    std::string strPellamAccountNo;
    std::string strPellamSettings;       // "0" test, "1" live
    std::string strPellamXMLVersion;     // "0" version 1, "1" version 2
    std::string strPellamLiveAuthorize;
    std::string strPellamLiveConfirm;
    std::string strPellamTestAuthorize;
    std::string strPellamTestConfirm;
};

// Made by ProgID, as the console's menu opens it.
inline constexpr const char* kPellamConfigurationProgId = "EFT.frmPellamConfiguration";

class frmPellamConfiguration : public forms::Form, public forms::FormDispatchable<frmPellamConfiguration> {
public:
    frmPellamConfiguration();
    static const com::MemberTable& Members();

    forms::TabControl tabConfiguration{this, "tabConfiguration"};
    // First tab.
    forms::Frame fraLocal{this, "fraLocal"};
    forms::Label lblXMLVersion{this, "lblXMLVersion"};
    forms::ComboBox cmbXMLVersion{this, "cmbXMLVersion"};
    forms::Label lblHost{this, "lblHost"};
    forms::TextBox txtHost{this, "txtHost"};
    forms::Label lblWebAdd{this, "lblWebAdd"};
    forms::TextBox txtWebAdd{this, "txtWebAdd"};
    forms::Label lblGUID{this, "lblGUID"};
    forms::TextBox txtGUID{this, "txtGUID"};
    forms::Label lblMerchantData{this, "lblMerchantData"};
    forms::TextBox txtMerchantData{this, "txtMerchantData"};
    forms::Label lblAccountId{this, "lblAccountId"};
    forms::TextBox txtAccountId{this, "txtAccountId"};
    forms::Label lblRefundPw{this, "lblRefundPw"};
    forms::TextBox txtRefundPw{this, "txtRefundPw"};
    forms::Label lblAccountNo{this, "lblAccountNo"};
    forms::TextBox txtAccountNo{this, "txtAccountNo"};
    forms::Label lblEnvironment{this, "lblEnvironment"};
    forms::ControlArray<forms::OptionButton> optSettings{this, "optSettings", {0, 1}};
    forms::ControlArray<forms::Label> lblHint{this, "lblHint", {0, 1}};
    // Second tab.
    forms::Frame fraLive{this, "fraLive"};
    forms::Label lblLiveAuthorize{this, "lblLiveAuthorize"};
    forms::TextBox txtLiveAuthorize{this, "txtLiveAuthorize"};
    forms::Label lblLiveConfirm{this, "lblLiveConfirm"};
    forms::TextBox txtLiveConfirm{this, "txtLiveConfirm"};
    forms::Frame fraTest{this, "fraTest"};
    forms::Label lblTestAuthorize{this, "lblTestAuthorize"};
    forms::TextBox txtTestAuthorize{this, "txtTestAuthorize"};
    forms::Label lblTestConfirm{this, "lblTestConfirm"};
    forms::TextBox txtTestConfirm{this, "txtTestConfirm"};
    forms::CommandButton cmdok{this, "cmdok"};
    forms::CommandButton cmdCancel{this, "cmdCancel"};

    // Fills the controls from gLocalSettings.
    void LoadLocalSettingInRespFields();
    // Copies the controls into gLocalSettings; False (after its message)
    // when no XML version is chosen.
    bool LoadLocalSettingFromRespFields();
    // True when every field is filled; else the first empty one's message
    // and the focus on it.
    bool ValidateRespFields();
    void cmdok_Click();
    void cmdCancel_Click();

protected:
    void Design() override;
    void Form_Load() override;

private:
    // The focus on `control`, showing its tab first.
    void FocusOn(forms::Control& control);
};

} // namespace vx::eft
