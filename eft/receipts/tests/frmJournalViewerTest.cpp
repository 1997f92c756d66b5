// The journal viewer as the console shows it (modally) and as
// EFT.clsReceipt.ShowJournal shows it, driven by the scripted operator:
// load, labels, duplicate box and zoom, Lookup, Print on the OPOS and the
// Windows printer, the Tender button with masked card numbers.
#include "eft/receipts/frmJournalViewer.h"

#include <gtest/gtest.h>

#include "eft/receipts/frmDateRange.h"
#include "eft/receipts/frmSelectBatch.h"
#include "eft/receipts/frmSelectReceipt.h"
#include "eft/receipts/tests/JournalTest.h"
#include "eft/session/frmTenderInformation.h"
#include "eft/session/frmTenderList.h"
#include "eft/session/modSessionBackOffice.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Transcript.h"
#include "platform/opos/Spool.h"
#include "platform/vb/Date.h"
#include "platform/vb/Format.h"

namespace vx::eft::testing {
namespace {

using forms::step::Answer;
using forms::step::Call;
using forms::step::Click;
using forms::step::Tick;

// The three accessors return the shared default instance of each form, the same one that the
// scripted clicks address by form name. A step can therefore set up or inspect a dialog while it
// is open. State left in an instance can reach the next display, so tests either close the viewer
// through Cancel or unload it themselves.
frmJournalViewer& Viewer() { return forms::DefaultInstance<frmJournalViewer>(); }
frmDateRange& Dates() { return forms::DefaultInstance<frmDateRange>(); }
frmSelectReceipt& Receipts() { return forms::DefaultInstance<frmSelectReceipt>(); }

// Reads one label of the viewer by index. The tests lean mostly on 5 (sale number), 9 (customer),
// 10 (page of pages) and 11 (zoom).
std::string Shown(int index) { return Viewer().lblJournal[index].Caption(); }

// The grid row of the receipt list whose key is `key`, or -1.
int ReceiptRow(std::int32_t key) {
    forms::Grid& grid = Receipts().grdReceipt.grdList();
    // Row 0 is the heading, so a receipt that is found always gives a row above 0, and a list
    // without receipts falls through to -1.
    for (int row = 1; row < grid.Rows(); ++row) {
        if (grid.TextMatrix(row, 0) == std::to_string(key)) return row;
    }
    return -1;
}

class ClassicViewerTest : public ClassicJournalTest {
protected:
    // Shows the viewer modally with `steps` and Cancel after them.
    void ShowModal(std::vector<forms::Step> steps) {
        // A modal Show returns only after the form closes, so the script has to end with Cancel.
        // It must also be in place before Show, because the test's own code does not continue
        // until then. Checks on the open form belong inside a Call step.
        steps.push_back(Click("frmJournalViewer.cmdCancel"));
        Script(steps);
        Viewer().Show(forms::vbModal);
    }
};

// Runs on the other journal fixture, whose data holds sale 9010. It has no ShowModal helper, so
// its test adds the closing Cancel itself.
class VurViewerTest : public Vur2009JournalTest {};

TEST_F(ClassicViewerTest, LoadRendersTheNewestSaleAndFillsTheLabels) {
    ShowModal({Call("labels", [] {
        EXPECT_EQ(Viewer().Caption(), "Vx EFT - Journal");
        EXPECT_EQ(Shown(0), "Vx Sample Store");
        EXPECT_EQ(Shown(1), "1");
        EXPECT_EQ(Shown(2), "101");
        EXPECT_EQ(Shown(3), "");
        EXPECT_EQ(Shown(4), "Sales");
        EXPECT_EQ(Shown(5), "63");
        EXPECT_EQ(Shown(6), "Sam Cashier");
        // The expected date goes through the same Format call, so the test does not depend on the
        // machine's short date setting.
        EXPECT_EQ(Shown(7), vb::Format(vb::Variant(vb::DateSerial(2026, 3, 11)), "Short Date"));
        EXPECT_EQ(Shown(8), "08:00:00 AM");
        EXPECT_EQ(Shown(9), "Smith, Jo");
        EXPECT_EQ(Shown(10), "1 of " + std::to_string(Viewer().vpReport.PageCount()));
        // The load writes the bare number, whereas a later zoom event writes it with a percent
        // sign.
        EXPECT_EQ(Shown(11), "100");
        EXPECT_FALSE(Viewer().Label1[3].Visible());
        EXPECT_GT(Viewer().vpReport.PageCount(), 0);
    })});
    // An empty box list means that no message appeared during the load; the transcript text is
    // printed if one did.
    EXPECT_TRUE(forms::transcript::Boxes().empty()) << forms::transcript::Text();
    EXPECT_EQ(Viewer().TransactionNumber(), 0) << "unloading forgets the sale";
}

TEST_F(ClassicViewerTest, PageAndZoomEventsWriteTheirLabels) {
    ShowModal({Call("zoom", [] {
                   // Setting the zoom from code is enough to raise the control's event, and that
                   // event writes the label.
                   Viewer().vpReport.Zoom(75);
                   EXPECT_EQ(Shown(11), "75 %");
               }),
               Call("page", [] {
                   Viewer().vpReport.PreviewPage(1);
                   EXPECT_EQ(Shown(10), "1 of " + std::to_string(Viewer().vpReport.PageCount()));
               })});
}

TEST_F(ClassicViewerTest, TheDuplicateBoxRendersTheBannerAndKeepsTheZoom) {
    ShowModal({Call("zoom 150", [] { Viewer().vpReport.Zoom(150); }), Tick("frmJournalViewer.chkDuplicate"),
               Call("check", [] {
                   EXPECT_EQ(Viewer().vpReport.Zoom(), 150);
                   // Setting the zoom to 150 wrote "150 %". The bare "150" shows that ticking the
                   // box rendered the report again, and the control's value above shows that the
                   // zoom was kept.
                   EXPECT_EQ(Shown(11), "150");
                   bool banner = false;
                   // The banner may stand in any cell of any table on any page, so the test does
                   // not depend on the layout.
                   for (const forms::ReportPage& page : Viewer().vpReport.Pages()) {
                       for (const forms::ReportTable& table : page.tables) {
                           for (const auto& row : table.rows) {
                               for (const auto& cell : row) banner = banner || cell == "DUPLICATE RECEIPT";
                           }
                       }
                   }
                   EXPECT_TRUE(banner);
               })});
}

TEST_F(ClassicViewerTest, PrintOnTheOposPrinterNamedInTheRegistry) {
    SetAddInValue("PrinterType", "OPOS");
    SetAddInValue("PrinterName", "Rcpt1");
    ShowModal({Click("frmJournalViewer.cmdPrint")});
    EXPECT_TRUE(forms::transcript::Boxes().empty()) << forms::transcript::Text();
    const std::string paper = opos::PaperText("Rcpt1");
    EXPECT_NE(paper.find("Sub Total"), std::string::npos) << paper;
    // The card number is printed as twelve X and the last four digits. The next check makes sure
    // that the full number is not on the paper as well.
    EXPECT_NE(paper.find("XXXXXXXXXXXX0004"), std::string::npos);
    EXPECT_EQ(paper.find("5500000000000004"), std::string::npos);
    // The job must go to one printer only, so the Windows printer's spool has to stay empty.
    EXPECT_TRUE(opos::ReadSpool("Office").empty());
}

TEST_F(ClassicViewerTest, PrintTypeInOtherCaseGoesThroughTheReportControl) {
    // The printer type is matched with regard to case: "opos" is not "OPOS", so the job goes
    // through the report control to the Windows printer "Office" and Rcpt1 receives nothing.
    SetAddInValue("PrinterType", "opos");
    SetAddInValue("PrinterName", "Rcpt1");
    ShowModal({Click("frmJournalViewer.cmdPrint")});
    EXPECT_TRUE(forms::transcript::Boxes().empty()) << forms::transcript::Text();
    EXPECT_TRUE(opos::PaperText("Rcpt1").empty());
    EXPECT_FALSE(opos::ReadSpool("Office").empty());
}

TEST_F(ClassicViewerTest, PrintWithoutAChosenSaleDoesNothing) {
    SetAddInValue("PrinterType", "OPOS");
    SetAddInValue("PrinterName", "Rcpt1");
    // The number is cleared in a step because the load picks the newest sale; clearing it before
    // Show would have no lasting effect.
    ShowModal({Call("no sale", [] { Viewer().TransactionNumber(vb::Variant(0)); }), Click("frmJournalViewer.cmdPrint")});
    EXPECT_TRUE(opos::PaperText("Rcpt1").empty());
}

TEST_F(ClassicViewerTest, FromPOSPrintsTheGivenSale) {
    SetAddInValue("PrinterType", "OPOS");
    SetAddInValue("PrinterName", "Rcpt1");
    // The script has no click on Print: FromPOS prints by itself, and it takes sale 62 in place of
    // the 63 chosen by the load.
    ShowModal({Call("from POS", [] {
        std::int32_t number = 62;
        Viewer().FromPOS(number);
    })});
    EXPECT_NE(opos::PaperText("Rcpt1").find("Extra Long Description I"), std::string::npos);
}

TEST_F(ClassicViewerTest, TenderButtonAnswersNoTendersShowsOneAtOnceAndListsSeveral) {
    // These are filled by steps while the dialogs are open, since the modal stack and the captions
    // have to be read before the forms close.
    std::vector<forms::Form*> stack;
    std::string listed;
    std::vector<std::string> details;
    auto readDetails = [&details] {
        details.clear();
        frmTenderInformation& info = forms::DefaultInstance<frmTenderInformation>();
        for (int i = 0; i < frmTenderInformation::kRows; ++i) details.push_back(info.lblTenderDetails[i].Caption());
    };
    // The number of tenders decides what the button does. Sale 61 has none and gets a message,
    // sale 63 has one and goes straight to its details, and sale 60 has several and opens the list
    // first. After the list is cancelled the details form still comes up, so the script presses
    // its OK too.
    ShowModal({
        Call("sale 61", [] { Viewer().TransactionNumber(vb::Variant(61)); }),
        Click("frmJournalViewer.cmdTender"),
        Answer(forms::vbOK, "No tenders were found for this receipt"),
        Call("sale 63", [] { Viewer().TransactionNumber(vb::Variant(63)); }),
        Click("frmJournalViewer.cmdTender"),
        Call("details at once", [&stack, &readDetails] {
            stack = forms::ModalStack();
            readDetails();
        }),
        Click("frmTenderInformation.cmdOk"),
        Call("one tender", [&stack, &details] {
            // The viewer is at the bottom of the stack and the dialog above it, hence two entries.
            // ASSERT leaves only this lambda when it fails, which still protects the index on the
            // next line.
            ASSERT_EQ(stack.size(), 2u);
            EXPECT_EQ(stack[1]->Name(), "frmTenderInformation");
            EXPECT_EQ(details[3], "XXXXXXXXXXXX0004");
        }),
        Call("sale 60", [] { Viewer().TransactionNumber(vb::Variant(60)); }),
        Click("frmJournalViewer.cmdTender"),
        Call("list first", [&stack, &listed] {
            stack = forms::ModalStack();
            forms::Grid& grid = forms::DefaultInstance<frmTenderList>().grdTender;
            for (int row = 1; row < grid.Rows(); ++row) listed += grid.TextMatrix(row, 3) + ";";
        }),
        Click("frmTenderList.cmdCancel"),
        Click("frmTenderInformation.cmdOk"),
    });
    ASSERT_EQ(stack.size(), 2u);
    EXPECT_EQ(stack[1]->Name(), "frmTenderList");
    // Each row adds its text and a semicolon, so this stands for three tenders: an empty card
    // number, the masked one, and another empty one.
    EXPECT_EQ(listed, ";XXXXXXXXXXXX1111;;");
    // The single box is the "no tenders" message of sale 61.
    EXPECT_EQ(forms::transcript::Boxes().size(), 1u) << forms::transcript::Text();
}

TEST_F(ClassicViewerTest, LookupOffersTheLastMonthAndListsEverySaleOfTheChosenDay) {
    std::vector<int> listed;
    ShowModal({
        Click("frmJournalViewer.cmdLookup"),
        Call("range", [] {
            // A serial date counts days, so 0.5 is noon. The offered range runs from noon on 10
            // February to noon on 10 March.
            EXPECT_EQ(vb::CDate(Dates().FromDate()), vb::Date(vb::DateSerial(2026, 2, 10).Serial() + 0.5));
            EXPECT_EQ(vb::CDate(Dates().ToDate()), vb::Date(vb::DateSerial(2026, 3, 10).Serial() + 0.5));
            EXPECT_EQ(Dates().Caption(), "List Receipts");
            // One day, the start later in the day than the end.
            Dates().dtpStartDate.Value(vb::DateSerial(2026, 3, 10).Serial() + 0.9);
            Dates().dtpEndDate.Value(vb::DateSerial(2026, 3, 10).Serial() + 0.1);
        }),
        Click("frmDateRange.cmdOK"),
        Call("list", [&listed] {
            // 0.9 of a day is 21.6 hours, or 9:36 PM, and 0.1 is 2.4 hours, or 2:24 AM. The dialog
            // passes the range on although it ends before it starts. Sales 60 and 61 are listed
            // all the same, so the lookup goes by whole days and ignores the times.
            EXPECT_EQ(gudtDateRange.strFrom, "2026-03-10 09:36:00 PM");
            EXPECT_EQ(gudtDateRange.strTo, "2026-03-10 02:24:00 AM");
            listed = {ReceiptRow(60), ReceiptRow(61), ReceiptRow(62), ReceiptRow(63)};
            // Selecting the row stands in for the operator's choice, which OK on the list then
            // takes over.
            Receipts().grdReceipt.grdList().Row(ReceiptRow(61));
        }),
        Click("frmSelectReceipt.cmdOK"),
        Call("shown", [] { EXPECT_EQ(Shown(5), "61"); }),
    });
    EXPECT_GT(listed[0], 0);
    EXPECT_GT(listed[1], 0);
    // Sales 62 and 63 are outside the chosen day; 63, for one, is dated 11 March.
    EXPECT_EQ(listed[2], -1);
    EXPECT_EQ(listed[3], -1);
    EXPECT_TRUE(forms::transcript::Boxes().empty()) << forms::transcript::Text();
}

TEST_F(ClassicViewerTest, LookupCancelledOrWithoutChoiceKeepsTheShownReceipt) {
    int rows = 0;
    // Three ways to end without a choice are tried in one display: cancelling the dates, pressing
    // OK on an empty list, and cancelling a filled-in lookup at the list. Sale 63 has to stay
    // shown after each.
    ShowModal({
        Click("frmJournalViewer.cmdLookup"),
        Click("frmDateRange.cmdCancel"),
        Call("kept", [] { EXPECT_EQ(Shown(5), "63"); }),
        Click("frmJournalViewer.cmdLookup"),
        Call("start after end", [] {
            // Here the start is a whole day after the end, not just later on the same day, so no
            // sale can match.
            Dates().dtpStartDate.Value(vb::DateSerial(2026, 3, 11).Serial());
            Dates().dtpEndDate.Value(vb::DateSerial(2026, 3, 10).Serial());
        }),
        Click("frmDateRange.cmdOK"),
        Call("none listed", [&rows] { rows = Receipts().grdReceipt.grdList().Rows(); }),
        Click("frmSelectReceipt.cmdOK"),
        Call("kept", [] { EXPECT_EQ(Shown(5), "63"); }),
        Click("frmJournalViewer.cmdLookup"),
        Click("frmDateRange.cmdOK"),
        Click("frmSelectReceipt.cmdCancel"),
        Call("kept", [] {
            EXPECT_EQ(Shown(5), "63");
            // After Cancel the list reports 0, which stands for no choice.
            EXPECT_EQ(Receipts().TransactionNumber(), 0);
        }),
    });
    EXPECT_EQ(rows, 1) << "only the heading row";
}

TEST_F(ClassicViewerTest, ShowJournalShowsTheSaleModelessThenTheBatches) {
    bool visible = false;
    // This step runs while the batch dialog is open, after the viewer has been shown. That is the
    // moment to see that the viewer is modeless and already displays the requested sale.
    Script({Call("batches", [&visible] {
                visible = Viewer().Visible();
                EXPECT_FALSE(Viewer().IsModal());
                EXPECT_EQ(Shown(5), "60");
            }),
            Click("frmSelectBatch.cmdCancel")});
    com::Call(gobjReceipt, "ShowJournal", 60);
    EXPECT_TRUE(visible);
    // Closing the batch dialog ends the call but leaves the modeless viewer open.
    EXPECT_TRUE(Viewer().Visible());
    EXPECT_TRUE(forms::transcript::Boxes().empty()) << forms::transcript::Text();
    // The viewer must be unloaded here, or the next call would find it still holding sale 60
    // instead of loading afresh.
    forms::Unload(Viewer());

    com::Call(gobjReceipt, "ShowJournal");
    EXPECT_TRUE(Viewer().Visible());
    EXPECT_EQ(Shown(5), "63") << "without a number the load's newest sale shows";
    forms::Unload(Viewer());
}

TEST_F(VurViewerTest, ACustomerOfOneCharacterShowsEmpty) {
    Script({Call("sale 9010",
                 [] {
                     Viewer().TransactionNumber(vb::Variant(9010));
                     // Setting the number alone does not redraw the labels; RefreshReport renders
                     // the sale. Label 5 showing 9010 proves that this happened, so the empty
                     // customer label belongs to this sale and is not left over from a failed
                     // refresh.
                     Viewer().RefreshReport();
                     EXPECT_EQ(Shown(5), "9010");
                     EXPECT_EQ(Shown(9), "");
                 }),
            Click("frmJournalViewer.cmdCancel")});
    Viewer().Show(forms::vbModal);
    EXPECT_TRUE(forms::transcript::Boxes().empty()) << forms::transcript::Text();
}

} // namespace
} // namespace vx::eft::testing
