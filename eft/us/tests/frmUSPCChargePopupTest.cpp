// frmUSPCChargePopupTest.cpp - PC Charge card sales through CardAuth against
// the simulated PC Charge: amount checks, swiped and keyed cards, approvals,
// declines, the countdown and its time-out, cancelled captures, cards
// captured on the simulated signature pad and the receipt printer check.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "eft/data/clsAccountHistories.h"
#include "eft/data/clsEncrypt.h"
#include "eft/data/modSessionRows.h"
#include "eft/session/PopupShared.h"
#include "eft/data/KeptApprovals.h"
#include "eft/testing/RootScan.h"
#include "eft/us/PCChargeKeptApprovals.h"
#include "eft/us/tests/SigCapTest.h"
#include "eft/us/tests/USPopupTest.h"
#include "platform/files/WindowsPath.h"
#include "platform/forms/Transcript.h"
#include "platform/com/LateBinding.h"
#include "platform/opos/Devices.h"

namespace vx::eft::testing {
namespace {

using forms::step::Answer;
using forms::step::Call;
using forms::step::Click;
using forms::step::Swipe;
using forms::step::Type;
using forms::step::Wait;
using peers::pccharge::Answer;
using PCAnswer = peers::pccharge::Answer;
using peers::pccharge::Field;

// One button serves both for cancelling and for closing; its caption turns to "&Close" once a
// result or a time-out is shown.
constexpr const char* kClose = "frmUSPCChargePopup.cmdCancel";

// The full approval that the other answers are measured against. "A1B2C3" and "R77" are traced
// into the caller's record and the account history, and the Y and M codes into the description
// labels.
PCAnswer Approval() {
    return PCAnswer::Document({{"RESULT", "APPROVED"},
                               {"AUTH_CODE", "A1B2C3"},
                               {"REFERENCE", "R77"},
                               {"AVS_CODE", "Y"},
                               {"CVV2_CODE", "M"},
                               {"RESULT_CODE", "0"}});
}

// Keys a card on the manual screen and accepts it.
std::vector<forms::Step> Keyed(const std::string& card = "4111111111111111") {
    // The click comes last because it hands over whatever the boxes hold at that moment. The swipe
    // screen uses the same button under the caption "&Manual", so these steps need the manual
    // screen to be showing already.
    return {Type("frmUSKeyboardMSR.txtPAN", card),         Type("frmUSKeyboardMSR.txtExpiryMonth", "12"),
            Type("frmUSKeyboardMSR.txtExpiryYear", "2030"), Type("frmUSKeyboardMSR.txtAddress", "1 Main St"),
            Type("frmUSKeyboardMSR.txtZIPCode", "12345"),   Type("frmUSKeyboardMSR.txtCVV", "123"),
            Click("frmUSKeyboardMSR.cmdok")};
}

// Authorise runs a whole sale and blocks until the popup is closed, so the script has to be set
// before it. Checks on the popup itself sit in Call steps; those on requests, record and history
// come after it returns.
class frmUSPCChargePopupTest : public USPopupTest {
protected:
    // The log's lines that say why a payment was not taken.
    static std::size_t RefusalLines() {
        // Counts over the whole log, so a caller has to compare with the count taken before its
        // own sale.
        std::size_t count = 0;
        for (const std::string& line : LogLines()) {
            // The three phrases stand for a refused answer, silence and an unreadable answer. A
            // line is counted once even if it holds more than one of them.
            if (line.find("Approval refused: PC Charge answered") != std::string::npos ||
                line.find("PC Charge did not answer in time") != std::string::npos ||
                line.find("PC Charge's answer could not be read") != std::string::npos)
                ++count;
        }
        return count;
    }
    static std::vector<std::string> FilesIn(const std::filesystem::path& folder) {
        std::vector<std::string> names;
        // A folder that does not exist gives an empty list instead of an exception from
        // directory_iterator.
        if (std::filesystem::exists(folder)) {
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                names.push_back(entry.path().filename().string());
        }
        // The iterator promises no order, so the names are sorted to make the list comparable.
        std::sort(names.begin(), names.end());
        return names;
    }
};

// The limit is nine characters including the decimal point: "123456.78" and "999999999" just fit.
// A negative amount goes out without its sign under command 2, so -12345.67 is sent as "12345.67".
TEST_F(frmUSPCChargePopupTest, AmountsUpToNineCharactersGoToPCCharge) {
    struct Row {
        double amount;
        const char* command;
        const char* sent;
    };
    const Row rows[] = {{123456.78, "1", "123456.78"}, {999999999, "1", "999999999"}, {-12345.67, "2", "12345.67"}};
    // With true the single approval answers the request of every row; without it a script lists
    // one answer for each request.
    PCCharge().SetScript({Approval()}, true);
    // The simulated PC Charge keeps the requests of earlier rows, so n is a running total and not
    // a count for one sale.
    std::size_t n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sent);
        Script({Swipe(kSwipe), Wait(2000), Sent(++n), Second(), Click(kClose)});
        EXPECT_TRUE(Authorise(row.amount)) << forms::transcript::Text();
        const auto requests = PCCharge().Requests();
        // Fatal on purpose, because back() on an empty list would be undefined.
        ASSERT_EQ(requests.size(), n);
        EXPECT_EQ(requests.back().Value("Command"), row.command);
        EXPECT_EQ(requests.back().Value("TRANS_AMOUNT"), row.sent);
    }
}

