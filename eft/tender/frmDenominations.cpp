// frmDenominations.cpp - the currency calculator's design, its automation
// face, the denomination grid and its notifications, the total, and the OK,
// Cancel and Help buttons.
#include "eft/tender/frmDenominations.h"

#include <cmath>

#include "eft/EftModule.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/tender/TenderState.h"
#include "platform/com/LateBinding.h"
#include "platform/vb/Format.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

// Grid column kinds and alignments, with the grid's own values.
constexpr int flexDTLong = 3;
constexpr int flexDTCurrency = 6;
constexpr int flexDTString = 8;
constexpr int flexAlignLeftCenter = 1;
constexpr int flexAlignRightCenter = 7;

constexpr std::int32_t kLightGrey = 0xE0E0E0;  // red, green and blue 224

// Ties the ProgID that callers create the dialog by to its fixed class id, so the two have to stay
// paired.
com::ClassInfo DescribeCalculator() {
    return DescribeForm<frmDenominations>(kCalculatorProgId, "{722ffb07-472d-4c1e-b3e9-d3e882f3f52e}");
}

VX_EFT_CLASS(DescribeCalculator);

// Looked up afresh through gobjTender on each call, so filling the grid and pricing a row both use
// the tender held at that moment. Row numbers only match while gobjTender stays the same for as
// long as the dialog is open.
vb::ObjectRef Denominations() { return com::GetPath(gobjTender, "Descriptor.Denominations").GetObject(); }

} // namespace

frmDenominations::frmDenominations() : forms::Form("frmDenominations") {}

const com::MemberTable& frmDenominations::Members() {
    static const com::MemberTable table = com::MemberTableBuilder<frmDenominations>("frmDenominations")
                                              .Method("SetTotalProperties", &frmDenominations::SetTotalProperties)
                                              .Build();
    return table;
}

void frmDenominations::Design() {
    // Unfinished on purpose: Form_Load appends the tender's description once gobjTender can be
    // read.
    Caption("Currency Calculator - ");
    Width(4935);
    Height(4320);
    Label1.Caption("&Tender Denominations:");
    Label1.Move(120, 120, 2535, 255);
    grdDenominations.Move(120, 420, 4575, 2535);
    lblTotalHeading.Caption("Total:");
    lblTotalHeading.Move(2280, 3060, 735, 255);
    lblTotal.Caption("0");
    lblTotal.Alignment(1);
    lblTotal.Move(3060, 3060, 1635, 255);
    cmdOK.Caption("&OK");
    // Enter and Esc anywhere on the form press OK and Cancel, which is why
    // grdDenominations_KeyDown takes both keys away while a quantity is being typed.
    cmdOK.Default(true);
    cmdOK.Move(1200, 3420, 1095, 375);
    cmdCancel.Caption("&Cancel");
    cmdCancel.Cancel(true);
    cmdCancel.Move(2400, 3420, 1095, 375);
    cmdHelp.Caption("&Help");
    cmdHelp.Move(3600, 3420, 1095, 375);

    cmdOK.Click = [this] { cmdOK_Click(); };
    cmdCancel.Click = [this] { cmdCancel_Click(); };
    cmdHelp.Click = [this] { cmdHelp_Click(); };
    grdDenominations.BeforeEdit = [this](int Row, int Col, int& Cancel) { grdDenominations_BeforeEdit(Row, Col, Cancel); };
    grdDenominations.AfterEdit = [this](int Row, int Col) { grdDenominations_AfterEdit(Row, Col); };
    grdDenominations.KeyDown = [this](int& KeyCode, int Shift) { grdDenominations_KeyDown(KeyCode, Shift); };
}

void frmDenominations::Form_Load() {
    // Errors of the load go to the caller, which reports them.
    Caption("Currency Calculator - " + vb::CStr(com::GetPath(gobjTender, "Descriptor.Description")));
    // Formatting comes first because it cuts the grid back to its header row, and filling then
    // grows it. Both procedures report their own errors, so a failure in either still lets the
    // load go on.
    FormatDenominationGrid();
    FillDenominationGrid();
    lblTotal.Caption(vb::FormatCurrency(vb::Variant(vb::Currency())));
    SetTotalProperties();
}

