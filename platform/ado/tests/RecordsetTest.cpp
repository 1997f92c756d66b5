// Static results: navigation, counts, fields, Null, types, filters, further
// results and closed recordsets.
#include "platform/ado/Recordset.h"

#include <gtest/gtest.h>

#include "platform/ado/AdoErrors.h"
#include "platform/ado/tests/ServerFixture.h"
#include "platform/vb/VbError.h"

namespace vx::ado::testing {
namespace {

// Checks recordsets returned by Execute against a small table that is built anew for each test.
// The rows go in as B, A, C, so insertion order cannot be mistaken for alphabetical order, and the
// identity column numbers them 1, 2, 3, which the filter tests count on. Only B has a Weight and a
// Sold date; A and C leave them Null. Expected failures pass through ErrorOf, which turns a thrown
// VbError into a number that can be compared.
class RecordsetTest : public ServerTest {
protected:
    // The base set-up has to run first, because it registers the server that Open connects to.
    void SetUp() override {
        ServerTest::SetUp();
        conn_ = Open();
        conn_->Execute("CREATE TABLE [Item] ([ID] int IDENTITY(1,1), [Code] nvarchar(10), [Qty] smallint, [Price] "
                       "money, [Weight] float, [Sold] datetime)");
        conn_->Execute("insert into Item (Code, Qty, Price, Weight, Sold) values ('B', 2, 1.25, 0.5, "
                       "'2024-05-01 09:30:00.000')");
        conn_->Execute("insert into Item (Code, Qty, Price) values ('A', 1, 3)");
        conn_->Execute("insert into Item (Code, Qty, Price) values ('C', 3, 7.5)");
    }
    // Gives 0 when f finishes normally, so 0 stands for "no error" in the expectations. Exceptions
    // other than VbError pass through and fail the test.
    static std::int32_t ErrorOf(const std::function<void()>& f) {
        try {
            f();
        } catch (const vb::VbError& e) {
            return e.Number();
        }
        return 0;
    }
    vb::Ref<Connection> conn_;
};

TEST_F(RecordsetTest, MovesInInsertionOrderWithACountKnownAtOnce) {
    auto rs = conn_->Execute("Select Code From Item");
    EXPECT_EQ(rs->RecordCount(), 3);
    EXPECT_FALSE(rs->EOF());
    std::string codes;
    while (!rs->EOF()) {
        // The lower-case name finds the column Code, so field lookup ignores case.
        codes += vb::CStr(rs->Field(vb::Variant("code")));
        rs->MoveNext();
    }
    EXPECT_EQ(codes, "BAC");
    // The loop has left the cursor past the last row; one more step raises an error instead of
    // staying there, and so does reading a field.
    EXPECT_EQ(ErrorOf([&] { rs->MoveNext(); }), kErrNoCurrentRow);
    EXPECT_EQ(ErrorOf([&] { rs->Field(vb::Variant(0)); }), kErrNoCurrentRow);
    rs->MoveLast();
    EXPECT_EQ(vb::CStr(rs->Field(vb::Variant(0))), "C");
    // From C the three steps reach A, then B, then the position before the first row, where BOF
    // turns true.
    rs->MovePrevious();
    rs->MovePrevious();
    rs->MovePrevious();
    EXPECT_TRUE(rs->BOF());
    rs->MoveFirst();
    EXPECT_EQ(vb::CStr(rs->Field(vb::Variant(0))), "B");
    auto empty = conn_->Execute("Select Code From Item Where Qty > 10");
    EXPECT_EQ(empty->RecordCount(), 0);
    EXPECT_TRUE(empty->EOF());
    EXPECT_TRUE(empty->BOF());
}

TEST_F(RecordsetTest, ValuesCarryTheDeclaredTypeAndNull) {
    auto rs = conn_->Execute("Select ID, Qty, Price, Weight, Sold, Code, Qty * 2 as Twice, Price + 1 as More From Item");
    struct Row {
        const char* field;
        vb::VarKind kind;
        std::int32_t adoType;
    } rows[] = {
        {"ID", vb::VarKind::Long, adInteger},       {"Qty", vb::VarKind::Integer, adSmallInt},
        {"Price", vb::VarKind::Currency, adCurrency}, {"Weight", vb::VarKind::Double, adDouble},
        {"Sold", vb::VarKind::Date, adDBTimeStamp}, {"Code", vb::VarKind::String, adVarWChar},
        {"Twice", vb::VarKind::Long, adInteger},    {"More", vb::VarKind::Double, adDouble},
    };
    // Kinds are read on row B, the one row with every column filled; a Null value would not show
    // its column's kind.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.field);
        EXPECT_EQ(rs->Field(vb::Variant(r.field)).Kind(), r.kind);
        EXPECT_EQ(rs->Fields()->Item(vb::Variant(r.field))->Type(), r.adoType);
    }
    EXPECT_EQ(rs->Field(vb::Variant("Sold")).GetDate(), vb::MakeDate(2024, 5, 1, 9, 30, 0));
    rs->MoveNext();
    EXPECT_TRUE(vb::IsNull(rs->Field(vb::Variant("Sold"))));
    EXPECT_TRUE(vb::IsNull(rs->Field(vb::Variant("Weight"))));
}

TEST_F(RecordsetTest, GetRowsOffTheFirstRowRaisesNoCurrentRow) {
    auto rs = conn_->Execute("Select Code, Qty From Item");
    rs->MovePrevious();
    ASSERT_TRUE(rs->BOF());
    EXPECT_EQ(ErrorOf([&] { rs->GetRows(); }), kErrNoCurrentRow);
    // Still usable from the first row on.
    rs->MoveFirst();
    // The first dimension of the array is the field and the second the row, so three rows give an
    // upper bound of 2 there.
    auto rows = rs->GetRows();
    EXPECT_EQ(rows.UBound(2), 2);
    EXPECT_EQ(vb::CStr(rows.At(0, 0)), "B");
}

TEST_F(RecordsetTest, WholeNumberColumnsKeepTheirTypeForFractionsWritten) {
    conn_->Execute("insert into Item (Code, Qty) values ('D', 2.5)");
    // 1 + 0.75 is 1.75 and must read back as 1, which shows that the fraction is cut off; rounding
    // would give 2. The 2.5 above cannot tell the two apart, as rounding to even also gives 2.
    conn_->Execute("Update Item Set Qty = Qty + 0.75 Where Code = 'A'");
    auto rs = conn_->Execute("Select Qty From Item Where Code = 'D' or Code = 'A' Order By Code");
    EXPECT_EQ(rs->Field(vb::Variant("Qty")).Kind(), vb::VarKind::Integer);
    EXPECT_EQ(vb::CLng(rs->Field(vb::Variant("Qty"))), 1);
    rs->MoveNext();
    EXPECT_EQ(rs->Field(vb::Variant("Qty")).Kind(), vb::VarKind::Integer);
    EXPECT_EQ(vb::CLng(rs->Field(vb::Variant("Qty"))), 2);
}

TEST_F(RecordsetTest, FieldsByNameTakeTheFirstOfTwoAndByPosition) {
    auto rs = conn_->Execute("Select Code, Price, Qty as Price, Code + 'x' From Item");
    auto fields = rs->Fields();
    EXPECT_EQ(fields->Count(), 4);
    EXPECT_EQ(fields->Item(vb::Variant(1))->Name(), "Price");
    EXPECT_EQ(fields->Item(vb::Variant(2))->Name(), "Price");
    EXPECT_EQ(fields->Item(vb::Variant(3))->Name(), "");
    // Position 1 is money and position 2 smallint, both named Price, so the Currency kind proves
    // that the name picks the first.
    EXPECT_EQ(rs->Field(vb::Variant("PRICE")).Kind(), vb::VarKind::Currency);
    EXPECT_EQ(vb::CStr(rs->Field(vb::Variant(3))), "Bx");
    EXPECT_EQ(ErrorOf([&] { fields->Item(vb::Variant("Nope")); }), kErrItemNotFound);
    // Four fields take the positions 0 to 3, so 4 is the first one out of range.
    EXPECT_EQ(ErrorOf([&] { fields->Item(vb::Variant(4)); }), kErrItemNotFound);
}

TEST_F(RecordsetTest, FilterShowsMatchingRows) {
    auto rs = conn_->Execute("Select ID, Code, Price From Item");
    struct Row {
        const char* id;
        const char* filter;
        std::string codes;
        std::int32_t error;
    } rows[] = {
        {"id-equals", "ID = 2", "A", 0},
        {"and", "Price > 1 AND Code <> 'C'", "BA", 0},
        {"text-ignores-case", "Code = 'c'", "C", 0},
        {"none", "ID = 9", "", 0},
        {"cleared", "", "BAC", 0},
        {"unknown-field", "Nope = 1", "", kErrItemNotFound},
        {"no-operator", "ID", "", kErrInvalidArgument},
    };
    // The cases share one recordset, so each filter replaces the one before. The failing cases
    // stand last, and no walk depends on the state they leave.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.id);
        EXPECT_EQ(ErrorOf([&] { rs->SetFilter(r.filter); }), r.error);
        if (r.error) continue;
        std::string codes;
        // There is no MoveFirst here: the previous walk ended at EOF, so SetFilter itself must
        // place the cursor on the first matching row.
        for (; !rs->EOF(); rs->MoveNext()) codes += vb::CStr(rs->Field(vb::Variant("Code")));
        EXPECT_EQ(codes, r.codes);
        // Each code is one letter, so the length of the expected text is also the row count: "BA"
        // means 2.
        EXPECT_EQ(rs->RecordCount(), static_cast<std::int32_t>(r.codes.size()));
    }
}

