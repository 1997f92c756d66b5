// The batch dialog in its two modes, and the receipt dialog's choice of
// nothing.
#include "eft/receipts/frmSelectBatch.h"

#include <gtest/gtest.h>

#include "eft/console/modGiftVoucherPicker.h"
#include "eft/receipts/frmDateRange.h"
#include "eft/receipts/frmJournalViewer.h"
#include "eft/receipts/frmSelectReceipt.h"
#include "eft/receipts/tests/JournalTest.h"
#include "platform/forms/Transcript.h"

namespace vx::eft::testing {
namespace {

using forms::step::Call;
using forms::step::Click;

// The tests and the code they drive both work on the form's default instance, so what a test reads
// here after Show, such as BatchNumber or GiftCardMode, is the state the dialog left behind.
frmSelectBatch& Batches() { return forms::DefaultInstance<frmSelectBatch>(); }

// Starts at row 0, so the heading is the first entry: two batches give "ID", "101", "102".
std::vector<std::string> Column(forms::Grid& grid, int col) {
    std::vector<std::string> out;
    for (int row = 0; row < grid.Rows(); ++row) out.push_back(grid.TextMatrix(row, col));
    return out;
}

class frmSelectBatchTest : public ClassicJournalTest {};

TEST_F(frmSelectBatchTest, BatchModeListsTheBatchesAndCancelKeepsTheKey) {
    std::vector<std::string> keys, registers;
    // The script is queued before Show because a modal Show returns only after the dialog has
    // closed. The Call step copies the columns while the list is on screen, and the Click step
    // ends the display.
    Script({Call("list", [&keys, &registers] {
                forms::Grid& grid = Batches().grdBatches.grdList();
                keys = Column(grid, 0);
                registers = Column(grid, 2);
                // Row 0 is the heading, so row 2 is the second batch, 102, and OK takes that one.
                grid.Row(2);
            }),
            Click("frmSelectBatch.cmdOK")});
    Batches().Show(forms::vbModal);
    EXPECT_EQ(keys, (std::vector<std::string>{"ID", "101", "102"}));
    EXPECT_EQ(registers, (std::vector<std::string>{"Reg. #", "1", "1"}));
    EXPECT_EQ(Batches().BatchNumber(), 102);
    EXPECT_EQ(Batches().Caption(), "Select Batch");

    // Starts from the 102 chosen above, which tells a kept key apart from one reset to 0.
    Script({Click("frmSelectBatch.cmdCancel")});
    Batches().Show(forms::vbModal);
    EXPECT_EQ(Batches().BatchNumber(), 102) << "batch mode Cancel keeps the previous key";
}

TEST_F(frmSelectBatchTest, GiftVoucherModeListsTypeSevenItemsAndCancelClearsTheChoice) {
    Batches().GiftCardMode = true;
    std::vector<std::string> items;
    std::string caption;
    Script({Call("list", [&items, &caption] {
                forms::Grid& grid = Batches().grdBatches.grdList();
                items = Column(grid, 2);
                caption = Batches().Caption();
                int key = 13;
                // Row 2 is the second item, Gift Card 50. No Click step follows, so only the key
                // press below can close the dialog and let Show return.
                grid.Row(2);
                // Enter in the grid chooses, as OK does.
                grid.RaiseEvent("KeyDown", grid.KeyDown, key, 0);
            })});
    Batches().Show(forms::vbModal);
    EXPECT_EQ(caption, "Select Gift voucher Item");
    // Sorted by the lookup code, the list's first search column.
    EXPECT_EQ(items, (std::vector<std::string>{"Description", "Gift Voucher", "Gift Card 50"}));
    // In this mode BatchNumber carries the key of the chosen item instead of a batch's.
    EXPECT_EQ(Batches().BatchNumber(), 7);
    EXPECT_EQ(Batches().GiftCardDesc(), "Gift Card 50");

    // Unlike batch mode, Cancel replaces the earlier 7 with 0 and empties the description.
    Script({Click("frmSelectBatch.cmdCancel")});
    Batches().Show(forms::vbModal);
    EXPECT_EQ(Batches().BatchNumber(), 0);
    EXPECT_EQ(Batches().GiftCardDesc(), "");
    EXPECT_TRUE(Batches().GiftCardMode) << "the mode lasts to the next display";
}

TEST_F(frmSelectBatchTest, TheConsolesGiftVoucherPickerChoosesAnItemAndLeavesTheBatchList) {
    std::string caption;
    Script({Call("list",
                 [&caption] {
                     caption = Batches().Caption();
                     Batches().grdBatches.grdList().Row(2);
                 }),
            Click("frmSelectBatch.cmdOK")});
    // The picker shows the dialog itself and the test sets no mode, so the caption captured by the
    // script proves that the picker switched it.
    const std::optional<GiftVoucherChoice> chosen = PickGiftVoucher();
    EXPECT_EQ(caption, "Select Gift voucher Item");
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->id, 7);
    EXPECT_EQ(chosen->description, "Gift Card 50");
    EXPECT_FALSE(Batches().GiftCardMode) << "the journal's batch list is not left in gift-voucher mode";
    Script({Click("frmSelectBatch.cmdCancel")});
    EXPECT_FALSE(PickGiftVoucher().has_value()) << "Cancel chooses none";
}

TEST_F(frmSelectBatchTest, TheViewersBatchButtonShowsTheBatchList) {
    bool shown = false;
    // The batch list opens on top of the viewer, so its Cancel has to come first; the viewer's
    // Cancel then lets the outer Show return.
    Script({Click("frmJournalViewer.cmdBatch"), Call("batches", [&shown] { shown = Batches().Visible(); }),
            Click("frmSelectBatch.cmdCancel"), Click("frmJournalViewer.cmdCancel")});
    forms::DefaultInstance<frmJournalViewer>().Show(forms::vbModal);
    EXPECT_TRUE(shown);
}

TEST_F(frmSelectBatchTest, AReceiptListWithoutASelectedSaleReturnsZero) {
    gudtDateRange = {"2026-03-10 12:00:00 AM", "2026-03-10 11:59:59 PM"};
    frmSelectReceipt& receipts = forms::DefaultInstance<frmSelectReceipt>();
    int rows = 0;
    Script({Call("no row", [&receipts, &rows] {
                rows = receipts.grdReceipt.grdList().Rows();
                // Selecting the heading row stands for no selection. The row count taken just
                // before shows that the list had been filled, so the 0 expected below comes from
                // the selection and not from an empty list.
                receipts.grdReceipt.grdList().Row(0);
            }),
            Click("frmSelectReceipt.cmdOK")});
    receipts.Show(forms::vbModal);
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(receipts.TransactionNumber(), 0);
    EXPECT_EQ(receipts.Caption(), "Receipt Journals");
}

} // namespace
} // namespace vx::eft::testing
