// frmVoucherVerfication.cpp - the voucher verification dialog's design, its
// automation face, the lookup and host validation, and the OK and Cancel
// buttons.
#include "eft/tender/frmVoucherVerfication.h"

#include "eft/EftModule.h"
#include "eft/data/PreparedCommands.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/data/modSessionStartup.h"
#include "eft/tender/TenderState.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/MsgBox.h"
#include "platform/vb/Format.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

// Lays out a small modal dialog and turns the number typed into it into a decision by the host.
// SetData puts the tender text, amount and voucher text into the controls, and Validate reads
// number and amount back from there, so the controls are the form's only store. OK runs Validate
// and unloads the form on acceptance or on a too-small balance; Cancel restores the tender's
// amount and unloads. The buttons and Validate share gobjTender and gobjSession, and the host's
// answer travels in the session's Status, which must stay untouched between Validate and the check
// in cmdOK_Click.
constexpr std::int32_t kExpired = 909;

com::ClassInfo DescribeVoucherVerification() {
    return DescribeForm<frmVoucherVerfication>(kVoucherVerificationProgId, "{426653ba-2af0-4682-b358-92d9572f4c30}");
}

VX_EFT_CLASS(DescribeVoucherVerification);

// The version is asked at each call, so both codes follow the host in use: 333 and 334 on a newer
// host, 331 and 332 on others.
std::int32_t NotFoundCode() { return NewerHost() ? 333 : 331; }
std::int32_t InsufficientCode() { return NewerHost() ? 334 : 332; }

vb::ObjectRef SessionStatus() { return com::Get(gobjSession, "Status").GetObject(); }

} // namespace

frmVoucherVerfication::frmVoucherVerfication() : forms::Form("frmVoucherVerfication") {}

const com::MemberTable& frmVoucherVerfication::Members() {
    static const com::MemberTable table = com::MemberTableBuilder<frmVoucherVerfication>("frmVoucherVerfication")
                                              .Method("SetData", &frmVoucherVerfication::SetData)
                                              .Method("Validate", &frmVoucherVerfication::Validate)
                                              .Build();
    return table;
}

void frmVoucherVerfication::Design() {
    Caption("Voucher Verification");
    Width(4785);
    Height(2100);
    Label1.Caption("Tender:");
    Label1.Move(120, 120, 1455, 255);
    lblTender.Move(1680, 120, 2835, 255);
    Label2.Caption("Amount:");
    Label2.Move(120, 420, 1455, 255);
    lblAmount.Move(1680, 420, 2835, 255);
    Label3.Caption("&Voucher Number:");
    Label3.Move(120, 780, 1455, 255);
    txtVoucherNumber.Text("");
    txtVoucherNumber.Move(1680, 720, 2835, 315);
    cmdOK.Caption("&OK");
    cmdOK.Move(2160, 1200, 1095, 375);
    cmdCancel.Caption("&Cancel");
    cmdCancel.Move(3420, 1200, 1095, 375);

    // The handlers capture the form itself, which is sound because the buttons are its members and
    // go away with it.
    cmdOK.Click = [this] { cmdOK_Click(); };
    cmdCancel.Click = [this] { cmdCancel_Click(); };
}

