// frmDenominationsTest.cpp - the currency calculator opened as the tender
// screen's Calculator button opens it (gobjTender on the tender to count,
// then a modal show) on a tender with three denominations, counted by the
// scripted operator in the grid.
#include "eft/tender/frmDenominations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "eft/tender/TenderState.h"
#include "eft/tender/tests/TenderDialogTest.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/Form.h"

namespace vx::eft {
namespace {

using forms::step::Call;
using forms::step::Cell;
using forms::step::Click;
using forms::step::Key;
using forms::step::Type;

// Counts money in the calculator's grid and checks the totals on screen and the amount written to
// the tender. Start makes a sale whose first tender has three denominations, Script queues the
// operator's steps, and Open shows the form until OK or Cancel closes it. Grid contents are
// checked in steps between the counts, since each total depends on the quantities entered before
// it. The tender line and the host's calls are read after the show.
constexpr const char* kGrid = "frmDenominations.grdDenominations";

class frmDenominationsTest : public testing::TenderDialogTest {
protected:
    // The base class may have failed fatally without ending this function, hence the test before a
    // sale is started.
    void SetUp() override {
        TenderDialogTest::SetUp();
        if (HasFatalFailure()) return;
        Start(50);
    }

    // A negative amount due makes the sale a refund. The denominations are deliberately not in
    // order of value, so the row order on screen can be told from a sorted one.
    void Start(double due) {
        StartSale({{"Dollars", 1, 0, {{"$5 Note", 5}, {"$10 Note", 10}, {"$1 Coin", 1}}}, {"Card", 3}}, due);
    }

    // Nothing is handed over here: the dialog finds its tender through gobjTender, so a sale must
    // have been started first.
    void Open() {
        dialog_ = Create(kCalculatorProgId);
        ShowModal(dialog_);
    }
    frmDenominations& Form() { return *vb::Ref<frmDenominations>::From(dialog_); }
    forms::Grid& Grid() { return Form().grdDenominations; }

    // Types `quantity` into row `row` and commits it with Enter.
    static std::vector<forms::Step> Count(int row, const std::string& quantity) {
        // Column 1 holds the quantity. Enter ends the edit, so a step placed after Count sees the
        // committed cell.
        return {Cell(kGrid, row, 1), Type(kGrid, quantity), Key("Enter")};
    }
    // Flattens the parts in the order given, so counts and checks can alternate in one script.
    void Script(std::vector<std::vector<forms::Step>> parts) {
        std::vector<forms::Step> all;
        for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
        TenderDialogTest::Script(std::move(all));
    }
    // Wraps a single check in a list so that it can stand beside Count in Script. The body runs
    // while the dialog is open.
    std::vector<forms::Step> Expect(std::string what, std::function<void()> body) {
        return {Call(std::move(what), std::move(body))};
    }

