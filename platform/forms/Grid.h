// Grid.h - the vendor grid control (`VSFlexGrid`): a table of text cells
// with fixed rows and columns, bound to a recordset or filled by code, with
// in-cell editing, check cells, sorting and finding.
//
// Exports: Grid, the grid constants (flexDT*, flexEDKbdMouse, flexSort*).
//
// Binding: DataSource takes a recordset (any automation object with Fields,
// EOF, BOF, MoveFirst, MoveNext, MovePrevious, MoveLast): row 0 holds the
// field names, then one row per record, Null as "". The recordset's own
// position is put back where it was. DataRefresh reads it again.
// Editing (Editable = flexEDKbdMouse): a key starts an edit of the current
// cell after BeforeEdit(row, col, Cancel); each character passes
// KeyPressEdit(row, col, KeyAscii) and ChangeEdit; Enter ends the edit
// (AfterEdit), Esc drops it. A Boolean column (ColDataType 11) holds -1/0
// and a click or space toggles it through the same events.
// Vendor members without known names are stored under their dispatch ids
// (61, 71, 88, 98) and have no effect.
#pragma once

#include "platform/forms/Control.h"
#include "platform/forms/StoredValues.h"
#include "platform/vb/Object.h"

#include <map>
#include <string>
#include <vector>

namespace vx::forms {

inline constexpr int flexDTBoolean = 11;
inline constexpr int flexEDNone = 0;
inline constexpr int flexEDKbdMouse = 2;
inline constexpr int flexSortGenericAscending = 1;

class Grid : public Control {
public:
    Grid(Form* form, std::string name, int index = -1);

    int Rows() const;
    void Rows(int v);
    int Cols() const;
    void Cols(int v);
    int FixedRows() const;
    void FixedRows(int v);
    int FixedCols() const;
    void FixedCols(int v);
    // Raises 381 outside the table.
    std::string TextMatrix(int row, int col) const;
    void TextMatrix(int row, int col, std::string v);
    // The current cell's text.
    std::string Text() const;
    void Text(std::string v);
    int Row() const;
    // Moving the current cell raises RowColChange (and BeforeRowColChange,
    // which may cancel it).
    void Row(int v);
    int Col() const;
    void Col(int v);
    bool ColHidden(int col) const;
    void ColHidden(int col, bool v);
    int ColWidth(int col) const;
    void ColWidth(int col, int v);
    int ColAlignment(int col) const;
    void ColAlignment(int col, int v);
    int ColDataType(int col) const;
    void ColDataType(int col, int v);
    std::string ColFormat(int col) const;
    void ColFormat(int col, std::string v);
    // The back colour of a cell (0: the grid's own).
    std::int32_t CellBackColor(int row, int col) const;
    // Sets the back colour of the range r1..r2, c1..c2.
    void CellBackColor(int row1, int col1, int row2, int col2, std::int32_t colour);
    int Editable() const;
    void Editable(int v);
    int MouseRow() const;
    // Adds a row (cells separated by tabs) at the end or before `index`.
    void AddItem(const std::string& cells, int index = -1);
    void RemoveItem(int index);
    // The first row from `startRow` whose cell in `col` matches `text`:
    // `caseSensitive`, and `fullMatch` (else a prefix); -1 when none.
    int FindRow(const std::string& text, int startRow, int col, bool caseSensitive, bool fullMatch) const;
    // Scrolls so the cell shows; records it as the top row.
    void ShowCell(int row, int col);
    int TopRow() const;
    // Sorts the non-fixed rows by the current column (flexSortGenericAscending),
    // numbers as numbers; raises AfterSort(col).
    void Sort(int order);
    // Widens columns c1..c2 to their longest text plus `extraSpace` twips.
    void AutoSize(int col1, int col2 = -1, int extraSpace = 0);
    std::string ScrollTipText() const;
    void ScrollTipText(std::string v);
    // Asks for the tip of `row` (BeforeScrollTip) and returns the text set.
    std::string RequestScrollTip(int row);
    // The text being edited ("" when no edit is open).
    std::string EditText() const;
    void EditText(std::string v);
    bool Editing() const { return editing_; }
    // Ends an open edit as Enter does.
    void FinishEditing();

    // Binds to a recordset (Nothing unbinds and clears the data rows).
    void DataSource(vb::ObjectRef recordset);
    vb::ObjectRef DataSource() const { return source_; }
    void DataRefresh();

    // Vendor members stored by dispatch id.
    vb::Variant Stored(std::int32_t dispid) const { return stored_.Get(dispid); }
    void Store(std::int32_t dispid, vb::Variant v) { stored_.Set(dispid, std::move(v)); }

    Event<int, int, int&> BeforeEdit;              // Row, Col, Cancel
    Event<> ChangeEdit;
    Event<int, int, int&> KeyPressEdit;            // Row, Col, KeyAscii
    Event<int, int> AfterEdit;                     // Row, Col
    Event<int, int, int, int, int&> BeforeRowColChange;   // OldRow, OldCol, NewRow, NewCol, Cancel
    Event<> RowColChange;
    Event<int> AfterSort;                          // Col
    Event<int> BeforeScrollTip;                    // Row

    // The operator's click on a cell: moves there, toggles a check cell,
    // raises Click.
    void ClickCell(int row, int col);

    bool TakesFocus() const override { return true; }
    void OperatorClick() override { ClickCell(row_, col_); }
    bool HandleKey(int keyCode, int shift) override;
    void HandleChar(int keyAscii) override;
    void ResetToDefaults() override;
    const com::MemberTable* OwnMembers() const override;

private:
    void CheckCell(int row, int col) const;
    void CheckCol(int col) const;
    void Resize(int rows, int cols);
    bool MoveTo(int row, int col);
    void ReadSource();
    struct Column {
        bool hidden = false;
        int width = 960;
        int alignment = 0;
        int dataType = 0;
        std::string format;
    };
    std::vector<std::vector<std::string>> cells_;
    std::vector<Column> columns_;
    std::map<std::pair<int, int>, std::int32_t> backColours_;
    int fixedRows_ = 1, fixedCols_ = 1;
    int row_ = 1, col_ = 1;
    int editable_ = flexEDNone;
    int mouseRow_ = -1;
    int topRow_ = 1;
    bool editing_ = false;
    std::string editText_;
    std::string scrollTip_;
    vb::ObjectRef source_;
    StoredValues stored_;
};

} // namespace vx::forms