// The request goes out 2 s after the hand-over, or after the add-in key's
// "US_SendTimerValue" milliseconds when that is a number above 0; the
// answer is looked for every "US_WaitTimerValue" milliseconds.
TEST_F(frmUSPCChargePopupTest, TheRequestGoesOutAfterTheSendTimerValue) {
    // Sets the polling interval alone. The Interval check below shows that it stays at 250 while
    // the send delay changes from row to row.
    Set("US_WaitTimerValue", "250");
    struct Row {
        const char* value;
        // What the setting must come to: "300" is used as it is, while an empty text, "0" and "2s"
        // all fall back to 2000.
        std::int64_t delay;
    } const rows[] = {{"300", 300}, {"", 2000}, {"0", 2000}, {"2s", 2000}};
    PCCharge().SetScript({Approval()}, true);
    std::size_t n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        Set("US_SendTimerValue", row.value);
        // Taken before ++n in the script below raises n; the lambda runs later and has to compare
        // with the old total.
        const std::size_t before = n;
        // Stops one millisecond short of the delay and then crosses it with Wait(1). For "300"
        // that is 299 ms with nothing sent, and the request at 300.
        Script({Swipe(kSwipe), Wait(row.delay - 1), Call("not sent yet", [this, &row, before] {
                    EXPECT_TRUE(Popup().tmrSend.Enabled());
                    EXPECT_EQ(Popup().tmrSend.Interval(), row.delay);
                    EXPECT_EQ(Popup().tmrWait.Interval(), 250);
                    EXPECT_EQ(PCCharge().Requests().size(), before);
                }),
                Wait(1), Sent(++n), Second(), Click(kClose)});
        EXPECT_TRUE(Authorise(10)) << forms::transcript::Text();
        EXPECT_EQ(PCCharge().Requests().size(), n);
    }
}

// Both figures come to ten characters with the decimal point, one more than allowed. The second
// row has a short amount, so its cash back alone must be enough to stop the sale.
TEST_F(frmUSPCChargePopupTest, TooLongAmountOrCashBackCapturesNoCard) {
    const std::string message = "Length of amount or cashback cannot be greater than 9 characters";
    struct Row {
        double amount;
        double cash;
    };
    for (const Row row : {Row{1234567.89, 0}, Row{25, 12345678.9}}) {
        // The box is the whole script: a card screen opening after it would wait for a step that
        // does not exist.
        Script({Answer(1, message)});
        EXPECT_FALSE(Authorise(row.amount, row.cash)) << forms::transcript::Text();
        EXPECT_FALSE(Keyboard().IsLoaded());
    }
    EXPECT_TRUE(PCCharge().Requests().empty());
}

