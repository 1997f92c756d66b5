// frmQuorvelUKPopup.h - the placeholder popup of the second UK card company
// ("EFT.frmQuorvelUKPopup"): a captioned form with a text input and an OPOS
// printer control. It offers no authorisation entry, so its program type
// cannot authorise.
//
// Exports: frmQuorvelUKPopup, kQuorvelUKPopupProgId.
#pragma once

#include "platform/com/MemberTable.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/FormDispatchable.h"
#include "platform/opos/OPOSPOSPrinter.h"

namespace vx::eft {

inline constexpr const char* kQuorvelUKPopupProgId = "EFT.frmQuorvelUKPopup";

class frmQuorvelUKPopup : public forms::Form, public forms::FormDispatchable<frmQuorvelUKPopup> {
public:
    frmQuorvelUKPopup();
    // No members of its own: every name goes to the form's face.
    static const com::MemberTable& Members();
    // Translates the captions, nothing more.
    void Form_Load() override;

    forms::TextBox TDBText1{this, "TDBText1"};
    opos::OPOSPOSPrinter OPOSPOSPrinter1;

protected:
    void Design() override;
};

} // namespace vx::eft
