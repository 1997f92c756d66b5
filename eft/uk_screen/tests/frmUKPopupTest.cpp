// frmUKPopupTest.cpp - the UK popup's window: its initialisation, the
// layouts Form_Resize draws for each state, the two base views, and the
// lifecycle and device handlers.
#include "eft/uk_screen/tests/UKPopupTest.h"

#include "eft/shared/SessionObjects.h"
#include "eft/data/modSessionStartup.h"
#include "eft/data/modSessionSettings.h"
#include "platform/forms/MessageQueue.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/ScriptOperator.h"
#include "platform/opos/OPOSMSR.h"
#include "platform/registry/RegistryValues.h"
#include "platform/vb/Variant.h"

namespace vx::eft::testing {
namespace {

// Both colours have the top bit set, so they do not fit a signed 32-bit value as written. They are
// spelt unsigned and cast to the type compared with BackColor(), which makes them negative
// numbers.
constexpr std::int32_t kWindowColour = static_cast<std::int32_t>(0x80000005u);
constexpr std::int32_t kButtonFace = static_cast<std::int32_t>(0x8000000Fu);

class frmUKPopupTest : public UKPopupTest {
protected:
    // Sets the mode and the state before the redraw, because Form_Resize picks its layout from
    // both globals. The state may differ afterwards: drawing Manual in file mode ends in
    // authorising, so a test that cares must read m_State again.
    void Draw(enmState state, std::int32_t mode = cActivateSelvaneFile) {
        gLocalSettings.gintProgramActivateValue = mode;
        m_State = state;
        Popup().Form_Resize();
    }
    // Labels 0 to 15 that are visible.
    std::vector<int> VisibleLabels() {
        // Filled in rising index order, so a test can compare it directly with a literal such as
        // {2, 10}.
        std::vector<int> out;
        for (int i = 0; i <= 15; ++i) {
            if (Popup().lblinfo[i].Visible()) out.push_back(i);
        }
        return out;
    }
};

TEST_F(frmUKPopupTest, InitialisationSizesTheWindowAndPlacesTheButtonRow) {
    frmUKPopup& f = Popup();
    EXPECT_EQ(f.Caption(), "Electronic Funds Transfer - UK");
    EXPECT_EQ(f.Height(), 4620);
    EXPECT_EQ(f.Width(), 7175);
    EXPECT_EQ(f.fraCover.Height(), 3660);
    EXPECT_EQ(f.fraCover.Width(), 6800);
    EXPECT_EQ(f.lblinfo[10].Left(), 4600);
    EXPECT_EQ(f.lblinfo[10].Top(), 3140);
    const double h = f.ScaleHeight();
    // The row's top is worked out from the real scale height and not fixed as a number, so it
    // holds whatever the frame takes from the window. With a scale height of 4000 it would be
    // 3333.33 + 200 = 3533.33, which CLng rounds to 3533.
    const int top = static_cast<int>(vb::CLng(vb::Variant(h * 5 / 6 + h / 20)));
    EXPECT_EQ(f.cmdHelp.Left(), 120);
    EXPECT_EQ(f.cmdok.Left(), 4200);
    EXPECT_EQ(f.cmdCancel.Left(), 5600);
    // The casts give the braced list one element type, so that controls of different classes can
    // share the loop.
    for (forms::Control* c : {static_cast<forms::Control*>(&f.cmdHelp), static_cast<forms::Control*>(&f.cmdok),
                              static_cast<forms::Control*>(&f.cmdCancel)}) {
        EXPECT_EQ(c->Top(), top) << c->Name();
    }
    EXPECT_EQ(m_State, Ready);
    EXPECT_TRUE(f.optCustomer[0].Enabled());
    EXPECT_TRUE(f.optCustomer[1].Enabled());
    EXPECT_EQ(f.optCustomer[0].Caption(), "&Present");
    EXPECT_EQ(f.optCustomer[1].Caption(), "&Not Present");
    EXPECT_FALSE(f.tmrWait.Enabled());
    EXPECT_EQ(f.tmrWait.Interval(), 1000);
}

// Each load of the window takes the wait's tick from "UK_WaitTimerValue" of
// the add-in key; a value that is no number of milliseconds above 0 keeps
// the second.
TEST_F(frmUKPopupTest, EachLoadTakesTheWaitTickFromTheUKWaitTimerValue) {
    constexpr const char* kKey = "SOFTWARE\\Zarezuzedu\\Vx Tender";
    // The order matters: the empty text comes straight after 250 and must give 1000, which shows
    // that a load falls back to the default and not to the interval of the load before. The
    // closing 75 shows that a good value is taken again after three bad ones.
    const std::pair<const char*, int> rows[] = {{"250", 250}, {"", 1000}, {"0", 1000}, {"fast", 1000}, {"75", 75}};
    for (const auto& [value, interval] : rows) {
        SCOPED_TRACE(value);
        // A failed write stops the test, since the load would then read the value of the row
        // before and the interval would be judged against the wrong text.
        ASSERT_EQ(registry::WriteText(registry::HKEY_LOCAL_MACHINE, kKey, "UK_WaitTimerValue", value), 0);
        // The load handler is called directly on the same window, so the timer still holds the
        // previous row's interval when the value is read.
        Popup().Form_Load();
        EXPECT_EQ(Popup().tmrWait.Interval(), interval);
    }
}

TEST_F(frmUKPopupTest, DesignGivesBoxLengthsAndTabOrder) {
    frmUKPopup& f = Popup();
    struct Row {
        forms::TextBox* box;
        int maxLength;
    };
    // The rows stand in the expected tab order, 0 to 6, because the loop numbers them as it goes.
    // Moving a row changes what is asserted; the three buttons then follow at 7, 8 and 9.
    const Row rows[] = {{&f.txtPAN, 20},   {&f.txtExpiry, 4},   {&f.txtIssue, 2},    {&f.txtStart, 4},
                        {&f.txtVerify, 4}, {&f.txtHouseNo, 19}, {&f.txtCityPin, 19}};
    int tab = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.box->Name());
        EXPECT_EQ(r.box->MaxLength(), r.maxLength);
        EXPECT_EQ(r.box->TabIndex(), tab++);
    }
    EXPECT_EQ(f.cmdok.TabIndex(), 7);
    EXPECT_EQ(f.cmdCancel.TabIndex(), 8);
    EXPECT_EQ(f.cmdHelp.TabIndex(), 9);
}