// Follows one keyed sale through all its results: the labels on the popup, the request to PC
// Charge, the caller's record and the account history.
TEST_F(frmUSPCChargePopupTest, ApprovedKeyedCardFillsTheRecordsAndTheHistory) {
    PCCharge().SetScript({Approval()});
    // Opens the card screen in its manual form, so Keyed can type at once without a click on
    // "&Manual".
    NotPresent(true);
    Script(Then(Keyed(), {Wait(2000), Sent(1), Second(), Call("the result is shown", [] {
                              frmUSPCChargePopup& p = Popup();
                              EXPECT_TRUE(p.fraFinalising.Visible());
                              EXPECT_EQ(p.lblApprovalCode.Caption(), "A1B2C3");
                              // The address and CVV results are spelled out from the answer's
                              // codes, Y and M. They are shown here because the cashier typed an
                              // address, a ZIP code and a CVV.
                              EXPECT_EQ(p.lblAVSDescription.Caption(), "Address and 5-digit ZIP code match");
                              EXPECT_EQ(p.lblCVVDescription.Caption(), "CVV2/CVC2 match");
                              EXPECT_TRUE(p.lblAVSCaption.Visible());
                              // A sale without cash back or gratuity leaves these labels blank
                              // instead of showing a zero amount.
                              EXPECT_EQ(p.lblCashBack.Caption(), "");
                              EXPECT_EQ(p.lblGratuity.Caption(), "");
                              EXPECT_EQ(p.cmdCancel.Caption(), "&Close");
                              EXPECT_TRUE(p.cmdCancel.Enabled());
                          }),
                          Click(kClose)}));
    ASSERT_TRUE(Authorise(25)) << forms::transcript::Text();
    const auto requests = PCCharge().Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Value("MANUAL_FLAG"), "1");
    EXPECT_EQ(requests[0].Value("ACCT_NUM"), "4111111111111111");
    EXPECT_EQ(requests[0].Value("CVV2"), "123");
    EXPECT_EQ(requests[0].Value("TRACK_DATA"), "") << "a keyed card has no track";
    struct Expect {
        const char* member;
        std::string value;
    };
    // Result is compared with the exchange's own value and TerminalID with the session's register
    // number, read late-bound, so that neither is fixed in the test.
    const Expect fields[] = {{"Result", Exch().Result},
                             {"Pan", "4111111111111111"},
                             {"Expiry", "2030"},
                             {"AuthorisationCode", "A1B2C3"},
                             {"Merchant", kPCChargeMerchant},
                             {"TerminalID", vb::CStr(com::ValueOf(com::Get(gobjSession, "Register")))}};
    for (const Expect& f : fields) {
        SCOPED_TRACE(f.member);
        EXPECT_EQ(RecordText(f.member), f.value);
    }
    // Fatal, because the lines below go through the pointer.
    ASSERT_TRUE(gobjAccountHistory);
    EXPECT_TRUE(gobjAccountHistory->SaveToDB);
    EXPECT_EQ(gobjAccountHistory->CustomText1, "A1B2C3");
    // The reference and the account number are stored encoded and have to be decoded before the
    // comparison, while the authorisation code above is stored as plain text.
    EXPECT_EQ(gobjEncrypt->DeCode(gobjAccountHistory->CustomText2), "R77");
    EXPECT_EQ(gobjEncrypt->DeCode(gobjAccountHistory->AccountNumber), "4111111111111111");
}

// The counterpart of the keyed sale: the manual flag is 0, the track goes along, and the address
// and CVV lines stay hidden.
TEST_F(frmUSPCChargePopupTest, SwipedCardIsSentAsPresentAndHidesTheVerificationLines) {
    PCCharge().SetScript({Approval()});
    Script({Call("the swipe screen waits", [] {
                frmUSKeyboardMSR& k = Keyboard();
                EXPECT_TRUE(k.fraAutomatic.Visible());
                EXPECT_EQ(k.cmdok.Caption(), "&Manual");
                // The focus is compared by address, so it must be this very button and not one
                // with the same caption.
                EXPECT_EQ(forms::Screen::ActiveControl(), &k.cmdok);
            }),
            Swipe(kSwipe), Wait(2000), Sent(1), Second(), Call("the lines are hidden", [] {
                frmUSPCChargePopup& p = Popup();
                // The answer carries AVS and CVV codes here too, as it is the same Approval(). It
                // is the swipe that hides the lines, not a lack of data.
                for (forms::Label* l : {&p.lblAVSCaption, &p.lblCVVCaption, &p.lblAVSDescription, &p.lblCVVDescription})
                    EXPECT_FALSE(l->Visible()) << l->Name();
            }),
            Click(kClose)});
    ASSERT_TRUE(Authorise(25)) << forms::transcript::Text();
    const auto requests = PCCharge().Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Value("MANUAL_FLAG"), "0");
    EXPECT_EQ(requests[0].Value("CARD_PRESENT"), "0");
    EXPECT_EQ(requests[0].Value("ACCT_NUM"), "4111111111111111");
    // Cut from track 2: the four digits after the "=" of "2612101" are "2612".
    EXPECT_EQ(requests[0].Value("EXP_DATE"), "2612");
    EXPECT_EQ(requests[0].Value("TRACK_DATA"), "4111111111111111=2612101") << "the card record's track 2";
}

