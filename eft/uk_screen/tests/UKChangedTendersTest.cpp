// UKChangedTendersTest.cpp - the "Update Changed Tenders" button as the host
// runs it from its custom button: the window's grid of the batch's open
// changed tenders, OK applying them to the host's tender lines and batch
// totals, Cancel, a row that cannot be applied, and the command without a
// session.
#include "eft/uk_screen/frmUKUpdateChangedTenders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eft/session/tests/HookTest.h"
#include "eft/shared/SessionObjects.h"
#include "platform/ado/Recordset.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/ScriptOperator.h"
#include "platform/forms/Transcript.h"
#include "platform/vb/Variant.h"

namespace vx::eft::testing {
namespace {

using forms::step::Call;
using forms::step::Click;

// Runs the changed-tenders window through the host's custom button and compares the database
// before and after. SetUp writes cash tender lines, batch totals and the button; each test then
// adds change rows, queues operator steps with Script and presses the button. The steps have to be
// queued first, because the window is opened and closed within the press. Column turns query
// results into strings, and Totals, Lines and OpenRows use it to show the three tables the tests
// check. The batch number read in SetUp ties the rows together.
class UKChangedTendersTest : public HookTest {
protected:
    void SetUp() override {
        HookTest::SetUp();
        // A fatal failure in the base SetUp returns here instead of ending the caller, so without
        // this check the next line could use a host that was not set up.
        if (HasFatalFailure()) return;
        // Read from the host and not fixed, so the seeded rows belong to the batch the host is
        // working in.
        batch_ = Host().Context().batchNumber;
        // The button's Number, 1, is the one Press() hands to the host.
        Exec("INSERT INTO CustomButtons (ID, Number, Caption, Command, Description, Style) VALUES "
             "(1, 1, 'Update Changed Tenders', 'EFT.clsShowUKChangedTender', 'UK EFT Changed Tenders.', 7)");
        // The sales as the host posted them, every tender line in cash.
        for (const auto& [sale, amount] : {std::pair{1001, "20.00"}, std::pair{1002, "7.50"}, std::pair{1003, "12.25"}}) {
            Exec("INSERT INTO TenderEntry (TransactionNumber, BatchNumber, TenderID, Description, Amount) VALUES (" +
                 std::to_string(sale) + ", " + std::to_string(batch_) + ", 1, 'Cash', " + amount + ")");
        }
        // A second line of the same amount on the first sale.
        Exec("INSERT INTO TenderEntry (TransactionNumber, BatchNumber, TenderID, Description, Amount) VALUES (1001, " +
             std::to_string(batch_) + ", 1, 'Cash', 20.00)");
        // Tenders 1, 3 and 4 each start at count 10 and 100 in both shift columns, so the amounts
        // moved can be read straight from the totals afterwards.
        for (int tender : {1, 3, 4}) {
            Exec("INSERT INTO TenderTotals (BatchNumber, TenderID, Shift, ShiftForeign, ShiftRoundingError, Count) "
                 "VALUES (" + std::to_string(batch_) + ", " + std::to_string(tender) + ", 100, 100, 0, 10)");
        }
    }

    void Exec(const std::string& sql) { Host().Context().db->Execute(sql); }
    // Gives one string per row with the fields joined by "|", such as "1001|3|Visa", and an empty
    // vector when no row matches. The order is that of the query, so the callers sort explicitly.
    std::vector<std::string> Column(const std::string& sql) {
        std::vector<std::string> out;
        const vb::Ref<ado::Recordset> rows = Host().Context().db->Execute(sql);
        for (; !rows->EOF(); rows->MoveNext()) {
            std::string line;
            for (std::int32_t i = 0; i < rows->Fields()->Count(); ++i) {
                if (i) line += "|";
                line += vb::CStr(rows->Field(vb::Variant(i)));
            }
            out.push_back(line);
        }
        return out;
    }
    // Writes an open row unless updated is given as 1. The description is placed between quotes as
    // it stands, so it must not contain a single quote.
    void AddChange(int batch, int sale, int tender, const std::string& description, const std::string& amount,
                   int updated = 0) {
        Exec("INSERT INTO VxEFT_ChangedTenders (BatchNumber, TransactionNo, TenderId, Description, Amount, Updated) "
             "VALUES (" + std::to_string(batch) + ", " + std::to_string(sale) + ", " + std::to_string(tender) + ", '" +
             description + "', " + amount + ", " + std::to_string(updated) + ")");
    }
    // The batch's three open rows, one of another batch and one applied.
    void ThreeOpenChanges() {
        AddChange(batch_, 1001, 3, "Visa", "20.00");
        AddChange(batch_, 1002, 4, "Amex", "7.50");
        // Same sale and amount as the first row, differing in batch and tender, so it would show
        // in the grid and the totals if the batch were ignored.
        AddChange(batch_ + 1, 1001, 4, "Amex", "20.00");
        AddChange(batch_, 1003, 3, "Visa", "12.25");
        AddChange(batch_, 1002, 3, "Visa", "7.50", 1);
    }
    std::vector<std::string> Totals() {
        return Column("SELECT TenderID, Count, Shift, ShiftForeign FROM TenderTotals WHERE BatchNumber = " +
                      std::to_string(batch_) + " ORDER BY TenderID");
    }
    // Sorted by ID, which puts the second 20.00 line of sale 1001 last, after sale 1003.
    std::vector<std::string> Lines() {
        return Column("SELECT TransactionNumber, TenderID, Description FROM TenderEntry ORDER BY ID");
    }
    std::vector<std::string> OpenRows() {
        return Column("SELECT TransactionNo FROM VxEFT_ChangedTenders WHERE Updated = 0 AND BatchNumber = " +
                      std::to_string(batch_) + " ORDER BY ID");
    }
    // The tests look at the form's default instance, both while the window is open and after it
    // has closed.
    static frmUKUpdateChangedTenders& Window() { return forms::DefaultInstance<frmUKUpdateChangedTenders>(); }
    bool Press() { return Host().PressButton(1); }