TEST_F(frmUKPopupTest, SwipeLayoutCentresTheBarAndPromptsForTheCard) {
    ShowPopup();
    Draw(Swipe);
    frmUKPopup& f = Popup();
    // 737.5 and 1627.5 before the platform keeps whole twips.
    EXPECT_EQ(f.prbProgress.Height(), 555);
    EXPECT_EQ(f.prbProgress.Width(), 5325);
    // The left edge centres the bar in the cover frame: (6800 - 5325) / 2 = 737.5. The tolerance
    // of 0.5 accepts 737 as well as 738, so the test does not depend on which way the half is
    // rounded.
    EXPECT_NEAR(f.prbProgress.Left(), 737.5, 0.5);
    EXPECT_NEAR(f.prbProgress.Top(), 1627.5, 0.5);
    EXPECT_TRUE(f.prbProgress.Visible());
    EXPECT_EQ(f.lblinfo[2].Caption(), "Please Insert/Swipe Card....");
    EXPECT_EQ(f.lblinfo[2].Left(), 2600);
    EXPECT_EQ(f.lblinfo[2].Width(), 2000);
    // Comparing the whole list also catches a label that should have been hidden, which separate
    // checks of labels 2 and 10 would miss.
    EXPECT_EQ(VisibleLabels(), (std::vector<int>{2, 10}));
    EXPECT_EQ(f.cmdok.Caption(), "&Manual");
    EXPECT_EQ(f.cmdCancel.Caption(), "&Cancel");
    EXPECT_TRUE(f.cmdok.Enabled());
    EXPECT_TRUE(f.cmdCancel.Enabled());
    EXPECT_TRUE(f.tmrWait.Enabled());
    EXPECT_FALSE(f.imgLogo.Visible());
    EXPECT_FALSE(f.optCustomer[0].Visible());
    EXPECT_EQ(f.ActiveControl(), &f.cmdok);
}

