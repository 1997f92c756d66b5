// frmCreditCardVerificationTest.cpp - the card verification dialog opened
// as the tender screen opens it (SetData, then a modal show) on a card
// tender: typing, the expiry rules against the test's clock, a keyboard
// swipe on cmdOK, the PIN-pad rule, OK and Cancel.
#include "eft/tender/frmCreditCardVerification.h"

#include <gtest/gtest.h>

#include "eft/shared/ProviderPopup.h"
#include "eft/data/modSessionStartup.h"
#include "eft/tender/TenderState.h"
#include "eft/tender/tests/TenderDialogTest.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Transcript.h"

namespace vx::eft {
namespace {

using forms::step::Answer;
using forms::step::Call;
using forms::step::Click;
using forms::step::Type;

// Plays card entry through the dialog and checks both the open form and what it stores. Each test
// queues its steps with Script, then Open creates the form, passes the text, amount and caption,
// and shows it until a step closes it. Number and expiry end up on the tender line, while approval
// code and cash back belong to the entry reached through gobjTender. The globals gintMSRType and
// gdblPOS2009Version steer the dialog, so they are set before Open. Except for the PIN-pad rows, a
// test reopens the dialog on the sale made in SetUp.
constexpr const char* kInvalidExpiry = "An invalid credit card expiration date was detected";
// The number runs up to the equals sign, and the four digits after it are year then month: 2512
// appears in the expiry box as 1225.
constexpr const char* kTrack = ";4111111111111111=2512101?";

// The card tender is the first line of the sale, so Line(1) is the one the dialog writes to; the
// cash line is only its neighbour.
class frmCreditCardVerificationTest : public testing::TenderDialogTest {
protected:
    void SetUp() override {
        TenderDialogTest::SetUp();
        // Stops here when the base set-up failed, because a fatal assertion there does not end
        // this function.
        if (HasFatalFailure()) return;
        StartSale({{"Credit Card", 3}, {"Cash", 1}});
    }

    // An empty caption leaves the form's design caption in place, which is why most tests pass
    // none.
    void Open(std::string caption = "") {
        dialog_ = Create(kCardVerificationProgId);
        // SetData takes these by reference, so they are named variables that live through the
        // call, not temporaries.
        vb::Variant text(std::string("Credit Card Verification")), amount(Money(20)), title(std::move(caption));
        com::Call(dialog_, "SetData", vb::Variant::ByRef(text), vb::Variant::ByRef(amount), vb::Variant::ByRef(title));
        ShowModal(dialog_);
    }
    // Valid while dialog_ holds the form; a form from an earlier Open must not be used through an
    // old reference.
    frmCreditCardVerification& Form() { return *vb::Ref<frmCreditCardVerification>::From(dialog_); }
    forms::Control* Focus() { return Form().ActiveControl(); }

