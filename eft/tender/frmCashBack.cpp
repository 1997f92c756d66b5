// frmCashBack.cpp - the cash-back dialog's design, its automation face, the
// box's validation and the OK and Cancel buttons.
#include "eft/tender/frmCashBack.h"

#include "eft/EftModule.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/tender/TenderState.h"
#include "platform/com/LateBinding.h"
#include "platform/vb/Format.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

// Asks for a cash-back amount and records the answer on both the host tender and its entry. Design
// wires the handlers, SetData fills the box, and one of the two buttons ends the dialog. Both
// buttons look up the entry of gobjTender, so the tender and its entry must exist before the
// dialog is shown. An error skips the Unload but does not undo what was already written.
com::ClassInfo DescribeCashBack() {
    return DescribeForm<frmCashBack>(kCashBackProgId, "{b9963b36-0608-4dac-84fd-b61a8867fe5b}");
}

VX_EFT_CLASS(DescribeCashBack);

} // namespace

frmCashBack::frmCashBack() : forms::Form("frmCashBack") {}

const com::MemberTable& frmCashBack::Members() {
    static const com::MemberTable table =
        com::MemberTableBuilder<frmCashBack>("frmCashBack").Method("SetData", &frmCashBack::SetData).Build();
    return table;
}

void frmCashBack::Design() {
    Caption("EFT Cash Back");
    Width(4320);
    Height(1770);
    lblCashBack.Caption("Cash &Back Amount:");
    lblCashBack.Move(120, 180, 1695, 255);
    txtCashBack.Text("");
    txtCashBack.Move(1920, 120, 2175, 315);
    cmdOK.Caption("&OK");
    cmdOK.Move(1680, 720, 1095, 375);
    cmdCancel.Caption("&Cancel");
    cmdCancel.Move(2940, 720, 1095, 375);
    // Cancel can be pressed while a box refuses to be left.
    cmdCancel.CausesValidation(false);

    cmdOK.Click = [this] { cmdOK_Click(); };
    cmdCancel.Click = [this] { cmdCancel_Click(); };
    txtCashBack.Validate = [this](int& Cancel) { txtCashBack_Validate(Cancel); };
}

// The box gets formatted currency text, which VB's IsNumeric and CCur both accept, so an untouched
// starting amount passes validation and converts back.
void frmCashBack::SetData(vb::Currency& amount) { txtCashBack.Text(vb::FormatCurrency(vb::Variant(amount))); }

void frmCashBack::txtCashBack_Validate(int& Cancel) {
    // A non-zero Cancel keeps the focus in the box; empty text is not numeric either, so it is
    // refused too.
    if (!vb::IsNumeric(vb::Variant(txtCashBack.Text()))) Cancel = 1;
}

void frmCashBack::cmdOK_Click() {
    try {
        const auto entry = TenderEntryOf(gobjTender);
        entry->curCashBack = vb::CCur(vb::Variant(txtCashBack.Text()));
        // An older host is given no CashBackAmount; there the amount is kept only in the entry's
        // curCashBack.
        if (NewerHost()) {
            com::Call(gobjTender, "ForceValidation");
            com::Let(gobjTender, "CashBackAmount", vb::Variant(entry->curCashBack));
        } else {
            com::Let(gobjTender, "ValidationState", 11);
        }
        // Set after the other writes, so an error in one of them does not leave a fresh yes on the
        // tender.
        com::Let(gobjTender, "EDCProcessed", true);
        forms::Unload(*this);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmCashBack::cmdCancel_Click() {
    try {
        txtCashBack.Text("0");
        // Written before the entry lookup, so the tender is already marked as declined if that
        // lookup raises.
        com::Let(gobjTender, "EDCProcessed", false);
        TenderEntryOf(gobjTender)->curCashBack = vb::Currency();
        forms::Unload(*this);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

} // namespace vx::eft