TEST_F(RecordsetTest, ClosedRecordsetsRaiseAndKnowTheirConnection) {
    auto rs = conn_->Execute("Select Code From Item");
    EXPECT_EQ(rs->ActiveConnection().Get(), conn_.Get());
    EXPECT_EQ(vb::CStr(rs->ActiveConnection()->Properties()->Item(vb::Variant("Current Catalog"))->Value()), "VxStore");
    rs->Close();
    // State can still be read after Close, whereas EOF, RecordCount and a second Close raise.
    EXPECT_EQ(rs->State(), adStateClosed);
    EXPECT_EQ(ErrorOf([&] { rs->EOF(); }), kErrObjectClosed);
    EXPECT_EQ(ErrorOf([&] { rs->RecordCount(); }), kErrObjectClosed);
    EXPECT_EQ(ErrorOf([&] { rs->Close(); }), kErrObjectClosed);
    auto rows = conn_->Execute("Select Code, Qty From Item")->GetRows();
    EXPECT_EQ(rows.UBound(1), 1);
    EXPECT_EQ(rows.UBound(2), 2);
    // Field 0 of row 1, the second row inserted. The array is read after the temporary recordset
    // expression has ended.
    EXPECT_EQ(vb::CStr(rows.At(0, 1)), "A");
}