    int batch_ = 0;
};

TEST_F(UKChangedTendersTest, GridShowsTheBatchsOpenRowsAndOkAppliesThem) {
    ThreeOpenChanges();
    Script({Call("the grid",
                 [] {
                     forms::Grid& grid = Window().grdTender;
                     ASSERT_EQ(grid.Rows(), 4) << "the header and the batch's three open rows";
                     const std::vector<std::string> headers = {"Batch Number", "Transaction Number ", "Tender Id",
                                                               "Tender Description", "Amount"};
                     // Column 0 is hidden, so the visible columns run from 1 to 5 and the header
                     // of column 1 is headers[0].
                     for (int col = 1; col <= 5; ++col) {
                         EXPECT_EQ(grid.TextMatrix(0, col), headers[col - 1]);
                         EXPECT_EQ(grid.ColWidth(col), 1400);
                     }
                     EXPECT_TRUE(grid.ColHidden(0));
                     EXPECT_EQ(grid.FixedCols(), 0);
                     EXPECT_EQ(grid.TextMatrix(1, 2), "1001");
                     EXPECT_EQ(grid.TextMatrix(2, 4), "Amex");
                     EXPECT_EQ(grid.TextMatrix(3, 2), "1003");
                     // A wider window gives each column its fifth again.
                     grid.Width(8000);
                     // The grid's width is set first and the window's change then triggers the new
                     // layout: 8000 over five columns gives the 1600 expected below.
                     Window().Width(Window().Width() + 1000);
                     EXPECT_EQ(grid.ColWidth(3), 1600);
                 }),
            Click("frmUKUpdateChangedTenders.cmdok")});
    ASSERT_TRUE(Press()) << forms::transcript::Text();
    EXPECT_FALSE(Window().IsLoaded()) << "OK closes the window";
    // Sale 1001 has two cash lines of 20.00 and one change. The first line takes it and the
    // second, listed last, stays cash.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"1001|3|Visa", "1002|4|Amex", "1003|3|Visa", "1001|1|Cash"}))
        << "only the first line of the amount";
    // Cash loses three lines worth 20.00 + 7.50 + 12.25 = 39.75, so its count goes from 10 to 7
    // and its amount from 100 to 60.25. Visa gains 20.00 + 12.25 in two lines, giving 12 and
    // 132.25. Amex gains 7.50 in one, giving 11 and 107.5.
    EXPECT_EQ(Totals(), (std::vector<std::string>{"1|7|60.25|60.25", "3|12|132.25|132.25", "4|11|107.5|107.5"}));
    EXPECT_TRUE(OpenRows().empty());
    // The next opening shows none; Cancel then changes nothing.
    Script({Call("the grid", [] { EXPECT_EQ(Window().grdTender.Rows(), 2) << "the header and one empty row"; }),
            Click("frmUKUpdateChangedTenders.cmdCancel")});
    ASSERT_TRUE(Press());
    EXPECT_EQ(Totals(), (std::vector<std::string>{"1|7|60.25|60.25", "3|12|132.25|132.25", "4|11|107.5|107.5"}));
}

TEST_F(UKChangedTendersTest, CancelChangesNothing) {
    ThreeOpenChanges();
    // Taken before the press, so the comparison does not depend on the seeded figures.
    const std::vector<std::string> totals = Totals();
    Script({Click("frmUKUpdateChangedTenders.cmdCancel")});
    ASSERT_TRUE(Press()) << forms::transcript::Text();
    EXPECT_EQ(Totals(), totals);
    EXPECT_EQ(OpenRows(), (std::vector<std::string>{"1001", "1002", "1003"}));
}

TEST_F(UKChangedTendersTest, RowThatCannotBeAppliedEndsTheRunAndKeepsTheRowsBefore) {
    AddChange(batch_, 1001, 3, "Visa", "20.00");
    // 70000 is above 32767, the largest 16-bit Integer, and stands between two good rows so that
    // the test shows what happens on either side of the failure.
    AddChange(batch_, 1002, 70000, "Beyond", "7.50");
    AddChange(batch_, 1003, 3, "Visa", "12.25");
    // The second step answers the error box that the click on OK leads to.
    Script({Click("frmUKUpdateChangedTenders.cmdok"), forms::step::Answer(forms::vbOK, "Overflow")});
    ASSERT_TRUE(Press()) << forms::transcript::Text();
    EXPECT_FALSE(Window().IsLoaded());
    // Sale 1003 could have been applied but stays open, because the run ends at the failing row.
    // Sale 1001 came earlier and stays applied.
    EXPECT_EQ(OpenRows(), (std::vector<std::string>{"1002", "1003"}));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"1001|3|Visa", "1002|1|Cash", "1003|1|Cash", "1001|1|Cash"}));
}

TEST_F(UKChangedTendersTest, WithoutSessionNothingIsShown) {
    ThreeOpenChanges();
    // Calls the hook directly instead of pressing the button. It has to answer false and leave the
    // window, the prompts and the open rows untouched.
    EXPECT_FALSE(Hook(kShowUKChangedTenderProgId, -1, false));
    EXPECT_FALSE(Window().IsLoaded());
    EXPECT_TRUE(Prompts().empty());
    EXPECT_EQ(OpenRows().size(), 3u);
}

} // namespace
} // namespace vx::eft::testing