TEST_F(frmUKPopupTest, CaptionsPassThroughTheTranslationTable) {
    // The keys are the English captions exactly as the layout sets them, with the ampersand of the
    // access key. &Cancel is left out on purpose, for the last check.
    WriteFile("C:\\Vx\\VeRovuda.ini", "[Default]\r\n&Manual=&Keyed\r\nPlease Insert/Swipe Card....=Card please\r\n");
    // The table has to be in place before the window is shown and drawn, because a caption is
    // translated when a layout sets it; loading the table later would leave the English text until
    // the next redraw.
    gobjTranslate = vb::MakeObject<clsTranslate>();
    gobjTranslate->FileName("C:\\Vx\\VeRovuda.ini");
    ShowPopup();
    Draw(Swipe);
    EXPECT_EQ(Popup().cmdok.Caption(), "&Keyed");
    EXPECT_EQ(Popup().lblinfo[2].Caption(), "Card please");
    EXPECT_EQ(Popup().cmdCancel.Caption(), "&Cancel") << "a text the table lacks is shown as it is";
}

// Redrawing Manual is more than painting: in file mode it writes the request file, moves the state
// on to authorising and draws that layout, all within one Form_Resize. In the comms library mode
// the same call leaves state, status text and tick count alone.
TEST_F(frmUKPopupTest, ManualRedrawSendsTheRequestOnlyInFileMode) {
    struct Row {
        const char* id;
        std::int32_t mode;
        enmState after;
        const char* status;
    };
    const Row rows[] = {
        {"file mode sends", cActivateSelvaneFile, authorising, "Request Sent"},
        {"comms library mode waits", cActivateSelvaneKittock, Manual, "before"},
    };
    ShowPopup();
    // Sets the file names first, because KillAllFiles and the check on mstrInFile in the loop both
    // depend on them.
    Popup().InitialiseFileNames();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // The first row leaves a request file behind. Without this the second row, which must send
        // nothing, would find that file and fail.
        Popup().KillAllFiles();
        // The caption "before" and the 7 ticks below are markers: a row that sends must replace
        // both, and a row that waits must leave both.
        Popup().lblinfo[7].Caption("before");
        Popup().txtRaw.Text(";4111111111111111=2512?1");
        gblnCardSwiped = true;
        gintWaitTicks = 7;
        Draw(Manual, row.mode);
        EXPECT_EQ(m_State, row.after);
        EXPECT_EQ(Popup().lblinfo[7].Caption(), row.status);
        EXPECT_EQ(FileExists(Popup().mstrInFile), row.after == authorising) << "the request file";
        if (row.after == authorising) {
            // Sending restarts the countdown from zero, so ticks counted before the request do not
            // shorten the wait for its answer.
            EXPECT_EQ(gintWaitTicks, 0);
            EXPECT_FALSE(Popup().cmdok.Enabled()) << "the authorising layout is drawn";
            EXPECT_TRUE(Popup().tmrWait.Enabled());
        } else {
            EXPECT_EQ(gintWaitTicks, 7);
        }
    }
}

TEST_F(frmUKPopupTest, CustomerChoiceIsDrawnOnlyInLinkAndTerminalModes) {
    ShowPopup();
    for (std::int32_t mode : {cActivateSelvaneFile, cActivateSelvaneSocket, cActivateSelvaneKittock}) {
        SCOPED_TRACE(mode);
        // The caption and the enabled card number box are markers that show whether the layout was
        // drawn. The choice layout disables that box, as the last part of the test checks, so
        // finding it enabled means that the redraw did nothing in this mode.
        Popup().cmdok.Caption("untouched");
        Popup().txtPAN.Enabled(true);
        Draw(CPCNP, mode);
        EXPECT_EQ(Popup().cmdok.Caption(), "untouched");
        EXPECT_TRUE(Popup().txtPAN.Enabled());
    }
    // Selects Not Present beforehand, so that the preselection of Present has to be made by the
    // layout and cannot be left over.
    Popup().optCustomer[1].Value(true);
    Draw(CPCNP, cActivateSelvanePortwaysocket);
    EXPECT_TRUE(Popup().optCustomer[0].Value()) << "Present is preselected";
    EXPECT_FALSE(Popup().txtPAN.Enabled());
    EXPECT_FALSE(Popup().txtRaw.Enabled());
    EXPECT_FALSE(Popup().lblinfo[0].Enabled());
    EXPECT_EQ(Popup().ActiveControl(), &Popup().cmdok);
}

