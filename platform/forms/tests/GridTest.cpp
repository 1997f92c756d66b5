// The grid: binding to a recordset without moving it, editing through the
// operator, check cells, finding and sorting, and its dispatch ids.
#include "platform/com/LateBinding.h"
#include "platform/com/MemberTable.h"
#include "platform/forms/Dispatch.h"
#include "platform/forms/Form.h"
#include "platform/forms/Grid.h"
#include "platform/forms/testing/ScriptedOperatorTest.h"

#include <gtest/gtest.h>

namespace vx::forms {
namespace {

using GridTest = testing::ScriptedOperatorTest;
using vb::Variant;
using Args = std::span<Variant>;

// A recordset as the grid sees it through late binding: Fields, EOF, BOF
// and the moves.
class FakeField : public com::Dispatchable<FakeField> {
public:
    FakeField(std::string name, Variant value) : name_(std::move(name)), value_(std::move(value)) {}
    // The table is a function-local static, built on first use and shared by every FakeField.
    // Value is the default member, so a field used as a value gives its content.
    static const com::MemberTable& Members() {
        static const com::MemberTable t = com::MemberTableBuilder<FakeField>("Field")
            .Get("Value", {}, [](FakeField& f, Args) { return f.value_; }).Default()
            .Get("Name", {}, [](FakeField& f, Args) { return Variant(f.name_); })
            .Build();
        return t;
    }
    std::string name_;
    Variant value_;
};

class FakeRecordset : public com::Dispatchable<FakeRecordset> {
public:
    std::vector<std::string> names{"Name", "Amount"};
    // Each row needs one value per entry in names, because Item uses the same index for both.
    std::vector<std::vector<Variant>> rows;
    int pos = 0;   // -1 BOF, rows.size() EOF
    // The position alone decides EOF and BOF: with three rows, 3 is EOF and -1 is BOF. With no
    // rows both are True at position 0. The moves do no range checks of their own.
    static const com::MemberTable& Members() {
        static const com::MemberTable t = com::MemberTableBuilder<FakeRecordset>("Recordset")
            .Get("Fields", {}, [](FakeRecordset& r, Args) { return Variant(vb::ObjectRef(vb::MakeObject<FakeFields>(&r))); })
            .Get("EOF", {}, [](FakeRecordset& r, Args) { return Variant(r.pos >= static_cast<int>(r.rows.size())); })
            .Get("BOF", {}, [](FakeRecordset& r, Args) { return Variant(r.pos < 0 || r.rows.empty()); })
            .Sub("MoveFirst", {}, [](FakeRecordset& r, Args) { r.pos = 0; })
            .Sub("MoveNext", {}, [](FakeRecordset& r, Args) { ++r.pos; })
            .Sub("MovePrevious", {}, [](FakeRecordset& r, Args) { --r.pos; })
            .Build();
        return t;
    }
    // Made anew on each read of Fields and tied to the recordset by a plain pointer. It reads the
    // position at the time of the call, so it follows later moves.
    class FakeFields : public com::Dispatchable<FakeFields> {
    public:
        explicit FakeFields(FakeRecordset* r) : r_(r) {}
        static const com::MemberTable& Members() {
            static const com::MemberTable t = com::MemberTableBuilder<FakeFields>("Fields")
                .Get("Item", {com::ByVal(com::ArgType::Long, "Index")}, [](FakeFields& f, Args a) {
                    // The index is zero-based and not checked; it has to be below names.size().
                    int i = vb::CLng(a[0]);
                    // Off a row, at BOF or EOF, a field still has its name and carries a default
                    // Variant, so the column names can be read without a current row.
                    bool onRow = f.r_->pos >= 0 && f.r_->pos < static_cast<int>(f.r_->rows.size());
                    Variant v = onRow ? f.r_->rows[static_cast<std::size_t>(f.r_->pos)][static_cast<std::size_t>(i)] : Variant();
                    return Variant(vb::ObjectRef(vb::MakeObject<FakeField>(f.r_->names[static_cast<std::size_t>(i)], v)));
                }).Default()
                .Get("Count", {}, [](FakeFields& f, Args) { return Variant(static_cast<int>(f.r_->names.size())); })
                .Build();
            return t;
        }
        // Not owned: the recordset has to outlive this object.
        FakeRecordset* r_;
    };
};

class frmTotals : public Form {
public:
    frmTotals() : Form("frmTotals") {}
    Grid grdTotals{this, "grdTotals"};
    std::vector<std::string> log;

protected:
    void Design() override {
        grdTotals.Editable(flexEDKbdMouse);
        // The attempt is logged before it is refused, so a cancelled edit shows as a BeforeEdit
        // with no AfterEdit.
        grdTotals.BeforeEdit = [this](int Row, int Col, int& Cancel) {
            log.push_back("BeforeEdit " + std::to_string(Row) + "," + std::to_string(Col));
            if (Col == 1) Cancel = 1;   // names are not edited
        };
        // KeyAscii is passed by reference, so the replaced character is the one that enters the
        // cell: typing "1,5" gives "1.5".
        grdTotals.KeyPressEdit = [](int, int, int& KeyAscii) {
            if (KeyAscii == ',') KeyAscii = '.';
        };
        // The text is read back from the grid, so the log shows what was stored and not what was
        // typed.
        grdTotals.AfterEdit = [this](int Row, int Col) {
            log.push_back("AfterEdit " + std::to_string(Row) + "," + std::to_string(Col) + " " +
                          grdTotals.TextMatrix(Row, Col));
        };
        grdTotals.AfterSort = [this](int Col) { log.push_back("AfterSort " + std::to_string(Col)); };
    }
};

TEST_F(GridTest, BindsARecordsetWithoutMovingIt) {
    auto rs = vb::MakeObject<FakeRecordset>();
    rs->rows = {{Variant("Visa"), Variant(12.5)}, {Variant("Amex"), Variant::Null()}, {Variant("Cash"), Variant(3)}};
    // Starts on the middle row, so a binding that read the rows without returning to its place
    // would be noticed.
    rs->pos = 1;
    auto f = NewInstance<frmTotals>();
    // Takes the late-bound path: the grid is found as a member of the form by name, and DataSource
    // is assigned as an object reference.
    com::SetRef(com::Get(DispatchOf(*f), "grdTotals").GetObject(), "DataSource", vb::ObjectRef(rs));   // by name...
    EXPECT_EQ(rs->pos, 1);
    Grid& g = f->grdTotals;
    // Three records and the header row. Column 0 is not filled from the recordset, so the field at
    // index 0 is in column 1 and Amount is in column 2.
    EXPECT_EQ(g.Rows(), 4);
    EXPECT_EQ(g.TextMatrix(0, 1), "Name");
    EXPECT_EQ(g.TextMatrix(1, 2), "12.5");
    EXPECT_EQ(g.TextMatrix(2, 2), "");   // Null as ""
    rs->rows.push_back({Variant("Debit"), Variant(1)});
    // The second case starts at EOF. The refresh has to read all four records and still leave the
    // position at 4.
    rs->pos = static_cast<int>(rs->rows.size());   // at EOF
    vb::ObjectRef grid = DispatchOf(g);
    com::Call(grid, "DataRefresh");
    EXPECT_EQ(g.Rows(), 5);
    EXPECT_TRUE(rs->pos == static_cast<int>(rs->rows.size()));
    // ...and by dispatch id: 69 the data source, 172 ColHidden.
    EXPECT_TRUE(com::InvokeById(grid, 69, vb::InvokeKind::PropertyGet, {}).GetObject().Is(vb::ObjectRef(rs)));
    // For an indexed property the arguments come first and the new value last: column 2, then
    // True.
    std::vector<Variant> args{Variant(2), Variant(true)};
    com::InvokeById(grid, 172, vb::InvokeKind::PropertyPut, args);
    EXPECT_TRUE(g.ColHidden(2));
    // The value put under id 88 is read back with Stored(88), which takes the same id.
    std::vector<Variant> vendor{Variant(5)};
    com::InvokeById(grid, 88, vb::InvokeKind::PropertyPut, vendor);
    EXPECT_EQ(vb::CLng(g.Stored(88)), 5);
}

TEST_F(GridTest, OperatorEditsCellsThroughTheEditEvents) {
    auto f = NewInstance<frmTotals>();
    Grid& g = f->grdTotals;
    g.Rows(3);
    g.Cols(3);
    g.TextMatrix(1, 1, "Visa");
    // The column type is set while the grid has three columns, and Cols then grows to 4. The check
    // cell expected in column 2 further down shows that the type survives this.
    g.ColDataType(2, flexDTBoolean);
    g.Cols(4);
    g.TextMatrix(1, 2, "0");
    // Cell 1,3 takes "1,5", and Enter completes the edit. Cell 1,1 is refused by BeforeEdit, so
    // the "x" typed there changes nothing. Cell 1,2 is a check cell, which flips from 0 to -1 on
    // the click alone, with no typing.
    Script({step::Cell("frmTotals.grdTotals", 1, 3), step::Type("frmTotals.grdTotals", "1,5"), step::Key("Enter"),
            step::Cell("frmTotals.grdTotals", 1, 1), step::Type("frmTotals.grdTotals", "x"),
            step::Cell("frmTotals.grdTotals", 1, 2), step::Close("frmTotals")});
    // Modal, so the script runs inside this call and its last step, the close, lets it return.
    f->Show(vbModal);
    std::vector<std::string> expected{"BeforeEdit 1,3", "AfterEdit 1,3 1.5", "BeforeEdit 1,1", "BeforeEdit 1,2",
                                      "AfterEdit 1,2 -1"};
    EXPECT_EQ(f->log, expected);
}

TEST_F(GridTest, FindsAndSortsRows) {
    auto f = NewInstance<frmTotals>();
    Grid& g = f->grdTotals;
    g.Rows(1);
    g.Cols(3);
    // The tabs separate columns. The leading one leaves column 0 empty, which puts the name in
    // column 1 and the number in column 2. With only the header present, the items become rows 1
    // to 3.
    for (const char* r : {"\tvisa\t10", "\tAmex\t9", "\tVisa Debit\t100"}) g.AddItem(r);
    struct Row {
        const char* id;
        std::string text;
        bool caseSensitive, full;
        int expected;
    };
    // "VISA" finds "visa" in row 1 only while case is ignored. "Visa D" is no complete cell text,
    // but it is the beginning of row 3. A search without a match gives -1.
    const Row rows[] = {
        {"full-any-case", "VISA", false, true, 1},
        {"full-case", "VISA", true, true, -1},
        {"prefix", "Visa D", true, false, 3},
        {"none", "Diners", false, false, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(g.FindRow(row.text, 1, 1, row.caseSensitive, row.full), row.expected);
    }
    // The current column is the sort key, and it is also the column AfterSort reports.
    g.Col(2);
    g.Sort(flexSortGenericAscending);
    // Compared as text the order would be 10, 100, 9; the 9 in the first row shows that the values
    // were compared as numbers.
    EXPECT_EQ(g.TextMatrix(1, 2), "9");
    EXPECT_EQ(g.TextMatrix(3, 2), "100");   // numbers sort as numbers
    EXPECT_EQ(f->log.back(), "AfterSort 2");
    // The colour covers the block from row 1, column 1 to row 2, column 2. Row 3 lies outside it
    // and keeps 0.
    g.CellBackColor(1, 1, 2, 2, 0xFF);
    EXPECT_EQ(g.CellBackColor(2, 1), 0xFF);
    EXPECT_EQ(g.CellBackColor(3, 1), 0);
}

} // namespace
} // namespace vx::forms
