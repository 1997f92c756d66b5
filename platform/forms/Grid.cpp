// Grid.cpp - the vendor grid control.
#include "platform/forms/Grid.h"

#include "platform/com/LateBinding.h"
#include "platform/forms/Dispatch.h"
#include "platform/forms/Form.h"
#include "platform/forms/Metrics.h"
#include "platform/vb/VbError.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace vx::forms {

namespace {

// Serves as the Conv argument of the member macros in OwnMembers for text members, as vb::CLng
// does for the numeric ones.
std::string GridStr(const vb::Variant& v) { return vb::CStr(v); }

// Folds case one byte at a time. FindRow, Sort and the check-cell test in ClickCell all compare
// through it.
std::string Lower(std::string s) {
    // tolower is undefined for negative values other than EOF, so where char is signed a byte
    // above 127 has to pass through unsigned char first.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// True only when strtod uses up the text: "12.5" gives 12.5, while "12 kg" stops at the blank and
// counts as text. For an empty string `out` stays unset, so read it only after a true result.
bool IsNumber(const std::string& s, double& out) {
    // Without this test strtod would stop at once on the terminator, and an empty cell would pass
    // as the number 0.
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end && *end == '\0';
}

} // namespace

Grid::Grid(Form* form, std::string name, int index) : Control(form, std::move(name), "VSFlexGrid", index) {
    Grid::ResetToDefaults();
}

// Runs from the constructor too, so a new grid already has its 50 by 10 table. The base part is
// reset first, and the grid's own values are then laid over it.
void Grid::ResetToDefaults() {
    Control::ResetToDefaults();
    base_.backColor = static_cast<std::int32_t>(0x80000005u);
    fixedRows_ = fixedCols_ = 1;
    // Resize keeps whatever still fits, so without clearing first the old texts and column
    // settings would survive into the fresh table.
    columns_.clear();
    cells_.clear();
    Resize(50, 10);
    backColours_.clear();
    // Resize only pulls the cursor back when it lies outside the table, so an earlier position has
    // to be overwritten here.
    row_ = col_ = 1;
    editable_ = flexEDNone;
    mouseRow_ = -1;
    topRow_ = 1;
    editing_ = false;
    editText_.clear();
    scrollTip_.clear();
    source_ = vb::ObjectRef();
    stored_.Clear();
}

// Changes the table in place: texts and column settings that still fit are kept, new ones start
// blank or at their defaults. The cursor is pulled back to the last row or column without any
// event: with row_ at 9 and 5 rows left it becomes 4, and with no rows it becomes 0.
void Grid::Resize(int rows, int cols) {
    cells_.resize(static_cast<std::size_t>(rows));
    // Each row must have as many cells as columns_ has entries, because CheckCell tests the column
    // against columns_ alone before a row is indexed.
    for (auto& r : cells_) r.resize(static_cast<std::size_t>(cols));
    columns_.resize(static_cast<std::size_t>(cols));
    row_ = std::min(row_, std::max(rows - 1, 0));
    col_ = std::min(col_, std::max(cols - 1, 0));
}

// Raises 381 unless the cell lies inside the table. Callers index cells_ directly afterwards, so
// this has to run before the access. In a 50 by 10 table the last valid cell is 49,9.
void Grid::CheckCell(int row, int col) const {
    if (row < 0 || row >= static_cast<int>(cells_.size()) || col < 0 || col >= static_cast<int>(columns_.size())) {
        vx::vb::Raise(381, Name(), "Subscript out of range: cell " + std::to_string(row) + "," + std::to_string(col));
    }
}

// The column-only check, for settings held once per column. Unlike CheckCell it passes when the
// table has columns but no rows.
void Grid::CheckCol(int col) const {
    if (col < 0 || col >= static_cast<int>(columns_.size())) vx::vb::Raise(381, Name());
}

int Grid::Rows() const {
    Touch();
    return static_cast<int>(cells_.size());
}

// Zero is accepted and leaves a table without rows; a negative count raises 380. Rows are added or
// cut at the bottom, and rows cut off lose their texts.
void Grid::Rows(int v) {
    Touch();
    if (v < 0) vx::vb::Raise(380, Name());
    Resize(v, static_cast<int>(columns_.size()));
    Changed("Rows");
}

int Grid::Cols() const {
    Touch();
    return static_cast<int>(columns_.size());
}

void Grid::Cols(int v) {
    Touch();
    if (v < 0) vx::vb::Raise(380, Name());
    Resize(static_cast<int>(cells_.size()), v);
    Changed("Cols");
}

int Grid::FixedRows() const {
    Touch();
    return fixedRows_;
}

// The count may equal the number of rows, which leaves no data rows, but may not exceed it. The
// cursor is not moved, even if its row becomes a fixed one.
void Grid::FixedRows(int v) {
    Touch();
    if (v < 0 || v > static_cast<int>(cells_.size())) vx::vb::Raise(380, Name());
    fixedRows_ = v;
}

int Grid::FixedCols() const {
    Touch();
    return fixedCols_;
}

// ReadSource uses this value as the column of the first field. Changing it on a bound grid does
// not shift the cells until the data is read again.
void Grid::FixedCols(int v) {
    Touch();
    if (v < 0 || v > static_cast<int>(columns_.size())) vx::vb::Raise(380, Name());
    fixedCols_ = v;
}

std::string Grid::TextMatrix(int row, int col) const {
    Touch();
    CheckCell(row, col);
    return cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
}

// Writes the cell whatever Editable says and raises neither BeforeEdit nor AfterEdit. Fixed cells
// can be written too, so headings are set this way.
void Grid::TextMatrix(int row, int col, std::string v) {
    Touch();
    CheckCell(row, col);
    cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] = std::move(v);
    Changed("Cell");
}

