// frmUKPopupTextTest.cpp - the UK popup's security-code and start-date box
// handlers, the raw stripe parser, the terminal-style appender, the closing
// of every form, and the two base views' logo and box rules, driven through
// the window's controls as the operator drives them.
#include "eft/uk_screen/tests/UKPopupTest.h"

#include <memory>

#include "eft/data/modSessionStartup.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Operator.h"
#include "platform/forms/ScriptOperator.h"

namespace vx::eft::testing {
namespace {

class frmUKPopupTextTest : public UKPopupTest {
protected:
    // The window in the card-entry view of state Manual in `mode`.
    void CardEntry(std::int32_t mode) {
        // The mode is set before the window is shown, so that whatever loading reads from it is
        // already right. The view is then drawn by Display_Manual and not by Form_Resize, which in
        // file mode would send the request and leave the state Manual.
        gLocalSettings.gintProgramActivateValue = mode;
        ShowPopup();
        m_State = Manual;
        Popup().Display_Manual();
    }
};

TEST_F(frmUKPopupTextTest, SecurityCodeBoxTakesDigitsBackspaceAndEnterOnly) {
    // The security code box opens only when its check is on and the customer is not present, so
    // both flags are needed before typing can reach it.
    gstrCV2Value = "True";
    gstrMotsValue = "True";
    CardEntry(cActivateSelvanePellam);
    struct Row {
        const char* id;
        int key;
        // Whether the key passes. The slash is the sharpest case, as its code, 47, lies directly
        // below that of the digit 0.
        bool kept;
    } rows[] = {{"digit 0", '0', true}, {"digit 9", '9', true}, {"backspace", 8, true},
                {"letter", 'a', false}, {"blank", ' ', false},   {"slash", '/', false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // A copy, because the handler takes the key by reference and sets it to 0 to swallow it; a
        // key that is kept comes back unchanged.
        int key = row.key;
        Popup().txtVerify_KeyPress(key);
        EXPECT_EQ(key, row.kept ? row.key : 0);
    }
    // The same rule through real typing: the x is swallowed between the two digits, which leaves
    // 12.
    TypeInto(Popup().txtVerify, "1x2");
    EXPECT_EQ(Popup().txtVerify.Text(), "12");
}

TEST_F(frmUKPopupTextTest, EnterInEmptySecurityCodeAsksForItOutsideTheTerminalMode) {
    gstrCV2Value = "True";
    gstrMotsValue = "True";
    struct Row {
        const char* id;
        std::int32_t mode;
        bool asked;
    } rows[] = {{"file mode asks and keeps the focus", cActivateSelvaneFile, true},
                {"terminal mode moves on", cActivateSelvanePellam, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        CardEntry(row.mode);
        Popup().txtVerify.Text("");
        Popup().txtVerify.SetFocus();
        // The prompts add up over the rows, so each row compares with the count at its own start.
        const std::size_t before = Prompts().size();
        if (row.asked) {
            // Queued only for the row that asks. The double blank before "Security" belongs to the
            // expected text and must not be tidied here alone.
            Script({forms::step::Answer(forms::vbOK, "Customer is not present, Please enter the Card  Security Code")});
        }
        Press("Enter");
        EXPECT_EQ(Prompts().size(), before + (row.asked ? 1 : 0));
        // The casts are needed because the two arms of the conditional point to different control
        // classes and must share one type.
        EXPECT_EQ(Popup().ActiveControl(), row.asked ? static_cast<forms::Control*>(&Popup().txtVerify)
                                                     : static_cast<forms::Control*>(&Popup().cmdok));
    }
}

TEST_F(frmUKPopupTextTest, EnterInSecurityCodeGoesToTheHouseNumberWhenAddressChecksAreOn) {
    gstrCV2Value = "True";
    // With address checks on, the house number box is open and comes next; with them off, as in
    // the terminal row of the test above, Enter goes on to cmdok.
    gstrAVSValue = "True";
    gstrMotsValue = "True";
    CardEntry(cActivateSelvanePortwaysocket);
    TypeInto(Popup().txtVerify, "123");
    Press("Enter");
    EXPECT_EQ(Popup().ActiveControl(), &Popup().txtHouseNo);
}

TEST_F(frmUKPopupTextTest, LeavingTheStartDateKeepsIt) {
    CardEntry(cActivateSelvanePortwaysocket);
    TypeInto(Popup().txtStart, "0124");
    // The date is copied to mstrStartDate when the box loses the focus, not while it is typed. The
    // pumping of messages that follows lets that handler run before the check.
    Popup().txtExpiry.SetFocus();
    forms::DoEvents();
    EXPECT_EQ(Popup().mstrStartDate, "0124");
}

// With a start sentinel the text is split at the equals sign: the card number stands before it and
// the first four digits after it are the expiry, so 25121010000 gives 2512. Without a sentinel the
// text is read by position, 16 digits and then 4, but only when the expiry box is empty; an expiry
// already there, even 0000, keeps both boxes as they were.
TEST_F(frmUKPopupTextTest, ParseSwipeFieldsSplitsATrackOrReadsByPosition) {
    frmUKPopup& f = Popup();
    struct Row {
        const char* id;
        std::string raw;
        const char* expiryBefore;
        const char* pan;
        const char* expiry;
    } rows[] = {
        {"track with end sentinel and CR", "  ;4111111111111=25121010000?\r", "", "4111111111111", "2512"},
        {"track without CR", ";5412345678901234=2706101?", "", "5412345678901234", "2706"},
        {"no sentinel, expiry 0000 kept", "41111111111111112512", "0000", "", "0000"},
        {"no sentinel, expiry text kept", "41111111111111112512", "1299", "", "1299"},
        {"no sentinel, empty expiry read by position", "41111111111111112512", "", "4111111111111111", "2512"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // Emptied for each row, so that an empty card number shows that the parser wrote nothing.
        f.txtPAN.Text("");
        f.txtExpiry.Text(row.expiryBefore);
        f.txtRaw.Text(row.raw);
        f.ParseSwipeFields();
        EXPECT_EQ(f.txtPAN.Text(), row.pan);
        EXPECT_EQ(f.txtExpiry.Text(), row.expiry);
    }
    f.txtRaw.Text(";4111111111111=25121010000?\r");
    f.ParseSwipeFields();
    EXPECT_EQ(f.mstrCardNumber, "4111111111111");
    EXPECT_EQ(f.mstrExpiryDate, "2512");
    // The parts are kept without sentinels, blanks or the closing CR, in track order.
    EXPECT_EQ(f.marrTrackParts, (std::vector<std::string>{"4111111111111", "25121010000"}));
}

TEST_F(frmUKPopupTextTest, AppendTerminalTextFiltersLikeATerminal) {
    frmUKPopup& f = Popup();
    struct Row {
        const char* id;
        std::string before;
        std::string text;
        std::string after;
        std::string filtered;
    } rows[] = {
        {"plain append", "AB", "CD", "ABCD", "CD"},
        {"backspace at the start replaces the last character", "ABC", "\bX", "ABX", "X"},
        {"backspace further in takes the character before", "A", "BC\bD", "ABD", "BD"},
        {"line feeds dropped, CR gets one", "", "1\n\r2\r\n3", "1\r\n2\r\n3", "1\r\n2\r\n3"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        f.txtDebug.Text(row.before);
        // The text is passed by reference and comes back filtered, so each row works on a copy and
        // checks it as well as the box.
        std::string text = row.text;
        f.AppendTerminalText(f.txtDebug, text);
        EXPECT_EQ(f.txtDebug.Text(), row.after);
        EXPECT_EQ(text, row.filtered);
        EXPECT_EQ(f.txtDebug.SelStart(), static_cast<int>(row.after.size()));
    }
}

TEST_F(frmUKPopupTextTest, AppendTerminalTextCutsALongBoxFirst) {
    frmUKPopup& f = Popup();
    // The first 4096 characters are a and the rest b, so the cut is visible: exactly the a block
    // must go, which leaves 16001 - 4096 = 11905 characters before the Z. One too many or too few
    // would show as a missing b or a leftover a.
    std::string long_text(4096, 'a');
    long_text += std::string(16001 - 4096, 'b');
    // 0 lifts the length limit, so that the box can hold the whole text.
    f.txtDebug.MaxLength(0);
    f.txtDebug.Text(long_text);
    std::string text = "Z";
    f.AppendTerminalText(f.txtDebug, text);
    EXPECT_EQ(f.txtDebug.Text(), std::string(11905, 'b') + "Z");
}

// A form of the add-in that notes whether the popup was still loaded when
// it was unloaded.
class OtherWindow : public forms::Form {
public:
    OtherWindow(frmUKPopup& popup) : forms::Form("frmTenderList"), popup_(popup) {}
    bool popupLoadedAtUnload = false;
    bool unloaded = false;

protected:
    void Form_Unload(int&) override {
        // The order of closing can only be seen from inside: once Unload_All_Forms returns, both
        // windows are gone. The cancel argument is left alone, so the unload goes ahead.
        unloaded = true;
        popupLoadedAtUnload = popup_.IsLoaded();
    }

private:
    // Only a reference, so the popup must outlive this window.
    frmUKPopup& popup_;
};

TEST_F(frmUKPopupTextTest, UnloadAllFormsClosesTheOthersFirstThenThePopup) {
    ShowPopup();
    auto other = std::make_shared<OtherWindow>(Popup());
    other->Initialize();
    other->Show();
    // Without a loaded second form there would be nothing to close first, and the order would not
    // be tested.
    ASSERT_TRUE(other->IsLoaded());
    Popup().Unload_All_Forms();
    EXPECT_TRUE(other->unloaded);
    EXPECT_TRUE(other->popupLoadedAtUnload) << "the popup went before the other form";
    EXPECT_FALSE(other->IsLoaded());
    EXPECT_FALSE(Popup().IsLoaded());
}

TEST_F(frmUKPopupTextTest, BothViewsHideTheLogoInSwipeOnlyAndSetTheirBoxes) {
    ShowPopup();
    frmUKPopup& f = Popup();
    const std::initializer_list<forms::TextBox*> boxes = {&f.txtPAN,    &f.txtExpiry,  &f.txtIssue,  &f.txtStart,
                                                          &f.txtVerify, &f.txtHouseNo, &f.txtCityPin};
    // Each pass draws both views in the same state, which shows that the logo depends on the state
    // and not on the view.
    for (enmState state : {Swipe, authorising, Manual}) {
        SCOPED_TRACE(static_cast<int>(state));
        m_State = state;
        // Started again in each pass, because Display_Manual stopped it at the end of the one
        // before.
        f.tmrWait.Enabled(true);
        f.Display_Normal();
        EXPECT_EQ(f.imgLogo.Visible(), state != Swipe);
        for (forms::TextBox* box : boxes) EXPECT_FALSE(box->Visible()) << box->Name();
        EXPECT_EQ(f.prbProgress.Width(), 5325);
        EXPECT_TRUE(f.tmrWait.Enabled()) << "the result view leaves the wait timer alone";
        f.Display_Manual();
        EXPECT_EQ(f.imgLogo.Visible(), state != Swipe);
        for (forms::TextBox* box : boxes) {
            EXPECT_TRUE(box->Visible()) << box->Name();
            // The three security boxes may be open or closed here, as that depends on the customer
            // choice; the other four must be open in every state.
            EXPECT_TRUE(box->Enabled() || box == &f.txtVerify || box == &f.txtHouseNo || box == &f.txtCityPin)
                << box->Name();
        }
        EXPECT_FALSE(f.tmrWait.Enabled());
        const char* captions[] = {"Card Type", "Card Number", "Expiry Date(MMYY)", "Issue Number", "Start Date (MMYY)"};
        for (int i = 0; i <= 4; ++i) EXPECT_EQ(f.lblinfo[i].Caption(), captions[i]);
        EXPECT_EQ(f.lblinfo[11].Caption(), "Security Code (CV2)");
        EXPECT_EQ(f.lblinfo[12].Caption(), "House Number");
    }
}

} // namespace
} // namespace vx::eft::testing