TEST_F(frmUKPopupTest, AuthorisingLayoutByMode) {
    // A row gives the low and high end of a card range and, in its last field, the scheme. The
    // test card starts with 4111, which lies between 4000 and 4999, so the first row must be
    // passed over and VISA shown.
    WriteFile("C:\\Vx\\IINTable.txt", "3000;3999;x;y;z;AMEX\r\n4000;4999;x;y;z;VISA\r\n");
    struct Row {
        const char* id;
        std::int32_t mode;
        const char* mots;
        bool okEnabled, cancelEnabled, timer;
        const char* scheme;
    };
    // In terminal mode the layout does no scheme lookup and the customer choice decides the rest:
    // with the customer present both buttons are off and the timer runs, while otherwise Cancel is
    // open and the timer stays off.
    const Row rows[] = {
        {"file mode", cActivateSelvaneFile, "False", false, true, true, "VISA"},
        {"comms library leaves the buttons as the result view set them", cActivateSelvaneKittock, "False", true, true, true,
         "VISA"},
        {"terminal, present", cActivateSelvanePellam, "False", false, false, true, "untouched"},
        {"terminal, not present", cActivateSelvanePellam, "True", false, true, false, "untouched"},
    };
    ShowPopup();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        gstrMotsValue = row.mots;
        // Stopped before each draw, so that a running timer is the work of the layout. The last
        // row would otherwise start with the timer that the row before it left running.
        Popup().tmrWait.Enabled(false);
        Popup().txtPAN.Text("4111111111111111");
        Popup().lblinfo[5].Caption("untouched");
        Draw(authorising, row.mode);
        EXPECT_EQ(Popup().cmdok.Enabled(), row.okEnabled);
        EXPECT_EQ(Popup().cmdCancel.Enabled(), row.cancelEnabled);
        EXPECT_EQ(Popup().tmrWait.Enabled(), row.timer);
        EXPECT_EQ(Popup().lblinfo[5].Caption(), row.scheme);
        EXPECT_FALSE(Popup().optCustomer[0].Enabled());
        // The option follows the text of gstrMotsValue, where "True" means that the customer is
        // not present.
        EXPECT_EQ(Popup().optCustomer[1].Value(), std::string(row.mots) == "True");
    }
}

// No IINTable.txt is written here, so the scheme lookup has nothing to read. The label must be
// emptied, not left at "old", since a scheme from an earlier card would be shown for this one.
TEST_F(frmUKPopupTest, AuthorisingWithoutCardRangeFileShowsNoSchemeAndStillCountsDown) {
    ShowPopup();
    Popup().txtPAN.Text("4111111111111111");
    Popup().lblinfo[5].Caption("old");
    Draw(authorising);
    EXPECT_EQ(Popup().lblinfo[5].Caption(), "");
    EXPECT_TRUE(Popup().tmrWait.Enabled()) << "a failed lookup must not leave the sale without its countdown";
}