// Reads the stored text even while an edit is open; the text being typed is in EditText. With no
// rows in the table the call raises 381 through CheckCell.
std::string Grid::Text() const { return TextMatrix(row_, col_); }
void Grid::Text(std::string v) { TextMatrix(row_, col_, std::move(v)); }

int Grid::Row() const {
    Touch();
    return row_;
}

// The check has to come first, as MoveTo does not test its arguments. When a handler cancels the
// move, row_ keeps its old value and the caller gets no error.
void Grid::Row(int v) {
    Touch();
    CheckCell(v, col_);
    MoveTo(v, col_);
}

int Grid::Col() const {
    Touch();
    return col_;
}

// Setting Row and then Col makes two separate moves, each with its own events: going from 1,1 to
// 5,3 that way, the handlers see 5,1 in between.
void Grid::Col(int v) {
    Touch();
    CheckCell(row_, v);
    MoveTo(row_, v);
}

// The common path for cursor moves by code, keys and clicks. It returns false only when a handler
// cancelled; a move to the current cell succeeds without events. Resize, RemoveItem and ReadSource
// adjust row_ and col_ directly and do not come through here.
bool Grid::MoveTo(int row, int col) {
    if (row == row_ && col == col_) return true;
    // The open edit must be stored while row_ and col_ still name its cell. It is therefore kept
    // even if the handler below then cancels the move.
    if (editing_) FinishEditing();
    int cancel = 0;
    RaiseEvent("BeforeRowColChange", BeforeRowColChange, row_, col_, row, col, cancel);
    if (cancel) return false;
    // The position changes only after the handlers have agreed, so Row and Col still give the old
    // cell during BeforeRowColChange and the new one during RowColChange.
    row_ = row;
    col_ = col;
    Changed("Cursor");
    RaiseEvent("RowColChange", RowColChange);
    return true;
}

