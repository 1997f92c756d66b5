// frmCorvaneConfiguration.h - the window of the New Zealand provider's three
// POS identification texts ("EFTPOS Configuration").
//
// Exports: frmCorvaneConfiguration.
//
// Model. The window shows gCorvaneSettings; OK checks that each text is
// filled (blanks count as empty; the first empty one gets its message and
// the focus, and nothing is stored), copies the texts untrimmed into
// gCorvaneSettings and the add-in's in-memory copies, writes the three
// registry values under the add-in's key and closes. Cancel closes and
// stores nothing. Help does nothing. A refused registry write shows the
// error box and the window stays open.
//
// Failures: a failure of the load or of OK shows the error box (no procedure
// name) and the window stays open.
#pragma once

#include "platform/forms/Controls.h"
#include "platform/com/MemberTable.h"
#include "platform/forms/Form.h"
#include "platform/forms/FormDispatchable.h"

namespace vx::eft {

// Made by ProgID, as the console's menu opens it.
inline constexpr const char* kCorvaneConfigurationProgId = "EFT.frmCorvaneConfiguration";

class frmCorvaneConfiguration : public forms::Form, public forms::FormDispatchable<frmCorvaneConfiguration> {
public:
    frmCorvaneConfiguration();
    static const com::MemberTable& Members();

    forms::TabControl tabConfiguration{this, "tabConfiguration"};
    forms::Frame fraLocal{this, "fraLocal"};
    forms::Label lblPOSHardware{this, "lblPOSHardware"};
    forms::TextBox txtPOSHardware{this, "txtPOSHardware"};
    forms::Label lblPOSSoftwareName{this, "lblPOSSoftwareName"};
    forms::TextBox txtPOSSoftwareName{this, "txtPOSSoftwareName"};
    forms::Label lblPOSSoftwareNumber{this, "lblPOSSoftwareNumber"};
    forms::TextBox txtPOSSoftwareNumber{this, "txtPOSSoftwareNumber"};
    forms::CommandButton cmdOk{this, "cmdOk"};
    forms::CommandButton cmdCancel{this, "cmdCancel"};
    forms::CommandButton cmdHelp{this, "cmdHelp"};

    // gCorvaneSettings into the text boxes.
    void LoadLocalSettingInRespFields();
    // The text boxes into gCorvaneSettings (and the add-in's copies).
    void LoadLocalSettingFromRespFields();
    void cmdOk_Click();
    void cmdCancel_Click();

protected:
    void Design() override;
    void Form_Load() override;
};

} // namespace vx::eft
