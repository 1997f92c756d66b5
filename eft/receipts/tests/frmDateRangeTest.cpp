// The date dialog: OK writes the range in the add-in's date-time form,
// Cancel puts the pickers back and leaves the range alone, and the dialog
// stays loaded between displays.
#include "eft/receipts/frmDateRange.h"

#include <gtest/gtest.h>

#include "eft/receipts/tests/JournalTest.h"
#include "platform/vb/Date.h"

namespace vx::eft::testing {
namespace {

using forms::step::Call;
using forms::step::Click;

frmDateRange& Dates() { return forms::DefaultInstance<frmDateRange>(); }

class frmDateRangeTest : public ClassicJournalTest {};

TEST_F(frmDateRangeTest, CancelRestoresThePickersAndOkWritesTheRange) {
    Dates().FromDate(vb::Variant(vb::Date(vb::DateSerial(2026, 2, 1).Serial() + 0.25)));
    Dates().ToDate(vb::Variant(std::string("2026-03-01 6:00:00 PM")));
    Script({Call("move the pickers",
                 [] {
                     Dates().dtpStartDate.Value(vb::DateSerial(2025, 1, 1).Serial());
                     Dates().dtpEndDate.Value(vb::DateSerial(2025, 1, 2).Serial());
                 }),
            Click("frmDateRange.cmdCancel")});
    Dates().Show(forms::vbModal);
    EXPECT_TRUE(Dates().Cancel());
    EXPECT_EQ(vb::CDate(Dates().FromDate()), vb::Date(vb::DateSerial(2026, 2, 1).Serial() + 0.25));
    EXPECT_EQ(vb::CDate(Dates().ToDate()), vb::Date(vb::DateSerial(2026, 3, 1).Serial() + 0.75));
    EXPECT_TRUE(gudtDateRange.strFrom.empty());
    EXPECT_TRUE(Dates().IsLoaded()) << "Cancel only hides the dialog";

    Script({Click("frmDateRange.cmdOK")});
    Dates().Show(forms::vbModal);
    EXPECT_FALSE(Dates().Cancel());
    EXPECT_EQ(gudtDateRange.strFrom, "2026-02-01 06:00:00 AM");
    EXPECT_EQ(gudtDateRange.strTo, "2026-03-01 06:00:00 PM");
}

} // namespace
} // namespace vx::eft::testing
