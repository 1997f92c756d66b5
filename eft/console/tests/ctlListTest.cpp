// The searchable list control on a holder window: binding, the search box,
// the search column, the record identifier and the events it passes on.
#include "eft/console/ctlList.h"

#include <gtest/gtest.h>

#include "eft/testing/EftTest.h"
#include "platform/ado/Recordset.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/Dispatch.h"
#include "platform/forms/Form.h"

namespace vx::eft::testing {
namespace {

using forms::step::Call;
using forms::step::Type;

// Drives the list control through a real but mostly unshown form, then reads back its inner grid,
// labels and search box. The fixture loads a fresh holder for each test, and a test binds an
// in-memory recordset before it moves rows, types, sorts or raises grid events. Binding, searching
// and sorting all change the same state: the current row, the search column and the last record
// identifier, so later checks in a test depend on earlier steps. The holder writes the events it
// receives into one text log, which shows their order and arguments.
class frmHolder : public forms::Form {
public:
    frmHolder() : forms::Form("frmHolder") {}
    ctlList grdItems{this, "grdItems"};
    forms::CommandButton cmdOK{this, "cmdOK"};
    std::vector<std::string> events;

protected:
    void Design() override {
        grdItems.Move(120, 120, 6000, 3000);
        // Every event of the control, with its arguments.
        const auto mouse = [this](const char* name) {
            // The returned handler outlives this call, so it captures the name pointer by value;
            // the names passed in are literals and stay valid. Coordinates are cut to whole
            // numbers to keep the log exact: 30.0f becomes "30".
            return [this, name](int Button, int Shift, float X, float Y) {
                events.push_back(std::string(name) + " " + std::to_string(Button) + " " + std::to_string(Shift) +
                                 " " + std::to_string(static_cast<int>(X)) + " " +
                                 std::to_string(static_cast<int>(Y)));
            };
        };
        grdItems.ShowRecord = [this] { events.push_back("ShowRecord"); };
        grdItems.Click = [this] { events.push_back("Click"); };
        grdItems.DblClick = [this] { events.push_back("DblClick"); };
        // KeyCode arrives by reference, so a holder could change it for the control; this one just
        // records it.
        grdItems.KeyDown = [this](int& KeyCode, int) { events.push_back("KeyDown " + std::to_string(KeyCode)); };
        grdItems.KeyPress = [this](int& KeyAscii) { events.push_back("KeyPress " + std::to_string(KeyAscii)); };
        grdItems.KeyUp = [this](int& KeyCode, int) { events.push_back("KeyUp " + std::to_string(KeyCode)); };
        grdItems.MouseDown = mouse("MouseDown");
        grdItems.MouseMove = mouse("MouseMove");
        grdItems.MouseUp = mouse("MouseUp");
        grdItems.GridCellNotice = [this](int Row, int Col) {
            events.push_back("GridCellNotice " + std::to_string(Row) + " " + std::to_string(Col));
        };
        cmdOK.Caption("&OK");
        // Hiding ends a modal Show but leaves the form loaded, so the controls can still be read
        // and TearDown does the unloading.
        cmdOK.Click = [this] { Hide(); };
    }
};

// A recordset of (ID, Item, Kind) rows, in the given order; the ID column
// holds whole numbers, or texts when `textIds`.
vb::ObjectRef Records(const std::vector<std::vector<std::string>>& rows, bool textIds = false) {
    // One result set, filled in place through the reference below. Each input row must hold three
    // texts, because they are read by fixed index.
    auto results = std::make_shared<std::vector<ado::ResultSet>>(1);
    ado::ResultSet& set = results->front();
    set.columns = {{"ID", textIds ? "nvarchar" : "int"}, {"Item", "nvarchar"}, {"Kind", "nvarchar"}};
    for (const auto& row : rows) {
        std::vector<ado::DbValue> values;
        // An empty identifier stays an empty text even in the int column: std::stoll would throw
        // on it, and the blank-identifier test needs such a row.
        values.emplace_back(row[0].empty() || textIds ? ado::DbValue(row[0])
                                                      : ado::DbValue(std::int64_t{std::stoll(row[0])}));
        values.emplace_back(row[1]);
        values.emplace_back(row[2]);
        set.rows.push_back(std::move(values));
    }
    return vb::ObjectRef(vb::MakeObject<ado::Recordset>(nullptr, results));
}

class ctlListTest : public EftTest {
protected:
    void SetUp() override {
        EftTest::SetUp();
        holder_ = forms::NewInstance<frmHolder>();
        // Loading without showing is enough for tests that call the controls directly; a test that
        // plays operator steps shows the form itself.
        holder_->Load();
    }
    void TearDown() override {
        // The form is unloaded while the base fixture is still up, and released before the base
        // TearDown runs.
        if (holder_ && holder_->IsLoaded()) forms::Unload(*holder_);
        holder_.reset();
        EftTest::TearDown();
    }
    ctlList& List() { return holder_->grdItems; }
    void BindFruit() {
        // Neither the items nor the identifiers are in order here, so a sorted grid can come from
        // nothing but the control. The capital in Bandages also tells a sort that ignores case
        // from one that does not.
        List().DataSource(Records({{"7", "bananas", "fruit"}, {"3", "apples", "fruit"}, {"9", "Bandages", "first aid"}}));
    }
    // The Item text of the grid's current row.
    std::string CurrentItem() { return List().grdList().TextMatrix(List().grdList().Row(), 1); }