TEST_F(frmUKPopupTest, SignatureLayoutWithAndWithoutGratuity) {
    ShowPopup();
    gCardAuth.PromptForGratuity = true;
    Popup().mblnRefund = false;
    // The issue box is used again in this layout: its old text must go, and its length grows from
    // the 2 of the design to 10.
    Popup().txtIssue.Text("12");
    Draw(Signature);
    frmUKPopup& f = Popup();
    EXPECT_EQ(f.cmdok.Caption(), "&Yes");
    EXPECT_EQ(f.cmdCancel.Caption(), "&No");
    EXPECT_EQ(f.lblinfo[8].Caption(), "Is Signature Correct?");
    EXPECT_EQ(f.txtIssue.Text(), "");
    EXPECT_EQ(f.txtIssue.MaxLength(), 10);
    // The box and label 13, which serve the post code in the card entry view, become the gratuity
    // entry here. It starts at 0.00 and takes the focus, ahead of the Yes button.
    EXPECT_EQ(f.txtCityPin.Text(), "0.00");
    EXPECT_EQ(f.ActiveControl(), &f.txtCityPin);
    EXPECT_EQ(f.lblinfo[13].Caption(), "Gratuity");
    EXPECT_TRUE(f.lblinfo[13].Visible());
    EXPECT_FALSE(f.lblinfo[10].Visible());
    EXPECT_FALSE(f.prbProgress.Visible());

    // PromptForGratuity is still set, so this shows that a refund overrides it. The box is emptied
    // by hand because the first draw left 0.00 in it; the focus now goes to cmdok.
    f.mblnRefund = true;
    f.txtCityPin.Text("");
    Draw(Signature);
    EXPECT_EQ(f.txtCityPin.Text(), "") << "no gratuity entry on a refund";
    EXPECT_EQ(f.ActiveControl(), &f.cmdok);
    EXPECT_TRUE(f.cmdCancel.Enabled());
}

// The layout borrows the three card-not-present boxes: txtVerify shows the transaction type,
// txtHouseNo the merchant number and txtCityPin the acquirer's phone number, with labels 11 to 13
// renamed to match.
TEST_F(frmUKPopupTest, ReferralLayoutShowsTheCallDetails) {
    struct Row {
        const char* id;
        std::int32_t mode;
        const char* mots;
        std::int16_t kind;
        const char* firstLine;
        const char* type;
    };
    // Kinds 1, 2 and 5 each have a text of their own, while kind 3 has none. The instruction to
    // retain the card is dropped in the terminal row with the customer not present, where there is
    // no card at hand to keep.
    const Row rows[] = {
        {"file mode, cash-back sale", cActivateSelvaneFile, "False", 5, "Retain Card and Call Acquirer for Authorisation",
         "PURCHASE WITH CASHBACK"},
        {"terminal, present", cActivateSelvanePellam, "False", 1, "Retain Card and Call Acquirer for Authorisation",
         "PURCHASE"},
        {"terminal, not present", cActivateSelvanePellam, "True", 2, "Call Acquirer for Authorisation", "REFUND"},
        {"kind 3 keeps the box", cActivateSelvaneFile, "False", 3, "Retain Card and Call Acquirer for Authorisation",
         "as it was"},
    };
    ShowPopup();
    // The details come from the working out record and not from the boxes, so it is filled before
    // the first draw and serves all the rows.
    OutRecord& record = WorkingOutRecord();
    record.Pan = "4111111111111111";
    record.Expiry = "2512";
    record.Merchant = "MID42";
    record.Referral = "0800 123";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        gstrMotsValue = row.mots;
        gintTransactionKind = row.kind;
        // Put back for each row: kind 3 writes nothing, so without this its check would find the
        // REFUND of the row before.
        Popup().txtVerify.Text("as it was");
        Draw(Referral, row.mode);
        frmUKPopup& f = Popup();
        EXPECT_EQ(f.lblinfo[0].Caption(), row.firstLine);
        EXPECT_EQ(f.lblinfo[11].Caption(), "Transaction Type");
        EXPECT_EQ(f.lblinfo[12].Caption(), "Merchant ID");
        EXPECT_EQ(f.lblinfo[13].Caption(), "Acquirer Phone No.");
        EXPECT_EQ(f.txtVerify.Text(), row.type);
        EXPECT_EQ(f.txtHouseNo.Text(), "MID42");
        EXPECT_EQ(f.txtCityPin.Text(), "0800 123");
        EXPECT_EQ(f.txtPAN.Text(), "4111111111111111");
        EXPECT_FALSE(f.txtPAN.Enabled());
        EXPECT_EQ(f.lblinfo[0].Width(), 4000);
        EXPECT_EQ(f.ActiveControl(), &f.cmdok);
    }
}

