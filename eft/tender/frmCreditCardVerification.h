// frmCreditCardVerification.h - the card verification dialog: the cashier
// records a card by hand (card number, expiry as mmyy, an approval code got
// by other means) when a tender is not authorised electronically; a card
// swiped on a keyboard card reader fills the number and expiry by itself.
//
// Exports: frmCreditCardVerification, kCardVerificationProgId.
//
// Model. The tender screen's verification procedures create the dialog by
// its name, call SetData (tender text, amount, caption) and show it
// modally; they read the outcome from gobjTender's AccountNumber, which OK
// fills and Cancel empties. The dialog writes the host tender (AccountNumber,
// AccountExpiration) and its entry in gcolTenderEntries (strApprovalCode,
// curCashBack 0).
// A keyboard swipe is read from the key presses that reach cmdOK while the
// card-reader type (gintMSRType) is KeyboardPassThrough, as ISO/IEC 7813
// track 2 text: ";" PAN "=" YYMM further data "?". mintSwipeState is
// HadStartSentinel after ";" and DataRead after "?" (enmCardReadState).
// The expiry box cannot be left with a text that is not a usable expiry of
// this or a later month. Errors are reported through msgError with an empty
// procedure name and statement 0; the dialog stays open.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/MemberTable.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/FormDispatchable.h"
#include "platform/vb/Currency.h"

namespace vx::eft {

inline constexpr const char* kCardVerificationProgId = "EFT.frmCreditCardVerification";

class frmCreditCardVerification : public forms::Form, public forms::FormDispatchable<frmCreditCardVerification> {
public:
    frmCreditCardVerification();

    // The automation face: SetData, then the form's own members and controls.
    static const com::MemberTable& Members();

    // Loads the form; a non-empty `caption` becomes the window caption,
    // lblTender shows `tenderText`, lblAmount `amount` in the locale's
    // currency format; no swipe is in progress afterwards.
    void SetData(std::string& tenderText, vb::Currency& amount, std::string& caption);

    forms::Label Label1{this, "Label1"};
    forms::Label lblTender{this, "lblTender"};
    forms::Label Label2{this, "Label2"};
    forms::Label lblAmount{this, "lblAmount"};
    forms::Label Label3{this, "Label3"};
    forms::TextBox txtAccountNumber{this, "txtAccountNumber"};
    forms::Label Label4{this, "Label4"};
    forms::TextBox txtExpiryDate{this, "txtExpiryDate"};
    forms::Label Label5{this, "Label5"};
    forms::TextBox txtApprovalCode{this, "txtApprovalCode"};
    forms::CommandButton cmdOK{this, "cmdOK"};
    forms::CommandButton cmdCancel{this, "cmdCancel"};
    forms::TextBox txtRaw{this, "txtRaw"};
    forms::DTPicker DTPicker1{this, "DTPicker1"};

    // Form-level state: how far a keyboard swipe has been read.
    std::int16_t mintSwipeState = 0;

protected:
    void Design() override;
    void Form_Load() override;
    void Form_GotFocus() override;

private:
    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdOK_KeyPress(int& KeyAscii);
    void txtExpiryDate_LostFocus();
    void txtExpiryDate_Validate(int& Cancel);
    // True when `text` (trimmed) is an expiry this dialog accepts now;
    // shows the refusal message itself where one is due.
    bool ExpiryStands(const std::string& text);
};

} // namespace vx::eft