TEST_F(frmUSPCChargePopupTest, DeclineAnswersFalseAndLeavesTheRecordAlone) {
    PCCharge().SetScript({PCAnswer::Declined("05", "DECLINED")});
    // The box text is given in part; the code and text that follow it are checked in the table of
    // answers further down.
    Script({Swipe(kSwipe), Wait(2000), Sent(1), Second(), Answer(1, "the result \"DECLINED\" is not an approval"),
            Call("the decline is shown", [] {
                // The label shows the code as a number, so "05" becomes "5", whereas the cashier's
                // box quotes it as received.
                EXPECT_EQ(Popup().lblApprovalCode.Caption(), "5");
                EXPECT_EQ(Popup().lblResultDescription.Caption(), "DECLINED");
            }),
            Click(kClose)});
    EXPECT_FALSE(Authorise(25)) << forms::transcript::Text();
    // Status 2 also follows a time-out and a cancelled capture, so it says that no payment was
    // taken but not why.
    EXPECT_EQ(Exch().Status, 2);
    for (const char* member : {"Result", "Pan", "AuthorisationCode", "Merchant"}) EXPECT_EQ(RecordText(member), "");
}

// Every answer PC Charge may leave for a card sale, through the exchange
// folder: only the clear approval posts. Any other answer leaves the
// caller's record empty, shows the cashier a box naming what was wrong with
// the code and text as received, and puts a line in the add-in's log; an
// approval the till refuses is voided through PC Charge once (its command 3
// naming the approval's reference, no card), and one without a reference is
// left for the cashier to void by hand. Nothing of the card stays in the
// root.
TEST_F(frmUSPCChargePopupTest, OnlyAClearApprovalOfThisSalePosts) {
    // Keeps the rows without a readable answer short: their wait runs out on the third tick.
    TimeOut("3");
    // Builds an approval with one field altered. A null value drops the field altogether and an
    // empty one sends it blank, so a missing result code and a blank reference can be told apart.
    const auto approval = [](const char* name, const char* value) {
        std::vector<Field> fields = {{"RESULT", "APPROVED"}, {"AUTH_CODE", "A1B2C3"}, {"REFERENCE", "R77"},
                                     {"AVS_CODE", "Y"},      {"CVV2_CODE", "M"},      {"RESULT_CODE", "0"}};
        std::vector<Field> out;
        for (Field f : fields) {
            if (f.name == name && value == nullptr) continue;
            if (f.name == name) f.value = value;
            out.push_back(f);
        }
        return PCAnswer::Document(out);
    };
    // What PC Charge leaves in place of an answer: the request's own card,
    // cut off (a hostile or broken PC Charge).
    const std::string truncated = "<XML_FILE><XML_REQUEST><RESULT>APPROVED</RESULT><ACCT_NUM>4111111111111111";
    // The posts and voided flags are never both true. A row with neither is a decline, an
    // unreadable or missing answer, or an approval that has no reference to void by.
    struct Row {
        const char* id;
        PCAnswer answer;        // Silence: see `written`
        std::string written;    // put in place as the answer after the request, when not empty
        bool posts;
        bool voided;            // PC Charge's void of the approval is sent
        const char* box;        // what the cashier's box says; "" none
    };
    // To post, an answer needs the exact word "APPROVED", a result code of "0" or "00", an
    // authorisation code and a reference. "Approved" in mixed case is refused but still voided,
    // since PC Charge may have taken the money, whereas "DECLINED" with code "0" is refused
    // without a void. The card number echoed in a decline must reach the box masked down to its
    // last four digits.
    const Row rows[] = {
        {"approval", Approval(), "", true, false, ""},
        {"approval-code-00", approval("RESULT_CODE", "00"), "", true, false, ""},
        {"decline", PCAnswer::Declined("05", "DECLINED"), "", false, false,
         "the result \"DECLINED\" is not an approval (code \"05\", text \"DECLINED\"). No card payment is taken."},
        {"decline-echoing-the-card", PCAnswer::Declined("05", "DECLINED 4111111111111111"), "", false, false,
         "(code \"05\", text \"DECLINED XXXXXXXXXXXX1111\")"},
        {"decline-code-0", approval("RESULT", "DECLINED"), "", false, false,
         "the result \"DECLINED\" is not an approval (code \"0\""},
        {"approved-with-code-05", approval("RESULT_CODE", "05"), "", false, true,
         "the result code \"05\" is not an approval code (code \"05\", text \"APPROVED\"). The approval has been "
         "reversed"},
        {"approved-without-result-code", approval("RESULT_CODE", nullptr), "", false, true,
         "the result code \"\" is not an approval code"},
        {"approved-with-code-x", approval("RESULT_CODE", "0x"), "", false, true, "the result code \"0x\""},
        {"approved-in-lower-case", approval("RESULT", "Approved"), "", false, true,
         "the result \"Approved\" is not an approval"},
        {"approved-without-auth-code", approval("AUTH_CODE", ""), "", false, true,
         "the answer carries no authorisation code"},
        {"approved-without-reference", approval("REFERENCE", ""), "", false, false,
         "the answer carries no reference (code \"0\", text \"APPROVED\"). PC Charge gave it no reference, so the "
         "till cannot void it: void authorisation \"A1B2C3\" in PC Charge."},
        {"foreign-document", PCAnswer::WithoutRequest({{"RESULT", "APPROVED"}, {"AUTH_CODE", "A1"}}, "OTHER"), "",
         false, false, "PC Charge's answer could not be read"},
        {"not-xml", PCAnswer::Raw("APPROVED A1B2C3\r\n"), "", false, false, "PC Charge's answer could not be read"},
        {"empty", PCAnswer::Raw(""), "", false, false, "PC Charge's answer could not be read"},
        {"truncated-with-the-card", PCAnswer::Silence(), truncated, false, false,
         "PC Charge's answer could not be read"},
        {"silent", PCAnswer::Silence(), "", false, false, "PC Charge did not answer in time"},
    };
    // Voids count as requests as well, so a voided row raises n by two.
    std::size_t n = 0;
    std::size_t logged = RefusalLines();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        std::vector<PCAnswer> script = {row.answer};
        // The second answer is for the void request, which goes out in the same sale as the
        // refused approval.
        if (row.voided) script.push_back(PCAnswer::Approved("V00001", "R77"));
        PCCharge().SetScript(script);
        // False for the truncated row too: there PC Charge itself is silent and the test puts the
        // file in place afterwards.
        const bool answered = !row.answer.silent;
        std::vector<forms::Step> steps = {Swipe(kSwipe), Wait(2000), Sent(++n, answered)};
        if (!row.written.empty()) {
            // Has to follow the Sent step, so that the file turns up as the answer to a request
            // that is already out.
            steps.push_back(Call("PC Charge leaves its file", [this, &row] { WriteAnswer(row.written); }));
        }
        if (row.voided) {
            // The answer is read on the first tick; the void goes out at once.
            steps.push_back(Second());
            // The void is expected with no further tick after the one that read the approval.
            steps.push_back(Sent(++n));
            // The box says that the approval has been reversed, so it can come only after the
            // void's own answer; this gives the till the time to receive it.
            steps.push_back(Wait(250));
        } else if (!row.posts) {
            // Shown on the first tick, or the wait runs out on the third.
            steps = Then(steps, Seconds(answered && row.answer.bytes.find("XML_REQUEST") != std::string::npos ? 1 : 3));
        } else {
            steps.push_back(Second());
        }
        // An approval that posts shows no box, and an Answer step for it would be left over.
        if (*row.box) steps.push_back(Answer(1, row.box));
        steps.push_back(Click(kClose));
        Script(steps);
        EXPECT_EQ(Authorise(25), row.posts) << forms::transcript::Text();
        // Catches a box that never came: its Answer step would still be in the script.
        EXPECT_EQ(Operator().RemainingCount(), 0u) << forms::transcript::Text();
        EXPECT_EQ(RecordText("AuthorisationCode"), row.posts ? "A1B2C3" : "");
        EXPECT_EQ(RecordText("Pan"), row.posts ? "4111111111111111" : "");
        const auto requests = PCCharge().Requests();
        // The exact total also proves that a refused approval is voided once and that the other
        // rows send no void.
        ASSERT_EQ(requests.size(), n);
        // The last request of a voided row is the void, which names the sale by its reference and
        // repeats the amount but carries no card number.
        if (row.voided) {
            EXPECT_EQ(requests.back().Value("Command"), "3");
            EXPECT_EQ(requests.back().Value("REFERENCE"), "R77");
            EXPECT_EQ(requests.back().Value("TRANS_AMOUNT"), "25");
            EXPECT_EQ(requests.back().Value("ACCT_NUM"), "");
        } else {
            EXPECT_EQ(requests.back().Value("Command"), "1");
        }
        // A refusal adds exactly one line and an approval none; the baseline then moves on for the
        // next row.
        EXPECT_EQ(RefusalLines(), logged + (row.posts ? 0 : 1)) << "the add-in's log has a line";
        logged = RefusalLines();
        // A refused approval would stand here with transaction 0; entries that carry a transaction
        // number pass.
        for (const PendingApproval& a : ReadPendingApprovals(PCChargeKeptApprovalsName())) {
            EXPECT_NE(a.transaction, 0) << "no refused approval stays kept: " << a.authCode;
        }
        // MapPath turns the Windows path of the exchange folder into the host's path, which
        // FilesIn needs to list it.
        EXPECT_EQ(FilesIn(files::MapPath(kPCChargeFolder).host), std::vector<std::string>{})
            << "no exchange file outlasts the sale";
        // Searches for the full number, so the masked form with its last four digits may stay in
        // the log.
        EXPECT_EQ(FilesHolding(root(), {"4111111111111111"}), std::vector<std::string>{});
    }
}

