// SalesReceiptTest.cpp - the column rules of the sales receipt: centring on
// 45 with halves to the even neighbour, right alignment and amount fields,
// and the failure of a text wider than its field.
#include "eft/tender/SalesReceipt.h"

#include <gtest/gtest.h>

#include <optional>

#include "eft/testing/EftTest.h"
#include "platform/vb/Format.h"
#include "platform/vb/VbError.h"

namespace vx::eft {
namespace {

class SalesReceiptTest : public testing::EftTest {};

TEST_F(SalesReceiptTest, CentredLinesRoundHalvesToTheEvenNeighbour) {
    struct Row {
        const char* id;
        std::size_t length;
        std::optional<std::size_t> blanks;  // none: error 5
    };
    const Row rows[] = {
        {"empty", 0, 22}, {"len-20", 20, 12}, {"len-22", 22, 12}, {"len-23", 23, 11},
        {"len-24", 24, 10}, {"len-45", 45, 0}, {"len-46", 46, 0}, {"len-47", 47, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        const std::string text(row.length, 'x');
        if (!row.blanks) {
            try {
                CentredLine(text);
                ADD_FAILURE() << "no error for a text of " << row.length;
            } catch (const vb::VbError& e) {
                EXPECT_EQ(e.Number(), 5);
            }
            continue;
        }
        EXPECT_EQ(CentredLine(text), std::string(*row.blanks, ' ') + text + "\r\n");
    }
}

// A wider amount runs over its column (the receipt of a sale of a million
// or more failed with run-time error 5 after the sale was posted); a wider
// label still stops the receipt.
TEST_F(SalesReceiptTest, FieldsPadOnTheLeftAndWiderAmountsRunOverTheirColumn) {
    const std::string five = vb::FormatCurrency(vb::Variant(5.0));
    EXPECT_EQ(AmountField(vb::Currency::FromWhole(5), 11), std::string(11 - five.size(), ' ') + five);
    EXPECT_EQ(RightAligned("Change Due", 31), std::string(21, ' ') + "Change Due");
    EXPECT_EQ(RightAligned(std::string(31, 'x'), 31), std::string(31, 'x'));
    EXPECT_THROW(RightAligned(std::string(32, 'x'), 31), vb::VbError);
    EXPECT_EQ(AmountField(vb::Currency::FromWhole(123456789), 11), "$123,456,789.00");
    EXPECT_THROW(ReceiptBlanks(-1), vb::VbError);
}

} // namespace
} // namespace vx::eft
