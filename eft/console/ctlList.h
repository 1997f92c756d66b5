// ctlList.h - the add-in's searchable list control: a search box above a
// grid bound to a recordset, from which the operator picks one record.
//
// Exports: ctlList.
//
// Model. Column 0 of the records is the record's whole-number identifier,
// hidden unless DisplayFirstColumn is set; the other fields follow in
// recordset order, row 0 holding the headings. The control keeps the
// identifier of the record it last made current (mlngRecordID); typing in
// the search box moves to the first row whose text in the search column
// begins with what was typed (case ignored) without rewriting the box; Tab
// in the box moves the search column on (1, 2, ..., wrapping to 1) and
// sorts by it; Down, Up and Page Down carry on in the grid. Enter in the
// grid, or a double click on a data row while the grid holds a record,
// raises ShowRecord before the grid's own KeyDown or DblClick is passed on.
// A row whose column 0 holds no whole number that fits 32 bits (the pick
// list's coded account numbers) has no identifier: moving to it keeps the
// last one and ID answers 0. The grid is editable only as the before-edit
// rule allows: column 1 when it is a Boolean column, else column 0.
// The constituent controls (lblSearch, lblColumnHeader, lblRecords,
// lblCount, txtSearch, grdList) sit on a surface of the control's own, so
// the holder's Controls do not list them; the translation walk reaches the
// labels and the grid through LabelSearch, LabelRecords and GridList. Keys
// the holder's focus gives the control go to whichever of the box and the
// grid has the control's inner focus (the box at first).
//
// Saved property: "DisplayFirstColumn" (default True). Nothing is reported
// by the control itself; layout failures are ignored.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/forms/ControlSurface.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/Grid.h"
#include "platform/forms/Hosting.h"
#include "platform/vb/Object.h"

namespace vx::eft {

class ctlListSurface;

class ctlList : public forms::SurfaceControl<ctlListSurface> {
public:
    ctlList(forms::Form* form, std::string name, int index = -1);
    ~ctlList() override;

    // The constituent controls.
    forms::Label& lblSearch();
    forms::Label& lblColumnHeader();
    forms::Label& lblRecords();
    forms::Label& lblCount();
    forms::TextBox& txtSearch();
    forms::Grid& grdList();

    // Repaints the grid.
    void Refresh();
    // The bound recordset (Nothing before a binding).
    vb::ObjectRef DataSource() const;
    // Binds `recordset`: empties the search box, binds the grid, translates
    // the labels and headings (gobjTranslate, when there is one), hides
    // column 0 unless DisplayFirstColumn, shows the record count, makes
    // column 1 the search column and lays the control out. Raises what the
    // grid raises for an object that is no recordset.
    void DataSource(const vb::ObjectRef& recordset);
    // Makes column `intColumn` the search column, sorts by it and, with a
    // record, makes row 1 current with its text in the box.
    void ClickColumn(std::int16_t intColumn);
    // Has the grid read its recordset again.
    void DataRefresh();
    // The whole number in column 0 of the grid's current row when that is a
    // data row holding one that fits 32 bits; 0 otherwise.
    std::int32_t ID() const;
    bool Enabled() const;
    void Enabled(bool blnEnabled);
    bool DisplayFirstColumn() const { return mblnDisplayFirstColumn_; }
    void DisplayFirstColumn(bool blnDisplay);
    // The search column and the identifier last made current.
    std::int32_t SearchColumn() const { return mlngSearchColumn_; }
    std::int32_t RecordID() const { return mlngRecordID_; }
    // Whether keys from the holder go to the grid (else to the search box).
    bool GridHasFocus() const { return mblnGridFocus_; }
    // The grid or the search box, as GridHasFocus says.
    forms::Control* FocusedPart() override;

    // The grid's own events as the vendor grid raises them; the control
    // reacts and passes them on to the holder.
    void GridKeyDown(int& KeyCode, int Shift);
    void GridDblClick();

    forms::Event<> ShowRecord;
    forms::Event<int, int> GridCellNotice;   // Row, Col

    bool TakesFocus() const override { return true; }
    bool HandleKey(int keyCode, int shift) override;
    void HandleChar(int keyAscii) override;
    void ResetToDefaults() override;
    const com::MemberTable* OwnMembers() const override;
    // The ten events in declared order: ShowRecord, Click, DblClick,
    // KeyDown, KeyPress, KeyUp, MouseDown, MouseMove, MouseUp (key and
    // mouse arguments by reference) and GridCellNotice (Row, Col).
    const com::MemberTable* OwnEvents() const override;

protected:
    void UserControl_InitProperties() override;
    void UserControl_ReadProperties(const forms::PropertyBag& bag) override;
    void UserControl_WriteProperties(forms::PropertyBag& bag) override;
    void UserControl_Resize() override;

private:
    friend class ctlListSurface;

    void txtSearch_Change();
    void txtSearch_KeyDown(int& KeyCode, int Shift);
    void grdList_BeforeRowColChange(int OldRow, int OldCol, int NewRow, int NewCol, int& Cancel);
    void grdList_AfterSort(int Col);
    void grdList_BeforeEdit(int Row, int Col, int& Cancel);
    void grdList_BeforeScrollTip(int Row);
    // Shows `strText` in the box without searching.
    void SetSearchText(const std::string& strText);
    // The search box takes the focus with its whole text selected.
    void FocusSearch();
    // Sorts the data rows by the current column when there are any.
    void SortByCurrentColumn();
    // The first data row whose cell in `col` matches; 0 or less for none.
    std::int32_t FindDataRow(const std::string& strText, std::int32_t col, bool blnWhole) const;
    // mlngRecordID from column 0 of `row`, unless the column is shown and
    // blank there.
    void TakeRecordID(std::int32_t row);

    std::int32_t mlngSearchColumn_ = 1;
    std::int32_t mlngRecordID_ = 0;
    std::int32_t mlngFoundRow_ = 0;
    bool mblnSearching_ = false;
    bool mblnSettingText_ = false;
    bool mblnDisplayFirstColumn_ = true;
    bool mblnGridFocus_ = false;
};

} // namespace vx::eft