// The time-out is far off at 120, so it is the late file that ends the wait and not the clock.
TEST_F(frmUSPCChargePopupTest, LateAnswerIsShownOnTheTickThatFindsIt) {
    TimeOut("120");
    PCCharge().SetScript({PCAnswer::Silence()});
    std::vector<forms::Step> steps = {Swipe(kSwipe), Wait(2000), Sent(1, false)};
    steps = Then(steps, Seconds(4));
    steps.push_back(Call("PC Charge answers late", [this] {
        // Four ticks without an answer must leave the result frame hidden; the file is written
        // only after this check.
        EXPECT_FALSE(Popup().fraFinalising.Visible());
        WriteAnswer(Approval().bytes);
    }));
    steps.push_back(Second());
    steps.push_back(Call("the fifth tick shows it", [] {
        frmUSPCChargePopup& p = Popup();
        EXPECT_TRUE(p.fraFinalising.Visible());
        // The timer has to stop with the result, or the polling would go on behind it.
        EXPECT_FALSE(p.tmrWait.Enabled());
        // The tick that finds the answer does not move the bar: it stays at the 4 of the ticks
        // that found nothing.
        EXPECT_EQ(p.prbProgress.Value(), 4);
    }));
    steps.push_back(Click(kClose));
    Script(steps);
    EXPECT_TRUE(Authorise(25)) << forms::transcript::Text();
}