TEST_F(frmUKPopupTest, ReferralAuthorisingShowsOnlyTheCodeEntry) {
    ShowPopup();
    // The start date box doubles as the entry for the authorisation code. A start date left in it
    // would be taken for part of the code, so the layout must empty it; it also raises the length
    // from 4 to 9.
    Popup().txtStart.Text("0115");
    Draw(ReferralAuthorising);
    frmUKPopup& f = Popup();
    EXPECT_EQ(VisibleLabels(), (std::vector<int>{4}));
    EXPECT_EQ(f.lblinfo[4].Caption(), "Enter Auth Code");
    EXPECT_EQ(f.lblinfo[4].Left(), 3000);
    EXPECT_EQ(f.txtStart.Left(), 5000);
    EXPECT_EQ(f.txtStart.Text(), "");
    EXPECT_EQ(f.txtStart.MaxLength(), 9);
    EXPECT_EQ(f.ActiveControl(), &f.txtStart);
    for (forms::TextBox* box : {&f.txtPAN, &f.txtExpiry, &f.txtIssue, &f.txtVerify, &f.txtHouseNo, &f.txtCityPin}) {
        EXPECT_FALSE(box->Visible()) << box->Name();
    }
    EXPECT_FALSE(f.optCustomer[0].Visible());
    EXPECT_TRUE(f.cmdok.Visible());
    EXPECT_TRUE(f.cmdCancel.Visible());

    // The signature layout puts the moved controls back.
    Draw(Signature);
    // The card entry position again: the draw before had moved the label to 3000 and the box to
    // 5000, and a layout that did not reset them would inherit those places.
    EXPECT_EQ(f.lblinfo[4].Left(), 1800);
    EXPECT_EQ(f.txtStart.Left(), 3600);
}

TEST_F(frmUKPopupTest, FinalisingKeepsTheTextsOnlyAfterAReversal) {
    ShowPopup();
    for (bool reversed : {true, false}) {
        SCOPED_TRACE(reversed ? "reversal" : "confirmation");
        gblnReversed = reversed;
        // Both texts are written again on each pass, so the second pass has something to clear and
        // does not pass merely because the labels were empty.
        Popup().lblinfo[7].Caption("Reversal Sent");
        Popup().lblinfo[8].Caption("Declined");
        Draw(Finalising);
        EXPECT_EQ(Popup().lblinfo[7].Caption(), reversed ? "Reversal Sent" : "");
        EXPECT_EQ(Popup().lblinfo[8].Caption(), reversed ? "Declined" : "");
        EXPECT_FALSE(Popup().cmdok.Enabled());
        EXPECT_FALSE(Popup().cmdCancel.Enabled());
        EXPECT_TRUE(Popup().tmrWait.Enabled());
    }
}

TEST_F(frmUKPopupTest, CompleteShowsTheGratuityAndReportsOneThatIsNoNumber) {
    ShowPopup();
    // The amount is shown without its sign and with two decimals: -2.5 becomes 2.50.
    Popup().mstrGratuity = "-2.5";
    // Started by hand, so that finding it stopped after the draw shows that the layout ends the
    // countdown.
    Popup().tmrWait.Enabled(true);
    Draw(Complete);
    frmUKPopup& f = Popup();
    EXPECT_EQ(f.lblinfo[15].Caption(), "2.50");
    EXPECT_EQ(f.lblinfo[15].Left(), 3600);
    EXPECT_EQ(f.lblinfo[15].Top(), 2400);
    EXPECT_TRUE(f.lblinfo[15].Visible());
    EXPECT_EQ(f.lblinfo[11].Caption(), "Gratuity");
    EXPECT_FALSE(f.cmdCancel.Enabled());
    EXPECT_FALSE(f.tmrWait.Enabled());
    EXPECT_EQ(f.ActiveControl(), &f.cmdok);

    Popup().mstrGratuity = "";
    // An empty gratuity cannot be turned into a number, and the layout reports that in a message
    // box naming the routine. The answer must be queued before the draw, because the box waits for
    // the operator inside it.
    Script({forms::step::Answer(forms::vbOK, "Draw_Complete in UKPopUp")});
    Draw(Complete);
    // An answer still in the queue would mean that the box never came up, so this is the check
    // that the error was reported.
    EXPECT_EQ(Operator().RemainingCount(), 0u);

    // The Ready layout takes the gratuity row down again.
    Draw(Ready);
    EXPECT_FALSE(f.lblinfo[15].Visible());
    EXPECT_EQ(f.lblinfo[11].Caption(), "Security Code (CV2)");
    EXPECT_FALSE(f.cmdok.Enabled());
    EXPECT_FALSE(f.txtPAN.Enabled());
}

