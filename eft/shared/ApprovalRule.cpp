// ApprovalRule.cpp - the acceptance rule of a provider's final answer (see
// ApprovalRule.h).
#include "eft/shared/ApprovalRule.h"

#include <algorithm>
#include <limits>

#include "eft/shared/MessageBoxes.h"
#include "eft/shared/NothingCheck.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/clsLog.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

bool Blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

std::string Trimmed(const std::string& s) {
    const std::size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

bool Masked(char c) { return c == 'X' || c == 'x' || c == '*'; }

// Numbers are compared by value, so "0" meets a listed "00". A result or a listed code that is no
// number matches nothing, and an empty list approves nothing.
bool Approving(const ApprovalAnswer& answer) {
    if (answer.form == ResultForm::Text) {
        return std::find(answer.approving.begin(), answer.approving.end(), answer.result) != answer.approving.end();
    }
    long long got = 0;
    if (!ReadWholeNumber(answer.result, got)) return false;
    return std::any_of(answer.approving.begin(), answer.approving.end(), [&](const std::string& code) {
        long long want = 0;
        return ReadWholeNumber(code, want) && want == got;
    });
}

// Raw counts ten-thousandths. Adding 50 before dividing by 100 rounds half a cent up: 12.345 is
// raw 123450, and (123450 + 50) / 100 = 1235 prints as "12.35". The sign is taken off first, so
// -12.345 becomes "-12.35".
std::string Money(vb::Currency amount) {
    std::int64_t raw = amount.Raw();
    std::string sign;
    if (raw < 0) {
        sign = "-";
        raw = -raw;
    }
    const std::int64_t cents = (raw + 50) / 100;
    std::string decimals = std::to_string(cents % 100);
    if (decimals.size() < 2) decimals.insert(0, 1, '0');
    return sign + std::to_string(cents / 100) + "." + decimals;
}

// Returns at the first rule that fails, so the text names one reason. An empty text means
// accepted, so each refusal must return some text. verdict.amount is filled on the way and may
// already be set when a later rule refuses.
std::string Refusal(const ApprovalAnswer& answer, ApprovalVerdict& verdict) {
    if (!Approving(answer)) return "the result code \"" + answer.result + "\" is not an approval code";
    // A carried reference settles the match alone, and the card is then not looked at. Without
    // one, the cards are compared only when both sides name one.
    if (answer.referenceCarried) {
        if (Trimmed(answer.answeredReference) != Trimmed(answer.sentReference)) {
            return "it answers the request \"" + answer.answeredReference + "\", not this one (\"" +
                   answer.sentReference + "\")";
        }
    } else if (!CardNumberDigits(answer.sentCard).empty() && !CardNumberDigits(answer.answeredCard).empty() &&
               !SameCardNumber(answer.sentCard, answer.answeredCard)) {
        return "the answer names another card than the one of this sale";
    }
    verdict.amount = answer.askedAmount;
    if (answer.amountCarried) {
        if (!answer.approvedAmount) {
            return "the approved amount \"" + answer.approvedAmountText + "\" is no amount";
        }
        const vb::Currency approved = *answer.approvedAmount;
        if (approved != answer.askedAmount) {
            // With 50.00 asked and partial approval allowed, 30.00 passes and becomes the amount
            // to post, while 0.00 and 60.00 are refused.
            const bool partial = answer.partialAllowed && approved.Raw() > 0 && approved < answer.askedAmount;
            if (!partial) {
                return "it approves " + Money(approved) + " where " + Money(answer.askedAmount) + " was asked";
            }
            verdict.amount = approved;
        }
    }
    if (answer.cashBackCarried) {
        if (!answer.approvedCashBack) {
            return "the approved cash-back \"" + answer.approvedCashBackText + "\" is no amount";
        }
        if (*answer.approvedCashBack != answer.askedCashBack) {
            return "it approves a cash-back of " + Money(*answer.approvedCashBack) + " where " +
                   Money(answer.askedCashBack) + " was asked";
        }
    }
    for (const ApprovalField& field : answer.needed) {
        if (Blank(field.value)) return "the answer carries no " + field.what;
    }
    return {};
}

} // namespace

