// frmTenderList.cpp - the "Select a tender" window.
#include "eft/session/frmTenderList.h"

#include "eft/shared/SessionObjects.h"
#include "eft/shared/MessageBoxes.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/Dispatch.h"
#include "platform/vb/Variant.h"

#include <array>

namespace vx::eft {

namespace {

// The grid's vendor members used by identifier.
constexpr std::int32_t kGridDataSource = 69;
constexpr std::int32_t kGridColHidden = 172;
constexpr std::int32_t kGridSelectionMode = 61;
constexpr std::int32_t kGridAllowSelection = 88;
// Columns 0 to 11 of the tender-details recordset stay out of sight.
constexpr int kHiddenColumns = 12;

// The caller names the kind of assignment because the data source is an object and needs
// PropertyPutRef, while the grid's other settings are plain values.
void PutById(const vb::ObjectRef& control, std::int32_t dispid, vb::InvokeKind kind, std::vector<vb::Variant> args) {
    com::InvokeById(control, dispid, kind, args);
}

} // namespace

frmTenderList::frmTenderList() : forms::Form("frmTenderList") {}

void frmTenderList::Design() {
    Caption("Select a tender");
    Width(5700);
    Height(3900);
    grdTender.Move(120, 120, 5340, 2700);
    // Bound columns start at column 0, so the ID is column 0.
    grdTender.FixedCols(0);
    cmdOK.Caption("&OK");
    cmdOK.Move(3000, 2940, 1215, 375);
    cmdOK.Default(true);
    cmdCancel.Caption("&Cancel");
    cmdCancel.Move(4245, 2940, 1215, 375);
    cmdCancel.Cancel(true);
    // A click in the grid and OK share one handler, so a single click on a row already picks it
    // and closes the window.
    grdTender.Click = [this] { SelectTender(); };
    cmdOK.Click = [this] { SelectTender(); };
    cmdCancel.Click = [this] { cmdCancel_Click(); };
}

void frmTenderList::Form_Load() {
    if (!gobjTranslate) vb::Raise(91);
    gobjTranslate->Translate(*this);
}

void frmTenderList::ShowTenders(vb::Ref<ado::Recordset>& rsTenders) {
    const vb::ObjectRef grid = forms::DispatchOf(grdTender);
    // Binding comes before hiding, since the columns hidden below are those the recordset brings.
    PutById(grid, kGridDataSource, vb::InvokeKind::PropertyPutRef, {vb::Variant(vb::ObjectRef(rsTenders))});
    for (int col = 0; col < kHiddenColumns; ++col) {
        // The property takes the column index first and the value second. Column 0, the ID, is
        // hidden too, but its text can still be read through TextMatrix.
        PutById(grid, kGridColHidden, vb::InvokeKind::PropertyPut, {vb::Variant(col), vb::Variant(true)});
    }
    PutById(grid, kGridSelectionMode, vb::InvokeKind::PropertyPut, {vb::Variant(1)});
    PutById(grid, kGridAllowSelection, vb::InvokeKind::PropertyPut, {vb::Variant(true)});
    // Kept last, so when the grid raises an error the form still holds the recordset it had
    // before.
    mrsTenders_ = rsTenders;
}

void frmTenderList::SelectTender() {
    int step = 1;
    try {
        const vb::ObjectRef grid = forms::DispatchOf(grdTender);
        const vb::Variant row = com::Get(grid, "Row");
        step = 2;
        // Text that is not a number makes CLng raise an error, which goes to the error box with
        // step 2 and leaves the window open.
        const std::int32_t lngID = vb::CLng(com::Get(grid, "TextMatrix", row, 0));
        step = 3;
        // An ID of 0 or below sets no filter, yet the window still closes.
        if (lngID > 0) {
            if (!mrsTenders_) vb::Raise(91);
            // An ID of 57 gives the filter "ID = 57". Setting an ADO filter also moves to the
            // first matching record, so the picked tender becomes the current row for whoever
            // reads the recordset next.
            com::Let(vb::ObjectRef(mrsTenders_), "Filter", "ID = " + vb::CStr(vb::Variant(lngID)));
        }
        step = 4;
        forms::Unload(*this);
    } catch (const vb::VbError& e) {
        msgError(e, "", step);
    }
}

void frmTenderList::cmdCancel_Click() { forms::Unload(*this); }

} // namespace vx::eft
