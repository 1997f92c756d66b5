// frmVoucherVerfication.h - the voucher verification dialog: asks for the
// number of the voucher a customer pays with, finds it in the host database
// and lets the host validate it for the tender in hand.
//
// Exports: frmVoucherVerfication, kVoucherVerificationProgId.
//
// Model. The tender screen's voucher check creates the dialog by its name,
// calls SetData (tender text, amount, voucher text) and shows it modally,
// possibly several times for one tender; it reads the outcome from the host
// tender (VoucherNumber, AmountIn, AmountOut) and the session's Status.Code.
// Validate looks the number up with the prepared gcmdCheckVoucherExists
// (only vouchers not yet expired are found; the identifier is 0 otherwise)
// and has the host validate that identifier: ValidateVoucher on a newer host,
// VerifyVoucher on others. The host's status codes by version:
//   not found 333 / 331, insufficient balance 334 / 332, expired 909.
// Errors are reported through msgError with an empty procedure name and
// statement 0; Validate then answers False and the dialog stays open.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/MemberTable.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/FormDispatchable.h"
#include "platform/vb/Currency.h"

namespace vx::eft {

inline constexpr const char* kVoucherVerificationProgId = "EFT.frmVoucherVerfication";

class frmVoucherVerfication : public forms::Form, public forms::FormDispatchable<frmVoucherVerfication> {
public:
    frmVoucherVerfication();

    // The automation face: SetData and Validate, then the form's own members
    // and controls.
    static const com::MemberTable& Members();

    // Loads the form: lblTender shows `tenderText`, lblAmount `amount` in
    // the locale's currency format; a non-empty `voucherText` goes into the
    // box.
    void SetData(std::string& tenderText, vb::Currency& amount, std::string& voucherText);
    // Looks up the typed number (blanks around it removed) and has the host
    // validate it; answers True when the voucher is accepted, after the
    // operator's message or question otherwise. False on any error.
    bool Validate();

    forms::Label Label1{this, "Label1"};
    forms::Label lblTender{this, "lblTender"};
    forms::Label Label2{this, "Label2"};
    forms::Label lblAmount{this, "lblAmount"};
    forms::Label Label3{this, "Label3"};
    forms::TextBox txtVoucherNumber{this, "txtVoucherNumber"};
    forms::CommandButton cmdOK{this, "cmdOK"};
    forms::CommandButton cmdCancel{this, "cmdCancel"};

protected:
    void Design() override;

private:
    void cmdOK_Click();
    void cmdCancel_Click();
};

} // namespace vx::eft