TEST_F(frmUKPopupTest, ResultViewPlacesValuesBesideTheCaptions) {
    ShowPopup();
    // Set by hand because Display_Normal is called without a redraw; the view reads the state to
    // decide on the logo, which it hides in Swipe.
    m_State = authorising;
    Popup().Display_Normal();
    frmUKPopup& f = Popup();
    const char* captions[] = {"Card Type", "Process Status", "Amount", "Cash Back", "Approval Code"};
    for (int i = 0; i <= 4; ++i) {
        EXPECT_EQ(f.lblinfo[i].Caption(), captions[i]);
        EXPECT_EQ(f.lblinfo[i].Left(), 1800);
        // The rows are 360 twips apart, starting at 600, so the caption with index 4 stands at 600
        // + 4 * 360 = 2040.
        EXPECT_EQ(f.lblinfo[i].Top(), 600 + 360 * i);
    }
    // Pairs of label index and top. Each top equals that of a caption: 960 is Process Status, 1320
    // Amount, 1680 Cash Back and 2040 Approval Code. The indices do not follow the rows, so a
    // change to the layout must keep the pairing.
    const int values[][2] = {{7, 960}, {6, 1320}, {14, 1680}, {8, 2040}};
    for (const auto& v : values) {
        EXPECT_EQ(f.lblinfo[v[0]].Left(), 3600);
        EXPECT_EQ(f.lblinfo[v[0]].Top(), v[1]);
    }
    // 1 is right alignment, used for the two labels that hold money so that their digits line up.
    EXPECT_EQ(f.lblinfo[6].Alignment(), 1);
    EXPECT_EQ(f.lblinfo[14].Alignment(), 1);
    EXPECT_EQ(f.prbProgress.Height(), 400);
    EXPECT_NEAR(f.prbProgress.Left(), 737.5, 0.5);
    EXPECT_EQ(f.prbProgress.Top(), 2645);
    EXPECT_FALSE(f.txtPAN.Visible());
    EXPECT_TRUE(f.imgLogo.Visible());
}

TEST_F(frmUKPopupTest, CardEntryViewSecurityFieldsFollowTheCustomerChoice) {
    ShowPopup();
    gstrCV2Value = "True";
    gstrAVSValue = "True";
    frmUKPopup& f = Popup();
    struct Row {
        const char* id;
        const char* mots;
        std::int32_t mode;
        double amount;
        bool fieldsOpen;
    };
    // The rows build on each other and cannot be reordered. A view with the customer present
    // leaves the three fields as the last not-present view set them: the third row finds them
    // closed by the terminal refund, the fifth finds them open from the fourth.
    const Row rows[] = {
        {"not present, sale", "True", cActivateSelvaneFile, 10, true},
        {"not present, terminal refund", "True", cActivateSelvanePellam, -5, false},
        {"present after a not-present view keeps the flag", "False", cActivateSelvaneFile, 10, false},
        {"not present again", "True", cActivateSelvaneFile, 10, true},
        {"present keeps the open fields", "False", cActivateSelvaneFile, 10, true},
    };
    m_State = Manual;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        gstrMotsValue = row.mots;
        gLocalSettings.gintProgramActivateValue = row.mode;
        eft::gcurrAmount = Money(row.amount);
        f.Display_Manual();
        for (forms::TextBox* box : {&f.txtVerify, &f.txtHouseNo, &f.txtCityPin}) {
            EXPECT_EQ(box->Enabled(), row.fieldsOpen) << box->Name();
            EXPECT_EQ(box->BackColor(), row.fieldsOpen ? kWindowColour : kButtonFace) << box->Name();
        }
        EXPECT_TRUE(f.txtPAN.Enabled());
        EXPECT_EQ(f.lblinfo[2].Caption(), "Expiry Date(MMYY)");
        EXPECT_EQ(f.lblinfo[13].Caption(), "Post Code");
        EXPECT_FALSE(f.tmrWait.Enabled());
        // Checked for these rows only: a not-present view selects the second option and locks it.
        if (std::string(row.mots) == "True") {
            EXPECT_TRUE(f.optCustomer[1].Value());
            EXPECT_FALSE(f.optCustomer[1].Enabled());
        }
    }
}