// The wait ends on the tick that reaches the time-out, with a box.
TEST_F(frmUSPCChargePopupTest, SilentPCChargeTimesOutAndClosingAnswersFalse) {
    struct Row {
        const char* timeOut;
        int lastTick;   // the tick before the time-out
        // The caption one second before the end: 120 less 119 and 2 less 1 both leave 1, shown as
        // "0:1". The row with "0" has no such second and its label is not checked.
        const char* label;
    };
    // A time-out below 1 second counts as 1.
    const Row rows[] = {{"120", 119, "Time Left: 0:1Minute(s)"}, {"2", 1, "Time Left: 0:1Minute(s)"}, {"0", 0, ""}};
    PCCharge().SetScript({PCAnswer::Silence()}, true);
    std::size_t n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.timeOut);
        TimeOut(row.timeOut);
        // Leaves the shared tick counter far above each time-out used here. The new wait has to
        // start counting from zero, or it would end on its first tick.
        std::vector<forms::Step> steps = {Swipe(kSwipe), Call("an earlier wait ran out", [] {
                                              gintTimerCount = 30000;
                                          }),
                                          Wait(2000), Sent(++n, false)};
        steps = Then(steps, Seconds(row.lastTick));
        // With a time-out counted as 1 the first tick is already the last, so there is no moment
        // to look at the countdown.
        if (row.lastTick > 0) {
            steps.push_back(Call("the last second", [&row] {
                EXPECT_EQ(Popup().lblTimeLeft.Caption(), row.label);
                EXPECT_FALSE(Popup().fraTimeOut.Visible());
            }));
        }
        // This is the tick that reaches the limit, for example the 120th after the 119 above.
        steps.push_back(Second());
        steps.push_back(Answer(1, "PC Charge did not answer in time: no card payment is taken."));
        steps.push_back(Call("timed out", [] {
            frmUSPCChargePopup& p = Popup();
            EXPECT_TRUE(p.fraTimeOut.Visible());
            // A timer left running would poll, and run out, a second time behind the frame.
            EXPECT_FALSE(p.tmrWait.Enabled());
            EXPECT_EQ(p.cmdCancel.Caption(), "&Close");
            EXPECT_TRUE(p.cmdCancel.Enabled());
        }));
        steps.push_back(Click(kClose));
        Script(steps);
        EXPECT_FALSE(Authorise(25)) << forms::transcript::Text();
        EXPECT_EQ(Exch().Status, 2);
    }
}