void frmDenominations::FormatDenominationGrid() {
    try {
        forms::Grid& g = grdDenominations;
        g.Rows(1);
        g.Cols(3);
        g.FixedRows(1);
        g.FixedCols(0);
        g.ColFormat(2, "Currency");
        // Splits the width 2.5 : 1 : 1.5. With the designed 4575 a fifth is 915, which gives
        // columns of 2288, 915 and 1373 after rounding.
        const double width = g.Width();
        g.ColWidth(0, static_cast<int>(std::lround(width / 5 * 2.5)));
        g.ColWidth(1, static_cast<int>(std::lround(width / 5)));
        g.ColWidth(2, static_cast<int>(std::lround(width / 5 * 1.5)));
        g.TextMatrix(0, 0, "Description");
        g.TextMatrix(0, 1, "Quantity");
        g.TextMatrix(0, 2, "Total");
        g.ColAlignment(0, flexAlignLeftCenter);
        g.ColAlignment(1, flexAlignRightCenter);
        g.ColAlignment(2, flexAlignRightCenter);
        g.ColDataType(0, flexDTString);
        g.ColDataType(1, flexDTLong);
        g.ColDataType(2, flexDTCurrency);
        // Typing or a click edits a cell; BeforeEdit keeps it to column 1.
        g.Editable(forms::flexEDKbdMouse);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmDenominations::FillDenominationGrid() {
    try {
        forms::Grid& g = grdDenominations;
        const vb::ObjectRef denominations = Denominations();
        // One row more than there are denominations, for the header. Six denominations give seven
        // rows and a last row of 6, so grid row r and Item(r) both count from 1 without an offset.
        g.Rows(vb::CLng(com::Get(denominations, "Count")) + 1);
        const std::int32_t last = g.Rows() - 1;
        // A tender without denominations has only the header, so there is no row 1 to select or
        // shade, and the loop below does not run either.
        if (g.Rows() > 1) {
            g.Row(1);
            g.Col(1);
            // Grey marks the two columns in which BeforeEdit refuses typing.
            g.CellBackColor(1, 0, last, 0, kLightGrey);
            g.CellBackColor(1, 2, last, 2, kLightGrey);
        }
        for (std::int32_t r = 1; r <= last; ++r) {
            g.TextMatrix(r, 0, vb::CStr(com::Get(com::Get(denominations, "Item", r).GetObject(), "Description")));
        }
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

// Sums the displayed text, not quantity times value again, so the total agrees with the rows the
// cashier sees: 60.00 and 0.20 give 60.20. The label is written last, so an error while reading a
// cell leaves the earlier total standing.
void frmDenominations::SetTotalProperties() {
    try {
        forms::Grid& g = grdDenominations;
        vb::Currency total;
        for (std::int32_t r = 1; r <= g.Rows() - 1; ++r) {
            const std::string cell = g.TextMatrix(r, 2);
            // An empty cell is a row not counted yet; converting an empty string to Currency would
            // raise a type mismatch.
            if (!cell.empty()) total = total + vb::CCur(vb::Variant(cell));
        }
        lblTotal.Caption(vb::FormatCurrency(vb::Variant(total)));
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmDenominations::grdDenominations_BeforeEdit(int Row, int Col, int& Cancel) {
    (void)Row;
    // A nonzero Cancel refuses the edit. Column 1 leaves Cancel as it came, so the quantity can be
    // typed.
    if (Col == 0 || Col == 2) Cancel = 1;
}

void frmDenominations::grdDenominations_AfterEdit(int Row, int Col) {
    (void)Col;
    try {
        forms::Grid& g = grdDenominations;
        const std::string quantity = g.TextMatrix(Row, 1);
        if (vb::IsNumeric(vb::Variant(quantity))) {
            const vb::ObjectRef denomination = com::Get(Denominations(), "Item", Row).GetObject();
            const double value = vb::CDbl(com::Get(denomination, "Value"));
            // Three of a denomination worth 20 give 60, stored as currency text. The cell has to
            // be written before SetTotalProperties runs, since that reads the text back.
            g.TextMatrix(Row, 2, vb::FormatCurrency(vb::Variant(vb::CDbl(vb::Variant(quantity)) * value)));
        }
        SetTotalProperties();
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmDenominations::grdDenominations_KeyDown(int& KeyCode, int Shift) {
    (void)Shift;
    forms::Grid& g = grdDenominations;
    if (g.Editing()) {
        // Keys in the cell editor belong to it: Enter commits the quantity
        // and Esc drops it, rather than reaching the OK and Cancel buttons.
        if (KeyCode == forms::vbKeyReturn) {
            KeyCode = 0;
            g.FinishEditing();
        } else if (KeyCode == forms::vbKeyEscape) {
            KeyCode = 0;
            g.HandleKey(forms::vbKeyEscape, 0);
        }
        // Leaves before the Delete test, so Delete pressed inside the editor edits the quantity
        // and does not clear the row.
        return;
    }
    if (KeyCode != forms::vbKeyDelete) return;
    try {
        const std::int32_t row = g.Row();
        // Quantity and row total go together and the description stays. The emptied total cell is
        // then skipped by the sum.
        g.TextMatrix(row, 1, "");
        g.TextMatrix(row, 2, "");
        SetTotalProperties();
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmDenominations::cmdOK_Click() {
    try {
        if (vb::CCur(com::Get(gobjTender, "AmountIn")) != vb::Currency()) {
            // The earlier amount is balanced out and reset before the new one is written; a Reset
            // made afterwards would act on the new amount instead.
            com::Let(gobjTender, "AmountOut", com::Get(gobjTender, "AmountIn"));
            com::Call(gobjTender, "Reset");
        }
        // Takes the amount from the label, so each change to the grid has to pass through
        // SetTotalProperties first. A zero total writes no new amount.
        const vb::Currency total = vb::CCur(vb::Variant(lblTotal.Caption()));
        if (total != vb::Currency()) {
            // A refund's count goes into AmountIn negated, as the original
            // did, although the tender screen reads AmountOut for refunds.
            com::Let(gobjTender, "AmountIn", vb::Variant(gblnRefund ? -total : total));
        }
        // Reached only when the tender was written without an error; otherwise the dialog stays
        // open behind the message.
        forms::Unload(*this);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmDenominations::cmdCancel_Click() {
    try {
        // Nothing is written to the tender before OK, so closing is all that is needed to abandon
        // the count.
        forms::Unload(*this);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmDenominations::cmdHelp_Click() {
    try {
        // Sends the key press as if the cashier had pressed F1, so the button and the key lead to
        // the same help.
        forms::SendKeys("{F1}");
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

} // namespace vx::eft