// Writes the getter and setter for one field of Column, both checking the column before they
// index. #Name turns the property name into the text given to Changed, so setting ColWidth reports
// "ColWidth".
#define VX_COLUMN_PROPERTY(Type, Name, field)          \
    Type Grid::Name(int col) const {                   \
        Touch();                                       \
        CheckCol(col);                                 \
        return columns_[static_cast<std::size_t>(col)].field; \
    }                                                  \
    void Grid::Name(int col, Type v) {                 \
        Touch();                                       \
        CheckCol(col);                                 \
        columns_[static_cast<std::size_t>(col)].field = std::move(v); \
        Changed(#Name);                                \
    }

VX_COLUMN_PROPERTY(bool, ColHidden, hidden)
VX_COLUMN_PROPERTY(int, ColWidth, width)
VX_COLUMN_PROPERTY(int, ColAlignment, alignment)
VX_COLUMN_PROPERTY(int, ColDataType, dataType)
VX_COLUMN_PROPERTY(std::string, ColFormat, format)
#undef VX_COLUMN_PROPERTY

std::int32_t Grid::CellBackColor(int row, int col) const {
    Touch();
    CheckCell(row, col);
    // The map holds entries only for cells that were given a colour, so a cell without one reads
    // as 0.
    auto it = backColours_.find({row, col});
    return it == backColours_.end() ? 0 : it->second;
}

// The corners may come in any order: 5,3 and 2,1 colour rows 2 to 5 and columns 1 to 3, twelve
// cells. Both corners are checked before the first write, so a bad range changes nothing.
void Grid::CellBackColor(int row1, int col1, int row2, int col2, std::int32_t colour) {
    Touch();
    CheckCell(row1, col1);
    CheckCell(row2, col2);
    for (int r = std::min(row1, row2); r <= std::max(row1, row2); ++r) {
        for (int c = std::min(col1, col2); c <= std::max(col1, col2); ++c) backColours_[{r, c}] = colour;
    }
    Changed("CellBackColor");
}

int Grid::Editable() const {
    Touch();
    return editable_;
}

// The value is stored unchecked. The editing code only compares it with flexEDNone, so any other
// value allows edits.
void Grid::Editable(int v) {
    Touch();
    editable_ = v;
}

// The row of the latest ClickCell, or -1 when there was none since the last reset. It is recorded
// even if the move to that row was cancelled.
int Grid::MouseRow() const {
    Touch();
    return mouseRow_;
}

// Cells are filled from column 0, fixed columns included: "a", tab, "b" in a grid of 4 columns
// fills columns 0 and 1 and leaves 2 and 3 blank. Texts beyond the last column are dropped. An
// index equal to the row count appends, just as -1 does.
void Grid::AddItem(const std::string& cells, int index) {
    Touch();
    int rows = static_cast<int>(cells_.size());
    if (index == -1) index = rows;
    if (index < 0 || index > rows) vx::vb::Raise(381, Name());
    std::vector<std::string> row(columns_.size());
    std::size_t start = 0;
    for (std::size_t c = 0; c < row.size(); ++c) {
        std::size_t tab = cells.find('\t', start);
        // Without a further tab the rest of the string is the last cell. After a trailing tab
        // `start` equals the length, for which substr still returns an empty string instead of
        // throwing.
        row[c] = cells.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    cells_.insert(cells_.begin() + index, std::move(row));
    Changed("Rows");
}

// The rows below move up by one, so a caller removing several rows by index should work from the
// bottom. row_ keeps its number and then names the following row, except at the end: with 5 rows
// and the cursor on row 4, it steps back to 3.
void Grid::RemoveItem(int index) {
    Touch();
    if (index < 0 || index >= static_cast<int>(cells_.size())) vx::vb::Raise(381, Name());
    cells_.erase(cells_.begin() + index);
    row_ = std::min(row_, static_cast<int>(cells_.size()) - 1);
    Changed("Rows");
}

// Scans downwards from startRow, with a negative start taken as 0 and a start beyond the last row
// giving -1. Fixed rows are searched as well when startRow lies among them.
int Grid::FindRow(const std::string& text, int startRow, int col, bool caseSensitive, bool fullMatch) const {
    Touch();
    CheckCol(col);
    std::string want = caseSensitive ? text : Lower(text);
    for (int r = std::max(startRow, 0); r < static_cast<int>(cells_.size()); ++r) {
        std::string have = cells_[static_cast<std::size_t>(r)][static_cast<std::size_t>(col)];
        if (!caseSensitive) have = Lower(have);
        // rfind at position 0 can match only at the start, which makes it a prefix test: "ab"
        // finds "abc" but not "cab". An empty prefix matches the first row looked at.
        if (fullMatch ? have == want : have.rfind(want, 0) == 0) return r;
    }
    return -1;
}

// The recorded row never lies in the fixed area: with one fixed row, showing row 0 records 1. The
// column is checked but not recorded.
void Grid::ShowCell(int row, int col) {
    Touch();
    CheckCell(row, col);
    topRow_ = std::max(row, fixedRows_);
    Changed("TopRow");
}

int Grid::TopRow() const {
    Touch();
    return topRow_;
}

// The sort is stable, so sorting by a minor column first and the major column last gives a
// two-level order. The cursor keeps its row number and may stand on a different record afterwards.
void Grid::Sort(int order) {
    Touch();
    if (order != flexSortGenericAscending) vx::vb::Raise(380, Name(), "only the ascending sort is offered");
    std::size_t c = static_cast<std::size_t>(col_);
    // fixedRows_ can be larger than the row count after rows were cut; the limit keeps `first`
    // from going past the end.
    auto first = cells_.begin() + std::min<std::ptrdiff_t>(fixedRows_, static_cast<std::ptrdiff_t>(cells_.size()));
    std::stable_sort(first, cells_.end(), [c](const auto& a, const auto& b) {
        double x, y;
        bool nx = IsNumber(a[c], x), ny = IsNumber(b[c], y);
        // By value 9 comes before 10, where a text comparison would put "10" first. An empty cell
        // is not a number, so blanks follow the numbers and lead the other texts.
        if (nx && ny) return x < y;
        if (nx != ny) return nx;   // numbers before texts
        return Lower(a[c]) < Lower(b[c]);
    });
    Changed("Cells");
    RaiseEvent("AfterSort", AfterSort, col_);
}

// Measures every row, headings included, in the grid's own font. The result replaces the old
// width, so a column can get narrower too: a longest text of 1200 twips with extraSpace 100 gives
// 1300.
void Grid::AutoSize(int col1, int col2, int extraSpace) {
    Touch();
    // This has to precede the checks, as the default of -1 would otherwise raise 381.
    if (col2 < 0) col2 = col1;
    CheckCol(col1);
    CheckCol(col2);
    for (int c = col1; c <= col2; ++c) {
        int widest = 0;
        for (auto& row : cells_) {
            widest = std::max(widest, metrics::TextWidthTwips(row[static_cast<std::size_t>(c)], base_.fontSize, base_.fontBold));
        }
        columns_[static_cast<std::size_t>(c)].width = widest + extraSpace;
    }
    Changed("ColWidth");
}

std::string Grid::ScrollTipText() const {
    Touch();
    return scrollTip_;
}

void Grid::ScrollTipText(std::string v) {
    Touch();
    scrollTip_ = std::move(v);
}

// The handler answers by setting ScrollTipText, which is read back once the event returns.
// scrollTip_ is not cleared beforehand, so without an answer the previous text is returned.
std::string Grid::RequestScrollTip(int row) {
    Touch();
    RaiseEvent("BeforeScrollTip", BeforeScrollTip, row);
    return scrollTip_;
}

std::string Grid::EditText() const {
    Touch();
    return editing_ ? editText_ : std::string();
}

// Replaces the text of an open edit without raising ChangeEdit. When no edit is open the value is
// dropped.
void Grid::EditText(std::string v) {
    Touch();
    if (editing_) editText_ = std::move(v);
}

// Calling this with no edit open does nothing, so callers need not test first.
void Grid::FinishEditing() {
    Touch();
    if (!editing_) return;
    // The flag drops before AfterEdit is raised, so a handler that moves the cursor does not come
    // back through MoveTo and store the edit a second time.
    editing_ = false;
    cells_[static_cast<std::size_t>(row_)][static_cast<std::size_t>(col_)] = editText_;
    editText_.clear();
    Changed("Cell");
    RaiseEvent("AfterEdit", AfterEdit, row_, col_);
}

// Space in a check column and OperatorClick come through here as well, with the current cell. A
// cancelled move ends the click without a Click event, whereas a cancelled toggle still raises
// Click.
void Grid::ClickCell(int row, int col) {
    CheckCell(row, col);
    mouseRow_ = row;
    if (!MoveTo(row, col)) return;
    if (editable_ != flexEDNone && row >= fixedRows_ && col >= fixedCols_ &&
        columns_[static_cast<std::size_t>(col)].dataType == flexDTBoolean) {
        int cancel = 0;
        RaiseEvent("BeforeEdit", BeforeEdit, row, col, cancel);
        if (!cancel) {
            // The reference is taken only after BeforeEdit, because a handler that resizes the
            // table would invalidate one taken earlier.
            std::string& cell = cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
            // Only "-1" and "true" in any case count as checked. Everything else, such as "", "0"
            // or "1", turns into "-1".
            cell = (cell == "-1" || Lower(cell) == "true") ? "0" : "-1";
            RaiseEvent("ChangeEdit", ChangeEdit);
            RaiseEvent("AfterEdit", AfterEdit, row, col);
        }
    }
    RaiseEvent("Click", Click);
}

// Returns true when the key was used. During an edit only Enter and Esc are, so arrow keys then
// leave the cursor where it is.
bool Grid::HandleKey(int keyCode, int) {
    int rows = static_cast<int>(cells_.size()), cols = static_cast<int>(columns_.size());
    if (editing_) {
        if (keyCode == vbKeyReturn) {
            FinishEditing();
            return true;
        }
        if (keyCode == vbKeyEscape) {
            // Typing never touches the cell itself, so forgetting editText_ is enough to bring the
            // old text back. AfterEdit is not raised.
            editing_ = false;
            editText_.clear();
            return true;
        }
        return false;
    }
    int r = row_, c = col_;
    switch (keyCode) {
    // Moves down and right stop at the last row or column, moves up and left at the first
    // non-fixed one. From row 45 of 50, page down goes to 49 and not 55. Home and End change the
    // row and keep the column.
    case vbKeyDown: r = std::min(r + 1, rows - 1); break;
    case vbKeyUp: r = std::max(r - 1, fixedRows_); break;
    case vbKeyRight: c = std::min(c + 1, cols - 1); break;
    case vbKeyLeft: c = std::max(c - 1, fixedCols_); break;
    case vbKeyPageDown: r = std::min(r + 10, rows - 1); break;
    case vbKeyPageUp: r = std::max(r - 10, fixedRows_); break;
    case vbKeyHome: r = fixedRows_; break;
    case vbKeyEnd: r = rows - 1; break;
    default: return false;
    }
    // The key counts as used even if the cursor is already at the edge or a handler cancels the
    // move.
    MoveTo(r, c);
    return true;
}

// Takes one typed character: opens an edit if none is open, lets KeyPressEdit change or drop the
// character, then applies it to editText_. The cell is written later, by FinishEditing.
void Grid::HandleChar(int keyAscii) {
    if (editable_ == flexEDNone || row_ < fixedRows_ || col_ < fixedCols_) return;
    if (columns_[static_cast<std::size_t>(col_)].dataType == flexDTBoolean) {
        // Going through ClickCell gives space the same events as a click, Click included. Other
        // characters do nothing in a check column.
        if (keyAscii == vbKeySpace) ClickCell(row_, col_);
        return;
    }
    // HandleKey acts on these two keys. Without this test the Enter character would open a new
    // edit whenever none is open.
    if (keyAscii == vbKeyReturn || keyAscii == vbKeyEscape) return;
    if (!editing_) {
        int cancel = 0;
        RaiseEvent("BeforeEdit", BeforeEdit, row_, col_, cancel);
        if (cancel) return;
        editing_ = true;
        // The edit starts blank and not with the cell's present text, so typing replaces the
        // content.
        editText_.clear();
    }
    // The handler gets a copy it may change: 0 swallows the character, and turning 97 into 65
    // stores "A" for a typed "a". A swallowed character leaves the edit open.
    int ka = keyAscii;
    RaiseEvent("KeyPressEdit", KeyPressEdit, row_, col_, ka);
    if (ka == 0) return;
    if (ka == vbKeyBack) {
        // Backspace on an empty text changes nothing but still raises ChangeEdit below.
        if (!editText_.empty()) editText_.pop_back();
    } else if (ka >= 32 && ka <= 255) {
        editText_.push_back(static_cast<char>(ka));
    } else {
        return;
    }
    RaiseEvent("ChangeEdit", ChangeEdit);
}

// --- binding --------------------------------------------------------------------

void Grid::DataSource(vb::ObjectRef recordset) {
    Touch();
    // The reference is kept because DataRefresh reads the same recordset again.
    source_ = std::move(recordset);
    ReadSource();
}

// With no recordset bound this drops the data rows, as unbinding does.
void Grid::DataRefresh() {
    Touch();
    ReadSource();
}

// Gathers names and records in `rows`, puts the recordset back, and only then replaces cells_. An
// error raised while reading therefore leaves the old table as it was.
void Grid::ReadSource() {
    // Unbinding keeps the column count and the fixed rows with their texts.
    if (!source_) {
        Resize(fixedRows_, static_cast<int>(columns_.size()));
        Changed("Cells");
        return;
    }
    vb::ObjectRef fields = com::Get(source_, "Fields").GetObject();
    int count = vb::CLng(com::Get(fields, "Count"));
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back(vb::CStr(com::Get(com::Get(fields, "Item", i).GetObject(), "Name")));
    rows.push_back(names);
    bool atEnd = vb::CBool(com::Get(source_, "EOF"));
    bool atStart = vb::CBool(com::Get(source_, "BOF"));
    // Where the recordset stands, to put it back: the number of records
    // before the current one, or past the end / before the start.
    int before = 0;
    if (!atEnd && !atStart) {
        while (true) {
            // Counts the records before the current one by stepping back to BOF. From the third
            // record two steps land on records and the next reaches BOF, so `before` is 2, and two
            // MoveNext calls after MoveFirst lead back to the third.
            com::Call(source_, "MovePrevious");
            if (vb::CBool(com::Get(source_, "BOF"))) break;
            ++before;
        }
    }
    // Both flags set means there are no records, and then the recordset is not moved at all.
    if (!(atEnd && atStart)) {
        com::Call(source_, "MoveFirst");
        while (!vb::CBool(com::Get(source_, "EOF"))) {
            std::vector<std::string> row;
            for (int i = 0; i < count; ++i) {
                vb::Variant v = com::Get(com::Get(fields, "Item", i).GetObject(), "Value");
                // CStr of Null is an error in VB, so Null has to be caught before the conversion.
                row.push_back(vb::IsNull(v) ? std::string() : vb::CStr(v));
            }
            rows.push_back(std::move(row));
            com::Call(source_, "MoveNext");
        }
        // The loop has left the recordset at EOF, so one that started there needs no move. One
        // that started at BOF gets back by stepping before the first record.
        if (atStart) {
            com::Call(source_, "MoveFirst");
            com::Call(source_, "MovePrevious");
        } else if (!atEnd) {
            com::Call(source_, "MoveFirst");
            for (int i = 0; i < before; ++i) com::Call(source_, "MoveNext");
        }
    }
    // The fields follow the fixed columns: 3 fields and one fixed column make 4 columns, with the
    // first field in column 1. The fixed columns come out blank.
    int cols = std::max(count + fixedCols_, fixedCols_);
    cells_.assign(rows.size(), std::vector<std::string>(static_cast<std::size_t>(cols)));
    // Resizing instead of reassigning keeps the width, type and format of columns that remain, so
    // a refresh does not undo them.
    columns_.resize(static_cast<std::size_t>(cols));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < count; ++c) {
            cells_[r][static_cast<std::size_t>(c + fixedCols_)] = rows[r][static_cast<std::size_t>(c)];
        }
    }
    // The name row is always present, so the cursor limit is at least 0. fixedRows_ is settled
    // first because row_ depends on it. With one fixed row and no records, row_ ends on 0, the
    // name row.
    fixedRows_ = std::min<int>(fixedRows_, static_cast<int>(cells_.size()));
    row_ = std::min<int>(std::max(row_, fixedRows_), static_cast<int>(cells_.size()) - 1);
    col_ = std::min<int>(std::max(col_, fixedCols_), cols - 1);
    Changed("Cells");
}

