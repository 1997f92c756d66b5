// SalesReceipt.cpp - the sales receipt's working state and column rules
// (see SalesReceipt.h).
#include "eft/tender/SalesReceipt.h"

#include "eft/EftModule.h"
#include "platform/vb/Variant.h"
#include "platform/vb/Format.h"
#include "platform/vb/VbError.h"

#include <algorithm>

namespace vx::eft {

std::string gstrReceiptBody;
udtTransactionInfo gTransactionInfo;
udtPaymentMode gPaymentMode;
std::string gstrReceiptFooter;

namespace {
constexpr std::int32_t kCentreWidth = 45;
}

std::string ReceiptBlanks(std::int32_t count) {
    if (count < 0) vb::Raise(5);
    return std::string(static_cast<std::size_t>(count), ' ');
}

std::string RightAligned(const std::string& text, std::int32_t column) {
    return ReceiptBlanks(column - static_cast<std::int32_t>(text.size())) + text;
}

std::string ReceiptCurrency(vb::Currency amount) { return vb::FormatCurrency(vb::Variant(amount)); }

std::string AmountField(vb::Currency amount, std::int32_t width) {
    // An amount wider than its column runs over it: the receipt of a sale
    // of a million or more must not fail once the sale is posted.
    const std::string text = ReceiptCurrency(amount);
    return RightAligned(text, std::max(width, static_cast<std::int32_t>(text.size())));
}

std::string CentredLine(const std::string& text) {
    // The half is rounded to the even neighbour, as VB's conversion of the
    // quotient to a whole number does (so a 46-character text gets none).
    const double half = (kCentreWidth - static_cast<double>(text.size())) / 2.0;
    return ReceiptBlanks(vb::CLng(vb::Variant(half))) + text + kReceiptLineEnd;
}

void ResetSalesReceiptState() {
    gstrReceiptBody.clear();
    gTransactionInfo = {};
    gPaymentMode = {};
    gstrReceiptFooter.clear();
}

VX_EFT_STATE(ResetSalesReceiptState);

} // namespace vx::eft
