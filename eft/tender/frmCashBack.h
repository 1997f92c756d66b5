// frmCashBack.h - the cash-back dialog: asks the cashier for the cash-back
// amount of one card tender just before the tender screen sends it for
// electronic authorisation.
//
// Exports: frmCashBack, kCashBackProgId.
//
// Model. The tender screen creates the dialog by its name, calls SetData
// with the starting amount (always 0) and shows it modally. The dialog works
// on gobjTender and its entry in gcolTenderEntries (TenderState.h): OK
// writes the amount into the entry's curCashBack, marks the host tender
// (ForceValidation and CashBackAmount on a newer host, ValidationState 11
// otherwise) and sets its EDCProcessed, which the screen reads as the
// dialog's answer; Cancel clears both. The box cannot be left while its text
// is not a number. Errors are reported through msgError with an empty
// procedure name and statement 0; the dialog then stays open.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/MemberTable.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/FormDispatchable.h"
#include "platform/vb/Currency.h"

namespace vx::eft {

inline constexpr const char* kCashBackProgId = "EFT.frmCashBack";

class frmCashBack : public forms::Form, public forms::FormDispatchable<frmCashBack> {
public:
    frmCashBack();

    // The automation face: SetData, then the form's own members and controls.
    static const com::MemberTable& Members();

    // Shows `amount` in the box in the locale's currency format (loads the
    // form). Raises nothing of its own.
    void SetData(vb::Currency& amount);

    forms::Label lblCashBack{this, "lblCashBack"};
    forms::TextBox txtCashBack{this, "txtCashBack"};
    forms::CommandButton cmdOK{this, "cmdOK"};
    forms::CommandButton cmdCancel{this, "cmdCancel"};

protected:
    void Design() override;

private:
    void cmdOK_Click();
    void cmdCancel_Click();
    void txtCashBack_Validate(int& Cancel);
};

} // namespace vx::eft
