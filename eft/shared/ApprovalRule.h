// ApprovalRule.h - the one rule that decides whether a provider's final
// answer is the approval of the request the till sent, asked by the result
// path of every road before a card payment is taken as paid.
//
// Exports: ResultForm, ApprovalField, ApprovalAnswer, ApprovalVerdict,
// JudgeApproval, ReadWholeNumber, CardNumberDigits, SameCardNumber, RefusalCashierText,
// ReportRefusedApproval and the cashier texts' tails.
//
// Model. A road reads its wire into an ApprovalAnswer: the result as
// received and the results that approve on that wire, the reference (or
// card) the request carried and the one the answer names, the amount asked
// and the amount approved where the answer carries one, and the fields the
// sale and a later void need. JudgeApproval answers, in this order:
//   1. the result is exactly one of the approving results (a text compared
//      byte for byte; a number an optional sign and digits, nothing else:
//      "", "+", "0x1F", " 0" and "DECLINED" are no number, so never 0);
//   2. the answer names this request: its reference where the wire carries
//      one, else the card the till sent or read (a digit the peer masked
//      with "X" or "*" matches any);
//   3. the approved amount equals the amount asked; a smaller one only where
//      the road allows a partial approval, and then it is the amount to post;
//      a cash-back the answer carries equals the cash-back asked (never
//      partial: the till hands out what the card was charged for);
//   4. every needed field (approval code, card, invoice, ...) is not blank.
// The verdict says whether the peer approved at all (then a refused answer
// leaves a charge the road must reverse or void once) and, when refused,
// what was wrong, for the cashier's box and the add-in's log. The rule reads
// and writes nothing: sending the reversal stays with the road.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vb/Currency.h"

namespace vx::eft {

// How a road's wire writes its result code.
enum class ResultForm {
    Text,   // compared byte for byte with each approving result ("00", "Y")
    Number, // an optional sign and one or more digits, compared by value
};

// A field the sale or its void needs; `value` blank (empty or only spaces)
// refuses the answer as carrying no `what`.
struct ApprovalField {
    std::string what;  // "authorisation code", "card", "invoice number"
    std::string value; // as the answer carries it
};

struct ApprovalAnswer {
    // The peer as the cashier's box names it: "link service", "PC Charge".
    std::string peer;
    // 1. The result as received, its text (message) as received, how the
    // wire writes it and the results that approve.
    std::string result;
    std::string text;
    ResultForm form = ResultForm::Text;
    std::vector<std::string> approving;
    // 2. The request's own reference and the one the answer names, when the
    // wire carries one; otherwise the card the till sent or read and the one
    // the answer names (either may be masked; an empty sent card is not
    // compared).
    bool referenceCarried = false;
    std::string sentReference;
    std::string answeredReference;
    std::string sentCard;
    std::string answeredCard;
    // 3. The amount asked; the amount approved when the answer carries one
    // (`approvedAmountText` as received, `approvedAmount` the road's reading
    // of it, none when it is no amount).
    vb::Currency askedAmount;
    bool amountCarried = false;
    std::string approvedAmountText;
    std::optional<vb::Currency> approvedAmount;
    bool partialAllowed = false;
    // The cash-back asked and, when the answer carries one, the cash-back
    // approved, read as the amount is.
    vb::Currency askedCashBack;
    bool cashBackCarried = false;
    std::string approvedCashBackText;
    std::optional<vb::Currency> approvedCashBack;
    // 4. What the sale and a later void need.
    std::vector<ApprovalField> needed;
};

struct ApprovalVerdict {
    bool peerApproved = false; // the result is an approving one
    bool accepted = false;     // all four hold: the payment may post
    std::string refusal;       // what is wrong, "" when accepted
    vb::Currency amount;       // the amount to post when accepted
};

// Judges `answer` by the four rules above. Never raises.
ApprovalVerdict JudgeApproval(const ApprovalAnswer& answer);

// Reads `text` as a whole number: an optional "+" or "-" followed by one or
// more ASCII digits and nothing else. False for anything else (no digits, a
// bare sign, blanks, hex, words) or a value beyond 64 bits.
bool ReadWholeNumber(std::string_view text, long long& value);

// The card number a request or an answer names: a track's sentinel (and a
// track 1's format code) and everything from its field separator left out,
// and leading zeros, which some requests drop from a read card.
std::string CardNumberDigits(const std::string& text);

// Whether `answered` names the card `sent`: the same digits once a track's
// sentinel and everything from its "=" are left out and leading zeros
// dropped, where a digit masked with "X", "x" or "*" in either matches any.
bool SameCardNumber(const std::string& sent, const std::string& answered);

// The tails of the cashier's box, by what happened to the peer's charge.
inline constexpr const char* kRefusedNotCharged = "No card payment is taken.";
inline constexpr const char* kRefusedReversed = "The approval has been reversed and no card payment is taken.";

// The cashier's box for a refused answer: "The <peer>'s answer does not
// approve this sale: <refusal> (code "<result>", text "<text>"). <tail>"
std::string RefusalCashierText(const ApprovalAnswer& answer, const ApprovalVerdict& verdict, const std::string& tail);

// Shows the cashier RefusalCashierText (msgResponse, which also writes the
// add-in's log) after a log line naming the peer, the refusal and whether
// the peer had approved.
void ReportRefusedApproval(const ApprovalAnswer& answer, const ApprovalVerdict& verdict, const std::string& tail);

} // namespace vx::eft
