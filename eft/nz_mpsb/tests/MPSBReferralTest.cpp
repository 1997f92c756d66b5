// MPSBReferralTest.cpp - what the MPSB popup does when the terminal hangs up
// unanswered (referral entry), falls silent (the countdown), or is asked to
// void a sale; and the merchant copy of a referral sale at the receipt hook.
#include <gtest/gtest.h>

#include "eft/data/PreparedCommands.h"
#include "eft/data/clsAccountHistories.h"
#include "eft/data/modSessionStartup.h"
#include "eft/nz_mpsb/MPSBKeptApprovals.h"
#include "eft/nz_mpsb/tests/MPSBPopupTest.h"
#include "eft/session/PopupShared.h"
#include "host/Transaction.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/Transcript.h"
#include "platform/opos/Spool.h"

namespace vx::eft::testing {
namespace {

namespace mpsb = peers::mpsb;
using forms::step::Answer;
using forms::step::Call;
using forms::step::Click;
using forms::step::Type;

class MPSBReferralTest : public MPSBPopupTest {
protected:
    // Builds the steps that refill the referral fields from nothing. They only take effect when
    // the script runs inside Authorise, so the popup is looked up in the step and not here.
    static std::vector<forms::Step> EnterValues(const std::string& terminal, const std::string& card,
                                                const std::string& type, const std::string& trace,
                                                const std::string& approval) {
        return {Call("the fields are emptied",
                     [] {
                         frmMPSBPopUp& p = Popup();
                         // Out of the card number without tripping its own check.
                         p.txtCardNumber.Text("5413339000001513");
                         // Moving the focus away makes the card number run its check on leaving,
                         // which the full 16-digit number just set passes. Only then can the box
                         // be emptied without a message that the script does not expect.
                         p.txtTerminalId.SetFocus();
                         for (forms::TextBox* box : {&p.txtTerminalId, &p.txtCardNumber, &p.txtCardType,
                                                     &p.txtTraceNumber, &p.txtApprovalCode})
                             box->Text("");
                     }),
                Type("frmMPSBPopUp.txtTerminalId", terminal), Type("frmMPSBPopUp.txtCardType", type),
                Type("frmMPSBPopUp.txtTraceNumber", trace), Type("frmMPSBPopUp.txtApprovalCode", approval),
                // The card number last: leaving a short one is refused on its own.
                Type("frmMPSBPopUp.txtCardNumber", card)};
    }
    // The steps up to referral entry of the request numbered `request`.
    std::vector<forms::Step> ToReferral(std::size_t request) {
        // The terminal having the request does not mean the popup has seen the hang-up yet, so the
        // step runs the pending events before it looks. State 7 is the one in which the referral
        // frame is shown.
        return {TerminalHas(request), Call("referral entry is shown", [] {
                    forms::DoEvents();
                    EXPECT_EQ(static_cast<int>(m_State), 7);
                    EXPECT_TRUE(Popup().fraReferral.Visible());
                })};
    }
    void Add(std::vector<forms::Step>& to, const std::vector<forms::Step>& steps) {
        to.insert(to.end(), steps.begin(), steps.end());
    }
};

// All the entries below run in one popup and one Authorise call: a refused OK leaves the popup in
// state 7, so the next row can simply fill the fields again.
TEST_F(MPSBReferralTest, ReferralEntryChecksEachFieldInOrderThenApproves) {
    Terminal().SetScript({mpsb::Reply::CloseWithoutData()});
    struct Bad {
        const char* id;
        const char* terminal;
        const char* card;
        const char* type;
        const char* trace;
        const char* message;
        const char* focus;
    };
    // Each row spoils one field and keeps the others valid, so the message and the focus can only
    // come from that field. The short values are one digit under the accepted ones for the
    // terminal id (7 against 8) and the trace number (5 against 6), while the card has 11 digits
    // against 16.
    const Bad bad[] = {
        {"short terminal id", "1234567", "5413339000001513", "MASTERCARD", "000456", "Please check Terminal Id",
         "txtTerminalId"},
        {"short card", "87654321", "54133390000", "MASTERCARD", "000456", "Please check the card number",
         "txtCardNumber"},
        {"no card type", "87654321", "5413339000001513", "", "000456", "Please enter card type", "txtCardType"},
        {"short trace", "87654321", "5413339000001513", "MASTERCARD", "00045", "Please check Trace Number",
         "txtTraceNumber"},
    };
    std::vector<forms::Step> steps = ToReferral(1);
    // Typed before any row, on its own: "12ab" must leave "12" and "9x9" must leave "99", so a
    // letter is dropped without ending the entry.
    Add(steps, {Type("frmMPSBPopUp.txtTerminalId", "12ab"), Type("frmMPSBPopUp.txtCardNumber", "9x9"),
                Call("letters are not taken", [] {
                    EXPECT_EQ(Popup().txtTerminalId.Text(), "12");
                    EXPECT_EQ(Popup().txtCardNumber.Text(), "99");
                })});
    for (const Bad& b : bad) {
        Add(steps, EnterValues(b.terminal, b.card, b.type, b.trace, "111222"));
        // The row is copied into the step because the step runs later, from the script.
        Add(steps, {Click("frmMPSBPopUp.cmdOK"), Answer(1, b.message), Call(b.id, [b] {
                        EXPECT_EQ(static_cast<int>(m_State), 7) << b.id;
                        EXPECT_EQ(Popup().ActiveControl() ? Popup().ActiveControl()->Name() : "", b.focus) << b.id;
                    })});
    }
    Add(steps, EnterValues("87654321", "5413339000001513", "MASTERCARD", "000456", "111222"));
    // OK accepts the entry, and the second click closes the popup on its result so that Authorise
    // can return.
    Add(steps, {Click("frmMPSBPopUp.cmdOK"), Click("frmMPSBPopUp.cmdCancel")});
    Script(steps);
    ASSERT_TRUE(Authorise(25)) << forms::transcript::Text();
    // The terminal hung up without data, so these response values are the till's own and not
    // parsed from an answer.
    EXPECT_EQ(frmMPSBPopUp::Exch().ResponseCode, "00");
    EXPECT_EQ(frmMPSBPopUp::Exch().ResponseMessage, "Transaction Approved");
    EXPECT_EQ(frmMPSBPopUp::Exch().MerchantID, "0");
    EXPECT_TRUE(frmMPSBPopUp::Exch().blnMPSBRefralTrans);
    EXPECT_EQ(RecordText("TerminalID"), "87654321");
    // Kept by the trace number, the invoice a void of the sale names.
    const auto kept = ReadPendingApprovals(MPSBKeptApprovalsName());
    ASSERT_EQ(kept.size(), 1u);
    // The trace number 000456 is the key here, not the approval code 111222 typed beside it.
    EXPECT_EQ(kept[0].sequence, "000456");
    EXPECT_EQ(kept[0].maskedCard, "XXXXXXXXXXXX1513");
}

TEST_F(MPSBReferralTest, ReferralEntryCancelledAnswersFalseAndStoresNothing) {
    Terminal().SetScript({mpsb::Reply::CloseWithoutData()});
    std::vector<forms::Step> steps = ToReferral(1);
    Add(steps, {Click("frmMPSBPopUp.cmdCancel")});
    Script(steps);
    EXPECT_FALSE(Authorise(25)) << forms::transcript::Text();
    // Neither the history nor the caller's record may change, or a cancelled referral could later
    // pass for a paid sale.
    EXPECT_EQ(AccountHistories()->Count(), 0);
    EXPECT_EQ(RecordText("Result"), "") << "the caller's record holds no approval";
}

TEST_F(MPSBReferralTest, CountdownLineAndTimeOut) {
    Terminal().SetScript({mpsb::Reply::Silent()});
    Set("DeviceTimeOut", "125");
    Script({TerminalHas(1), Tick(), Tick(), Tick(), Call("two minutes two are left", [] {
                // Each tick takes one off the count, although the timer runs every 2000 ms: 125
                // less 3 ticks is 122, shown as 2 minutes and 2 with no leading zero.
                EXPECT_EQ(Popup().lblTimeLeft.Caption(), "Time Left: 2:2 Minute(s)");
                EXPECT_FALSE(Popup().cmdCancel.Visible()) << "no Cancel while the wait runs";
            }),
            forms::step::Close("frmMPSBPopUp")});
    EXPECT_FALSE(Authorise(25)) << forms::transcript::Text();

    struct Row {
        const char* id;
        const char* deviceTimeOut;
        int ticks;   // until the wait times out
    };
    // A count of 60 lasts exactly 60 ticks. Zero and negative settings end the wait at the first
    // tick instead of waiting for ever.
    const Row rows[] = {{"sixty", "60", 60}, {"zero counts as one tick", "0", 1}, {"below zero", "-5", 1}};
    // The terminal counts requests over the whole test, and the countdown above already made one,
    // so the first row waits for the second.
    std::size_t n = 1;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // The add-in has been running since the first Authorise, so the loaded setting is changed
        // directly.
        gLocalSettings.gstrDeviceTimeOut = row.deviceTimeOut;
        std::vector<forms::Step> steps{TerminalHas(++n)};
        // Adds one tick fewer than the limit, so the next step can prove that the wait is still on
        // in state 1. For a limit of one, the loop adds none.
        for (int i = 1; i < row.ticks; ++i) steps.push_back(Tick());
        steps.push_back(Call("not yet", [] { EXPECT_EQ(static_cast<int>(m_State), 1); }));
        steps.push_back(Tick());
        // The cashier is told, and can go on.
        steps.push_back(Answer(1, "The MPSB terminal did not answer in time. No card payment is taken"));
        steps.push_back(Call("timed out", [] {
            EXPECT_EQ(static_cast<int>(m_State), 16);
            EXPECT_EQ(Popup().lblDescription.Caption(), "System unavailable or timed out.");
            EXPECT_TRUE(Popup().fraResult.Visible());
            EXPECT_EQ(frmMPSBPopUp::Exch().Status, FAILED);
        }));
        steps.push_back(Click("frmMPSBPopUp.cmdCancel"));
        Script(steps);
        EXPECT_FALSE(Authorise(25)) << forms::transcript::Text();
    }
}

// A negative amount on a recalled sale asks for a void. The invoice to void comes from CustomText1
// of the stored row, and CustomText3 holds the mark that stops a second void.
TEST_F(MPSBReferralTest, VoidSendsTheSaleInvoiceAndMarksTheSaleOnce) {
    Run("INSERT INTO VxEFT_AccountHistory (TransactionNumber, Amount, CustomText1, CustomText3) "
        "VALUES (4711, 25, '004711', '')");
    Sale().SetRecall(true, 0, 4711);
    Terminal().SetScript({mpsb::Reply::Answer(
        "HDR;0230;AP9;004711;87654321;MER55;5413339000001513;RRN9;00;VOIDED;02/03/09;14:06;J SMITH;MASTERCARD;B2;D2")});
    Script({TerminalHas(1), Tick(), Click("frmMPSBPopUp.cmdCancel")});
    ASSERT_TRUE(Authorise(-25)) << forms::transcript::Text();
    EXPECT_EQ(Terminal().Requests(), std::vector<std::string>{"BRANDEL-POS;0220;004711"});
    EXPECT_EQ(Rows("SELECT CustomText3 FROM VxEFT_AccountHistory WHERE TransactionNumber = 4711"),
              (std::vector<std::vector<std::string>>{{"Voided"}}));

    // The mark is found before the popup would contact the terminal, so the script needs only the
    // answer to the box.
    Script({Answer(1, "Transaction has alreday voided")});
    EXPECT_FALSE(Authorise(-25));
    EXPECT_EQ(Terminal().Connections(), 1u) << "the terminal is not contacted again";
}

// Follows one referral sale from manual entry through the saved history and the printed copy to
// its void, so the trace number typed by hand must survive each stage to reach the terminal as the
// invoice.
TEST_F(MPSBReferralTest, ReferralSaleSavedByTheReceiptPrintsTheMerchantCopyAndCanBeVoided) {
    Terminal().SetScript({mpsb::Reply::CloseWithoutData(), mpsb::Reply::Answer(
        "HDR;0230;AP9;000456;87654321;MER55;5413339000001513;RRN9;00;VOIDED;02/03/09;14:06;J SMITH;MASTERCARD;B2;D2")});
    std::vector<forms::Step> steps = ToReferral(1);
    Add(steps, EnterValues("87654321", "5413339000001513", "MASTERCARD", "000456", "111222"));
    Add(steps, {Click("frmMPSBPopUp.cmdOK"), Click("frmMPSBPopUp.cmdCancel")});
    Script(steps);
    ASSERT_TRUE(Authorise(25)) << forms::transcript::Text();

    // The receipt hook stores the sale's rows; the referral flag asks for
    // the merchant copy of each.
    gstrPrinter1Value = "True";
    gstrPrinter2Value = "False";
    Sale().SetType(1);
    // Taken from the sale in hand before it is saved, since the recall and the query below need it
    // to find the stored row.
    const std::int32_t number = vb::CLng(com::GetPath(gobjSession, "Transaction.TransactionNumber"));
    ASSERT_TRUE(SaveAccountHistory(gobjAccountHistory)) << forms::transcript::Text();
    const std::string paper = opos::PaperText("Receipt1");
    // The merchant copy masks the card differently from the kept approval: the first three and
    // last two digits stay, with 11 X between them. The line break added in the search makes each
    // value end its line.
    for (const char* line : {"    Terminal Id  :    87654321", "    Card Number  :    541XXXXXXXXXXX13",
                             "    Card Type  :      MASTERCARD", "    Trace Number  :   000456",
                             "    Approval Code  :  111222", "    Amount  :         25.00",
                             "  Please keep the receipt for your records"})
        EXPECT_NE(paper.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << paper;
    EXPECT_NE(paper.find(opos::kCutLine), std::string::npos);

    // The stored sale (its terminal id kept off the void mark) is voided once.
    Sale().SetRecall(true, 0, number);
    // The unanswered sale was the first request, so the void is the second and takes the second
    // scripted reply.
    Script({TerminalHas(2), Tick(), Click("frmMPSBPopUp.cmdCancel")});
    ASSERT_TRUE(Authorise(-25)) << forms::transcript::Text();
    EXPECT_EQ(Terminal().Requests().back(), "BRANDEL-POS;0220;000456");
    // Transaction, invoice and amount together pick the original sale of 25, so a row stored with
    // another amount cannot satisfy the check.
    EXPECT_EQ(Rows("SELECT CustomText3 FROM VxEFT_AccountHistory WHERE TransactionNumber = " + std::to_string(number) +
                   " AND CustomText1 = '000456' AND Amount = 25"),
              (std::vector<std::vector<std::string>>{{"Voided"}}));
}

} // namespace
} // namespace vx::eft::testing