    std::shared_ptr<frmHolder> holder_;
};

TEST_F(ctlListTest, BindingAnEmptyRecordsetShowsNoRecord) {
    List().DataSource(Records({}));
    EXPECT_EQ(List().lblCount().Caption(), "0");
    EXPECT_EQ(List().txtSearch().Text(), "");
    EXPECT_EQ(List().ID(), 0);
    // Rows counts the heading row, so an empty list has one row and no record; ID then answers 0.
    EXPECT_EQ(List().grdList().Rows(), 1);
    EXPECT_EQ(List().lblColumnHeader().Caption(), "Item");
}

TEST_F(ctlListTest, BindingSortsBySearchColumnAndMakesTheFirstRecordCurrent) {
    BindFruit();
    forms::Grid& grid = List().grdList();
    EXPECT_EQ(List().lblCount().Caption(), "3");
    EXPECT_FALSE(grid.ColHidden(0)) << "DisplayFirstColumn is set for a new instance";
    EXPECT_EQ(List().SearchColumn(), 1);
    EXPECT_EQ(grid.TextMatrix(1, 1), "apples");
    EXPECT_EQ(grid.TextMatrix(2, 1), "bananas");
    // With case ignored, "bana" comes before "band", so Bandages is last. A case-sensitive order
    // would put the capital B first.
    EXPECT_EQ(grid.TextMatrix(3, 1), "Bandages");
    EXPECT_EQ(grid.Row(), 1);
    EXPECT_EQ(List().txtSearch().Text(), "apples");
    // Row 1 is apples after the sort, so the identifier is 3, not the 7 of the first row bound.
    EXPECT_EQ(List().ID(), 3);
    // The late-bound face the translation walk and the dialogs use.
    const vb::ObjectRef face = forms::DispatchOf(List());
    EXPECT_EQ(vb::CLng(com::Get(face, "ID")), 3);
    EXPECT_EQ(vb::CStr(com::Get(com::Get(face, "LabelSearch").GetObject(), "Caption")), "Search:");
    // Three records and the heading row make 4.
    EXPECT_EQ(vb::CLng(com::Get(com::Get(face, "GridList").GetObject(), "Rows")), 4);
}

TEST_F(ctlListTest, TypingMovesToTheFirstRowBeginningWithTheTextAndKeepsTheBox) {
    BindFruit();
    struct Case {
        const char* id;
        const char* text;
        const char* current;
        std::int32_t recordId;
    };
    // The cases run on one list, and each starts from the row the last one left. "ban" fits both
    // bananas and Bandages and takes the first in sort order; "band" passes over bananas. "x" fits
    // nothing, so it must stay on Bandages, where "band" had just moved.
    const Case cases[] = {
        {"ba", "ba", "bananas", 7},
        {"ban", "ban", "bananas", 7},
        {"band", "band", "Bandages", 9},
        {"no-match-keeps-row", "x", "Bandages", 9},
        {"case-ignored", "APP", "apples", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        List().txtSearch().Text(c.text);
        EXPECT_EQ(CurrentItem(), c.current);
        EXPECT_EQ(List().RecordID(), c.recordId);
        EXPECT_EQ(List().ID(), c.recordId);
        EXPECT_EQ(List().txtSearch().Text(), c.text) << "typing never rewrites the box";
    }
}

TEST_F(ctlListTest, OperatorTypingGoesToTheSearchBox) {
    BindFruit();
    // The script is set before the modal Show, which does not return until the OK step hides the
    // form. Binding left "apples" in the box, so it is emptied first for the exact comparison with
    // "band". The keys go to the control by its own name, not to the inner box.
    Script({Call("empty the box", [this] { List().txtSearch().Text(""); }), Type("frmHolder.grdItems", "band"),
            Call("check", [this] {
                EXPECT_EQ(List().txtSearch().Text(), "band");
                EXPECT_EQ(List().ID(), 9);
            }),
            forms::step::Click("frmHolder.cmdOK")});
    holder_->Show(forms::vbModal);
}

TEST_F(ctlListTest, ItsPartsSitOnItsSurfaceAndDownMovesItsFocusToTheGrid) {
    BindFruit();
    forms::Form* parts = List().PartsForm();
    // A null here must stop the test, since the next lines call through the pointer.
    ASSERT_NE(parts, nullptr);
    // Addresses are compared, so the parts found by name must be the very objects the accessors
    // return.
    EXPECT_EQ(parts->FindControl("grdList"), &List().grdList());
    EXPECT_EQ(parts->FindControl("txtSearch"), &List().txtSearch());
    EXPECT_EQ(List().FocusedPart(), &List().txtSearch());
    EXPECT_TRUE(List().HandleKey(forms::vbKeyDown, 0));
    EXPECT_EQ(List().FocusedPart(), &List().grdList());
}

TEST_F(ctlListTest, TabMovesTheSearchColumnOnAndWrapsPastColumnZero) {
    BindFruit();
    std::vector<std::int32_t> seen;
    for (int i = 0; i < 4; ++i) {
        // The handler receives the key by reference and sets it to 0 to swallow it, so each pass
        // needs a fresh 9.
        int key = 9;
        List().txtSearch().RaiseEvent("KeyDown", List().txtSearch().KeyDown, key, 0);
        EXPECT_EQ(key, 0) << "the box keeps the Tab";
        seen.push_back(List().SearchColumn());
    }
    // The search starts on column 1 of columns 0 to 2. One Tab gives 2, and the next wraps to 1
    // rather than 0, although column 0 is displayed here.
    EXPECT_EQ(seen, (std::vector<std::int32_t>{2, 1, 2, 1}));
}

TEST_F(ctlListTest, SortingByAnotherColumnKeepsTheCurrentRecord) {
    BindFruit();
    List().txtSearch().Text("ban");
    ASSERT_EQ(List().RecordID(), 7);
    // The operator sorts the grid by its third column.
    forms::Grid& grid = List().grdList();
    // Sort works on the grid's current column, so Col has to be set first.
    grid.Col(2);
    grid.Sort(forms::flexSortGenericAscending);
    EXPECT_EQ(grid.TextMatrix(1, 2), "first aid");
    EXPECT_EQ(List().lblColumnHeader().Caption(), "Kind");
    // The record is followed by its identifier, not by its row number: 9 moves to row 1 because
    // "first aid" precedes "fruit", yet 7 stays current. The search box then shows that record's
    // Kind.
    EXPECT_EQ(grid.TextMatrix(grid.Row(), 0), "7");
    EXPECT_EQ(List().RecordID(), 7);
    EXPECT_EQ(grid.TopRow(), grid.Row()) << "the record is scrolled into view";
    EXPECT_EQ(List().txtSearch().Text(), "fruit");
    EXPECT_EQ(List().SearchColumn(), 2);

    // ClickColumn makes the first record current instead.
    List().ClickColumn(1);
    // Sorted by Item again, row 1 is apples, so the earlier choice of 7 is given up.
    EXPECT_EQ(grid.Row(), 1);
    EXPECT_EQ(List().txtSearch().Text(), "apples");
}

TEST_F(ctlListTest, EnterAndDoubleClickRaiseShowRecordFirst) {
    BindFruit();
    forms::Grid& grid = List().grdList();
    int key = 13;
    grid.RaiseEvent("KeyDown", grid.KeyDown, key, 0);
    // The log was not cleared after BindFruit, so this exact match also shows that binding passes
    // no event on.
    EXPECT_EQ(holder_->events, (std::vector<std::string>{"ShowRecord", "KeyDown 13"}));

    grid.ClickCell(2, 1);
    // ClickCell logs events of its own, so the log is cleared between placing the click and
    // raising the double click.
    holder_->events.clear();
    grid.RaiseEvent("DblClick", grid.DblClick);
    EXPECT_EQ(holder_->events, (std::vector<std::string>{"ShowRecord", "DblClick"}));

    grid.ClickCell(0, 1);
    holder_->events.clear();
    grid.RaiseEvent("DblClick", grid.DblClick);
    EXPECT_EQ(holder_->events, (std::vector<std::string>{"DblClick"})) << "the heading row is no record";
}

TEST_F(ctlListTest, ABlankIdentifierIsSkippedWhileColumnZeroIsShown) {
    List().DataSource(Records({{"4", "alpha", "a"}, {"", "beta", "b"}, {"6", "gamma", "c"}}));
    forms::Grid& grid = List().grdList();
    // Binding left row 1 current with identifier 4. Going to row 3 first makes the kept value 6,
    // which cannot be confused with that start.
    grid.Row(3);
    ASSERT_EQ(List().RecordID(), 6);
    grid.Row(2);
    EXPECT_EQ(List().txtSearch().Text(), "beta");
    // The box follows the row to beta, but the blank identifier does not replace 6. Reaching the
    // same row by a search below must give the same result.
    EXPECT_EQ(List().RecordID(), 6);
    List().txtSearch().Text("be");
    EXPECT_EQ(grid.Row(), 2);
    EXPECT_EQ(List().RecordID(), 6);
    grid.Row(1);
    EXPECT_EQ(List().txtSearch().Text(), "alpha");
    EXPECT_EQ(List().RecordID(), 4);
}

TEST_F(ctlListTest, DisplayFirstColumnOffHidesTheIdentifierAtTheNextBinding) {
    // The property takes effect when data is bound, so it is set before BindFruit.
    List().DisplayFirstColumn(false);
    BindFruit();
    EXPECT_TRUE(List().grdList().ColHidden(0));
    forms::PropertyBag bag = List().SaveProperties();
    // The default passed is true, so a false answer can come only from a value really stored in
    // the bag.
    EXPECT_FALSE(vb::CBool(bag.ReadProperty("DisplayFirstColumn", vb::Variant(true))));
    EXPECT_EQ(List().ChangedProperties(), (std::vector<std::string>{"DisplayFirstColumn"}));
}

TEST_F(ctlListTest, LayoutPlacesTheBoxAndTheGridUnderTheLabels) {
    BindFruit();
    EXPECT_EQ(List().lblSearch().Left(), 60);
    EXPECT_EQ(List().txtSearch().Left(), 60);
    // The holder sizes the control 6000 by 3000, and the margin is 60 on each side: the box is
    // 5880 wide, the count label ends at 5940 and the grid ends at 2940.
    EXPECT_EQ(List().txtSearch().Width(), 6000 - 120);
    EXPECT_EQ(List().lblCount().Left() + List().lblCount().Width(), 6000 - 60);
    forms::Grid& grid = List().grdList();
    EXPECT_EQ(grid.Top(), List().txtSearch().Top() + List().txtSearch().Height() + 60);
    EXPECT_EQ(grid.Top() + grid.Height(), 3000 - 60);
}

TEST_F(ctlListTest, ScrollTipAndEditableColumn) {
    BindFruit();
    forms::Grid& grid = List().grdList();
    // The tip joins the heading of the search column to that row's text; row 2 is bananas after
    // the sort.
    EXPECT_EQ(grid.RequestScrollTip(2), "Item=bananas");
    int cancel = 0;
    // The arguments are row, column and a cancel flag passed by reference, which the control sets
    // to 1 to refuse the edit. It is reset before the second try so that an old refusal cannot
    // remain.
    grid.RaiseEvent("BeforeEdit", grid.BeforeEdit, 1, 1, cancel);
    EXPECT_EQ(cancel, 1) << "only column 0 may be edited without a Boolean column 1";
    cancel = 0;
    grid.RaiseEvent("BeforeEdit", grid.BeforeEdit, 1, 0, cancel);
    EXPECT_EQ(cancel, 0);
}

TEST_F(ctlListTest, RowsWithoutAWholeNumberIdentifierKeepTheLastOne) {
    // Column 0 as the account-history pick list fills it: coded account
    // numbers, and texts no 32-bit identifier can come from.
    List().DataSource(Records({{"12", "alpha", "a"},
                               {"QmFkIGNhcmQ=", "beta", "b"},
                               {"12.5", "delta", "d"},
                               {"99999999999", "epsilon", "e"},
                               {" -7 ", "gamma", "c"}},
                              /*textIds=*/true));
    forms::Grid& grid = List().grdList();
    ASSERT_EQ(grid.Rows(), 6);
    struct Case {
        int row;                 // in the grid's order (sorted by Item)
        const char* item;
        std::int32_t recordId;   // mlngRecordID after moving there
        std::int32_t id;         // ID there
    };
    // Gamma comes first so that -7, read despite its spaces, is seen to replace the 12 from
    // binding; alpha then restores 12. On the last three rows RecordID keeps 12 while ID answers 0
    // for the row itself. 99999999999 is above the 32-bit limit of 2147483647, and 12.5 is not
    // whole.
    const Case cases[] = {
        {5, "gamma", -7, -7}, {1, "alpha", 12, 12}, {2, "beta", 12, 0}, {3, "delta", 12, 0}, {4, "epsilon", 12, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        ASSERT_NO_THROW(grid.Row(c.row));
        EXPECT_EQ(grid.TextMatrix(c.row, 1), c.item);
        EXPECT_EQ(List().txtSearch().Text(), c.item);
        EXPECT_EQ(List().RecordID(), c.recordId);
        EXPECT_EQ(List().ID(), c.id);
    }
    // A search landing on such a row and a sort keep the last identifier too.
    ASSERT_NO_THROW(List().txtSearch().Text("be"));
    EXPECT_EQ(grid.TextMatrix(grid.Row(), 1), "beta");
    EXPECT_EQ(List().RecordID(), 12);
    grid.Col(2);
    ASSERT_NO_THROW(grid.Sort(forms::flexSortGenericAscending));
    EXPECT_EQ(List().RecordID(), 12);
    // The sort goes back to the record of the kept identifier, so the current row moves from beta
    // to alpha.
    EXPECT_EQ(grid.TextMatrix(grid.Row(), 0), "12");
    EXPECT_EQ(vb::CLng(com::Get(forms::DispatchOf(List()), "ID")), 12);
}

TEST_F(ctlListTest, EventsReachTheHolderInOrderWithTheirArguments) {
    const std::vector<std::string> declared = {"ShowRecord", "Click",     "DblClick",  "KeyDown",  "KeyPress",
                                               "KeyUp",      "MouseDown", "MouseMove", "MouseUp", "GridCellNotice"};
    std::vector<std::string> names;
    for (const auto& member : forms::ControlEvents(List()).Members()) names.push_back(member.name);
    // The comparison includes the order of the events, not just their names.
    EXPECT_EQ(names, declared) << "the event interface a late-bound holder sees";

    BindFruit();
    holder_->events.clear();
    forms::Grid& grid = List().grdList();
    // One click gives two log entries, the cell notice before Click.
    grid.ClickCell(2, 1);
    int ascii = 'z';
    grid.RaiseEvent("KeyPress", grid.KeyPress, ascii);
    int key = 40;
    grid.RaiseEvent("KeyUp", grid.KeyUp, key, 0);
    // Button and Shift are 1 and 0 here but 0 and 1 in the move below, and X differs from Y, so
    // swapped arguments would show in the log.
    grid.RaiseEvent("MouseDown", grid.MouseDown, 1, 0, 30.0f, 40.0f);
    grid.RaiseEvent("MouseMove", grid.MouseMove, 0, 1, 31.0f, 41.0f);
    grid.RaiseEvent("MouseUp", grid.MouseUp, 1, 0, 32.0f, 42.0f);
    EXPECT_EQ(holder_->events, (std::vector<std::string>{"GridCellNotice 2 1", "Click", "KeyPress 122", "KeyUp 40",
                                                         "MouseDown 1 0 30 40", "MouseMove 0 1 31 41",
                                                         "MouseUp 1 0 32 42"}));
}

TEST_F(ctlListTest, OperatorEditsOnlyTheColumnTheRuleAllows) {
    BindFruit();
    forms::Grid& grid = List().grdList();
    EXPECT_EQ(grid.Editable(), forms::flexEDKbdMouse);
    // A key on the Item column opens no edit: only column 0 may be edited.
    grid.Col(1);
    // The grid itself accepts keyboard edits, as checked above, so it is the control's column rule
    // that stops this one.
    grid.HandleChar('q');
    EXPECT_FALSE(grid.Editing());
    EXPECT_EQ(grid.TextMatrix(1, 1), "apples");
}

} // namespace
} // namespace vx::eft::testing
