// frmUKPopupLayouts.cpp - the UK popup's redraw: Form_Resize draws the
// layout of m_State by re-arranging the window's one set of controls, on top
// of one of the two base views (the result view Display_Normal and the
// card-entry view Display_Manual), and the small control procedures around
// them.
//
// Captions pass through the translation table; texts written into boxes and
// trace lines do not. Positions are twips inside fraCover. A layout that does
// not mention a control leaves it as the previous one left it; drawing a
// layout again gives the same screen. Only the focus moves of Swipe, Manual
// and Complete ignore failures; every other failure goes to the caller.
#include "eft/shared/MessageBoxes.h"
#include "eft/data/modSessionStartup.h"
#include "eft/south_africa/clsSADrovanExch.h"
#include "eft/uk_screen/frmUKPopup.h"
#include "platform/vb/Format.h"
#include "platform/vb/Strings.h"
#include "platform/vb/Variant.h"

#include <cmath>

namespace vx::eft {

namespace {

// With the high bit set, the platform reads a colour as an index into the user's system colours,
// not as an RGB value. The cast keeps that bit pattern in a signed 32-bit number.
constexpr std::int32_t kWindowColour = static_cast<std::int32_t>(0x80000005u);
constexpr std::int32_t kButtonFace = static_cast<std::int32_t>(0x8000000Fu);
constexpr int kRightJustify = 1;

// A twips position computed in floating point, as the platform stores it.
int Twips(double value) { return static_cast<int>(vb::CLng(vb::Variant(value))); }

// Draw_Authorising looks up the card scheme in these modes.
bool IsFileOrSocketMode(std::int32_t mode) {
    return mode == cActivateSelvaneFile || mode == cActivateSelvaneSocket || mode == cActivateSelvaneKittock;
}

// Form_Resize sends a completed swipe from the manual layout in these modes, and in
// cActivateSelvaneFile, which it tests separately.
bool IsLinkOrTerminalMode(std::int32_t mode) {
    return mode == cActivateSelvanePortwayfile || mode == cActivateSelvanePortwaysocket ||
           mode == cActivateSelvanePellam;
}

// A reader's text holds a card number: a track that begins with the start
// sentinel has come to its end sentinel, and the card number before "=" (or
// before the end sentinel) is not empty.
bool SwipeHoldsCard(const std::string& raw) {
    // With ";" and "?" as sentinels, ";4929=2512?" holds a card because "4929" is left before "=".
    // ";4929=25" does not, as its end sentinel is missing, and neither does ";=2512?", whose card
    // number is empty.
    std::string text = vb::Trim(raw);
    const std::string& start = gCardAuth.StartSentinel;
    const std::string& end = gCardAuth.EndSentinel;
    if (!start.empty() && text.rfind(start, 0) == 0) {
        // The search starts behind the start sentinel, so a start sentinel is not taken for the
        // end when both are the same text. With an empty end sentinel, a track that begins with
        // the start sentinel never counts as complete.
        if (end.empty() || text.find(end, start.size()) == std::string::npos) return false;
        text.erase(0, start.size());
    }
    // Text without either separator gives npos, and substr then returns the whole of it: a bare
    // "4929" counts as a card number.
    const std::size_t stop = end.empty() ? text.find('=') : text.find_first_of("=" + end.substr(0, 1));
    return !text.substr(0, stop).empty();
}

} // namespace

// --- Redraw dispatch ------------------------------------------------------------

void frmUKPopup::Form_Resize() {
    const std::int32_t mode = Mode();
    switch (m_State) {
        case Ready: Draw_Ready(); break;
        case Swipe: Draw_Swipe(); break;
        case Manual: {
            // A swipe that arrived while the manual layout was up starts the
            // request at once.
            auto sendWhenSwiped = [this] {
                // A dropped swipe leaves txtRaw empty, so the test below then takes its other
                // branch and does not send.
                if (!vb::Trim(txtRaw.Text()).empty() && !SwipeHoldsCard(txtRaw.Text())) {
                    // A swipe that never reached its end sentinel, or holds
                    // no card number, would send a request without a card:
                    // it is dropped and the card is keyed.
                    Trace("------------ Form_Resize Manual: incomplete swipe dropped -------------");
                    txtRaw.Text("");
                    // In NotStarted, txtPAN_KeyPress adds nothing more to txtRaw until the next
                    // start sentinel arrives, so the rest of a broken track cannot collect there.
                    gCardReadState = NotStarted;
                }
                if (!vb::Trim(txtRaw.Text()).empty()) {
                    // The swipe is the card of the request, as the wait loop
                    // sends a track the reader completed.
                    gCardReadState = DataRead;
                    // A track that is already stored, for instance by txtPAN_KeyPress at the end
                    // sentinel, is kept.
                    if (gstrTrackData.empty()) gstrTrackData = txtRaw.Text();
                    // The state changes before the nested Form_Resize, which would otherwise enter
                    // the Manual case again. The test at the end of this case also relies on it.
                    m_State = authorising;
                    Tessel_Request();
                    // Display_Normal makes lblinfo[7] visible without writing its caption, so this
                    // text survives the redraw that follows.
                    lblinfo[7].Caption(Tr("Request Sent"));
                    Form_Resize();
                    // Reset after the redraw, which is where Draw_Authorising enables tmrWait.
                    gintWaitTicks = 0;
                } else if (!gblnCardSwiped) {
                    Draw_Manual();
                }
            };
            // This mode is not one of the link or terminal modes, so at most one of the two blocks
            // calls sendWhenSwiped. In the remaining modes a captured swipe is not sent from here.
            if (mode == cActivateSelvaneFile) {
                Trace("------------gLocalSettings.gintProgramActivateValue = cActivateSelvaneFile Manual      "
                      "-------------");
                sendWhenSwiped();
            }
            if (IsLinkOrTerminalMode(mode)) {
                Trace("-------------In Form_Resize for  SelvanePortwaysocket/ selvanePortwayFile  coming state, "
                      "m_State =" +
                      std::to_string(static_cast<int>(m_State)));
                sendWhenSwiped();
            }
            // Once a request went out the authorising layout stands: drawn
            // over by the manual one it would stop the wait and leave OK to
            // a state with no way out.
            if (!gblnCardSwiped && m_State == Manual) Draw_Manual();
            break;
        }
        case authorising:
            // A swiped card settles that the customer is present. The options stay locked through
            // the redraw, because Display_Normal changes their visibility but not whether they are
            // enabled.
            if (gblnCardSwiped && !NotPresent()) {
                optCustomer[0].Value(true);
                optCustomer[1].Value(false);
                Disable_Customer_Options();
            }
            Draw_Authorising();
            break;
        case Signature: Draw_Signature(); break;
        case Referral: Draw_Referral(); break;
        case ReferralAuthorising: Draw_ReferralAuthorising(); break;
        case Finalising: Draw_Finalising(); break;
        case Complete: Draw_Complete(); break;
        case CPCNP:
            // In other modes this state leaves the screen as it stands.
            if (IsLinkOrTerminalMode(mode)) Draw_CPCNP();
            break;
        default: break;
    }
}

// --- Layouts up to authorisation ------------------------------------------------------

void frmUKPopup::Draw_Ready() {
    const std::int32_t mode = Mode();
    // The cancel runs before any control is touched, so the Ready layout is laid over whatever the
    // cancel leaves on the screen. mblnCancelPressed keeps a cancel already made from being
    // repeated by a redraw.
    if (mode == cActivateSelvanePortwaysocket && !mblnLinkDataReceived && mintLinkConnected == 1 &&
        !mblnCancelPressed) {
        // A link transaction left open is cancelled.
        cmdCancel_Click();
    }
    if (mode == cActivateSelvanePellam && !mblnLinkDataReceived && mintLinkConnected == 1) {
        Trace("------------ Draw_Ready-  gLocalSettings.gintProgramActivateValue = cActivateSelvanePellam    "
              "-------------");
        if (!mblnCancelPressed) cmdCancel_Click();
    }
    lblinfo[10].Visible(true);
    lblinfo[11].Visible(true);
    lblinfo[11].Enabled(true);
    lblinfo[11].Caption(Tr("Security Code (CV2)"));
    // Neither base view touches lblinfo[15], so the gratuity amount that Draw_Complete shows there
    // has to be hidden here. Draw_Complete sets the position again but not the alignment, which
    // comes from this layout.
    lblinfo[15].Left(3600);
    lblinfo[15].Top(2400);
    lblinfo[15].Visible(false);
    lblinfo[15].Alignment(kRightJustify);
    Display_Manual();
    Clear_Text_Label();
    // These must follow Display_Manual, which enables both buttons and all seven entry boxes.
    cmdok.Enabled(false);
    cmdCancel.Enabled(false);
    tmrWait.Enabled(false);
    txtPAN.Enabled(false);
    txtExpiry.Enabled(false);
    txtIssue.Enabled(false);
    txtStart.Enabled(false);
}

void frmUKPopup::Draw_Swipe() {
    Trace("------------  Draw_Swipe    -------------");
    // Display_Normal shows its captions and sets lblinfo[2] to "Amount" with a width of 1500. The
    // loop then hides them, and lblinfo[2] is reused as the card prompt, so its new place, width
    // and text have to come afterwards.
    Display_Normal();
    for (int i = 0; i <= 14; ++i) lblinfo[i].Visible(false);
    lblCNP.Visible(false);
    Hide_Customer_Options();
    lblinfo[2].Left(2600);
    lblinfo[2].Width(2000);
    lblinfo[2].Caption(Tr("Please Insert/Swipe Card...."));
    lblinfo[2].Enabled(true);
    lblinfo[2].Visible(true);
    prbProgress.Min(0);
    prbProgress.Max(100);
    prbProgress.Value(0);
    prbProgress.Height(555);
    prbProgress.Width(5325);
    // Centres the bar in the frame, 75 twips below the exact middle. A frame 9325 wide and 6555
    // high puts it at 2000 from the left and 3075 from the top.
    prbProgress.Left(Twips((fraCover.Width() - 5325.0) / 2));
    prbProgress.Top(Twips((fraCover.Height() - 555.0) / 2 + 75));
    prbProgress.Visible(true);
    lblinfo[10].Visible(true);
    // Display_Normal does not set the button captions, so each layout built on it writes its own.
    // Without that, "Manual" would stay on the OK button after this state.
    cmdok.Caption(Tr("&Manual"));
    cmdCancel.Caption(Tr("&Cancel"));
    cmdok.Enabled(true);
    cmdCancel.Enabled(true);
    tmrWait.Enabled(true);
    FocusWhenUsable(cmdok);
    Trace("------------ End Draw_Swipe     -------------");
}

void frmUKPopup::Draw_Manual() {
    Display_Manual();
    try {
        // Display_Manual locks the customer options when gstrMotsValue is "True". With nothing to
        // choose there, entry starts at the card number.
        if (optCustomer[1].Enabled()) {
            optCustomer[1].SetFocus();
        } else {
            FocusWhenUsable(txtPAN);
        }
    } catch (const vb::VbError&) {
        // A focus move that fails leaves the focus where it is.
    }
}

void frmUKPopup::Draw_CPCNP() {
    Display_Manual();
    // Display_Manual has just enabled the boxes, so the order matters: this layout asks for the
    // customer option alone and takes no card data.
    Disable_All_TextBoxes();
    for (int i : {0, 1, 2, 3, 4, 11, 12, 13}) lblinfo[i].Enabled(false);
    // When the options are locked, the choice already made stands and the focus is not moved.
    if (optCustomer[0].Enabled() && optCustomer[0].Visible()) {
        optCustomer[0].Value(true);
        if (cmdok.Enabled() && cmdok.Visible()) cmdok.SetFocus();
    }
}

void frmUKPopup::Draw_Authorising() {
    const std::int32_t mode = Mode();
    Trace("------------  Draw_Authorising    -------------");
    Display_Normal();
    // The option shown follows NotPresent() and is then locked, so the choice cannot change while
    // the request is running.
    if (NotPresent()) {
        optCustomer[1].Value(true);
    } else {
        optCustomer[0].Value(true);
    }
    Disable_Customer_Options();
    cmdok.Caption(Tr("&OK"));
    cmdCancel.Caption(Tr("&Cancel"));
    // Display_Normal leaves both buttons enabled, so a mode without a case here keeps OK and
    // Cancel usable. In cActivateSelvanePellam, Cancel stays available just when the customer is
    // not present.
    switch (mode) {
        case cActivateSelvaneFile:
        case cActivateSelvaneSocket:
        case cActivateSelvanePortwayfile:
        case cActivateSelvanePortwaysocket:
            cmdok.Enabled(false);
            cmdCancel.Enabled(true);
            break;
        case cActivateSelvanePellam:
            cmdok.Enabled(false);
            if (!NotPresent()) cmdCancel.Enabled(false);
            break;
        default: break;
    }
    if (IsFileOrSocketMode(mode)) {
        auto exchange = vb::MakeObject<clsSADrovanExch>();
        // Each redraw in these modes replaces the global object. It is stored before the lookup,
        // so it is set even when the lookup fails.
        gobjDrovanExch = vb::ObjectRef(exchange);
        // A card-range file that is missing or unreadable gives an empty
        // scheme, so the wait below still starts.
        std::string scheme;
        try {
            scheme = exchange->GetCardDetails(txtPAN.Text());
        } catch (const vb::VbError& e) {
            Trace("------------  Draw_Authorising card scheme lookup failed: " + e.Description() + " -------------");
        }
        lblinfo[5].Caption(scheme);
        lblinfo[5].Visible(true);
    }
    // For a customer who is not present in this mode the timer is not started here, and
    // Draw_Finalising makes the same exception. Display_Normal does not stop the timer, so it
    // keeps the state it had.
    if (mode == cActivateSelvanePellam && NotPresent()) return;
    tmrWait.Enabled(true);
}

// --- Layouts after the answer -----------------------------------------------------------

void frmUKPopup::Draw_Signature() {
    Display_Normal();
    lblinfo[4].Left(1800);
    // Draw_ReferralAuthorising moves txtStart to 5000, and neither base view moves it back.
    txtStart.Left(3600);
    txtIssue.Text("");
    txtIssue.MaxLength(10);
    cmdok.Caption(Tr("&Yes"));
    cmdCancel.Caption(Tr("&No"));
    lblinfo[8].Caption(Tr("Is Signature Correct?"));
    prbProgress.Enabled(false);
    prbProgress.Visible(false);
    // A refund takes no gratuity even when the prompt is switched on. The focus then goes straight
    // to the signature question's Yes button.
    if (!gCardAuth.PromptForGratuity || mblnRefund) {
        FocusWhenUsable(cmdok);
    } else {
        lblinfo[13].Visible(true);
        lblinfo[13].Enabled(true);
        lblinfo[13].Caption(Tr("Gratuity"));
        // The post-code box serves as the gratuity box in this state. Starting at "0.00" lets
        // Enter pass the numeric check in txtCityPin_Validate when no gratuity is given; an empty
        // box would be refused.
        txtCityPin.Text("0.00");
        txtCityPin.Enabled(true);
        txtCityPin.Visible(true);
        txtCityPin.BackColor(kWindowColour);
        // The platform raises an error when a hidden or disabled control is given the focus.
        // Display_Normal hides this box, so it has to be shown and enabled first.
        txtCityPin.SetFocus();
        lblinfo[10].Visible(false);
    }
    cmdok.Enabled(true);
    cmdCancel.Enabled(true);
}

void frmUKPopup::Draw_Referral() {
    Trace("------------ Draw_Referral  -------------");
    Display_Manual();
    // The entry boxes become a read-only display of the referral record. This must come after
    // Display_Manual, which enables them.
    Disable_All_TextBoxes();
    lblinfo[5].Visible(false);
    if (NotPresent() && Mode() == cActivateSelvanePellam) {
        lblinfo[0].Caption(Tr("Call Acquirer for Authorisation"));
    } else {
        lblinfo[0].Caption(Tr("Retain Card and Call Acquirer for Authorisation"));
    }
    lblinfo[11].Caption(Tr("Transaction Type"));
    lblinfo[12].Caption(Tr("Merchant ID"));
    lblinfo[13].Caption(Tr("Acquirer Phone No."));
    // Display_Manual greys these captions when the CV2 or address checks are off, but here they
    // name other data and have to be readable.
    for (int i : {11, 12, 13}) lblinfo[i].Enabled(true);
    // The referral captions are longer than the entry captions. Except for lblinfo[2], the base
    // views do not restore these widths; Draw_ReferralAuthorising sets its own.
    for (int i = 0; i <= 14; ++i) lblinfo[i].Width(3000);
    lblinfo[0].Width(4000);
    OutRecord& record = WorkingOutRecord();
    txtPAN.Text(record.Pan);
    txtExpiry.Text(record.Expiry);
    txtIssue.Text(record.Issue);
    txtStart.Text(record.Start);
    // The box holds the transaction type here instead of the security code.
    // Draw_ReferralAuthorising puts the limit back to 4.
    txtVerify.MaxLength(20);
    switch (gintTransactionKind) {
        case 1: txtVerify.Text("PURCHASE"); break;
        case 2: txtVerify.Text("REFUND"); break;
        case 4: txtVerify.Text("CASH ADVANCE"); break;
        case 5: txtVerify.Text("PURCHASE WITH CASHBACK"); break;
        default: break;
    }
    txtHouseNo.Text(record.Merchant);
    txtCityPin.Text(record.Referral);
    prbProgress.Visible(false);
    // Filling txtStart can run txtStart_Change, which in state Referral disables OK when the start
    // date is empty. Enabling OK after the texts are written undoes that; done earlier, a card
    // without a start date could leave OK disabled.
    cmdok.Enabled(true);
    FocusWhenUsable(cmdok);
    cmdCancel.Enabled(true);
    cmdok.Caption(Tr("&OK"));
    cmdCancel.Caption(Tr("&Cancel"));
    Trace("-----------------------------In Draw_Referral----------------------------");
}

void frmUKPopup::Draw_ReferralAuthorising() {
    Trace("------------  Draw_ReferralAuthorising    -------------");
    // This view also stops tmrWait, which stays off while the code is typed.
    Display_Manual();
    lblinfo[5].Visible(true);
    lblinfo[0].Caption(Tr("Card Scheme"));
    lblinfo[11].Caption(Tr("Security Code (CV2)"));
    lblinfo[12].Caption(Tr("House Number"));
    lblinfo[13].Caption(Tr("Post Code"));
    for (int i : {11, 12, 13}) lblinfo[i].Enabled(true);
    for (int i = 0; i <= 4; ++i) lblinfo[i].Width(1500);
    lblinfo[5].Width(3000);
    for (int i = 7; i <= 13; ++i) lblinfo[i].Width(3000);
    lblinfo[6].Width(1005);
    lblinfo[14].Width(1005);
    OutRecord& record = WorkingOutRecord();
    txtPAN.Text(record.Pan);
    txtExpiry.Text(record.Expiry);
    txtIssue.Text(record.Issue);
    txtIssue.Visible(true);
    txtStart.Text(record.Start);
    txtVerify.MaxLength(4);
    txtHouseNo.Text(mstrHouseNumber);
    txtCityPin.Text(mstrCityPin);
    prbProgress.Visible(false);
    // The screen is reduced to the code entry; the values above stay in the
    // hidden boxes.
    for (int i = 0; i <= 14; ++i) lblinfo[i].Visible(false);
    lblCNP.Visible(false);
    Hide_Customer_Options();
    lblinfo[4].Visible(true);
    lblinfo[4].Caption(Tr("Enter Auth Code"));
    // The caption is 1500 wide, so it ends at 4500 and leaves a gap of 500 before the box at 5000.
    lblinfo[4].Left(3000);
    txtStart.Left(5000);
    for (forms::TextBox* box : {&txtPAN, &txtExpiry, &txtIssue, &txtVerify, &txtHouseNo, &txtCityPin}) {
        box->Visible(false);
    }
    prbProgress.Visible(false);
    // The start-date box takes the authorisation code here, so the date just written from the
    // record is cleared. In this state txtStart_KeyPress discards no character, and
    // txtStart_LostFocus copies the typed code to mstrStartDate.
    txtStart.Text("");
    txtStart.Visible(true);
    txtStart.Enabled(true);
    txtStart.MaxLength(9);
    txtStart.SetFocus();
    txtStart.BackColor(kWindowColour);
    cmdok.Caption(Tr("&OK"));
    cmdCancel.Caption(Tr("&Cancel"));
    Trace("-----------------------------In Draw_ReferralAuthorising ----------------------------");
}

void frmUKPopup::Draw_Finalising() {
    Trace("------------   Draw_Finalising   -------------");
    Display_Normal();
    prbProgress.Min(0);
    prbProgress.Max(100);
    // Display_Normal resets the bar in state authorising alone, so the progress left from that
    // wait is cleared here.
    prbProgress.Value(0);
    prbProgress.Visible(true);
    lblinfo[8].Visible(true);
    cmdok.Caption(Tr("&OK"));
    cmdCancel.Caption(Tr("&Cancel"));
    // After a reversal the two status texts stay on the screen; otherwise they are blanked for the
    // new messages.
    if (!eft::gblnReversed) {
        lblinfo[7].Caption("");
        lblinfo[8].Caption("");
    }
    // Display_Normal enabled both buttons. Neither may be used while the transaction is being
    // finalised.
    cmdok.Enabled(false);
    cmdCancel.Enabled(false);
    if (!(Mode() == cActivateSelvanePellam && NotPresent())) tmrWait.Enabled(true);
    txtPAN.Enabled(false);
}

void frmUKPopup::Draw_Complete() {
    // Counts the section being drawn, so that msgError can report where a failure happened. After
    // a failure the function returns, and the focus, Cancel, the timer and the progress bar are
    // left as they were at that point.
    std::int32_t step = 1;
    try {
        Display_Normal();
        step = 2;
        lblinfo[10].Visible(false);
        lblinfo[11].Visible(true);
        lblinfo[11].Enabled(true);
        lblinfo[11].Caption(Tr("Gratuity"));
        step = 3;
        lblinfo[15].Left(3600);
        lblinfo[15].Top(2400);
        lblinfo[15].Visible(true);
        // The amount is shown without its sign: "-2.5" appears as 2.50. Text that cannot be
        // converted raises here and is reported as step 3.
        const double gratuity = std::fabs(vb::CDbl(vb::Variant(mstrGratuity)));
        lblinfo[15].Caption(vb::Format(vb::Variant(gratuity), "#######0.00"));
        step = 4;
        cmdok.Caption(Tr("&OK"));
        cmdCancel.Caption(Tr("&Cancel"));
        cmdok.Enabled(true);
    } catch (const vb::VbError& e) {
        msgError(e, "Draw_Complete in UKPopUp", step);
        return;
    }
    FocusWhenUsable(cmdok);
    cmdCancel.Enabled(false);
    tmrWait.Enabled(false);
    prbProgress.Enabled(false);
    prbProgress.Visible(false);
}

// --- Base views -----------------------------------------------------------------

namespace {

// The caption column both views share.
void PlaceCaptionColumn(frmUKPopup& f) {
    // Draw_Swipe and Draw_Referral widen this label, so both base views bring it back to the
    // normal width.
    f.lblinfo[2].Width(1500);
    // Rows are 360 apart: lblinfo[0] to [4] stand at 600, 960, 1320, 1680 and 2040. The next loop
    // carries on at 2400, 2760 and 3120, so a change to the spacing has to be made in both loops
    // and in Display_Normal's value column.
    for (int i = 0; i <= 4; ++i) {
        f.lblinfo[i].Left(1800);
        f.lblinfo[i].Top(600 + 360 * i);
    }
    for (int i = 11; i <= 13; ++i) {
        f.lblinfo[i].Left(1800);
        f.lblinfo[i].Top(2400 + 360 * (i - 11));
    }
    f.lblCNP.Left(1800);
}

} // namespace

// The result view shows captions with their values and hides every entry box. It ends with both
// buttons enabled, so a layout that needs one disabled has to do so after this call.
void frmUKPopup::Display_Normal() {
    PlaceCaptionColumn(*this);
    fraCover.Caption("");
    // The values stand beside the captions of rows 1 to 4. lblinfo[6], for example, is at 1320,
    // the row of the "Amount" caption.
    lblinfo[7].Move(3600, 960);
    lblinfo[6].Move(3600, 1320);
    lblinfo[14].Move(3600, 1680);
    lblinfo[8].Move(3600, 2040);
    for (int i = 0; i <= 4; ++i) lblinfo[i].Visible(true);
    lblCNP.Visible(true);
    Show_Customer_Options();
    lblinfo[0].Caption(Tr("Card Type"));
    lblinfo[1].Caption(Tr("Process Status"));
    lblinfo[2].Caption(Tr("Amount"));
    lblinfo[3].Caption(Tr("Cash Back"));
    lblinfo[4].Caption(Tr("Approval Code"));
    lblinfo[7].Visible(true);
    lblinfo[6].Alignment(kRightJustify);
    lblinfo[6].Visible(true);
    lblinfo[14].Alignment(kRightJustify);
    lblinfo[14].Visible(true);
    lblinfo[8].Visible(true);
    lblinfo[13].Visible(false);
    for (forms::TextBox* box : {&txtPAN, &txtExpiry, &txtIssue, &txtStart, &txtVerify, &txtHouseNo, &txtCityPin}) {
        box->Visible(false);
    }
    // The other three boxes are hidden but keep their enabled state, so a layout that shows one
    // again has to set it.
    for (forms::TextBox* box : {&txtPAN, &txtExpiry, &txtIssue, &txtStart}) box->Enabled(false);
    prbProgress.Min(0);
    prbProgress.Max(100);
    // Draw_Swipe makes the bar 555 high, so the height is set again here.
    prbProgress.Height(400);
    prbProgress.Width(5325);
    const double frameHeight = fraCover.Height();
    prbProgress.Left(Twips((fraCover.Width() - 5325.0) / 2));
    // Centred in the lower half of the frame, 100 lower.
    prbProgress.Top(Twips(frameHeight / 2 + (frameHeight / 2 - 400) / 2 + 100));
    // In other states a redraw keeps the progress already reached.
    if (m_State == authorising) prbProgress.Value(0);
    prbProgress.Visible(true);
    lblinfo[10].Visible(true);
    lblinfo[11].Visible(false);
    lblinfo[12].Visible(false);
    imgLogo.Visible(m_State != Swipe);
    cmdok.Visible(true);
    cmdok.Enabled(true);
    cmdCancel.Visible(true);
    cmdCancel.Enabled(true);
    Trace("-------------In Display_Normal  m_state=" + std::to_string(static_cast<int>(m_State)));
}

// The card-entry view first shows and enables everything, then switches off the checks that do not
// apply. It stops tmrWait, and no layout built on it starts the timer again.
void frmUKPopup::Display_Manual() {
    fraCover.Caption("");
    lblinfo[2].Width(1500);
    imgLogo.Visible(m_State != Swipe);
    prbProgress.Enabled(false);
    prbProgress.Visible(false);
    PlaceCaptionColumn(*this);
    for (int i : {5, 0, 1, 2, 3, 4, 11, 12, 13}) lblinfo[i].Visible(true);
    lblinfo[0].Caption(Tr("Card Type"));
    lblinfo[1].Caption(Tr("Card Number"));
    lblinfo[2].Caption(Tr("Expiry Date(MMYY)"));
    lblinfo[3].Caption(Tr("Issue Number"));
    lblinfo[4].Caption(Tr("Start Date (MMYY)"));
    lblinfo[11].Caption(Tr("Security Code (CV2)"));
    lblinfo[12].Caption(Tr("House Number"));
    lblinfo[13].Caption(Tr("Post Code"));
    for (int i : {7, 8, 9, 10, 6, 14}) lblinfo[i].Visible(false);
    const std::initializer_list<forms::TextBox*> boxes = {&txtPAN,    &txtExpiry,  &txtIssue,  &txtStart,
                                                          &txtVerify, &txtHouseNo, &txtCityPin};
    for (forms::TextBox* box : boxes) box->Visible(true);
    for (forms::TextBox* box : boxes) box->Enabled(true);
    if (gstrMotsValue == "True") {
        optCustomer[1].Value(true);
        Disable_Customer_Options();
        // A negative amount is a refund; in cActivateSelvanePellam it switches the security-code
        // and address checks off. An amount of -5.00 gives 0 there but -1, the platform's True, in
        // any other mode.
        const bool refundOnTerminal = eft::gcurrAmount < vb::Currency() && Mode() == cActivateSelvanePellam;
        m_IsAVSCV2value = refundOnTerminal ? 0 : -1;
    } else {
        lblCNP.Visible(true);
        Show_Customer_Options();
    }
    // In the branch above that leaves the customer options open, m_IsAVSCV2value is not assigned,
    // so its earlier value decides here. txtStart_KeyPress and txtVerify_KeyPress test the same
    // flag with the same settings, so that Enter does not move to a disabled box.
    const bool checks = m_IsAVSCV2value != 0;
    const bool cv2 = gstrCV2Value == "True" && checks;
    lblinfo[11].Enabled(cv2);
    txtVerify.Enabled(cv2);
    txtVerify.BackColor(cv2 ? kWindowColour : kButtonFace);
    const bool avs = gstrAVSValue == "True" && checks;
    lblinfo[12].Enabled(avs);
    lblinfo[13].Enabled(avs);
    txtHouseNo.Enabled(avs);
    txtCityPin.Enabled(avs);
    txtHouseNo.BackColor(avs ? kWindowColour : kButtonFace);
    txtCityPin.BackColor(avs ? kWindowColour : kButtonFace);
    lblinfo[10].Left(m_State == Referral ? 2160 : 3480);
    cmdok.Visible(true);
    cmdok.Enabled(true);
    cmdCancel.Visible(true);
    cmdCancel.Enabled(true);
    cmdok.Caption(Tr("&OK"));
    cmdCancel.Caption(Tr("&Cancel"));
    tmrWait.Enabled(false);
    Trace(" --------------- In Display_Manual m_state=" + std::to_string(static_cast<int>(m_State)));
}

void frmUKPopup::Clear_Text_Label() {
    // Form_Resize treats text in txtRaw as a swipe to send once the manual layout is up, so an old
    // track must not remain there. The security-code, house and post-code boxes keep their text.
    for (forms::TextBox* box : {&txtPAN, &txtExpiry, &txtIssue, &txtStart, &txtRaw}) box->Text("");
    for (int i = 5; i <= 9; ++i) lblinfo[i].Caption("");
}

// Boxes are found by their kind, so one added to the window later is included, as is the track box
// txtRaw.
void frmUKPopup::Enable_All_TextBoxes() {
    for (forms::Control* c : Controls()) {
        if (c->Kind() != "TextBox") continue;
        c->Enabled(true);
        c->BackColor(kWindowColour);
    }
}

void frmUKPopup::Disable_All_TextBoxes() {
    for (forms::Control* c : Controls()) {
        if (c->Kind() != "TextBox") continue;
        // The colour does not follow the enabled state by itself, so the two are set together.
        c->Enabled(false);
        c->BackColor(kButtonFace);
    }
}

// This changes visibility alone: options locked by Disable_Customer_Options can be seen again but
// not chosen.
void frmUKPopup::Show_Customer_Options() {
    optCustomer[0].Visible(true);
    optCustomer[1].Visible(true);
}

void frmUKPopup::Hide_Customer_Options() {
    optCustomer[0].Visible(false);
    optCustomer[1].Visible(false);
}

void frmUKPopup::Disable_Customer_Options() {
    optCustomer[0].Enabled(false);
    optCustomer[1].Enabled(false);
}

void frmUKPopup::Enable_Info_Labels() {
    for (int i : {0, 1, 2, 3, 4, 11, 13, 12}) lblinfo[i].Enabled(true);
}

} // namespace vx::eft