// Drives the recordset by member name through CallByName, as late-bound script code would, and
// expects the same results as the direct calls.
TEST_F(RecordsetTest, LateBoundNavigation) {
    auto rs = conn_->Execute("Select ID, Code From Item");
    vb::ObjectRef obj(rs);
    int n = 0;
    while (!vb::CBool(vb::CallByName(obj, "EOF", vb::InvokeKind::PropertyGet))) {
        ++n;
        vb::CallByName(obj, "MoveNext", vb::InvokeKind::Method);
    }
    EXPECT_EQ(n, 3);
    // The loop left the cursor at EOF; setting the filter moves it to the row with ID 3, which is
    // C.
    vb::CallByName(obj, "Filter", vb::InvokeKind::PropertyPut, {vb::Variant("ID = 3")});
    // Fields called with an argument returns that one field, so Value can be asked of the result
    // without going through Item.
    vb::Variant field = vb::CallByName(obj, "Fields", vb::InvokeKind::PropertyGet, {vb::Variant("Code")});
    EXPECT_EQ(vb::CStr(vb::CallByName(field, "Value", vb::InvokeKind::PropertyGet)), "C");
    EXPECT_EQ(vb::CLng(vb::CallByName(obj, "RecordCount", vb::InvokeKind::PropertyGet)), 1);
}

} // namespace
} // namespace vx::ado::testing