    vb::ObjectRef dialog_;
};

// The third argument changes only the window caption: with "Debit Card Verification" given,
// lblTender still shows the first argument.
TEST_F(frmCreditCardVerificationTest, SetDataShowsTheTenderAmountAndCaption) {
    struct Row {
        const char* id;
        std::string caption, shown;
    };
    for (const Row& row : {Row{"design-caption", "", "Credit Card Verification"},
                           Row{"given-caption", "Debit Card Verification", "Debit Card Verification"}}) {
        SCOPED_TRACE(row.id);
        // The form is inspected from a step because the Cancel that follows closes it before Open
        // returns.
        Script({Call("opened",
                     [&] {
                         EXPECT_EQ(Form().Caption(), row.shown);
                         EXPECT_EQ(Form().lblTender.Caption(), "Credit Card Verification");
                         EXPECT_EQ(Form().lblAmount.Caption(), Cur(20));
                         EXPECT_EQ(Form().Label4.Caption(), "&Exp date (mmyy):");
                         EXPECT_FALSE(Form().DTPicker1.Visible());
                         EXPECT_EQ(Form().mintSwipeState, 0);
                         EXPECT_EQ(Focus(), &Form().txtAccountNumber);
                     }),
                Click("frmCreditCardVerification.cmdCancel")});
        Open(row.caption);
    }
}

// A keyboard reader sends the track as key presses to the control with the focus, here cmdOK. Only
// KeyboardPassThrough treats them as a swipe; with the other two readers the boxes stay empty and
// the focus does not move to the approval code.
TEST_F(frmCreditCardVerificationTest, KeyboardSwipeOnOkFillsNumberAndExpiryForTheKeyboardReaderOnly) {
    struct Row {
        const char* id;
        std::int32_t reader;
        std::string track, number, expiry;
        bool toApproval;
    };
    const Row rows[] = {
        {"keyboard-reader", KeyboardPassThrough, kTrack, "4111111111111111", "1225", true},
        {"no-separator", KeyboardPassThrough, ";4111111111111111?", "", "", true},
        {"serial-reader", Serial, kTrack, "", "", false},
        {"opos-reader", OPOSMSR, kTrack, "", "", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        gintMSRType = row.reader;
        Script({Type("frmCreditCardVerification.cmdOK", row.track), Call("swiped",
                                                                         [&] {
                                                                             EXPECT_EQ(Form().txtAccountNumber.Text(), row.number);
                                                                             EXPECT_EQ(Form().txtExpiryDate.Text(), row.expiry);
                                                                             EXPECT_EQ(Focus() == &Form().txtApprovalCode, row.toApproval);
                                                                             // Back at 0 once the track has been handled, so that
                                                                             // the next swipe starts afresh.
                                                                             EXPECT_EQ(Form().mintSwipeState, 0);
                                                                         }),
                Click("frmCreditCardVerification.cmdCancel")});
        Open();
    }
    // The swipe, an approval code and OK: the card goes to the tender.
    gintMSRType = KeyboardPassThrough;
    // The reader type has just been put back, as the last row left it at OPOSMSR and this swipe
    // would otherwise be ignored.
    Script({Type("frmCreditCardVerification.cmdOK", kTrack), Type("frmCreditCardVerification.txtApprovalCode", "A77"),
            Click("frmCreditCardVerification.cmdOK")});
    Open();
    EXPECT_EQ(Line(1).accountNumber, "4111111111111111");
    EXPECT_EQ(Line(1).accountExpiration, "1225");
    // The approval code is read from the tender entry, unlike the number and expiry, which are on
    // the line itself.
    EXPECT_EQ(TenderEntryOf(gobjTender)->strApprovalCode, "A77");
}

// A card is good through its expiry month: at March 2025 "0325" stands and "0225" does not. Three
// digits are read with a leading zero, so "125" is January 2025 and has expired. Digits that make
// no valid date raise the message, while other characters keep the focus in the box without one.
TEST_F(frmCreditCardVerificationTest, ExpiryRulesAgainstTheCurrentMonth) {
    // The clock stands at 15 March 2025.
    struct Row {
        const char* id;
        std::string typed;
        const char* message;  // nullptr: no box
        bool stands;
    };
    const Row rows[] = {
        {"december-2025", "1225", nullptr, true},
        {"current-month", "0325", nullptr, true},
        {"current-month-3-digits", "325", nullptr, true},
        {"blanks-around", " 1225 ", nullptr, true},
        {"previous-month", "0225", kInvalidExpiry, false},
        {"january-2025", "125", kInvalidExpiry, false},
        {"two-digits", "12", kInvalidExpiry, false},
        {"month-13", "1325", kInvalidExpiry, false},
        {"month-99", "9926", kInvalidExpiry, false},
        {"month-0", "0026", kInvalidExpiry, false},
        {"year-0", "1200", kInvalidExpiry, false},
        {"five-digits", "12250", kInvalidExpiry, false},
        {"slash", "12/25", nullptr, false},
        {"letters", "ab25", nullptr, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // Emptied for each row, so that the prompt count at the end covers this row alone.
        forms::transcript::Clear();
        // Typing nothing into the approval box serves only to take the focus away from the expiry
        // box, which is what triggers the check.
        std::vector<forms::Step> steps = {Type("frmCreditCardVerification.txtExpiryDate", row.typed),
                                          Type("frmCreditCardVerification.txtApprovalCode", "")};
        // The answer must come straight after the step that leaves the box, since the message is
        // raised by that move.
        if (row.message) steps.push_back(Answer(forms::vbOK, row.message));
        steps.push_back(Call("after leaving", [&] {
            // The focus lands on OK although the step aimed at the approval box, so a good expiry
            // overrides the requested target.
            if (row.stands) {
                // A good expiry sends the focus on to OK.
                EXPECT_EQ(Focus(), &Form().cmdOK);
            } else {
                EXPECT_EQ(Focus(), &Form().txtExpiryDate);
            }
        }));
        // Cancel can be pressed even from a refused box.
        steps.push_back(Click("frmCreditCardVerification.cmdCancel"));
        Script(steps);
        Open();
        EXPECT_EQ(Prompts().size(), row.message ? 1u : 0u);
    }
}

// OK is pressed three times: the first stops at the empty number, the second at the empty expiry,
// and the third stores everything. The number is tested first, so one press raises one message.
TEST_F(frmCreditCardVerificationTest, OkNeedsNumberAndExpiryAndStoresThemTrimmed) {
    // Given a value beforehand to show that OK sets the cash back to zero.
    TenderEntryOf(gobjTender)->curCashBack = Money(5);
    Script({Click("frmCreditCardVerification.cmdOK"), Answer(forms::vbOK, "Credit Card Number Cannot Be Empty."),
            Type("frmCreditCardVerification.txtAccountNumber", " 4111 "), Click("frmCreditCardVerification.cmdOK"),
            Answer(forms::vbOK, "Expiration Date Cannot Be Empty."),
            Call("still open", [&] { EXPECT_TRUE(Form().IsLoaded()); }),
            Type("frmCreditCardVerification.txtApprovalCode", " AP1 "),
            Type("frmCreditCardVerification.txtExpiryDate", "1225 "), Click("frmCreditCardVerification.cmdOK")});
    Open();
    EXPECT_FALSE(Form().IsLoaded());
    EXPECT_EQ(Line(1).accountNumber, "4111");
    EXPECT_EQ(Line(1).accountExpiration, "1225");
    EXPECT_EQ(TenderEntryOf(gobjTender)->strApprovalCode, "AP1");
    EXPECT_EQ(TenderEntryOf(gobjTender)->curCashBack, vb::Currency());
    EXPECT_EQ(Prompts().size(), 2u);

    // A number of blanks passes the test as typed and is stored empty, which
    // the caller takes as a refusal.
    Script({Type("frmCreditCardVerification.txtAccountNumber", "   "),
            Type("frmCreditCardVerification.txtExpiryDate", "1225"), Click("frmCreditCardVerification.cmdOK")});
    Open();
    EXPECT_EQ(Line(1).accountNumber, "");
}

// Everything is filled in advance, so that each empty value at the end is the work of Cancel. The
// typed 5500 is dropped and the earlier 4111 is not restored.
TEST_F(frmCreditCardVerificationTest, CancelEmptiesTheCardOfTheTenderAndItsEntry) {
    Line(1).accountNumber = "4111";
    Line(1).accountExpiration = "1225";
    TenderEntryOf(gobjTender)->strApprovalCode = "OLD";
    TenderEntryOf(gobjTender)->curCashBack = Money(5);
    Script({Type("frmCreditCardVerification.txtAccountNumber", "5500"), Click("frmCreditCardVerification.cmdCancel")});
    Open();
    EXPECT_EQ(Line(1).accountNumber, "");
    EXPECT_EQ(Line(1).accountExpiration, "");
    EXPECT_EQ(TenderEntryOf(gobjTender)->strApprovalCode, "");
    EXPECT_EQ(TenderEntryOf(gobjTender)->curCashBack, vb::Currency());
}

// The boxes are locked only when all three hold: the newer host, tender type 9 and no PIN pad.
TEST_F(frmCreditCardVerificationTest, DebitTenderOnANewerHostFollowsThePinPad) {
    struct Row {
        const char* id;
        double version;
        int type;
        bool pinPad, enabled;
    };
    // The first row is the locked case; the other three each change one condition, the pad, the
    // tender type or the version, and each change is enough to unlock the boxes.
    const Row rows[] = {
        {"newer-debit-no-pad", 2.0, 9, false, false},
        {"newer-debit-pad", 2.0, 9, true, true},
        {"newer-credit-no-pad", 2.0, 3, false, true},
        {"host-1.1-debit-no-pad", 1.1, 9, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        gdblPOS2009Version = row.version;
        // A new sale for every row, because the tender type and the PIN pad are fixed when the
        // sale is set up. The version is set before it.
        StartSale({{"Card", row.type}, {"Cash", 1}}, 50, 1, row.pinPad);
        Script({Call("opened",
                     [&] {
                         EXPECT_EQ(Form().txtAccountNumber.Enabled(), row.enabled);
                         EXPECT_EQ(Form().txtExpiryDate.Enabled(), row.enabled);
                         // All three boxes follow the same rule, and Cancel stays usable to end
                         // the show even when they are disabled.
                         EXPECT_EQ(Form().txtApprovalCode.Enabled(), row.enabled);
                         // With every box disabled the focus rests on OK.
                         if (!row.enabled) {
                             EXPECT_EQ(Focus(), &Form().cmdOK);
                         }
                     }),
                Click("frmCreditCardVerification.cmdCancel")});
        Open();
    }
}

} // namespace
} // namespace vx::eft
