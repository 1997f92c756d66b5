// frmCheckVerification.h - the check verification dialog: collects the
// details of a customer's cheque for a check tender and has the host verify
// them.
//
// Exports: frmCheckVerification, kCheckVerificationProgId, BirthDateValid.
//
// Model. The tender screen's check verification creates the dialog by its
// name, calls SetData (the tender's host verification kind, its description
// and amount) and shows it modally; afterwards gobjTender's AccountNumber
// holds the entered account number when the cheque was accepted and is
// empty after a refusal or Cancel. The boxes are txtChkDetails(0) transit
// number, (1) account number, (2) check number, (3) driver's licence,
// (4) state and (5) birth date (ddmmyy), the last shown only on a newer host.
// Verification by kind: 0 accepts without the host, 1 and 2 ask the host,
// any other kind refuses. A host of version 1.1 or lower verifies with
// VerifyCheck and ValidationState 11; a newer host with ValidateCheckInfo and
// ValidateCheckPositiveNegative, its verdict and reason in the session's
// Status. Errors are reported through msgError with an empty procedure name
// and statement 0.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/MemberTable.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/FormDispatchable.h"
#include "platform/vb/Currency.h"
#include "platform/vb/Date.h"

namespace vx::eft {

inline constexpr const char* kCheckVerificationProgId = "EFT.frmCheckVerification";

// The birth-date rule of the dialog for `text` (blanks around it removed):
// empty is allowed (the birth date is optional); otherwise 5 characters
// (dmmyy) or 6 (ddmmyy), day, month and year each with a non-zero leading
// number, a month of 1 to 12 and a day that the month has. The two-digit
// year takes the century that puts the date on or before `today`.
bool BirthDateValid(const std::string& text, vb::Date today);

class frmCheckVerification : public forms::Form, public forms::FormDispatchable<frmCheckVerification> {
public:
    frmCheckVerification();

    // The automation face: SetData, then the form's own members and controls.
    static const com::MemberTable& Members();

    // Loads the form and keeps the verification kind `intMode`; lblTender
    // shows `strTender`, lblAmount `curAmount` in the locale's currency
    // format.
    void SetData(std::int16_t& intMode, std::string& strTender, vb::Currency& curAmount);

    forms::ControlArray<forms::Label> Label1{this, "Label1", {0, 1, 2, 3, 4, 5, 6, 7}};
    forms::Label lblTender{this, "lblTender"};
    forms::Label lblAmount{this, "lblAmount"};
    forms::ControlArray<forms::TextBox> txtChkDetails{this, "txtChkDetails", {0, 1, 2, 3, 4, 5}};
    forms::DTPicker DTPicker1{this, "DTPicker1"};
    forms::CommandButton cmdOK{this, "cmdOK"};
    forms::CommandButton cmdCancel{this, "cmdCancel"};

    // Form-level state: the tender's host verification kind.
    std::int16_t mintMode = 0;

protected:
    void Design() override;
    void Form_Load() override;

private:
    void cmdOK_Click();
    void cmdCancel_Click();
    void txtChkDetails_Validate(int Index, int& Cancel);
    // The host's verdict on the entered cheque; False on any error.
    bool Validate();
    // The tender's account number emptied and every box cleared.
    void Refuse();
};

} // namespace vx::eft
