// frmUKPopupFieldsTest.cpp - the UK popup's manual-entry key filters, typed
// into the boxes as the operator types them.
#include "eft/uk_screen/tests/UKPopupTest.h"

#include "eft/data/modSessionStartup.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Operator.h"
#include "platform/forms/ScriptOperator.h"

namespace vx::eft::testing {
namespace {

// Types keys into the UK popup's entry boxes and checks what each box keeps, where the focus lands
// and which prompts appear. A test sets its reader, AVS or gratuity globals first, then calls
// Enter to show the window in a chosen state and make the boxes usable, and then types. The same
// box may filter differently by state: the start box drops letters in Manual but keeps them in
// ReferralAuthorising. Results are read from the boxes and from globals such as gCardReadState and
// gstrTrackData.
class frmUKPopupFieldsTest : public UKPopupTest {
protected:
    // The window up in `state`, its entry boxes usable.
    void Enter(enmState state, std::int32_t mode = cActivateSelvaneFile) {
        // The mode is stored before the window is shown, so whatever the popup does while showing
        // already sees it.
        gLocalSettings.gintProgramActivateValue = mode;
        ShowPopup();
        // The state is written straight into m_State after the window is up, so the boxes and OK
        // are made usable by hand below.
        m_State = state;
        Popup().Enable_All_TextBoxes();
        for (forms::TextBox* box : {&Popup().txtPAN, &Popup().txtExpiry, &Popup().txtHouseNo, &Popup().txtCityPin}) {
            box->Visible(true);
        }
        Popup().cmdok.Enabled(true);
        Popup().cmdok.Visible(true);
    }
};

TEST_F(frmUKPopupFieldsTest, CardNumberBoxTakesDigitsOnly) {
    gintMSRType = Serial;
    Enter(Swipe);
    TypeInto(Popup().txtPAN, "41a%/;=?B11");
    EXPECT_EQ(Popup().txtPAN.Text(), "4111");
    EXPECT_EQ(gCardReadState, NotStarted) << "a serial reader's card never comes through the box";
}

TEST_F(frmUKPopupFieldsTest, TrackTypedInManualFillsCardNumberAndExpiry) {
    Enter(Manual);
    TypeInto(Popup().txtPAN, ";4111111111111119=2512123?");
    // The number is the text between the ; and the =, and the expiry is the first four digits
    // after the =, so 2512123 gives 2512 in the track's own order.
    EXPECT_EQ(Popup().txtPAN.Text(), "4111111111111119");
    EXPECT_EQ(Popup().txtExpiry.Text(), "2512");
    // The raw text ends one character later than what was typed: a 9 follows the ? mark.
    EXPECT_EQ(Popup().txtRaw.Text(), ";4111111111111119=2512123?9");
    EXPECT_EQ(gstrTrackData, Popup().txtRaw.Text());
    EXPECT_EQ(gCardReadState, DataRead);
    EXPECT_TRUE(gblnCardSwiped);
    EXPECT_TRUE(Popup().mblnSwiped);
    EXPECT_FALSE(Popup().mblnTrackTyped);
    EXPECT_EQ(Popup().ActiveControl(), &Popup().txtExpiry);
}

TEST_F(frmUKPopupFieldsTest, KeyboardReaderSwipeEndsWithTheButtonsDisabled) {
    gintMSRType = KeyboardPassThrough;
    Enter(Swipe);
    // Enter enables only OK, so Cancel is enabled here; otherwise the check that the swipe
    // disabled it could pass with nothing done.
    Popup().cmdCancel.Enabled(true);
    TypeInto(Popup().txtPAN, ";4111111111111119=2512123?");
    EXPECT_EQ(Popup().txtExpiry.Text(), "") << "in Swipe the track fills no box";
    EXPECT_EQ(mstroutRecordData, ";4111111111111119=2512123?9");
    EXPECT_EQ(gstrTrackData, mstroutRecordData);
    EXPECT_FALSE(Popup().cmdok.Enabled());
    EXPECT_FALSE(Popup().cmdCancel.Enabled());
    EXPECT_TRUE(gblnCardSwiped);
}

TEST_F(frmUKPopupFieldsTest, EnterMovesThroughTheEnabledBoxes) {
    Enter(Manual);
    // With these three disabled, Enter pressed in the expiry box has to pass over them and stop at
    // the house number.
    Popup().txtIssue.Enabled(false);
    Popup().txtStart.Enabled(false);
    Popup().txtVerify.Enabled(false);
    TypeInto(Popup().txtExpiry, "12x");
    EXPECT_EQ(Popup().txtExpiry.Text(), "12");
    Press("Enter");
    EXPECT_EQ(Popup().ActiveControl(), &Popup().txtHouseNo);
}

TEST_F(frmUKPopupFieldsTest, PostCodeIsStoredInCapitals) {
    Enter(Manual);
    TypeInto(Popup().txtCityPin, "ab1 2cd");
    EXPECT_EQ(Popup().txtCityPin.Text(), "AB1 2CD");
    TypeInto(Popup().txtHouseNo, "12;,'\"a");
    EXPECT_EQ(Popup().txtHouseNo.Text(), "12a");
}

TEST_F(frmUKPopupFieldsTest, EmptyHouseNumberIsRefusedOutsideTheTerminalMode) {
    gstrAVSValue = "True";
    struct Row {
        const char* id;
        std::int32_t mode;
        bool refused;
    };
    const Row rows[] = {{"file mode", cActivateSelvaneFile, true}, {"terminal", cActivateSelvanePellam, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        Enter(Manual, row.mode);
        // Prompts keeps growing from row to row, so each row compares against its own starting
        // count.
        const std::size_t before = Prompts().size();
        if (row.refused) Script({forms::step::Answer(forms::vbOK, "Customer is not present, Please enter the House No/Name")});
        TypeInto(Popup().txtHouseNo, "");
        Press("Enter");
        EXPECT_EQ(Prompts().size(), before + (row.refused ? 1 : 0));
        EXPECT_EQ(Popup().ActiveControl(), row.refused ? static_cast<forms::Control*>(&Popup().txtHouseNo)
                                                       : static_cast<forms::Control*>(&Popup().txtCityPin));
    }
}

TEST_F(frmUKPopupFieldsTest, GratuityMustBeANumber) {
    // With this on, the Signature state uses the post code box for the gratuity.
    gCardAuth.PromptForGratuity = true;
    Enter(Signature);
    Popup().txtCityPin.Text("");
    Script({forms::step::Answer(forms::vbOK, "Please Enter Valid Gratuity / Tips Amount")});
    TypeInto(Popup().txtCityPin, "ab");
    const std::size_t shown = Prompts().size();
    Press("Enter");
    // Nothing left in the script proves that the expected message really came up and was answered.
    EXPECT_EQ(Operator().RemainingCount(), 0u);
    EXPECT_EQ(Prompts().size(), shown + 1) << "the refusal is shown once";
    EXPECT_EQ(Popup().ActiveControl(), &Popup().txtCityPin);
    EXPECT_EQ(Popup().txtCityPin.SelStart(), 0);
    // Start 0 and length 2 cover the whole of "ab", so the next key typed replaces the refused
    // text.
    EXPECT_EQ(Popup().txtCityPin.SelLength(), 2);

    Popup().txtCityPin.Text("2.50");
    const std::size_t before = Prompts().size();
    int cancel = 0;
    // Validate is called directly with its by-reference flag; 0 afterwards means the focus may
    // leave the box.
    Popup().txtCityPin_Validate(cancel);
    EXPECT_EQ(cancel, 0);
    EXPECT_EQ(Prompts().size(), before);
}

TEST_F(frmUKPopupFieldsTest, StartBoxTakesTheAuthorisationCodeInReferralAuthorising) {
    Enter(ReferralAuthorising);
    // Six characters are typed, so a limit of 9 keeps length out of the test and leaves only the
    // filter.
    Popup().txtStart.MaxLength(9);
    TypeInto(Popup().txtStart, "AB12x/");
    EXPECT_EQ(Popup().txtStart.Text(), "AB12x/");
    Enter(Manual);
    Popup().txtStart.Text("");
    TypeInto(Popup().txtStart, "01a5");
    EXPECT_EQ(Popup().txtStart.Text(), "015");
}

} // namespace
} // namespace vx::eft::testing