// The operator leaves at the card screen, so the sale ends before the send delay has begun and PC
// Charge never sees it.
TEST_F(frmUSPCChargePopupTest, CancelledCaptureWritesNoRequest) {
    Script({Click("frmUSKeyboardMSR.cmdCancel")});
    EXPECT_FALSE(Authorise(25)) << forms::transcript::Text();
    EXPECT_EQ(Exch().Status, 2);
    EXPECT_EQ(m_State, authorising);
    EXPECT_FALSE(m_DidItWork);
    // Finished and successful are kept apart: a cancelled sale is finished although m_DidItWork is
    // false.
    EXPECT_TRUE(m_finished);
    EXPECT_TRUE(PCCharge().Requests().empty());
}

TEST_F(frmUSPCChargePopupTest, ReceiptPrinterThatCannotBeClaimedStopsThePayment) {
    // The register row is changed before StartHost, so that the new session starts with this
    // printer.
    Run("UPDATE Register SET Printer1Name = 'USReceipt', Printer1Type = 0");
    StartHost();
    AddEntry();
    opos::PrinterAnswers refuse;
    // The other printer answers keep their defaults, so the claim is the one step that fails.
    refuse.claimAnswer = 102;
    opos::SetPrinterAnswers("USReceipt", refuse);
    // The printer is checked before any card is asked for, which is why the script holds the box
    // and no swipe.
    Script({Answer(1, "Error Initialising Printer")});
    EXPECT_FALSE(Authorise(25)) << forms::transcript::Text();
    EXPECT_TRUE(PCCharge().Requests().empty());
    // The printer type is already set when the claim fails, and stays set after the refused sale.
    EXPECT_EQ(gintActivePrinterType, kOPOSPrinter);
    // The answers are registered under the printer's name and not tied to this test's objects, so
    // they are put back for later tests. The checks after the sale are EXPECTs, which let the test
    // reach this line even when they fail.
    opos::SetPrinterAnswers("USReceipt", opos::PrinterAnswers{});
}

// The simulated pad beside the simulated PC Charge.
using frmUSPCChargePopupPadTest = OnPadTill<USPopupTest>;

