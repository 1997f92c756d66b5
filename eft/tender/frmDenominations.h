// frmDenominations.h - the currency calculator: the cashier counts a tender
// by its denominations (so many notes or coins of each face value) and the
// counted total becomes the tender's amount.
//
// Exports: frmDenominations, kCalculatorProgId.
//
// Model. The tender screen's Calculator button sets gobjTender to the
// tender of the grid's current row, creates the dialog by its name and shows
// it modally. Grid row r (from 1) is the tender's Descriptor.Denominations(r):
// column 0 its description, column 1 the quantity typed (the only editable
// column), column 2 quantity times the denomination's Value in the locale's
// currency format. lblTotal is the sum of the row totals as displayed. OK
// cancels the tender's earlier amount and writes the counted total into
// AmountIn (minus it for a refund, gblnRefund); Cancel leaves the tender
// alone. The procedures report errors through msgError with an empty
// procedure name and statement 0; an error of the load itself reaches the
// caller.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/MemberTable.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/FormDispatchable.h"
#include "platform/forms/Grid.h"

namespace vx::eft {

inline constexpr const char* kCalculatorProgId = "EFT.frmDenominations";

class frmDenominations : public forms::Form, public forms::FormDispatchable<frmDenominations> {
public:
    frmDenominations();

    // The automation face: SetTotalProperties, then the form's own members
    // and controls.
    static const com::MemberTable& Members();

    // Recomputes lblTotal from the row totals as displayed (empty cells
    // skipped). Errors are reported, not raised.
    void SetTotalProperties();

    forms::Label Label1{this, "Label1"};
    forms::Grid grdDenominations{this, "grdDenominations"};
    forms::Label lblTotalHeading{this, "lblTotalHeading"};
    forms::Label lblTotal{this, "lblTotal"};
    forms::CommandButton cmdOK{this, "cmdOK"};
    forms::CommandButton cmdCancel{this, "cmdCancel"};
    forms::CommandButton cmdHelp{this, "cmdHelp"};

protected:
    void Design() override;
    void Form_Load() override;

private:
    void FormatDenominationGrid();
    void FillDenominationGrid();
    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdHelp_Click();
    void grdDenominations_BeforeEdit(int Row, int Col, int& Cancel);
    void grdDenominations_AfterEdit(int Row, int Col);
    void grdDenominations_KeyDown(int& KeyCode, int Shift);
};

} // namespace vx::eft
