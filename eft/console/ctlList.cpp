// ctlList.cpp - the searchable list control (see ctlList.h).
#include "eft/console/ctlList.h"

#include <climits>
#include <optional>

#include "eft/shared/clsTranslate.h"
#include "eft/shared/SessionObjects.h"
#include "platform/com/MemberTable.h"
#include "platform/forms/Dispatch.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

// The control's own surface: it holds the constituent controls and passes
// their events on.
class ctlListSurface : public forms::Form {
public:
    // The surface keeps a bare pointer to its control, and the hooks set in Design call through
    // it, so the control must outlive the surface.
    explicit ctlListSurface(ctlList* owner) : forms::Form("ctlListSurface"), owner_(owner) {}
    forms::Label lblSearch{this, "lblSearch"};
    forms::Label lblColumnHeader{this, "lblColumnHeader"};
    forms::Label lblRecords{this, "lblRecords"};
    forms::Label lblCount{this, "lblCount"};
    forms::TextBox txtSearch{this, "txtSearch"};
    forms::Grid grdList{this, "grdList"};

protected:
    void Design() override {
        lblSearch.Caption("Search:");
        lblColumnHeader.Caption("ColumnHeader");
        lblRecords.Caption("Records:");
        lblCount.Caption("1234567");
        // The text is set before Change is hooked below, so this first assignment starts no
        // search.
        txtSearch.Text("");
        // Column 0 is a data column: it holds the record's identifier.
        grdList.FixedCols(0);
        // Editing is open; the before-edit rule keeps it to one column.
        grdList.Editable(forms::flexEDKbdMouse);
        txtSearch.Change = [this] { owner_->txtSearch_Change(); };
        txtSearch.KeyDown = [this](int& KeyCode, int Shift) { owner_->txtSearch_KeyDown(KeyCode, Shift); };
        grdList.KeyDown = [this](int& KeyCode, int Shift) { owner_->GridKeyDown(KeyCode, Shift); };
        grdList.DblClick = [this] { owner_->GridDblClick(); };
        // Events that need no work of the control go straight to its own event of the same name.
        // The key and button arguments are handed on by the handler's own parameters, so a
        // listener that changes KeyAscii or KeyCode changes what the grid gets back.
        grdList.Click = [this] { owner_->RaiseEvent("Click", owner_->Click); };
        grdList.KeyPress = [this](int& KeyAscii) { owner_->RaiseEvent("KeyPress", owner_->KeyPress, KeyAscii); };
        grdList.KeyUp = [this](int& KeyCode, int Shift) { owner_->RaiseEvent("KeyUp", owner_->KeyUp, KeyCode, Shift); };
        grdList.MouseDown = [this](int Button, int Shift, float X, float Y) {
            owner_->RaiseEvent("MouseDown", owner_->MouseDown, Button, Shift, X, Y);
        };
        grdList.MouseMove = [this](int Button, int Shift, float X, float Y) {
            owner_->RaiseEvent("MouseMove", owner_->MouseMove, Button, Shift, X, Y);
        };
        grdList.MouseUp = [this](int Button, int Shift, float X, float Y) {
            owner_->RaiseEvent("MouseUp", owner_->MouseUp, Button, Shift, X, Y);
        };
        grdList.BeforeRowColChange = [this](int OldRow, int OldCol, int NewRow, int NewCol, int& Cancel) {
            // The control's own handling runs first, so the search text and the remembered
            // identifier are already those of the new row when the notice goes out. The notice is
            // also raised when that handling returned early, as during a search or a move within
            // one row.
            owner_->grdList_BeforeRowColChange(OldRow, OldCol, NewRow, NewCol, Cancel);
            // The vendor grid's row-and-column notice, passed on as it comes.
            owner_->RaiseEvent("GridCellNotice", owner_->GridCellNotice, NewRow, NewCol);
        };
        grdList.AfterSort = [this](int Col) { owner_->grdList_AfterSort(Col); };
        grdList.BeforeEdit = [this](int Row, int Col, int& Cancel) { owner_->grdList_BeforeEdit(Row, Col, Cancel); };
        grdList.BeforeScrollTip = [this](int Row) { owner_->grdList_BeforeScrollTip(Row); };
    }

private:
    ctlList* owner_;
};