// Writes value only on success, so the caller's variable is unchanged after False.
bool ReadWholeNumber(std::string_view text, long long& value) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return false;
    unsigned long long magnitude = 0;
    const unsigned long long limit =
        negative ? static_cast<unsigned long long>(std::numeric_limits<long long>::max()) + 1
                 : static_cast<unsigned long long>(std::numeric_limits<long long>::max());
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return false;
        const unsigned digit = static_cast<unsigned>(c - '0');
        // Checks for overflow before multiplying. At the positive limit 9223372036854775807, a
        // magnitude of 922337203685477580 may still take the digit 7 but not 8, because (limit -
        // 8) / 10 is one smaller.
        if (magnitude > (limit - digit) / 10) return false;
        magnitude = magnitude * 10 + digit;
    }
    // Negates in unsigned arithmetic, which wraps, because the smallest long long has no positive
    // counterpart to negate.
    value = negative ? static_cast<long long>(0ULL - magnitude) : static_cast<long long>(magnitude);
    return true;
}

// The steps depend on their order: ";0004111=2712" loses its sentinel, is cut at "=", and then
// drops its zeros, leaving "4111". Mask characters stay in, so the result need not be all digits.
std::string CardNumberDigits(const std::string& text) {
    std::string card = Trimmed(text);
    if (!card.empty() && (card[0] == ';' || card[0] == '%')) card.erase(0, 1);
    if (!card.empty() && (card[0] == 'B' || card[0] == 'b')) card.erase(0, 1); // a track 1's format code
    card = card.substr(0, card.find_first_of("=^?"));
    // A text of zeros alone gives npos here; min turns that into the full length and the result is
    // empty.
    card.erase(0, std::min(card.find_first_not_of('0'), card.size()));
    return card;
}

bool SameCardNumber(const std::string& sent, const std::string& answered) {
    const std::string a = CardNumberDigits(sent);
    const std::string b = CardNumberDigits(answered);
    // A mask character stands for exactly one digit, so the lengths must agree; two empty numbers
    // do not match.
    if (a.size() != b.size() || a.empty()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && !Masked(a[i]) && !Masked(b[i])) return false;
    }
    return true;
}

ApprovalVerdict JudgeApproval(const ApprovalAnswer& answer) {
    ApprovalVerdict verdict;
    // Kept apart from the refusal, so an approving result that fails a later rule still shows that
    // the peer approved.
    verdict.peerApproved = Approving(answer);
    verdict.refusal = Refusal(answer, verdict);
    verdict.accepted = verdict.refusal.empty();
    // Clears what Refusal may have filled in before it refused, so a refused verdict carries no
    // amount to post.
    if (!verdict.accepted) verdict.amount = vb::Currency();
    return verdict;
}

std::string RefusalCashierText(const ApprovalAnswer& answer, const ApprovalVerdict& verdict, const std::string& tail) {
    std::string text = "The " + answer.peer + "'s answer does not approve this sale: " + verdict.refusal +
                       " (code \"" + answer.result + "\", text \"" + answer.text + "\").";
    if (!tail.empty()) text += " " + tail;
    return text;
}

void ReportRefusedApproval(const ApprovalAnswer& answer, const ApprovalVerdict& verdict, const std::string& tail) {
    // The log line goes first: a till killed while the box is up still
    // leaves it.
    try {
        // Without a log object this line is skipped and the box still comes.
        if (gobjLog) {
            Use(gobjLog).AppendNL(" ***** Approval refused: " + answer.peer + " answered code \"" + answer.result +
                                  "\" text \"" + answer.text + "\": " + verdict.refusal +
                                  (verdict.peerApproved ? " (the peer approved)" : ""));
        }
    } catch (const vb::VbError&) {
        // The box below still tells the cashier; msgResponse logs it again.
    }
    msgResponse(RefusalCashierText(answer, verdict, tail), 0);
}

} // namespace vx::eft