// --- members ------------------------------------------------------------------

const com::MemberTable* Grid::OwnMembers() const {
    using com::ArgType;
    using com::ByVal;
    using com::Optional;
    using vb::Variant;
    using Args = std::span<Variant>;
    // Built once, on the first call, and shared by all grids; being static, it outlives the
    // returned pointer's use. The lambdas capture nothing and reach their grid through the object
    // passed in.
    static const com::MemberTable table = [] {
        com::MemberTableBuilder<ControlObject> b("VSFlexGrid");
        b.Get("DataSource", {}, [](ControlObject& o, Args) { return Variant(o.As<Grid>().DataSource()); }).Id(69);
        b.Set("DataSource", {ByVal(ArgType::Object, "Source")},
              [](ControlObject& o, Args a) { o.As<Grid>().DataSource(a[0].GetObject()); });
        b.Get("ColHidden", {ByVal(ArgType::Long, "Col")},
              [](ControlObject& o, Args a) { return Variant(o.As<Grid>().ColHidden(vb::CLng(a[0]))); })
            .Id(172);
        b.Let("ColHidden", {ByVal(ArgType::Long, "Col"), ByVal(ArgType::Boolean, "Value")},
              [](ControlObject& o, Args a) { o.As<Grid>().ColHidden(vb::CLng(a[0]), vb::CBool(a[1])); });
        AddStoredMembers<Grid>(b, "Member", {61, 71, 88, 98});
        AddControlMembers(b, false);
// Registers a plain property under the name of the Grid overloads it calls. Conv turns the
// incoming Variant into the setter's type.
#define VX_GRID_PROP(Name, Type, Conv)                                                                        \
    b.Get(#Name, {}, [](ControlObject& o, Args) { return Variant(o.As<Grid>().Name()); }).Returns(ArgType::Type); \
    b.Let(#Name, {ByVal(ArgType::Type, #Name)}, [](ControlObject& o, Args a) { o.As<Grid>().Name(Conv(a[0])); })
// The same for per-column properties: the column is the first argument, and the new value comes
// last.
#define VX_GRID_COL(Name, Type, Conv)                                                                          \
    b.Get(#Name, {ByVal(ArgType::Long, "Col")},                                                                \
          [](ControlObject& o, Args a) { return Variant(o.As<Grid>().Name(vb::CLng(a[0]))); });                \
    b.Let(#Name, {ByVal(ArgType::Long, "Col"), ByVal(ArgType::Type, "Value")},                                 \
          [](ControlObject& o, Args a) { o.As<Grid>().Name(vb::CLng(a[0]), Conv(a[1])); })
        VX_GRID_PROP(Rows, Long, vb::CLng);
        VX_GRID_PROP(Cols, Long, vb::CLng);
        VX_GRID_PROP(FixedRows, Long, vb::CLng);
        VX_GRID_PROP(FixedCols, Long, vb::CLng);
        VX_GRID_PROP(Row, Long, vb::CLng);
        VX_GRID_PROP(Col, Long, vb::CLng);
        VX_GRID_PROP(Text, String, GridStr);
        VX_GRID_PROP(Editable, Long, vb::CLng);
        VX_GRID_PROP(ScrollTipText, String, GridStr);
        VX_GRID_PROP(EditText, String, GridStr);
        VX_GRID_COL(ColWidth, Long, vb::CLng);
        VX_GRID_COL(ColAlignment, Long, vb::CLng);
        VX_GRID_COL(ColDataType, Long, vb::CLng);
        VX_GRID_COL(ColFormat, String, GridStr);
#undef VX_GRID_PROP
#undef VX_GRID_COL
        b.Get("TextMatrix", {ByVal(ArgType::Long, "Row"), ByVal(ArgType::Long, "Col")}, [](ControlObject& o, Args a) {
            return Variant(o.As<Grid>().TextMatrix(vb::CLng(a[0]), vb::CLng(a[1])));
        });
        b.Let("TextMatrix", {ByVal(ArgType::Long, "Row"), ByVal(ArgType::Long, "Col"), ByVal(ArgType::String, "Value")},
              [](ControlObject& o, Args a) { o.As<Grid>().TextMatrix(vb::CLng(a[0]), vb::CLng(a[1]), vb::CStr(a[2])); });
        b.Get("MouseRow", {}, [](ControlObject& o, Args) { return Variant(o.As<Grid>().MouseRow()); });
        b.Get("TopRow", {}, [](ControlObject& o, Args) { return Variant(o.As<Grid>().TopRow()); });
        b.Sub("AddItem", {ByVal(ArgType::String, "Item"), Optional(ArgType::Variant, "Index")}, [](ControlObject& o, Args a) {
            // Index is declared as a Variant so that leaving it out can be detected; -1 then tells
            // AddItem to append.
            o.As<Grid>().AddItem(vb::CStr(a[0]), vb::IsMissing(a[1]) ? -1 : vb::CLng(a[1]));
        });
        b.Sub("RemoveItem", {ByVal(ArgType::Long, "Index")},
              [](ControlObject& o, Args a) { o.As<Grid>().RemoveItem(vb::CLng(a[0])); });
        b.Method("FindRow",
                 {ByVal(ArgType::String, "Item"), Optional(ArgType::Long, "Row", Variant(-1)),
                  Optional(ArgType::Long, "Col", Variant(-1)), Optional(ArgType::Boolean, "CaseSensitive", Variant(false)),
                  Optional(ArgType::Boolean, "FullMatch", Variant(true))},
                 [](ControlObject& o, Args a) {
                     Grid& g = o.As<Grid>();
                     // An omitted or negative row means the first non-fixed row, and an omitted or
                     // negative column the current one. This must be settled here, as FindRow
                     // itself would start at row 0 and raise 381 for column -1.
                     int row = vb::CLng(a[1]) < 0 ? g.FixedRows() : vb::CLng(a[1]);
                     int col = vb::CLng(a[2]) < 0 ? g.Col() : vb::CLng(a[2]);
                     return Variant(g.FindRow(vb::CStr(a[0]), row, col, vb::CBool(a[3]), vb::CBool(a[4])));
                 });
        b.Sub("ShowCell", {ByVal(ArgType::Long, "Row"), ByVal(ArgType::Long, "Col")},
              [](ControlObject& o, Args a) { o.As<Grid>().ShowCell(vb::CLng(a[0]), vb::CLng(a[1])); });
        b.Let("Sort", {ByVal(ArgType::Long, "Order")}, [](ControlObject& o, Args a) { o.As<Grid>().Sort(vb::CLng(a[0])); });
        b.Sub("AutoSize", {ByVal(ArgType::Long, "Col1"), Optional(ArgType::Long, "Col2", Variant(-1)),
                           Optional(ArgType::Boolean, "Equal", Variant(false)), Optional(ArgType::Long, "ExtraSpace", Variant(0))},
              [](ControlObject& o, Args a) { o.As<Grid>().AutoSize(vb::CLng(a[0]), vb::CLng(a[1]), vb::CLng(a[3])); });
        b.Sub("DataRefresh", {}, [](ControlObject& o, Args) { o.As<Grid>().DataRefresh(); });
        b.Sub("FinishEditing", {Optional(ArgType::Boolean, "Cancel", Variant(false))},
              [](ControlObject& o, Args) { o.As<Grid>().FinishEditing(); });
        b.Let("Cell", {ByVal(ArgType::Long, "Setting"), ByVal(ArgType::Long, "Row1"), ByVal(ArgType::Long, "Col1"),
                       ByVal(ArgType::Long, "Row2"), ByVal(ArgType::Long, "Col2"), ByVal(ArgType::Variant, "Value")},
              [](ControlObject& o, Args a) {
                  // Setting 6 is the back colour; other settings are kept with no effect.
                  if (vb::CLng(a[0]) == 6) {
                      o.As<Grid>().CellBackColor(vb::CLng(a[1]), vb::CLng(a[2]), vb::CLng(a[3]), vb::CLng(a[4]), vb::CLng(a[5]));
                  }
              });
        return b.Build();
    }();
    return &table;
}

} // namespace vx::forms