    vb::ObjectRef dialog_;
};

TEST_F(frmDenominationsTest, LoadShowsOneRowPerDenomination) {
    Script({Expect("loaded",
                   [this] {
                       EXPECT_EQ(Form().Caption(), "Currency Calculator - Dollars");
                       forms::Grid& g = Grid();
                       // One heading row and three denominations. This and the column count are
                       // fatal assertions, because the cell reads below make no sense on a grid of
                       // another size.
                       ASSERT_EQ(g.Rows(), 4);
                       ASSERT_EQ(g.Cols(), 3);
                       EXPECT_EQ(g.FixedRows(), 1);
                       EXPECT_EQ(g.TextMatrix(0, 0), "Description");
                       EXPECT_EQ(g.TextMatrix(0, 1), "Quantity");
                       EXPECT_EQ(g.TextMatrix(0, 2), "Total");
                       EXPECT_EQ(g.TextMatrix(1, 0), "$5 Note");
                       EXPECT_EQ(g.TextMatrix(2, 0), "$10 Note");
                       EXPECT_EQ(g.TextMatrix(3, 0), "$1 Coin");
                       for (int r = 1; r <= 3; ++r) {
                           EXPECT_EQ(g.TextMatrix(r, 1), "");
                           EXPECT_EQ(g.TextMatrix(r, 2), "");
                           // Grey marks the columns that cannot be edited; the quantity column
                           // must have another colour.
                           EXPECT_EQ(g.CellBackColor(r, 0), 0xE0E0E0);
                           EXPECT_EQ(g.CellBackColor(r, 2), 0xE0E0E0);
                           EXPECT_NE(g.CellBackColor(r, 1), 0xE0E0E0);
                       }
                       EXPECT_EQ(g.Row(), 1);
                       EXPECT_EQ(g.Col(), 1);
                       const double width = g.Width();
                       // The columns share the width as 2.5, 1 and 1.5 fifths, which together fill
                       // it: a width of 500 gives 250, 100 and 150. Each is rounded on its own.
                       EXPECT_EQ(g.ColWidth(0), static_cast<int>(std::lround(width / 5 * 2.5)));
                       EXPECT_EQ(g.ColWidth(1), static_cast<int>(std::lround(width / 5)));
                       EXPECT_EQ(g.ColWidth(2), static_cast<int>(std::lround(width / 5 * 1.5)));
                       EXPECT_EQ(g.ColFormat(2), "Currency");
                       // The grand total starts as a formatted zero, while the row totals start
                       // blank.
                       EXPECT_EQ(Form().lblTotal.Caption(), Cur(0));
                   }),
            {Click("frmDenominations.cmdCancel")}});
    Open();
}

TEST_F(frmDenominationsTest, RowAndGrandTotalsFollowTheQuantities) {
    // The total runs 2 x 5 = 10, plus 3 x 10 = 40, unchanged by the letter, minus 4 x 1 = 36, and
    // 26 once the fives are deleted. The order matters, as each check builds on the steps before
    // it.
    Script({Count(1, "2"), Expect("two fives",
                                  [this] {
                                      EXPECT_EQ(Grid().TextMatrix(1, 2), Cur(10));
                                      EXPECT_EQ(Form().lblTotal.Caption(), Cur(10));
                                  }),
            Count(2, "3"), Expect("and three tens", [this] { EXPECT_EQ(Form().lblTotal.Caption(), Cur(40)); }),
            // A letter leaves the row's total as it was.
            Count(2, "x"), Expect("a letter",
                                  [this] {
                                      EXPECT_EQ(Grid().TextMatrix(2, 2), Cur(30));
                                      EXPECT_EQ(Form().lblTotal.Caption(), Cur(40));
                                  }),
            // A negative quantity lowers the total.
            Count(3, "-4"), Expect("minus four coins",
                                   [this] {
                                       EXPECT_EQ(Grid().TextMatrix(3, 2), Cur(-4));
                                       EXPECT_EQ(Form().lblTotal.Caption(), Cur(36));
                                   }),
            // Only the quantity column can be edited.
            {Cell(kGrid, 1, 0), Type(kGrid, "9")}, Expect("description kept",
                                                          [this] {
                                                              EXPECT_EQ(Grid().TextMatrix(1, 0), "$5 Note");
                                                              // No edit may be left open, otherwise the typed 9
                                                              // could still be committed by a later key.
                                                              EXPECT_FALSE(Grid().Editing());
                                                          }),
            {Cell(kGrid, 1, 2), Type(kGrid, "9")}, Expect("total kept", [this] {
                EXPECT_EQ(Grid().TextMatrix(1, 2), Cur(10));
                EXPECT_FALSE(Grid().Editing());
            }),
            // Delete empties the current row and lowers the total.
            {Cell(kGrid, 1, 1), Key("Delete")}, Expect("fives deleted",
                                                       [this] {
                                                           EXPECT_EQ(Grid().TextMatrix(1, 1), "");
                                                           EXPECT_EQ(Grid().TextMatrix(1, 2), "");
                                                           EXPECT_EQ(Form().lblTotal.Caption(), Cur(26));
                                                       }),
            {Click("frmDenominations.cmdCancel")}});
    Open();
}

// The count replaces the earlier amount and is not added to it: 7 on the tender and two fives give
// 10. Reset() is called only when there was an earlier amount to cancel.
TEST_F(frmDenominationsTest, OkWritesTheCountedTotal) {
    struct Row {
        const char* id;
        double due;
        double earlier;  // the tender's AmountIn before the count
        std::string quantity;
        vb::Currency amountIn;
        std::vector<std::string> calls;
    };
    const Row rows[] = {
        {"sale", 50, 0, "2", Money(10), {}},
        {"sale-over-an-amount", 50, 7, "2", Money(10), {"Reset()"}},
        // A refund's count goes into AmountIn negated.
        {"refund", -50, 0, "2", Money(-10), {}},
        // A zero count cancels the earlier amount and writes nothing.
        {"zero-over-an-amount", 50, 7, "0", vb::Currency(), {"Reset()"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        Start(row.due);
        Line(1).SetAmountIn(Money(row.earlier));
        // Cleared after the earlier amount is set, so that the list compared below holds only what
        // the dialog caused.
        Host().tenderCalls.clear();
        Script({Count(1, row.quantity), {Click("frmDenominations.cmdOK")}});
        Open();
        EXPECT_FALSE(Form().IsLoaded());
        EXPECT_EQ(Line(1).AmountIn(), row.amountIn);
        // Stays zero for the refund too, whose -10 goes into AmountIn.
        EXPECT_EQ(Line(1).AmountOut(), vb::Currency());
        EXPECT_EQ(Host().tenderCalls, row.calls);
    }
}

// Five tens are counted and committed before Cancel, so the unchanged 7 shows that the count
// reaches the tender only through OK.
TEST_F(frmDenominationsTest, CancelLeavesTheTenderAsItWasAndHelpSendsF1) {
    Line(1).SetAmountIn(Money(7));
    Script({Count(2, "5"), {Click("frmDenominations.cmdHelp")},
            Expect("help", [] { EXPECT_EQ(forms::HelpCalls().size(), 1u); }), {Click("frmDenominations.cmdCancel")}});
    Open();
    EXPECT_EQ(Line(1).AmountIn(), Money(7));
    EXPECT_EQ(Line(1).AmountOut(), vb::Currency());
    // Unlike OK over an earlier amount, Cancel makes no Reset() call.
    EXPECT_TRUE(Host().tenderCalls.empty());
}

} // namespace
} // namespace vx::eft
