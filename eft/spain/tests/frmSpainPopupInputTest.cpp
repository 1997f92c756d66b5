// frmSpainPopupInputTest.cpp - the Spanish popup's card capture from a
// keyboard pass-through reader typing into cmdok, the key and focus rules of
// its fields, and the OK action by state with its checks and the card
// mismatch question, played by the scripted operator.
#include <gtest/gtest.h>

#include "eft/data/modSessionStartup.h"
#include "eft/session/CardAuth.h"
#include "eft/session/PopupShared.h"
#include "eft/spain/tests/SpainPopupTest.h"
#include "platform/forms/MessageQueue.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Operator.h"
#include "platform/forms/ScriptOperator.h"
#include "platform/forms/Transcript.h"
#include "platform/vb/Date.h"

namespace vx::eft::testing {
namespace {

using Names = std::vector<std::string>;

// Neither constant has its sentinels, because the tests compare them with what the popup keeps in
// txtRawTrack1 and txtRawTrack2.
constexpr const char* kTrack1 = "B4512345678901234^PEREZ/ANA^2812101";
constexpr const char* kTrack2 = "4512345678901234=2812101";
// The keystrokes of one whole swipe: % opens track 1, ; opens track 2 and ? closes each of them.
const std::string kSwipe = std::string("%") + kTrack1 + "?;" + kTrack2 + "?";

// Tests follow one pattern: Enter brings the popup to a state, the helpers play the operator, and
// then m_State, the fields and the plug-in's recorded calls are checked. The popup and the globals
// behind it are shared, so a test that loops over rows calls Enter again for each row.
class frmSpainPopupInputTest : public SpainPopupTest {
protected:
    // A fatal failure in the base SetUp returns from that function only, so it is checked here
    // before the popup is touched. The tests act after CallEntry has returned, which is why
    // Synchronous is off. The form is shown because focus and typed keys need a visible window.
    void SetUp() override {
        SpainPopupTest::SetUp();
        if (HasFatalFailure()) return;
        gCardAuth.Synchronous = false;
        Popup().Show();
    }
    // The popup as an entry leaves it for a tender of `amount`.
    void Enter(double amount, std::int32_t recall = 0) {
        // Set before the call because the entry picks its state from it: with a negative amount, 3
        // opens in Void and 1 in Refund. A positive amount with 0 opens in Swipe.
        gLocalSettings.gintRecallType = recall;
        gLocalSettings.gstrRecallID = "1";
        vb::ObjectRef record = NewRecord();
        CallEntry("Automatic", Money(amount), record);
        // Cleared last, so that later checks on the plug-in's calls see just what the test's own
        // actions caused.
        Plugin().log.clear();
    }
    // Pumps the message queue after the action, so that whatever the popup posted to itself has
    // run before the test looks at the result.
    void Act(const std::function<void()>& action) {
        action();
        forms::DoEvents();
    }
    // With an empty text this just moves the focus to the box, which makes the field left behind
    // run its lost-focus rule.
    void TypeInto(forms::Control& box, const std::string& text) {
        Act([&] { forms::act::Type(box, text); });
    }
    void ClickOk() {
        Act([&] { forms::act::Click(Popup().cmdok); });
    }
    // The card keyed on the void/refund screen: Manual, the card, OK back.
    void KeyCard(const std::string& pan, const std::string& expiry) {
        // Setting Text directly bypasses the key filters. The OK here accepts the card and returns
        // to the Void or Refund screen; it sends nothing to the plug-in. The caller needs a second
        // ClickOk to confirm the original details and start the transaction.
        frmSpainPopup& p = Popup();
        Act([&] { forms::act::Click(p.cmdVoidRefundManual); });
        p.txtPAN.Text(pan);
        p.txtExpiry.Text(expiry);
        ClickOk();
    }
    // Fills the original sale's details but not its card: txtRField1 and txtRField2 are left to
    // the test, since they decide whether the mismatch question appears. The ticket number is
    // unpadded on purpose; it is expected later as 000318.
    void FillOriginal() {
        frmSpainPopup& p = Popup();
        p.txtOriginalTicketNo.Text("318");
        p.txtOriginalApprovalCode.Text("A1B2C3");
        p.txtOriginalPOSID.Text("00000003");
        p.txtOriginalStoreID.Text("0000000042");
        p.txtOriginalAmount.Text("45,00");
        p.dtpOriginalTransactionDate.Value(vb::MakeDate(2026, 3, 5).Serial());
    }
};

TEST_F(frmSpainPopupInputTest, SwipeCollectsBothTracksAndStartsThePurchase) {
    Enter(30);
    frmSpainPopup& p = Popup();
    ASSERT_EQ(m_State, Swipe);
    SwipeKeys("12ab");   // before any sentinel: nothing
    EXPECT_EQ(p.txtRawTrack1.Text(), "");
    EXPECT_EQ(p.txtRawTrack2.Text(), "");
    EXPECT_EQ(m_State, Swipe);
    // No OK click follows: the end of track 2 alone completes the read and starts the purchase.
    SwipeKeys(kSwipe);
    EXPECT_EQ(p.txtRawTrack1.Text(), kTrack1);
    EXPECT_EQ(p.txtRawTrack2.Text(), kTrack2);
    EXPECT_EQ(gCardReadState, DataRead);
    EXPECT_EQ(m_State, authorising);
    // Both buttons are off while the plug-in works, so the operator can neither send the sale
    // twice nor leave it halfway.
    EXPECT_FALSE(p.cmdok.Enabled());
    EXPECT_FALSE(p.cmdCancel.Enabled());
    EXPECT_EQ(Plugin().Calls(), (Names{"BeginTransaction", "PerformTransaction"}));
    EXPECT_EQ(vb::CStr(Plugin().Written("MagStrip1")), kTrack1);
    EXPECT_EQ(vb::CStr(Plugin().Written("ReadingType")), "READ_TYPE_ELECTRONIC");
    EXPECT_TRUE(forms::transcript::Boxes().empty());
}

TEST_F(frmSpainPopupInputTest, SwipeDuringAVoidOrRefundKeepsTheOriginalCard) {
    const struct {
        const char* id;
        std::int32_t recall;
        enmState after;
    } rows[] = {{"void", 3, Void}, {"refund", 1, Refund}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        Enter(-30, row.recall);
        frmSpainPopup& p = Popup();
        // Marker values: if the swipe were copied into the original card's fields, they would be
        // overwritten.
        p.txtRField1.Text("ORIGINAL1");
        p.txtRField2.Text("ORIGINAL2");
        Act([&] { forms::act::Click(p.cmdVoidRefundSwipe); });
        ASSERT_EQ(m_State, Swipe);
        SwipeKeys(kSwipe);
        EXPECT_EQ(m_State, row.after);
        EXPECT_EQ(p.txtRField1.Text(), "ORIGINAL1");
        EXPECT_EQ(p.txtRField2.Text(), "ORIGINAL2");
        EXPECT_EQ(p.txtRawTrack2.Text(), kTrack2);
        EXPECT_EQ(Plugin().Calls(), Names{}) << "the operator confirms the original first";
    }
}

TEST_F(frmSpainPopupInputTest, TrackTwoAloneAndAReleasedSpaceBar) {
    Enter(30);
    // Track 1 is optional; a complete track 2 is enough to start the purchase.
    SwipeKeys(std::string(";") + kTrack2 + "?");
    EXPECT_EQ(Popup().txtRawTrack2.Text(), kTrack2);
    EXPECT_EQ(m_State, authorising);
    // A released space bar is discarded in Swipe with the keyboard reader only.
    m_State = Swipe;
    // The handler takes the key by reference, and setting it to 0 discards it. The state is
    // assigned directly here, so no screen change takes part in the check.
    int key = 32;
    Popup().cmdok_KeyUp(key, 0);
    EXPECT_EQ(key, 0);
    m_State = Manual;
    key = 32;
    Popup().cmdok_KeyUp(key, 0);
    EXPECT_EQ(key, 32);
}

TEST_F(frmSpainPopupInputTest, FieldKeyAndFocusRules) {
    Enter(-30, 1);
    frmSpainPopup& p = Popup();
    // The letter and the Backspace are both dropped. A working Backspace would have removed the 2
    // and left "4".
    TypeInto(p.txtOriginalTicketNo, "4a2\b");
    EXPECT_EQ(p.txtOriginalTicketNo.Text(), "42") << "digits only, Backspace too is discarded";
    TypeInto(p.txtOriginalApprovalCode, "X");   // leaving the ticket field
    EXPECT_EQ(p.txtOriginalTicketNo.Text(), "000042");
    // Leaving the field normalises to at least six digits: 42 gains zeros to become 000042, while
    // this value loses its leading zeros and keeps all seven remaining digits.
    p.txtOriginalTicketNo.Text("0001234567");
    TypeInto(p.txtOriginalTicketNo, "");
    TypeInto(p.txtOriginalApprovalCode, "");
    EXPECT_EQ(p.txtOriginalTicketNo.Text(), "1234567");
    p.txtOriginalConversionRate.Text("");
    // Unlike the ticket and card boxes, the rate accepts the decimal point, so just the letter is
    // lost.
    TypeInto(p.txtOriginalConversionRate, "1.2a5");
    EXPECT_EQ(p.txtOriginalConversionRate.Text(), "1.25");

    Act([&] { forms::act::Click(p.cmdVoidRefundManual); });
    ASSERT_EQ(m_State, Manual);
    EXPECT_EQ(forms::Screen::ActiveControl(), &p.txtPAN) << "the card box takes the focus";
    TypeInto(p.txtPAN, "45a1.2");
    EXPECT_EQ(p.txtPAN.Text(), "4512");
    TypeInto(p.txtExpiry, "12x28");
    EXPECT_EQ(p.txtExpiry.Text(), "1228");
    Act([&] { forms::act::PressKey("Enter"); });
    EXPECT_EQ(forms::Screen::ActiveControl(), &p.cmdok) << "Enter in the expiry moves on to OK";
}

TEST_F(frmSpainPopupInputTest, ManualOnASaleFocusesTheCardBox) {
    Enter(30);
    frmSpainPopup& p = Popup();
    ASSERT_EQ(m_State, Swipe);
    EXPECT_EQ(forms::Screen::ActiveControl(), &p.cmdok) << "the keyboard reader types into OK";
    Act([&] { forms::act::Click(p.cmdNew); });
    ASSERT_EQ(m_State, Manual);
    EXPECT_EQ(forms::Screen::ActiveControl(), &p.txtPAN);
    TypeInto(p.txtPAN, "4512345678901234");
    EXPECT_EQ(p.txtPAN.Text(), "4512345678901234") << "the keys go to the card box";
}

TEST_F(frmSpainPopupInputTest, ManualCardCheck) {
    frmSpainPopup& p = Popup();
    // The expiry is padded to four digits before its month is checked. An empty one becomes 0000
    // and fails on month 00, while 112 becomes 0112 and passes as month 01. A card number of
    // blanks counts as missing.
    const struct {
        const char* id;
        const char* pan;
        const char* expiry;
        const char* message;
        const char* expiryAfter;
    } rows[] = {{"no-card", "  ", "1228", "Please Enter The Card Number.", "1228"},
                {"month-13", "4512", "1312", "Invalid Expiry Date. Month Must Be Between 01 And 12.", "1312"},
                {"empty-expiry", "4512", "", "Invalid Expiry Date. Month Must Be Between 01 And 12.", "0000"},
                {"padded", "4512", "112", nullptr, "0112"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        gstrMotsValue = "False";
        Enter(30);
        Act([&] { forms::act::Click(p.cmdNew); });
        ASSERT_EQ(m_State, Manual);
        p.txtPAN.Text(row.pan);
        p.txtExpiry.Text(row.expiry);
        forms::transcript::Clear();
        if (row.message) Script({forms::step::Answer(forms::vbOK, row.message)});
        ClickOk();
        EXPECT_EQ(p.txtExpiry.Text(), row.expiryAfter);
        EXPECT_EQ(m_State, row.message ? Manual : authorising);
        // An accepted card makes two calls, BeginTransaction and PerformTransaction; a refused one
        // stays in Manual with none.
        EXPECT_EQ(Plugin().Calls().size(), row.message ? 0u : 2u);
    }
}

TEST_F(frmSpainPopupInputTest, OkInSwipeWithoutManualRequestChangesNothing) {
    Enter(30);
    // Counted after Enter, so that the lines logged by the entry itself do not matter.
    const auto before = LogLines().size();
    ClickOk();
    EXPECT_EQ(m_State, Swipe);
    EXPECT_EQ(LogLines().size(), before + 1) << "only the opening line, no closing line";
}

TEST_F(frmSpainPopupInputTest, CardMismatchOnAVoidAsksWithNoAsTheDefault) {
    Enter(-30, 3);
    frmSpainPopup& p = Popup();
    FillOriginal();
    p.txtRField1.Text("4512345678901234");
    p.txtRField2.Text("1228");
    KeyCard("4999888877776666", "1229");
    ASSERT_EQ(m_State, Void);
    ASSERT_TRUE(p.cmdok.Enabled()) << "a keyed card enables OK on the void screen";
    // The second argument is a part of the expected prompt; the full wording is compared below.
    Script({forms::step::Answer(forms::vbNo, "DoesNot Match")});
    ClickOk();
    ASSERT_EQ(forms::transcript::Boxes().size(), 1u);
    const forms::BoxRecord box = forms::transcript::Boxes()[0];
    EXPECT_EQ(box.title, "Error/Warning:");
    EXPECT_EQ(box.prompt,
              "Original Purchase Transaction and Current Refund Credit Card Information DoesNot Match\r\n"
              "Please Verify the original Transaction Number\r\nDo you wish to Continue?");
    // The second button is No, so pressing Enter without reading does not go on with a different
    // card.
    EXPECT_EQ(box.style, forms::vbYesNo + forms::vbExclamation + forms::vbDefaultButton2);
    // No wipes the keyed card and disables OK, so the operator has to present a card again before
    // the void can continue.
    EXPECT_EQ(p.txtPAN.Text(), "");
    EXPECT_EQ(p.txtExpiry.Text(), "");
    EXPECT_EQ(m_State, Void);
    EXPECT_FALSE(p.cmdok.Enabled());
    EXPECT_EQ(Plugin().Calls(), Names{});

    KeyCard("4999888877776666", "1229");
    Script({forms::step::Answer(forms::vbYes, "DoesNot Match")});
    ClickOk();
    // Yes puts the presented card in place of the original one, and the void then goes out with
    // it.
    EXPECT_EQ(p.txtRField1.Text(), "4999888877776666");
    EXPECT_EQ(p.txtRField2.Text(), "1229");
    EXPECT_EQ(p.txtOriginalTransactionDate.Text(), "05032026");
    EXPECT_EQ(p.txtOriginalTicketNo.Text(), "000318");
    EXPECT_EQ(m_State, authorising);
    EXPECT_EQ(vb::CStr(Plugin().Written("TransactionType")), "TRANS_TYPE_VOID");
    EXPECT_EQ(vb::CStr(Plugin().Written("OriginalDate")), "05032026");

    // The same card as the original goes on without a question.
    forms::transcript::Clear();
    Enter(-30, 3);
    FillOriginal();
    p.txtRField1.Text("4512345678901234");
    p.txtRField2.Text("1228");
    KeyCard("4512345678901234", "1228");
    ClickOk();
    EXPECT_TRUE(forms::transcript::Boxes().empty());
    EXPECT_EQ(m_State, authorising);
}

TEST_F(frmSpainPopupInputTest, OriginalDetailsAreCheckedOneAtATime) {
    frmSpainPopup& p = Popup();
    // Each row damages otherwise complete details and names the one message expected. The row with
    // both ticket and POS ID missing shows that the ticket is checked first and that checking
    // stops at the first error.
    struct Row {
        const char* id;
        std::function<void()> spoil;
        const char* message;
    } rows[] = {
        {"zero-ticket", [&p] { p.txtOriginalTicketNo.Text("000000"); },
         "Please Enter a Valid ticket Number of the Original Refund Transaction"},
        {"ticket-and-pos", [&p] { p.txtOriginalTicketNo.Text(""); p.txtOriginalPOSID.Text(""); },
         "Please Enter a Valid ticket Number of the Original Refund Transaction"},
        {"approval", [&p] { p.txtOriginalApprovalCode.Text(" "); },
         "Please Enter a Valid Approval Code of the Original Refund Transaction"},
        {"pos", [&p] { p.txtOriginalPOSID.Text(""); }, "Invalid Original POS ID"},
        {"amount", [&p] { p.txtOriginalAmount.Text(""); }, "Invalid Original Amount"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        Enter(-45, 1);
        FillOriginal();
        // The same card as the one keyed below, so the mismatch question cannot come up in place
        // of the message under test.
        p.txtRField1.Text("4512345678901234");
        p.txtRField2.Text("1228");
        KeyCard("4512345678901234", "1228");
        // Spoiled after KeyCard, so that the next OK is the one that meets the bad field.
        row.spoil();
        forms::transcript::Clear();
        Script({forms::step::Answer(forms::vbOK, row.message)});
        ClickOk();
        EXPECT_EQ(Prompts(), Names{row.message});
        // The popup stays on the refund screen, where the operator can correct the field.
        EXPECT_EQ(m_State, Refund);
    }
    // Everything present: the refund starts.
    Enter(-45, 1);
    FillOriginal();
    p.txtRField1.Text("4512345678901234");
    p.txtRField2.Text("1228");
    KeyCard("4512345678901234", "1228");
    ClickOk();
    EXPECT_EQ(m_State, authorising);
    EXPECT_EQ(vb::CStr(Plugin().Written("TransactionType")), "TRANS_TYPE_REFUND");
}

TEST_F(frmSpainPopupInputTest, RefundWithoutRecallTakesThePresentedCardAndChecksIt) {
    Enter(-45);
    frmSpainPopup& p = Popup();
    // Enter passed 0; the entry itself turns a refund without recall into 999.
    ASSERT_EQ(gLocalSettings.gintRecallType, 999);
    FillOriginal();
    // Any presented card differs from the empty original: asked first, then taken.
    KeyCard("4512345678901234", "112");
    ASSERT_EQ(m_State, Refund);
    EXPECT_EQ(p.txtExpiry.Text(), "0112") << "padded by the manual check";
    Script({forms::step::Answer(forms::vbYes, "DoesNot Match")});
    ClickOk();
    // With no original card on record, the presented one fills these fields, and it is also what
    // the plug-in receives, with the padded expiry.
    EXPECT_EQ(p.txtRField1.Text(), "4512345678901234");
    EXPECT_EQ(p.txtRField2.Text(), "0112");
    EXPECT_EQ(m_State, authorising);
    EXPECT_EQ(vb::CStr(Plugin().Written("CardNumber")), "4512345678901234");
    EXPECT_EQ(vb::CStr(Plugin().Written("CardExpiration")), "0112");
}

} // namespace
} // namespace vx::eft::testing
