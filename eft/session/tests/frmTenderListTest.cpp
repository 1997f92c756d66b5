// The tender list: binding the grid, and the filter the operator's choice
// leaves on the recordset the details window shows next.
#include "eft/session/frmTenderList.h"

#include <gtest/gtest.h>

#include "eft/session/frmTenderInformation.h"
#include "eft/session/tests/JournalTenderButton.h"
#include "eft/session/tests/TenderRecordTest.h"
#include "platform/forms/Form.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Transcript.h"

namespace vx::eft::testing {
namespace {

using forms::step::Call;
using forms::step::Cell;
using forms::step::Click;

// Follows the operator's choice in the tender list to the entry that the details window then
// shows. SetUp stores three entries under one transaction, enough for the journal viewer to put
// the list up first. The list and the details window share a recordset: the list leaves a filter
// such as "ID = 7" on it, or none, and the details window shows the first row that remains.
// PressTenderButton runs both windows modally, so the script is queued beforehand and the details
// are read from within it.
class frmTenderListTest : public TenderRecordTest {
protected:
    void SetUp() override {
        TenderRecordTest::SetUp();
        if (HasFatalFailure()) return;
        // The IDs 5, 7 and 9 differ from the grid rows 1, 2 and 3, so a filter built from the row
        // number instead of the ID would show up.
        AddTender({5, 2002, "Cash", 4.0, "", "", "", "", "", "", "", "", ""});
        AddTender({7, 2002, "Visa", 10.0, "XXXX1111", "OK7", "", "", "", "", "", "", ""});
        AddTender({9, 2002, "Cheque", 6.0, "", "", "A HOLDER", "BNK", "S1", "", "", "", "T9"});
    }
    static frmTenderList& List() { return forms::DefaultInstance<frmTenderList>(); }
    static frmTenderInformation& Details() { return forms::DefaultInstance<frmTenderInformation>(); }
};

TEST_F(frmTenderListTest, ShowTendersBindsTheGridAndHidesTheFirstTwelveColumns) {
    vb::Ref<ado::Recordset> rs = TenderDetails(2002);
    List().ShowTenders(rs);
    forms::Grid& grid = List().grdTender;
    // The list keeps the very recordset it was given, not a copy; the filter could not reach the
    // details window otherwise.
    EXPECT_EQ(List().FilteredRecordset().Get(), rs.Get());
    // The thirteen columns up to TransitNumber, at index 12, plus TenderDescription at 13.
    ASSERT_EQ(grid.Cols(), 14);
    // Row 0 holds the headings, so three entries make four rows and row 2 is the second entry, ID
    // 7.
    EXPECT_EQ(grid.Rows(), 4);
    EXPECT_EQ(grid.TextMatrix(0, 0), "ID");
    EXPECT_EQ(grid.TextMatrix(2, 0), "7");
    EXPECT_EQ(grid.TextMatrix(0, 12), "TransitNumber");
    EXPECT_EQ(grid.TextMatrix(0, 13), "TenderDescription");
    for (int col = 0; col < 14; ++col) EXPECT_EQ(grid.ColHidden(col), col < 12) << col;
    EXPECT_EQ(vb::CLng(grid.Stored(61)), 1);
    EXPECT_TRUE(vb::CBool(grid.Stored(88)));
    EXPECT_EQ(List().Caption(), "Select a tender");
}

TEST_F(frmTenderListTest, TheChoiceFiltersTheRecordsetTheDetailsWindowShows) {
    // Each row makes its choice by its own steps; the steps that read and close the details window
    // are the same for all and are added in the loop.
    struct Case {
        const char* id;
        std::vector<forms::Step> choose;
        std::string filter;
        std::string shown;   // the description the details window shows
    };
    const std::vector<Case> cases = {
        {"grid-click", {Cell("frmTenderList.grdTender", 2, 13)}, "ID = 7", "Visa"},
        {"ok-button",
         {Call("row 3", [] { List().grdTender.Row(3); }), Click("frmTenderList.cmdOK")},
         "ID = 9",
         "Cheque"},
        {"row-gives-0",
         {Call("row 2 reads 0", [] {
              List().grdTender.Row(2);
              // Row 2 would normally give ID 7. With its ID cell reading 0 no filter is set, so
              // the details window shows the first entry, "Cash", just as after Cancel.
              List().grdTender.TextMatrix(2, 0, "0");
          }),
          Click("frmTenderList.cmdOK")},
         "",
         "Cash"},
        {"cancel", {Click("frmTenderList.cmdCancel")}, "", "Cash"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        std::string shown;
        std::vector<forms::Step> steps = c.choose;
        // Read while the details window is still open, since the next step closes it.
        steps.push_back(Call("details", [&shown] { shown = Details().lblTenderDetails[1].Caption(); }));
        steps.push_back(Click("frmTenderInformation.cmdOk"));
        Script(steps);
        PressTenderButton(2002, "");
        EXPECT_TRUE(forms::transcript::Boxes().empty()) << forms::transcript::Text();
        EXPECT_EQ(List().FilteredRecordset()->Filter(), c.filter);
        EXPECT_EQ(shown, c.shown);
        // Comes after the filter check, which needs the list's recordset, and gives the next case
        // new windows without this one's filter or changed cells.
        forms::ReleaseDefaultInstances();
    }
}

TEST_F(frmTenderListTest, OneEntryOpensTheDetailsWithoutTheList) {
    AddTender({11, 3003, "Amex", 20.0, "XXXX0005", "AX1", "", "", "", "", "", "", ""});
    std::vector<forms::Form*> stack;
    // The stack is copied while the details window is open; by the time PressTenderButton returns
    // it has been closed. A single window on it means no list is waiting underneath.
    Script({Call("modal stack", [&stack] { stack = forms::ModalStack(); }), Click("frmTenderInformation.cmdOk")});
    PressTenderButton(3003, "");
    ASSERT_EQ(stack.size(), 1u);
    EXPECT_EQ(stack[0]->Name(), "frmTenderInformation");
}

TEST_F(frmTenderListTest, AnIdThatIsNoNumberShowsTheErrorBoxAndKeepsTheList) {
    // The ID cell is turned into a number when OK is clicked, and "x" gives VB's error 13, type
    // mismatch. The Cancel click that follows works only because the list is still open, and it
    // leads on to the details window with no filter set.
    Script({Call("row 2 reads x", [] {
                List().grdTender.Row(2);
                List().grdTender.TextMatrix(2, 0, "x");
            }),
            Click("frmTenderList.cmdOK"), forms::step::Answer(forms::vbOK, "Error No : 13"),
            Click("frmTenderList.cmdCancel"), Click("frmTenderInformation.cmdOk")});
    PressTenderButton(2002, "");
    auto boxes = forms::transcript::Boxes();
    ASSERT_EQ(boxes.size(), 1u) << forms::transcript::Text();
    EXPECT_NE(boxes[0].prompt.find("Function Name \r\n"), std::string::npos) << boxes[0].prompt;
    EXPECT_EQ(List().FilteredRecordset()->Filter(), "");
}

} // namespace
} // namespace vx::eft::testing