namespace {

// Reading, writing and the change notice have to use the same name, or a saved setting would not
// be found again.
constexpr const char* kSaveDisplayFirstColumn = "DisplayFirstColumn";
// Used both as the space around and between the parts and as the extra width given to the grid's
// columns when they are fitted.
constexpr int kGap = 60;
constexpr int kKeyTab = 9;
constexpr int kKeyReturn = 13;
constexpr int kKeyPageDown = 34;
constexpr int kKeyUp = 38;
constexpr int kKeyDown = 40;

// The identifier in a column-0 text: a whole number that fits 32 bits,
// blanks around it allowed; none for anything else (a coded account
// number, a decimal, an empty cell).
std::optional<std::int32_t> Identifier(const std::string& text) {
    // Example: " 42 " gives 42 and "-7" gives -7, while "12.5", "A17" and a lone "-" give none.
    const std::string trimmed = vb::Trim(text);
    std::size_t digits = trimmed.empty() ? 0 : (trimmed[0] == '-' || trimmed[0] == '+' ? 1 : 0);
    // Catches both an empty text and a sign with no digit after it.
    if (digits >= trimmed.size()) return std::nullopt;
    std::int64_t value = 0;
    for (std::size_t i = digits; i < trimmed.size(); ++i) {
        if (trimmed[i] < '0' || trimmed[i] > '9') return std::nullopt;
        value = value * 10 + (trimmed[i] - '0');
        // The limit is one above INT32_MAX so that "-2147483648" gets through to the negation.
        // Stopping here also keeps the 64-bit value from overflowing on a long row of digits.
        if (value > std::int64_t{INT32_MAX} + 1) return std::nullopt;
    }
    if (trimmed[0] == '-') value = -value;
    // Refuses the one value the loop let through for the negative case only: "2147483648" without
    // a minus sign.
    if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

} // namespace

ctlList::ctlList(forms::Form* form, std::string name, int index)
    : forms::SurfaceControl<ctlListSurface>(this, form, std::move(name), "ctlList", index) {}

// Unloads the surface while this object's members still exist, since the surface's hooks refer
// back to them.
ctlList::~ctlList() { UnloadParts(); }

forms::Label& ctlList::lblSearch() { return Parts().lblSearch; }
forms::Label& ctlList::lblColumnHeader() { return Parts().lblColumnHeader; }
forms::Label& ctlList::lblRecords() { return Parts().lblRecords; }
forms::Label& ctlList::lblCount() { return Parts().lblCount; }
forms::TextBox& ctlList::txtSearch() { return Parts().txtSearch; }
forms::Grid& ctlList::grdList() { return Parts().grdList; }

// Puts back the state that a new control starts with. The search column starts at 1 because column
// 0 holds the identifier.
void ctlList::ResetToDefaults() {
    forms::UserControl::ResetToDefaults();
    // A reloaded holder gets a fresh control, as a new instance would.
    mlngSearchColumn_ = 1;
    mlngRecordID_ = 0;
    mlngFoundRow_ = 0;
    mblnSearching_ = false;
    mblnSettingText_ = false;
    mblnDisplayFirstColumn_ = true;
    mblnGridFocus_ = false;
    UnloadParts();
}

void ctlList::Refresh() { grdList().Refresh(); }

// The focus inside the control is just this flag: txtSearch_KeyDown sets it when an arrow key
// moves into the list, and FocusSearch clears it.
forms::Control* ctlList::FocusedPart() {
    if (mblnGridFocus_) return &grdList();
    return &txtSearch();
}

vb::ObjectRef ctlList::DataSource() const { return Parts().grdList.DataSource(); }

// Binds the records, then hides or shows column 0, sorts by column 1 and fits the layout. The
// hiding comes after the binding because it needs the grid's columns, and the resize comes last so
// that the widths suit the new contents.
void ctlList::DataSource(const vb::ObjectRef& recordset) {
    // Clears the old search text through SetSearchText, so that the change does not set off a
    // search in the old records.
    SetSearchText("");
    forms::Grid& grid = grdList();
    grid.DataSource(recordset);
    if (gobjTranslate) gobjTranslate->TranslateList(*this);
    if (grid.Cols() > 0) grid.ColHidden(0, !mblnDisplayFirstColumn_);
    // The heading row is not a record: 11 rows show as 10.
    lblCount().Caption(std::to_string(grid.Rows() - 1));
    ClickColumn(1);
    UserControl_Resize();
}

void ctlList::ClickColumn(std::int16_t intColumn) {
    forms::Grid& grid = grdList();
    // Kept even when the grid has no such column. The methods that use it check it against Cols,
    // so an empty or narrow grid does no harm.
    mlngSearchColumn_ = intColumn;
    if (intColumn >= grid.Cols()) return;
    // The sort works on the grid's current column, so Col has to be set before it.
    grid.Col(intColumn);
    SortByCurrentColumn();
    lblColumnHeader().Caption(grid.TextMatrix(0, grid.Col()));
    if (grid.Rows() >= 2) {
        // Selects the first record after the sort and shows its value in the search box, without
        // searching for it.
        grid.Row(1);
        SetSearchText(grid.TextMatrix(1, mlngSearchColumn_));
    }
}

void ctlList::DataRefresh() { grdList().DataRefresh(); }

// Reads the grid's current row rather than the remembered mlngRecordID_. Gives 0 when no data row
// is current or when column 0 holds no whole number, so 0 cannot be told from a real identifier of
// 0.
std::int32_t ctlList::ID() const {
    const forms::Grid& grid = Parts().grdList;
    const int row = grid.Row();
    if (row < 1 || row >= grid.Rows()) return 0;
    return Identifier(grid.TextMatrix(row, 0)).value_or(0);
}

bool ctlList::Enabled() const { return forms::UserControl::Enabled(); }

void ctlList::Enabled(bool blnEnabled) {
    forms::UserControl::Enabled(blnEnabled);
    PropertyChanged("Enabled");
}

// Only stores the setting; column 0 itself is hidden or shown at the next DataSource assignment.
void ctlList::DisplayFirstColumn(bool blnDisplay) {
    mblnDisplayFirstColumn_ = blnDisplay;
    PropertyChanged(kSaveDisplayFirstColumn);
}

// Sends a key to the part that has the focus flag. Each path first offers the key to the control's
// own handler, and a code set to 0 there means that the key is used up.
bool ctlList::HandleKey(int keyCode, int shift) {
    if (mblnGridFocus_) {
        forms::Grid& grid = grdList();
        int kc = keyCode;
        GridKeyDown(kc, shift);
        if (kc == 0) return true;
        return grid.HandleKey(kc, shift);
    }
    forms::TextBox& box = txtSearch();
    int kc = keyCode;
    // Raises the box's KeyDown, which Design hooks to txtSearch_KeyDown. An arrow key may move the
    // focus flag to the grid there, and the box must then not get the key as well.
    box.RaiseEvent("KeyDown", box.KeyDown, kc, shift);
    if (kc == 0 || mblnGridFocus_) return true;
    return box.HandleKey(kc, shift);
}

void ctlList::HandleChar(int keyAscii) {
    if (mblnGridFocus_) {
        grdList().HandleChar(keyAscii);
    } else {
        txtSearch().HandleChar(keyAscii);
    }
}

// Return opens the record first, and the listener's KeyDown still follows. KeyCode goes by
// reference, so a listener can set it to 0 to stop HandleKey from passing it to the grid.
void ctlList::GridKeyDown(int& KeyCode, int Shift) {
    if (KeyCode == kKeyReturn) RaiseEvent("ShowRecord", ShowRecord);
    RaiseEvent("KeyDown", KeyDown, KeyCode, Shift);
}

void ctlList::GridDblClick() {
    const forms::Grid& grid = grdList();
    // A double click on the heading row, row 0, or in a list without records opens nothing, but
    // DblClick is still raised.
    if (grid.Rows() >= 2 && grid.MouseRow() >= 1) RaiseEvent("ShowRecord", ShowRecord);
    RaiseEvent("DblClick", DblClick);
}

void ctlList::UserControl_InitProperties() { mblnDisplayFirstColumn_ = true; }

void ctlList::UserControl_ReadProperties(const forms::PropertyBag& bag) {
    // The default has to equal the one in UserControl_WriteProperties, because a property bag
    // leaves out a value that equals its default.
    mblnDisplayFirstColumn_ = vb::CBool(bag.ReadProperty(kSaveDisplayFirstColumn, vb::Variant(true)));
}

void ctlList::UserControl_WriteProperties(forms::PropertyBag& bag) {
    bag.WriteProperty(kSaveDisplayFirstColumn, vb::Variant(mblnDisplayFirstColumn_), vb::Variant(true));
}

void ctlList::UserControl_Resize() {
    try {
        const int width = ScaleWidth();
        const int height = ScaleHeight();
        forms::Label& search = lblSearch();
        search.Move(kGap, kGap);
        // The line is laid out from both ends: the search label and column heading from the left,
        // the count and its label from the right. A control 5000 wide with a count label 600 wide
        // puts the count at 5000 - 60 - 600 = 4340.
        lblColumnHeader().Move(search.Left() + search.Width() + kGap, kGap);
        forms::Label& count = lblCount();
        count.Move(width - kGap - count.Width(), kGap);
        forms::Label& records = lblRecords();
        records.Move(count.Left() - kGap - records.Width(), kGap);
        forms::TextBox& box = txtSearch();
        box.Move(kGap, search.Top() + search.Height() + kGap, width - 2 * kGap);
        forms::Grid& grid = grdList();
        const int top = box.Top() + box.Height() + kGap;
        // The grid takes all the height left below the search box, less one gap at the bottom.
        grid.Move(kGap, top, width - 2 * kGap, height - kGap - top);
        // Column 0 is left out of the fitting, as it holds the identifier and may be hidden.
        if (grid.Cols() > 1) grid.AutoSize(1, grid.Cols() - 1, kGap);
    } catch (const vb::VbError&) {
        // A control too small for its parts keeps the layout it had.
    }
}

void ctlList::txtSearch_Change() {
    // Text that the control puts in itself is no search request; only the operator's typing goes
    // on from here.
    if (mblnSettingText_) return;
    // While this is set, grdList_BeforeRowColChange leaves the box alone. Otherwise typing "Sm"
    // would move to the row "Smith" and replace the typed text with the whole cell.
    mblnSearching_ = true;
    try {
        forms::Grid& grid = grdList();
        mlngFoundRow_ = FindDataRow(txtSearch().Text(), mlngSearchColumn_, false);
        // When nothing matches, the current row and the remembered identifier stay as they were.
        if (mlngFoundRow_ > 0) {
            grid.Row(mlngFoundRow_);
            grid.ShowCell(mlngFoundRow_, mlngSearchColumn_);
            // Taken here because the row-change handler, which would otherwise take it, is held
            // off during the search.
            TakeRecordID(mlngFoundRow_);
        }
    } catch (...) {
        mblnSearching_ = false;
        throw;
    }
    mblnSearching_ = false;
}

void ctlList::txtSearch_KeyDown(int& KeyCode, int Shift) {
    (void)Shift;
    forms::Grid& grid = grdList();
    if (KeyCode == kKeyTab) {
        const std::int32_t last = grid.Cols() - 1;
        // Tab goes round the data columns and skips column 0: with 4 columns the order is 1, 2, 3
        // and 1 again. A grid with a single column gives 1, which the check below finds out of
        // range, so nothing is sorted.
        mlngSearchColumn_ = mlngSearchColumn_ + 1 > last ? 1 : mlngSearchColumn_ + 1;
        if (mlngSearchColumn_ < grid.Cols()) {
            grid.Col(mlngSearchColumn_);
            SortByCurrentColumn();
        }
        FocusSearch();
        // Marks Tab as used up, so HandleKey does not pass it on to the box.
        KeyCode = 0;
    } else if (KeyCode == kKeyDown || KeyCode == kKeyUp || KeyCode == kKeyPageDown) {
        // Without records the focus stays in the search box and the key is left to it.
        if (grid.Rows() >= 2) {
            // The grid takes the focus and gets the same key.
            mblnGridFocus_ = true;
            grid.HandleKey(KeyCode, 0);
            KeyCode = 0;
        }
    }
}

void ctlList::grdList_BeforeRowColChange(int OldRow, int OldCol, int NewRow, int NewCol, int& Cancel) {
    (void)OldCol;
    (void)NewCol;
    (void)Cancel;
    // A move within one row needs no new text, and during a search the box must keep what the
    // operator typed.
    if (OldRow == NewRow || mblnSearching_) return;
    forms::Grid& grid = grdList();
    if (NewRow < 0 || NewRow >= grid.Rows() || mlngSearchColumn_ >= grid.Cols()) return;
    // Keeps txtSearch_Change from searching for the text set below. With two rows "Smith" that
    // search could move the list from the chosen row to the first of them.
    mblnSettingText_ = true;
    try {
        txtSearch().Text(grid.TextMatrix(NewRow, mlngSearchColumn_));
        // Row 0 is the heading and has no identifier to take.
        if (NewRow >= 1) TakeRecordID(NewRow);
    } catch (...) {
        mblnSettingText_ = false;
        throw;
    }
    mblnSettingText_ = false;
}

void ctlList::grdList_AfterSort(int Col) {
    forms::Grid& grid = grdList();
    lblColumnHeader().Caption(grid.TextMatrix(0, Col));
    // The sorted column becomes the search column, so a click on a heading also changes what the
    // search box looks in.
    mlngSearchColumn_ = Col;
    // Finds the remembered record again after its row has moved. The whole cell is asked for, so
    // that identifier 12 does not stop at 123.
    mlngFoundRow_ = FindDataRow(std::to_string(mlngRecordID_), 0, true);
    if (mlngFoundRow_ > 0) {
        // Searching keeps the row-change handling out: the text and the
        // identifier are taken here.
        mblnSearching_ = true;
        grid.Row(mlngFoundRow_);
        mblnSearching_ = false;
        grid.ShowCell(mlngFoundRow_, mlngSearchColumn_);
        SetSearchText(grid.TextMatrix(mlngFoundRow_, mlngSearchColumn_));
        // A cell that is no whole number leaves the remembered identifier as it is.
        mlngRecordID_ = Identifier(grid.TextMatrix(mlngFoundRow_, 0)).value_or(mlngRecordID_);
    }
    FocusSearch();
}

void ctlList::grdList_BeforeEdit(int Row, int Col, int& Cancel) {
    (void)Row;
    const forms::Grid& grid = grdList();
    // A list whose first column after the identifier holds check boxes lets only that column be
    // edited. In any other list only column 0 is open.
    const int editable = grid.Cols() > 1 && grid.ColDataType(1) == forms::flexDTBoolean ? 1 : 0;
    if (Col != editable) Cancel = 1;
}

void ctlList::grdList_BeforeScrollTip(int Row) {
    forms::Grid& grid = grdList();
    if (grid.Cols() < 2 || Row < 0 || Row >= grid.Rows()) return;
    // The tip pairs the heading with the row's value in column 1, such as "Name=Smith".
    grid.ScrollTipText(grid.TextMatrix(0, 1) + "=" + grid.TextMatrix(Row, 1));
}

void ctlList::SetSearchText(const std::string& strText) {
    // The flag is lowered on both ways out. If an exception left it set, txtSearch_Change would
    // ignore the operator's typing from then on.
    mblnSettingText_ = true;
    try {
        txtSearch().Text(strText);
    } catch (...) {
        mblnSettingText_ = false;
        throw;
    }
    mblnSettingText_ = false;
}

void ctlList::FocusSearch() {
    // Sends the following keys to the box again, with its whole text selected so that the next
    // character typed replaces it.
    mblnGridFocus_ = false;
    forms::TextBox& box = txtSearch();
    box.SelStart(0);
    box.SelLength(static_cast<int>(box.Text().size()));
}

void ctlList::SortByCurrentColumn() {
    forms::Grid& grid = grdList();
    // With the heading alone there is nothing to sort.
    if (grid.Rows() >= 2) grid.Sort(forms::flexSortGenericAscending);
}

std::int32_t ctlList::FindDataRow(const std::string& strText, std::int32_t col, bool blnWhole) const {
    const forms::Grid& grid = Parts().grdList;
    if (col < 0 || col >= grid.Cols() || grid.Rows() < 2) return 0;
    // The search starts at row 1, so a heading is never found. Callers take only a result above 0
    // as a match, which is why 0 can stand for an unusable column or an empty list.
    return grid.FindRow(strText, 1, col, false, blnWhole);
}

// Remembers the record so that grdList_AfterSort can find it again.
void ctlList::TakeRecordID(std::int32_t row) {
    const forms::Grid& grid = grdList();
    const std::string id = grid.TextMatrix(row, 0);
    if (mblnDisplayFirstColumn_ && vb::Trim(id).empty()) return;
    // A row without a whole-number identifier keeps the last one.
    if (const auto value = Identifier(id)) mlngRecordID_ = *value;
}

const com::MemberTable* ctlList::OwnEvents() const {
    using com::ArgType;
    using com::ByRef;
    using com::ByVal;
    // Built at the first call and then kept for the rest of the program, so the pointer returned
    // stays valid.
    static const com::MemberTable table = [] {
        com::MemberTableBuilder<vb::Object> b("ctlListEvents");
        // The table only describes the events' names and arguments, so its entries have nothing to
        // run; raising them is RaiseEvent's part. The names must agree with those given to
        // RaiseEvent.
        const auto none = [](vb::Object&, std::span<vb::Variant>) {};
        const std::vector<com::Param> keys = {ByRef(ArgType::Integer, "KeyCode"), ByRef(ArgType::Integer, "Shift")};
        const std::vector<com::Param> mouse = {ByRef(ArgType::Integer, "Button"), ByRef(ArgType::Integer, "Shift"),
                                               ByRef(ArgType::Single, "X"), ByRef(ArgType::Single, "Y")};
        b.Sub("ShowRecord", {}, none);
        b.Sub("Click", {}, none);
        b.Sub("DblClick", {}, none);
        b.Sub("KeyDown", keys, none);
        b.Sub("KeyPress", {ByRef(ArgType::Integer, "KeyAscii")}, none);
        b.Sub("KeyUp", keys, none);
        b.Sub("MouseDown", mouse, none);
        b.Sub("MouseMove", mouse, none);
        b.Sub("MouseUp", mouse, none);
        b.Sub("GridCellNotice", {ByVal(ArgType::Long, "Row"), ByVal(ArgType::Long, "Col")}, none);
        return b.Build();
    }();
    return &table;
}

const com::MemberTable* ctlList::OwnMembers() const {
    using com::ArgType;
    using com::ByVal;
    using forms::ControlObject;
    using vb::Variant;
    using Args = std::span<Variant>;
    // The members that late-bound callers reach by name. Each entry turns the variant arguments
    // into the C++ types and calls the method of the control behind the object.
    static const com::MemberTable table = [] {
        com::MemberTableBuilder<ControlObject> b("ctlList");
        // Captured by value in the entries below, because they are called long after this building
        // function has returned.
        auto c = [](ControlObject& o) -> ctlList& { return o.As<ctlList>(); };
        b.Sub("Refresh", {}, [c](ControlObject& o, Args) { c(o).Refresh(); });
        b.Get("DataSource", {}, [c](ControlObject& o, Args) { return Variant(c(o).DataSource()); })
            .Returns(ArgType::Object);
        b.Set("DataSource", {ByVal(ArgType::Object, "rsData")},
              [c](ControlObject& o, Args a) { c(o).DataSource(a[0].GetObject()); });
        // Offered as a property that can only be assigned: setting it sorts and selects, and there
        // is no matching Get.
        b.Let("ClickColumn", {ByVal(ArgType::Integer, "intColumn")},
              [c](ControlObject& o, Args a) { c(o).ClickColumn(vb::CInt(a[0])); });
        b.Sub("DataRefresh", {}, [c](ControlObject& o, Args) { c(o).DataRefresh(); });
        b.Get("ID", {}, [c](ControlObject& o, Args) { return Variant(c(o).ID()); }).Returns(ArgType::Long);
        b.Get("LabelSearch", {}, [c](ControlObject& o, Args) { return Variant(forms::DispatchOf(c(o).lblSearch())); })
            .Returns(ArgType::Object);
        b.Get("LabelRecords", {},
              [c](ControlObject& o, Args) { return Variant(forms::DispatchOf(c(o).lblRecords())); })
            .Returns(ArgType::Object);
        b.Get("GridList", {}, [c](ControlObject& o, Args) { return Variant(forms::DispatchOf(c(o).grdList())); })
            .Returns(ArgType::Object);
        b.Get("Enabled", {}, [c](ControlObject& o, Args) { return Variant(c(o).Enabled()); }).Returns(ArgType::Boolean);
        b.Let("Enabled", {ByVal(ArgType::Boolean, "blnEnabled")},
              [c](ControlObject& o, Args a) { c(o).Enabled(vb::CBool(a[0])); });
        b.Get("DisplayFirstColumn", {}, [c](ControlObject& o, Args) { return Variant(c(o).DisplayFirstColumn()); })
            .Returns(ArgType::Boolean);
        b.Let("DisplayFirstColumn", {ByVal(ArgType::Boolean, "blnDisplay")},
              [c](ControlObject& o, Args a) { c(o).DisplayFirstColumn(vb::CBool(a[0])); });
        b.Get("Name", {}, [](ControlObject& o, Args) { return Variant(o.Target().Name()); }).Returns(ArgType::String);
        return b.Build();
    }();
    return &table;
}

} // namespace vx::eft
