// frmTender.h - the add-in's tender screen: the sale's host tenders in a
// grid where the cashier enters an amount per tender, the due, tendered and
// balance labels, the checks of each entered amount by tender kind, and the
// OK handling that authorises the card tenders and shows the posting screen.
//
// Exports: frmTender, the names of the forms it opens.
//
// Model. The tender hook keeps the host session in gobjSession, creates the
// screen by its name ("EFT.frmTender") and shows it modally (Show 1); every
// member name reaches the form's own face. Grid row r is the host's
// Transaction.Tenders(r): column 0 the tender's Key (hidden), column 1 its
// description, column 2 its amount (the only editable column). Every
// procedure fetches the host tender of its row afresh and keeps it in
// gobjTender (TenderState.h); the host objects are reached late-bound by
// member name. The totals are shown in the currency of the tender in hand.
// The dialogs the screen opens (cash-back, card, voucher and check
// verification, the currency calculator, the posting screen) and CardAuth
// are created by their names through the add-in's class registration and
// called late-bound: SetData with arguments by reference, then Show 1.
//
// Errors. A procedure that meets a run-time error reports it through
// msgError with an empty procedure name and statement 0 and returns its
// default answer; the screen stays open and the host tenders keep what was
// already written to them. Everything runs on the host's GUI thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/MemberTable.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/FormDispatchable.h"
#include "platform/forms/Grid.h"
#include "platform/vb/Currency.h"
#include "platform/vb/ObjectRef.h"

namespace vx::eft {

inline constexpr const char* kTenderScreenProgId = "EFT.frmTender";

// The forms the tender screen opens, by their registered names.
inline constexpr const char* kCashBackForm = "EFT.frmCashBack";
inline constexpr const char* kCardVerificationForm = "EFT.frmCreditCardVerification";
inline constexpr const char* kVoucherVerificationForm = "EFT.frmVoucherVerfication";
inline constexpr const char* kCheckVerificationForm = "EFT.frmCheckVerification";
inline constexpr const char* kCalculatorForm = "EFT.frmDenominations";
inline constexpr const char* kPostingForm = "EFT.frmPostTender";

class frmTender : public forms::Form, public forms::FormDispatchable<frmTender> {
public:
    frmTender();

    // The automation face: the form's own members and controls (the class
    // adds none of its own).
    static const com::MemberTable& Members();

    forms::Label Label1{this, "Label1"};
    forms::Grid grdTenderType{this, "grdTenderType"};
    forms::Frame fraTenderBottom{this, "fraTenderBottom"};
    forms::Label lblDueHeading{this, "lblDueHeading"};
    forms::Label lblTotalDue{this, "lblTotalDue"};
    forms::Label lblTenderedHeading{this, "lblTenderedHeading"};
    forms::Label lblTotalTendered{this, "lblTotalTendered"};
    forms::Label lblBalanceHeading{this, "lblBalanceHeading"};
    forms::Label lblBalance{this, "lblBalance"};
    forms::Label lblMaxFoodStamp{this, "lblMaxFoodStamp"};
    forms::CommandButton cmdCalculator{this, "cmdCalculator"};
    forms::CommandButton cmdOK{this, "cmdOK"};
    forms::CommandButton cmdCancel{this, "cmdCancel"};
    forms::CommandButton cmdHelp{this, "cmdHelp"};

    // Form-level state.
    bool mblnFinishTender = false;
    vb::Currency mcurMaxFoodStamps;
    std::string mstrTenderDescription;

    // One card authorisation of `amount` (negative for a refund or a void)
    // with `cashBack` through a new CardAuth: Automatic with a new OutRecord
    // in gobjTenderOutRecord, or PreRecorded with the record already there
    // while gflagPreRecorded is set. True on approval; False on refusal and
    // on any error (reported, except 400).
    bool InvokeEFT(vb::Currency amount, vb::Currency cashBack);
    // Tells the cashier the approved card could not be read for the host
    // line and voids the approval just given, as often as the cashier asks.
    void ReverseUnreadCard(vb::Currency amount, vb::Currency cashBack);

    // The grid's layout, and its rows from the host transaction.
    void FormatTenderGrid();
    void FillTenderGrid();

    // Refreshes the due, tendered and balance labels, the balance heading
    // and OK for `pending` (the amount being typed, negated for a refund)
    // in the currency of the tender in hand.
    void ShowTotals(vb::Currency pending);
    // Writes the amount of grid row `row` into gobjTender (the whole
    // remaining due in the tender's currency while the sale is being
    // finished); `col` is not used. Raises what the host raises.
    void SetTenderAmount(std::int32_t row, std::int32_t col, double rate);
    // The same for a food-stamp tender, with the food-stamp maximum; False
    // only when it refuses a finishing amount.
    bool SetFoodStampTenderAmount(std::int32_t row, std::int32_t col, double rate);

    // The checks of an entered amount by tender kind; each answers whether
    // the entry stands (False on an error, which is reported).
    bool CheckOverTendering(std::int32_t row);
    std::int16_t FindVerificationType(std::int16_t id);
    bool VerifyCheck(std::int32_t row);
    bool VerifyCreditCard(std::int32_t row);
    bool VerifyAccount(vb::Currency amount, std::int32_t row);
    bool VerifyVoucher(std::int32_t row);
    bool VerifyECCashCard(std::int32_t row);
    bool VerifyDebitCard(std::int32_t row);
    bool VerifyOther(std::int32_t row);
    // Adds a grey grid row and an entry for a further host tender of the
    // same kind, on newer hosts for tenders allowing several entries.
    bool CreateNewEntry(std::int32_t row);

protected:
    void Design() override;
    void Form_Load() override;

private:
    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdCalculator_Click();
    void cmdHelp_Click();
    void grdTenderType_BeforeEdit(int Row, int Col, int& Cancel);
    void grdTenderType_ChangeEdit();
    void grdTenderType_KeyPressEdit(int Row, int Col, int& KeyAscii);
    void grdTenderType_AfterEdit(int Row, int Col);
    void grdTenderType_KeyDown(int& KeyCode, int Shift);
    void grdTenderType_RowColChange();

    // The parts of the OK handling and the after-edit handling.
    void RunOK();
    void RunAfterEdit(std::int32_t row, std::int32_t col);
    // Rejects an entry: AmountOut = AmountIn, Reset, the row's amount cell
    // emptied, the totals refreshed.
    void RejectEntry(std::int32_t row);
    // The amount cell of `row` emptied.
    void ClearAmount(std::int32_t row);
    // Takes back a card entry the dialog left without an account number:
    // AmountOut = AmountIn, EDCProcessed False, Reset, the row's amount cell
    // emptied; the totals are left to the caller.
    void WithdrawCardEntry(std::int32_t row);
    // The identifier FindVerificationType is given for gobjTender.
    std::int16_t VerificationId();
    // Closes the grid's editor without using what was typed.
    void DropEdit();
    // Gives the grid the focus when it can take it.
    void FocusGrid();
};

} // namespace vx::eft
