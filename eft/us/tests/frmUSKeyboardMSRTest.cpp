// frmUSKeyboardMSRTest.cpp - the keyboard card-capture window as the PC
// Charge popup opens it: the screens, the wedge swipe, the manual entry's
// checks and keys, the countdown and cancelling.
#include <gtest/gtest.h>

#include "eft/session/PopupShared.h"
#include "eft/us/tests/USPopupTest.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Transcript.h"

namespace vx::eft::testing {
namespace {

using forms::step::Answer;
using forms::step::Call;
using forms::step::Click;
using forms::step::Key;
using forms::step::Swipe;
using forms::step::Type;

// Each test queues a list of cashier actions with Script and then makes one call, Authorise or
// GetTrackInfo, during which those actions play out against the window. Checks wrapped in Call
// look at the window and the global state midway, while checks after the call look at the result,
// the exchange record and the requests PC Charge received. The script and the test's settings
// therefore have to be in place before the call. The table tests run all their rows in one
// fixture, so what one row leaves behind, such as the request log, is still there for the next.
class frmUSKeyboardMSRTest : public USPopupTest {};

TEST_F(frmUSKeyboardMSRTest, ReadsTheTrackTable) {
    // The reader's keys go through the card record's parser: a whole track 2
    // completes the capture and goes to PC Charge; anything else leaves the
    // window waiting, and the cashier cancels.
    struct Row {
        const char* text;
        bool read;
        const char* card;
        const char* expiry;
        const char* box;   // the box the swipe shows; "" none
    };
    // What decides a row is track 2, from its semicolon to the closing question mark. The third
    // row lacks only that end mark and is not read, and track 1 alone is not enough. Content is
    // not policed: an expiry of 26 and a card number with an x in it both go through as they
    // stand. Without the equals sign the parser has no expiry part to take, and the row ends in an
    // error box instead of a quiet wait.
    const Row rows[] = {{";4111111111111111=2612101?", true, "4111111111111111", "2612", ""},
                        {"%B4111111111111111^DOE/J^2612?;4111111111111111=2612101?", true, "4111111111111111", "2612", ""},
                        {";4111111111111111=2612101", false, "", "", ""},
                        {";4111111111111111=26?", true, "4111111111111111", "26", ""},
                        {";41111x1111111111=2612?", true, "41111x1111111111", "2612", ""},
                        {"%B4111111111111111^DOE/J^2612?", false, "", "", ""},
                        {";4111111111111111?", false, "", "", "Subscript out of range"}};
    PCCharge().SetScript({peers::pccharge::Answer::Approved("A1")}, true);
    // Counts requests over the whole table, because the log is not emptied between rows: after the
    // first two rows it is 2, and the unread third row must leave it at 2.
    std::size_t sent = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        std::vector<forms::Step> steps = {Swipe(row.text)};
        // The box comes up in response to the swipe, so its answer has to be queued straight after
        // it, before any other step.
        if (*row.box) steps.push_back(Answer(forms::vbOK, row.box));
        if (row.read) {
            // The counter goes up here, while the steps are being built, so Sent already waits for
            // the new total and the size check after the run compares against the same number.
            steps = Then(steps, {forms::step::Wait(2000), Sent(++sent), Second(), Click("frmUSPCChargePopup.cmdCancel")});
        } else {
            // An unread swipe must leave the automatic screen up, with the capture neither
            // finished nor switched to manual entry. The window then stays open until the cancel
            // click ends it.
            steps.push_back(Call("still waiting for a card", [] {
                EXPECT_TRUE(Keyboard().IsLoaded());
                EXPECT_TRUE(Keyboard().fraAutomatic.Visible());
            }));
            steps.push_back(Click("frmUSKeyboardMSR.cmdCancel"));
        }
        Script(steps);
        EXPECT_EQ(Authorise(25), row.read) << forms::transcript::Text();
        const auto requests = PCCharge().Requests();
        // For an unread row the unchanged count proves that nothing was sent. It is an ASSERT
        // because back() below needs at least one request in the log.
        ASSERT_EQ(requests.size(), sent);
        if (row.read) {
            EXPECT_EQ(requests.back().Value("ACCT_NUM"), row.card);
            EXPECT_EQ(requests.back().Value("EXP_DATE"), row.expiry);
        }
    }
}

TEST_F(frmUSKeyboardMSRTest, SwipeOnTheManualButtonCompletesTheCapture) {
    // The space comes first because it would press a focused button; here it must leave the state
    // at Swipe and the automatic screen showing. The swipe that follows has to work in spite of
    // that earlier key.
    Script({Key("Space"), Call("a space did not press the button", [] {
                EXPECT_TRUE(Keyboard().fraAutomatic.Visible());
                EXPECT_EQ(m_State, enmState::Swipe);
            }),
            Swipe(kSwipe), Call("the capture is complete", [] {
                EXPECT_FALSE(Keyboard().IsLoaded());
                EXPECT_EQ(m_State, authorising);
            }),
            forms::step::Wait(2000), Sent(1), Second(), Click("frmUSPCChargePopup.cmdCancel")});
    PCCharge().SetScript({peers::pccharge::Answer::Approved("A1")});
    EXPECT_TRUE(Authorise(25)) << forms::transcript::Text();
}

TEST_F(frmUSKeyboardMSRTest, ManualEntryChecks) {
    NotPresent(true);
    PCCharge().SetScript({peers::pccharge::Answer::Approved("A1")});
    struct Row {
        const char* id;
        const char* card;
        const char* month;
        const char* year;
        const char* cvv;
        const char* message;   // "" accepted
    };
    // Every refused row breaks one field and keeps the others valid, so the message can be pinned
    // to one check. The last row marks the accepting side: a one-digit month passes, and 1a2
    // passes the CVV check where 12 fails, since three characters are enough. It is the only
    // accepted row, which is why a single scripted answer and Sent(1) suffice; another accepted
    // row would need both changed.
    const Row rows[] = {
        {"empty card", "", "12", "2030", "123", "Please Enter The Card Number."},
        {"month 13", "4111111111111111", "13", "2030", "123", "Invalid Expiry Date. Month Must Be Between 01 And 12."},
        {"empty month", "4111111111111111", "", "2030", "123",
         "Invalid Expiry Date. Month Must Be Between 01 And 12."},
        {"year 0", "4111111111111111", "12", "0", "123", "Invalid Expiry Year."},
        {"cvv 12", "4111111111111111", "12", "2030", "12",
         "Credit Card verification value should can have either 3 or 4 digits"},
        {"cvv 1a2, year 2019, month 7", "4111111111111111", "7", "2019", "1a2", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        std::vector<forms::Step> steps = {Call("the manual screen is open", [] {
            EXPECT_TRUE(Keyboard().fraManual.Visible());
            EXPECT_EQ(forms::Screen::ActiveControl(), &Keyboard().txtPAN);
        })};
        const std::pair<const char*, const char*> fields[] = {{"txtPAN", row.card},
                                                              {"txtExpiryMonth", row.month},
                                                              {"txtExpiryYear", row.year},
                                                              {"txtCVV", row.cvv}};
        // An empty value means the box is never typed into, so the empty card and empty month rows
        // test a field left as the window opened it.
        for (const auto& [name, text] : fields)
            if (*text) steps.push_back(Type(std::string("frmUSKeyboardMSR.") + name, text));
        steps.push_back(Click("frmUSKeyboardMSR.cmdok"));
        // A refusal leaves the window open after its message, so it takes a cancel to end the
        // call; an accepted entry unloads the window by itself.
        if (*row.message) {
            steps.push_back(Answer(1, row.message));
            steps.push_back(Click("frmUSKeyboardMSR.cmdCancel"));
        } else {
            steps.push_back(Call("accepted", [] {
                EXPECT_FALSE(Keyboard().IsLoaded());
                EXPECT_EQ(m_State, authorising);
            }));
            steps = Then(steps, {forms::step::Wait(2000), Sent(1), Second(), Click("frmUSPCChargePopup.cmdCancel")});
        }
        Script(steps);
        EXPECT_EQ(Authorise(25), !*row.message) << forms::transcript::Text();
        if (!*row.message) {
            // These values belong to the last row's input, the only one that gets this far.
            EXPECT_EQ(Exch().ManualFlag, 1);
            EXPECT_EQ(Exch().ExpiryDate, "2019");
            EXPECT_EQ(Exch().CVV2, "1a2");
        }
    }
}

TEST_F(frmUSKeyboardMSRTest, MonthIsPaddedEnterMovesOnAndCtrlCAddsNothing) {
    NotPresent(true);
    // The year is left empty on purpose: its error keeps the window open after OK, so the padded
    // month can still be read. It also shows the order of the checks, as the month passes first
    // and the missing CVV is not reported.
    Script({Type("frmUSKeyboardMSR.txtPAN", "4111"), Key("Ctrl+C"), Call("no character", [] {
                EXPECT_EQ(Keyboard().txtPAN.Text(), "4111");
            }),
            Key("Enter"), Call("the focus moved on", [] {
                EXPECT_EQ(forms::Screen::ActiveControl(), &Keyboard().txtExpiryMonth);
            }),
            Type("frmUSKeyboardMSR.txtExpiryMonth", "7"), Click("frmUSKeyboardMSR.cmdok"),
            Answer(1, "Invalid Expiry Year."), Call("the month is padded", [] {
                EXPECT_EQ(Keyboard().txtExpiryMonth.Text(), "07");
            }),
            Click("frmUSKeyboardMSR.cmdCancel")});
    EXPECT_FALSE(Authorise(25)) << forms::transcript::Text();
}

TEST_F(frmUSKeyboardMSRTest, CountdownEndsOnTheManualScreen) {
    struct Row {
        const char* timeOut;
        int ticksToLabel;
        const char* label;
        int ticksToManual;
    };
    // The switch comes one tick after the label reaches zero. With 20, five ticks leave 0:15,
    // twenty would leave 0:0 and the twenty-first opens the manual screen; with 0, the first tick
    // shows 0:0 and the second switches. Seconds below ten carry no leading zero.
    const Row rows[] = {{"20", 5, "Time Left: 0:15Minute(s)", 21}, {"0", 1, "Time Left: 0:0Minute(s)", 2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.timeOut);
        TimeOut(row.timeOut);
        std::vector<forms::Step> steps = Seconds(row.ticksToLabel);
        steps.push_back(Call("the label counts down", [&row] {
            EXPECT_EQ(Keyboard().lblTimeLeft.Caption(), row.label);
            EXPECT_TRUE(Keyboard().fraAutomatic.Visible());
        }));
        // Only the remaining ticks are added, since the first ones have already run: 21 - 5 = 16
        // for the first row, 2 - 1 = 1 for the second.
        steps = Then(steps, Seconds(row.ticksToManual - row.ticksToLabel));
        steps.push_back(Call("switched to manual entry", [] {
            EXPECT_TRUE(Keyboard().fraManual.Visible());
            EXPECT_EQ(m_State, Manual);
        }));
        steps.push_back(Click("frmUSKeyboardMSR.cmdCancel"));
        Script(steps);
        EXPECT_FALSE(Authorise(25)) << forms::transcript::Text();
    }
}

TEST_F(frmUSKeyboardMSRTest, CloseBoxCancelsTheCapture) {
    Script({forms::step::Close("frmUSKeyboardMSR")});
    EXPECT_FALSE(Authorise(25)) << forms::transcript::Text();
    // Closing by the box must count as a cancel, with status 2 and nothing sent to PC Charge.
    EXPECT_EQ(Exch().Status, 2);
    EXPECT_TRUE(PCCharge().Requests().empty());
}

TEST_F(frmUSKeyboardMSRTest, SwipedCardOtherThanTheOriginalAsksFirst) {
    struct Row {
        int answer;
        bool closes;
    };
    for (const Row row : {Row{forms::vbNo, false}, Row{forms::vbYes, true}}) {
        SCOPED_TRACE(row.answer);
        // This test calls the window directly instead of going through Authorise, so it sets up
        // the void itself. The setup is repeated for each answer because the first pass changes
        // the shared state, for instance resetting gCardReadState to NotStarted.
        Exch().OriginalAccountNumber = "5413339000001513";
        Exch().OriginalExpiryDate = "2512";
        m_State = enmState::Void;
        gCardAuth.PopupModal = true;
        gCardReadState = enmCardReadState{1};
        frmUSKeyboardMSR& k = Keyboard();
        k.OrgState(enmState::Void);
        std::vector<forms::Step> steps = {
            Call("the original is shown", [] {
                EXPECT_TRUE(Keyboard().fraVoidRefund.Visible());
                EXPECT_EQ(Keyboard().txtOrgAccountNumber.Text(), "5413339000001513");
            }),
            Click("frmUSKeyboardMSR.cmdSwipe"), Swipe(kSwipe), Click("frmUSKeyboardMSR.cmdok"),
            Answer(row.answer, "Original Purchase Transaction and Current Refund Credit Card Information DoesNot Match")};
        // After No the window goes back to the void screen and waits, so a cancel is needed; after
        // Yes it closes on its own and a further click would have no window to act on.
        if (!row.closes) {
            steps.push_back(Call("the swiped card is dropped", [] {
                EXPECT_EQ(Keyboard().txtRawTrack1.Text(), "");
                EXPECT_EQ(gCardReadState, NotStarted);
                EXPECT_EQ(m_State, enmState::Void);
                EXPECT_TRUE(Keyboard().fraVoidRefund.Visible());
            }));
            steps.push_back(Click("frmUSKeyboardMSR.cmdCancel"));
        }
        Script(steps);
        vb::Ref<clsTrackData> record = vb::MakeObject<clsTrackData>();
        // The result is false for both answers, so it cannot tell them apart. The record does: Yes
        // gives read state 1 and the swiped card number, No followed by cancel gives 3 and an
        // empty number.
        EXPECT_FALSE(k.GetTrackInfo(*record)) << forms::transcript::Text();
        ASSERT_FALSE(forms::transcript::Boxes().empty());
        EXPECT_EQ(forms::transcript::Boxes().back().title, "Error/Warning:");
        EXPECT_EQ(record->CardReadState, row.closes ? 1 : 3);
        EXPECT_EQ(record->Card(), row.closes ? "4111111111111111" : "");
    }
}

} // namespace
} // namespace vx::eft::testing