TEST_F(frmUKPopupTest, TextBoxProceduresReachEveryBox) {
    frmUKPopup& f = Popup();
    // Disabling comes first and enabling second, so each call has to change the boxes. The sample
    // includes txtRaw and txtDebug, which are not among the boxes that the operator fills in.
    f.Disable_All_TextBoxes();
    for (forms::TextBox* box : {&f.txtPAN, &f.txtCityPin, &f.txtRaw, &f.txtDebug}) {
        EXPECT_FALSE(box->Enabled()) << box->Name();
        EXPECT_EQ(box->BackColor(), kButtonFace) << box->Name();
    }
    f.Enable_All_TextBoxes();
    for (forms::TextBox* box : {&f.txtPAN, &f.txtCityPin, &f.txtRaw, &f.txtDebug}) {
        EXPECT_TRUE(box->Enabled()) << box->Name();
        EXPECT_EQ(box->BackColor(), kWindowColour) << box->Name();
    }
    f.txtPAN.Text("4111");
    f.txtVerify.Text("123");
    f.lblinfo[5].Caption("VISA");
    // Clears only part of the window: whoever needs the security code, house number or post code
    // gone must clear those boxes separately.
    f.Clear_Text_Label();
    EXPECT_EQ(f.txtPAN.Text(), "");
    EXPECT_EQ(f.lblinfo[5].Caption(), "");
    EXPECT_EQ(f.txtVerify.Text(), "123") << "the card-not-present boxes keep their texts";
}

TEST_F(frmUKPopupTest, OposReaderSwipeGoesToTheRawBoxAndReleasesTheReader) {
    ShowPopup();
    ASSERT_TRUE(opos::DeliverTrackForTest("OPOSMSR1", "4111111111111111=2512101"));
    // The swipe is handled while messages are pumped, so the loop runs until the state says that
    // the data was read. The limit of 100 passes turns a swipe that never arrives into a failed
    // check and not an endless test.
    for (int i = 0; i < 100 && gCardReadState != DataRead; ++i) forms::DoEvents();
    EXPECT_EQ(Popup().txtRaw.Text(), "4111111111111111=2512101");
    EXPECT_EQ(gCardReadState, DataRead);
    // The handler switches the device off after one read, so a second swipe is not taken while the
    // first is being handled.
    EXPECT_FALSE(Popup().OPOSMSR1.DeviceEnabled());
}

TEST_F(frmUKPopupTest, OptionFocusRedirectsInTheChoiceAndManualEntry) {
    ShowPopup();
    gLocalSettings.gintProgramActivateValue = cActivateSelvaneFile;
    m_State = Manual;
    // Both targets are enabled first, because a disabled control cannot take the focus and the
    // redirection would then have nowhere to go.
    Popup().txtPAN.Enabled(true);
    Popup().cmdok.Enabled(true);
    // The handler of the option passes the focus on at once: to the card number in Manual, to
    // cmdok in CPCNP. The operator therefore never rests on an option button in these two states.
    Popup().optCustomer[0].SetFocus();
    EXPECT_EQ(Popup().ActiveControl(), &Popup().txtPAN);
    m_State = CPCNP;
    Popup().optCustomer[1].SetFocus();
    EXPECT_EQ(Popup().ActiveControl(), &Popup().cmdok);
}

} // namespace
} // namespace vx::eft::testing