void frmVoucherVerfication::SetData(std::string& tenderText, vb::Currency& amount, std::string& voucherText) {
    try {
        lblTender.Caption(tenderText);
        // Validate parses this caption back into a currency value, so the text must stay readable
        // to CCur; digits the format drops are not part of the lookup.
        lblAmount.Caption(vb::FormatCurrency(vb::Variant(amount)));
        // An empty voucherText leaves the box as it is, so a number from an earlier SetData on the
        // same form stays.
        if (!voucherText.empty()) txtVoucherNumber.Text(voucherText);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

bool frmVoucherVerfication::Validate() {
    bool result = false;
    try {
        const vb::ObjectRef status = SessionStatus();
        // Clearing first keeps the answer to an earlier attempt from being taken for this one's.
        com::Call(status, "Clear");
        const std::string number = vb::Trim(txtVoucherNumber.Text());

        // The lookup finds only vouchers that have not expired; the host is
        // asked about identifier 0 otherwise and its answer decides.
        const vb::ObjectRef command(gcmdCheckVoucherExists);
        // The prepared command is shared and keeps its parameters between runs, so both are set
        // before each Execute.
        com::Let(com::Get(command, "Parameters", "Number").GetObject(), "Value", number);
        com::Let(com::Get(command, "Parameters", "Balance").GetObject(), "Value",
                 vb::Variant(vb::CCur(vb::Variant(lblAmount.Caption()))));
        const vb::ObjectRef rows = com::Call(command, "Execute").GetObject();
        std::int32_t id = 0;
        // At EOF there is no current row to read, so the field is touched only after this test. Of
        // several rows the first one counts.
        if (!vb::CBool(com::Get(rows, "EOF"))) id = vb::CLng(com::ValueOf(com::Get(rows, "Fields", "ID")));
        com::Call(rows, "Close");

        com::Call(gobjTender, NewerHost() ? "ValidateVoucher" : "VerifyVoucher", id);
        // The outcome comes from Status; what the host call itself returns is not used.
        if (vb::CBool(com::Get(status, "OK"))) return true;

        // A code matching none of the three cases gives False without a message.
        const std::int32_t code = vb::CLng(com::Get(status, "Code"));
        if (code == NotFoundCode()) {
            msgResponse("Voucher Number " + number +
                            " was not found in the database. Please enter a valid voucher number",
                        0);
        } else if (code == InsufficientCode()) {
            // The result stays False here, yet cmdOK_Click recognises this code and closes the
            // dialog.
            msgResponse("The indicated voucher has an insufficient balance of " +
                            vb::CStr(com::Get(status, "Parameter1")) + ". The tender amount will be changed",
                        0);
        } else if (code == kExpired) {
            // The question is not translated, as in the original.
            const int answer = forms::MsgBox("This voucher has expired.\r\nDo you wish to continue?", forms::vbYesNo,
                                             forms::App::Title());
            if (answer == forms::vbYes) {
                // The operator's Yes overrides the host's refusal, so the expired code is cleared
                // before True is answered.
                com::Call(status, "Clear");
                result = true;
            } else {
                // A No withdraws the voucher and its validations from the tender before the tender
                // itself is reset.
                com::Call(gobjTender, "ResetValidatedVoucher");
                com::Call(gobjTender, "ResetValidations");
                com::Call(gobjTender, "Reset");
            }
        }
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
        result = false;
    }
    return result;
}

void frmVoucherVerfication::cmdOK_Click() {
    try {
        if (txtVoucherNumber.Text().empty()) {
            msgResponse("Please enter a valid voucher number.", 0);
            // In VB, SetFocus on a control that is hidden or disabled raises an error, hence the
            // question first.
            if (txtVoucherNumber.CanTakeFocus()) txtVoucherNumber.SetFocus();
            return;
        }
        // Validate has to run before Status is read. On a host that is not newer, a refusal with
        // 332 closes the dialog, while 331 leaves it open for another number.
        const bool accepted = Validate();
        // Too little balance closes the dialog too: the tender screen cuts
        // the amount to the balance and opens it again.
        if (accepted || vb::CLng(com::Get(SessionStatus(), "Code")) == InsufficientCode()) forms::Unload(*this);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

// Unload comes last, so an error in an earlier step is reported while the dialog is still open.
// AmountOut gets the value of AmountIn before Reset is called.
void frmVoucherVerfication::cmdCancel_Click() {
    try {
        txtVoucherNumber.Text("");
        com::Let(gobjTender, "AmountOut", com::Get(gobjTender, "AmountIn"));
        com::Call(gobjTender, "Reset");
        com::Call(SessionStatus(), "Clear");
        forms::Unload(*this);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

} // namespace vx::eft
