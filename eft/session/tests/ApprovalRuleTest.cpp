// ApprovalRuleTest.cpp - the acceptance rule of a provider's final answer:
// one table of answers against a request of 50.00 on one card, each with
// whether it posts, whether the peer had approved and what the refusal
// names; and the whole-number reading every numeric wire uses.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "eft/shared/ApprovalRule.h"

namespace vx::eft {
namespace {

// The raw value counts ten-thousandths, so one cent is 100 raw units: Amount(5000) is raw 500000,
// which the refusals print as 50.00. Building amounts from whole cents keeps floating-point
// rounding out of the comparisons.
vb::Currency Amount(std::int64_t cents) { return vb::Currency::FromRaw(cents * 100); }

// An approval of the request as a numeric wire writes it: result 0 of
// {0, 1}, reference "000123", 50.00, an approval code and a masked card.
ApprovalAnswer Approval() {
    // The fields set here agree with the request, so a row that changes one of them shows the
    // effect of that one alone. What is not set, such as partialAllowed and the cash-back fields,
    // keeps its default, and some rows rely on that: cash-back then counts as 0.00 asked and a
    // smaller amount is refused.
    ApprovalAnswer a;
    a.peer = "test service";
    a.result = "0";
    a.text = "APPROVED";
    a.form = ResultForm::Number;
    a.approving = {"0", "1"};
    a.referenceCarried = true;
    a.sentReference = "000123";
    a.answeredReference = "000123";
    a.sentCard = "4111111111111111";
    a.answeredCard = "XXXXXXXXXXXX1111";
    a.askedAmount = Amount(5000);
    a.amountCarried = true;
    // The text and the parsed value are separate fields, and a row may change just one.
    // "smaller-amount" sets only the value to 25.40 and is refused with 25.40, so the message
    // prints the parsed value; the text is quoted when no value could be read.
    a.approvedAmountText = "50.00";
    a.approvedAmount = Amount(5000);
    // Each pair is the name used in the refusal and the value received. Rows reach these pairs by
    // position, 0 for the authorisation code and 1 for the card, so a new pair belongs at the end.
    a.needed = {{"authorisation code", "123456"}, {"card", "XXXXXXXXXXXX1111"}};
    return a;
}

// One case: the change made to a full approval and the verdict expected. accepted false with
// peerApproved true marks an answer where the provider said yes but the sale must not post, which
// a plain decline does not share.
struct Row {
    const char* id;
    std::function<void(ApprovalAnswer&)> change;
    bool accepted;
    bool peerApproved;
    const char* refusalHolds; // a part of the refusal ("" when accepted)
    std::int64_t postedCents;
};

// The rows walk through the result code, the reference, the card, the amount, the cash-back and
// the needed fields. A code that does not approve gives peerApproved false; a mismatch found
// behind an approving code leaves it true.
TEST(ApprovalRuleTest, AnAnswerPostsOnlyWhenItApprovesThisRequestInFull) {
    const Row rows[] = {
        {"approval", [](ApprovalAnswer&) {}, true, true, "", 5000},
        {"second-approving-code", [](ApprovalAnswer& a) { a.result = "1"; }, true, true, "", 5000},
        {"leading-zero-number", [](ApprovalAnswer& a) { a.result = "00"; }, true, true, "", 5000},
        {"signed-zero", [](ApprovalAnswer& a) { a.result = "+0"; }, true, true, "", 5000},
        {"decline", [](ApprovalAnswer& a) { a.result = "3"; }, false, false, "\"3\" is not an approval code", 0},
        {"empty-code", [](ApprovalAnswer& a) { a.result = ""; }, false, false, "\"\" is not an approval code", 0},
        {"bare-sign", [](ApprovalAnswer& a) { a.result = "-"; }, false, false, "not an approval code", 0},
        {"hex", [](ApprovalAnswer& a) { a.result = "0x0"; }, false, false, "not an approval code", 0},
        {"word", [](ApprovalAnswer& a) { a.result = "DECLINED"; }, false, false, "not an approval code", 0},
        {"blank-padded", [](ApprovalAnswer& a) { a.result = " 0"; }, false, false, "not an approval code", 0},
        {"text-wire-padded",
         [](ApprovalAnswer& a) {
             // In the text form the code must match character for character, so "00 " with its
             // trailing blank is refused. The number form compares values instead, which is why
             // "00" and "+0" both pass there as 0.
             a.form = ResultForm::Text;
             a.approving = {"00"};
             a.result = "00 ";
         },
         false, false, "\"00 \" is not an approval code", 0},
        {"text-wire-exact",
         [](ApprovalAnswer& a) {
             a.form = ResultForm::Text;
             a.approving = {"00"};
             a.result = "00";
         },
         true, true, "", 5000},
        {"foreign-reference", [](ApprovalAnswer& a) { a.answeredReference = "000122"; }, false, true,
         "answers the request \"000122\"", 0},
        {"no-reference", [](ApprovalAnswer& a) { a.answeredReference = ""; }, false, true, "answers the request", 0},
        {"foreign-card",
         [](ApprovalAnswer& a) {
             // With no reference carried, the card has to tie the answer to the request: 2222
             // against the sent 1111 refuses it although the result code approves.
             a.referenceCarried = false;
             a.answeredCard = "XXXXXXXXXXXX2222";
         },
         false, true, "another card", 0},
        {"same-card-as-track",
         [](ApprovalAnswer& a) {
             a.referenceCarried = false;
             // The sent card may be whole track data. The number stands between ";" and "=", and
             // its visible digits 411111 and 1111 agree with the masked answer.
             a.sentCard = ";4111111111111111=2512101?";
             a.answeredCard = "411111XXXXXX1111";
         },
         true, true, "", 5000},
        {"smaller-amount", [](ApprovalAnswer& a) { a.approvedAmount = Amount(2540); }, false, true,
         "approves 25.40 where 50.00 was asked", 0},
        {"larger-amount", [](ApprovalAnswer& a) { a.approvedAmount = Amount(5001); }, false, true,
         "approves 50.01 where 50.00", 0},
        {"partial-where-allowed",
         [](ApprovalAnswer& a) {
             // With partial approval allowed, the verdict carries the 25.40 approved and not the
             // 50.00 asked, so the posted amount must come from the verdict.
             a.partialAllowed = true;
             a.approvedAmount = Amount(2540);
         },
         true, true, "", 2540},
        {"more-than-asked-is-no-partial",
         [](ApprovalAnswer& a) {
             // The partial permission works downwards only: 60.00 against 50.00 asked is still
             // refused.
             a.partialAllowed = true;
             a.approvedAmount = Amount(6000);
         },
         false, true, "approves 60.00", 0},
        {"zero-is-no-partial",
         [](ApprovalAnswer& a) {
             a.partialAllowed = true;
             a.approvedAmount = Amount(0);
         },
         false, true, "approves 0.00", 0},
        {"amount-no-number",
         [](ApprovalAnswer& a) {
             // These are letters O, not zeros, so the text yields no value and the optional is
             // emptied to match what a reader would deliver.
             a.approvedAmountText = "5O.OO";
             a.approvedAmount.reset();
         },
         false, true, "\"5O.OO\" is no amount", 0},
        {"amount-not-carried",
         [](ApprovalAnswer& a) {
             // A wire that carries no amount is not refused for lacking one; the verdict then
             // takes the asked 50.00.
             a.amountCarried = false;
             a.approvedAmount.reset();
         },
         true, true, "", 5000},
        {"cash-back-as-asked",
         [](ApprovalAnswer& a) {
             a.askedCashBack = Amount(1000);
             a.cashBackCarried = true;
             a.approvedCashBackText = "10.00";
             a.approvedCashBack = Amount(1000);
         },
         true, true, "", 5000},
        {"cash-back-other-than-asked",
         [](ApprovalAnswer& a) {
             a.askedCashBack = Amount(1000);
             a.cashBackCarried = true;
             a.approvedCashBackText = "20.00";
             a.approvedCashBack = Amount(2000);
         },
         false, true, "approves a cash-back of 20.00 where 10.00 was asked", 0},
        {"cash-back-less-is-no-partial",
         [](ApprovalAnswer& a) {
             // Partial approval covers the sale amount and not the cash-back: 0.00 where 10.00 was
             // asked is refused even with the permission set.
             a.partialAllowed = true;
             a.askedCashBack = Amount(1000);
             a.cashBackCarried = true;
             a.approvedCashBackText = "0.00";
             a.approvedCashBack = Amount(0);
         },
         false, true, "approves a cash-back of 0.00 where 10.00", 0},
        {"cash-back-not-asked-but-approved",
         [](ApprovalAnswer& a) {
             a.cashBackCarried = true;
             a.approvedCashBackText = "5.00";
             a.approvedCashBack = Amount(500);
         },
         false, true, "cash-back of 5.00 where 0.00", 0},
        {"cash-back-no-number",
         [](ApprovalAnswer& a) {
             a.cashBackCarried = true;
             a.approvedCashBackText = "1O.OO";
         },
         false, true, "cash-back \"1O.OO\" is no amount", 0},
        {"cash-back-not-carried",
         [](ApprovalAnswer& a) { a.askedCashBack = Amount(1000); },
         true, true, "", 5000},
        {"blank-auth-code", [](ApprovalAnswer& a) { a.needed[0].value = "  "; }, false, true,
         "carries no authorisation code", 0},
        {"no-card", [](ApprovalAnswer& a) { a.needed[1].value = ""; }, false, true, "carries no card", 0},
        {"decline-named-before-other-faults",
         [](ApprovalAnswer& a) {
             // Two things are wrong here, the code and the missing authorisation code. The code
             // must be the one reported, or a decline would read as a faulty approval.
             a.result = "5";
             a.needed[0].value = "";
         },
         false, false, "\"5\" is not an approval code", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // Each row starts from a new approval, so no change carries over into the next row.
        ApprovalAnswer answer = Approval();
        row.change(answer);
        const ApprovalVerdict verdict = JudgeApproval(answer);
        EXPECT_EQ(verdict.accepted, row.accepted);
        EXPECT_EQ(verdict.peerApproved, row.peerApproved);
        EXPECT_NE(verdict.refusal.find(row.refusalHolds), std::string::npos) << verdict.refusal;
        if (row.accepted) {
            // The search above looks for a part of the text only, so it cannot show that an
            // accepted answer has no refusal at all.
            EXPECT_TRUE(verdict.refusal.empty());
        }
        // Refused rows expect an amount of zero, so code that reads the amount without looking at
        // accepted still has nothing to post.
        EXPECT_EQ(verdict.amount, Amount(row.postedCents));
    }
}

TEST(ApprovalRuleTest, TheCashierTextNamesTheAnswerAsReceived) {
    ApprovalAnswer answer = Approval();
    // The leading zero matters: the cashier must see "05" as the provider sent it, not the number
    // 5.
    answer.result = "05";
    answer.text = "DO NOT HONOUR";
    const ApprovalVerdict verdict = JudgeApproval(answer);
    EXPECT_EQ(RefusalCashierText(answer, verdict, kRefusedNotCharged),
              "The test service's answer does not approve this sale: the result code \"05\" is not an approval "
              "code (code \"05\", text \"DO NOT HONOUR\"). No card payment is taken.");
}

// The reading covers the whole text and the signed 64-bit range: 9223372036854775807 is read, and
// one more fails instead of wrapping round.
TEST(ApprovalRuleTest, AWholeNumberIsASignAndDigitsOnly) {
    struct NumberRow {
        const char* text;
        bool ok;
        long long value;
    };
    const NumberRow rows[] = {
        {"0", true, 0},     {"007", true, 7},   {"-12", true, -12}, {"+3", true, 3},
        {"", false, 0},     {"+", false, 0},    {"-", false, 0},    {" 1", false, 0},
        {"1 ", false, 0},   {"0x1F", false, 0}, {"1.5", false, 0},  {"DECLINED", false, 0},
        {"9223372036854775807", true, 9223372036854775807LL},       {"9223372036854775808", false, 0},
    };
    for (const NumberRow& row : rows) {
        SCOPED_TRACE(row.text);
        // The start value is none of the expected ones, so a success that forgot to store its
        // result would show up.
        long long value = -99;
        EXPECT_EQ(ReadWholeNumber(row.text, value), row.ok);
        if (row.ok) {
            EXPECT_EQ(value, row.value);
        }
    }
}

} // namespace
} // namespace vx::eft
