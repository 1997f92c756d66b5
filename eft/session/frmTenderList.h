// frmTenderList.h - the "Select a tender" window of the journal viewer: the
// tender entries of one receipt in a grid, from which the operator picks the
// one the tender record window shows next.
//
// Exports: frmTenderList.
//
// Model. The viewer hands the tender-details recordset to ShowTenders and
// shows the window modally. Picking a row in the grid (a click on it) or OK
// filters that recordset to the row's ID and closes the window; Cancel
// closes it and leaves the recordset unfiltered. The grid is reached by the
// dispatch identifiers its vendor documents: 69 data source, 172 column
// hidden, 61 and 88 its selection settings; its current row and cell text by
// name (Row, TextMatrix). Its first column is a data column, not a fixed one,
// so column 0 holds the ID.
#pragma once

#include "platform/ado/Recordset.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/Grid.h"

namespace vx::eft {

class frmTenderList : public forms::Form {
public:
    frmTenderList();

    forms::Grid grdTender{this, "grdTender"};
    forms::CommandButton cmdOK{this, "cmdOK"};
    forms::CommandButton cmdCancel{this, "cmdCancel"};

    // Binds the grid to `rsTenders`, hides its first twelve columns (the list
    // then shows TransitNumber and TenderDescription) and keeps the
    // reference. Raises what the grid raises (a Nothing recordset: 91).
    void ShowTenders(vb::Ref<ado::Recordset>& rsTenders);
    // The recordset kept by ShowTenders (Nothing before).
    vb::Ref<ado::Recordset> FilteredRecordset() const { return mrsTenders_; }

protected:
    void Design() override;
    // Translates the captions (91 without the translation object).
    void Form_Load() override;

private:
    // The grid's click and OK: filters the kept recordset to the current
    // row's ID when that is above 0, then closes. A run-time error shows the
    // error box and leaves the window open.
    void SelectTender();
    void cmdCancel_Click();

    vb::Ref<ado::Recordset> mrsTenders_;
};

} // namespace vx::eft