// The pad window stands in for the card screen; after it closes, the sale goes on to PC Charge as
// for a swiped card, with the same delay and polling.
TEST_F(frmUSPCChargePopupPadTest, CardCapturedOnThePadIsApproved) {
    const std::string points = PadSignaturePoints();
    struct Row {
        const char* id;
        std::vector<forms::Step> pad;  // the operator and the customer on the pad
        // The debit row adds the pad's cash back to the amount, 50 + 20 = 70, while the credit row
        // sends the bare 50.
        const char* sent;               // TRANS_AMOUNT
        // The caller passes 5. The credit capture leaves that as it is, and the debit capture
        // replaces it with the 20 chosen on the pad.
        double cash;                    // the cash back the sale ends with
        std::string signature;          // kept in the account history
        const char* pin;                // handed to PC Charge
    };
    const Row rows[] = {
        {"credit card, signature accepted", PadCreditCapture(*pad_, points), "50", 5, points, ""},
        {"debit card, cash back chosen on the pad", PadDebitCapture(*pad_, "20", "4321"), "70", 20, "", "4321"},
    };
    PCCharge().SetScript({Approval()}, true);
    std::size_t n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // Checked before the send delay has passed: the pad window must be gone by the time the
        // popup waits for PC Charge.
        Script(Then(row.pad, {Call("the pad window is closed", [] {
                                  EXPECT_FALSE(forms::DefaultInstance<frmUSORLSigCap>().IsLoaded());
                              }),
                              Wait(2000), Sent(++n), Second(), Click(kClose)}));
        ASSERT_TRUE(Authorise(50, 5)) << forms::transcript::Text();
        EXPECT_EQ(Operator().RemainingCount(), 0u) << forms::transcript::Text();
        const auto requests = PCCharge().Requests();
        ASSERT_EQ(requests.size(), n);
        EXPECT_EQ(requests.back().Value("TRANS_AMOUNT"), row.sent);
        EXPECT_EQ(requests.back().Value("ACCT_NUM"), "4111111111111111");
        EXPECT_EQ(requests.back().Value("EXP_DATE"), "2512");
        EXPECT_EQ(requests.back().Value("TRACK_DATA"), "4111111111111111=2512101");
        // A card read by the pad counts as swiped, so its track goes along and the manual flag
        // stays 0.
        EXPECT_EQ(requests.back().Value("MANUAL_FLAG"), "0");
        // The PIN reaches the exchange for the debit card alone; a signature belongs to the credit
        // card alone.
        EXPECT_EQ(Exch().PIN, row.pin);
        EXPECT_EQ(gcurrCash.ToDouble(), row.cash);
        EXPECT_EQ(RecordText("Pan"), "4111111111111111");
        EXPECT_EQ(RecordText("AuthorisationCode"), "A1B2C3");
        ASSERT_TRUE(gobjAccountHistory);
        EXPECT_EQ(gobjAccountHistory->Signature, row.signature);
    }
    // The debit row runs last and has no signature, so the variable must still hold the bitmap
    // path from the credit row.
    EXPECT_EQ(vb::CStr(Host().GetSession()->Variable(kPadSessionVariable)), AppPathFile("sigdata.bmp"))
        << "the receipt prints the credit card's signature";
}

// Each way of leaving the pad has to end the sale like a cancel on the card screen, with status 2,
// an empty record and the pad window closed.
TEST_F(frmUSPCChargePopupPadTest, CaptureCancelledOnThePadWritesNoRequest) {
    for (const auto& [id, steps] : PadCancellations(*pad_)) {
        SCOPED_TRACE(id);
        Script(steps);
        EXPECT_FALSE(Authorise(25)) << forms::transcript::Text();
        EXPECT_EQ(Operator().RemainingCount(), 0u) << forms::transcript::Text();
        EXPECT_EQ(Exch().Status, 2);
        EXPECT_FALSE(m_DidItWork);
        EXPECT_EQ(RecordText("Result"), "");
        EXPECT_FALSE(forms::DefaultInstance<frmUSORLSigCap>().IsLoaded());
    }
    // Asked once after the loop, as the requests pile up: an empty list covers all the rows.
    EXPECT_TRUE(PCCharge().Requests().empty());
}

} // namespace
} // namespace vx::eft::testing
