// SalesReceipt.h - the working state of the posting screen's sales receipt
// and the column rules its lines are laid out by.
//
// Exports: udtTransactionInfo, udtPaymentMode, gstrReceiptBody,
// gTransactionInfo, gPaymentMode, gstrReceiptFooter, kReceiptLineEnd,
// ReceiptBlanks, RightAligned, AmountField, ReceiptCurrency, CentredLine,
// ResetSalesReceiptState.
//
// Model. The receipt is plain text for a receipt printer set to 45
// characters a line: fixed-layout lines are 42 characters wide, centred
// lines are centred on 45, every line ends with CR LF. The body, the
// information record, the card data and the footer are module-wide (one
// instance for the add-in, on the host's GUI thread) and are never cleared
// after printing, so each keeps the last composition until the next one
// overwrites it; the item table belongs to the posting screen. Every rule
// here that pads to a field raises run-time error 5 when the text is wider
// than its field (a negative blank count), which stops the receipt with the
// error box, as the original's Space did.
#pragma once

#include <cstdint>
#include <string>

#include "platform/vb/Currency.h"

namespace vx::eft {

// The receipt's information block (public record of the type library).
struct udtTransactionInfo {
    std::int32_t TransactionNumber = 0;
    std::string AccountNumber;
    std::string TransactionDate;
    std::string TransactionTime;
    std::string Cashier;
    std::string Register;
};

// Card data of the receipt's card slip (public record of the type library).
struct udtPaymentMode {
    std::string AccountNumber;
    std::string AccountExpiry;
    std::int16_t PaymentMode = 0;
    std::int16_t TenderType = 0;
    double AvailableCredit = 0;
    std::string Customer;
    double TransactionAmount = 0;
    std::string TenderName;
};

// The body lines (sub total, taxes, total, tenders, change, savings).
extern std::string gstrReceiptBody;
// The information block of the last composition.
extern udtTransactionInfo gTransactionInfo;
// Card data; the composition writes only AccountNumber.
extern udtPaymentMode gPaymentMode;
// The centred footer lines, built when the page is printed.
extern std::string gstrReceiptFooter;

inline constexpr const char* kReceiptLineEnd = "\r\n";

// `count` blanks. Raises 5 for a negative count.
std::string ReceiptBlanks(std::int32_t count);
// `text` preceded by blanks so that its last character falls in `column`
// (column 1 is the first). Raises 5 when the text is longer than `column`.
std::string RightAligned(const std::string& text, std::int32_t column);
// An amount as currency text in the regional currency format.
std::string ReceiptCurrency(vb::Currency amount);
// The currency text of `amount` preceded by (width - its length) blanks.
// Raises 5 when the text is wider than `width`.
std::string AmountField(vb::Currency amount, std::int32_t width);
// `text` preceded by (45 - its length) / 2 blanks, a half rounded to the
// even neighbour, and followed by CR LF. Raises 5 for a text longer than 46
// characters.
std::string CentredLine(const std::string& text);

// Every value of this file as in a freshly loaded add-in.
void ResetSalesReceiptState();

} // namespace vx::eft
