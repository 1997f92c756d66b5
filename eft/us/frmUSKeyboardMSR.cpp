// frmUSKeyboardMSR.cpp - the keyboard card-capture window (see
// frmUSKeyboardMSR.h).
#include "eft/us/frmUSKeyboardMSR.h"

#include <cmath>
#include <initializer_list>

#include "eft/data/modSessionStartup.h"
#include "eft/session/PopupShared.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/shared/SessionObjects.h"
#include "eft/us/clsPCChargeExch.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/MessageQueue.h"
#include "platform/forms/MsgBox.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Format.h"
#include "platform/vb/Strings.h"
#include "platform/vb/Variant.h"

namespace vx::eft {

namespace {

using vb::Variant;

// The activation value compared in SouthAfrican(). It switches on the gift-card choice, the card
// scheme lookup and the two-digit expiry year, and greys the address and ZIP boxes.
constexpr std::int32_t kProgramSouthAfrica = 11;
// A Windows system colour: the high bit marks a system colour index rather than an RGB value. The
// literal does not fit a signed 32-bit integer, hence the cast.
constexpr std::int32_t kButtonFace = static_cast<std::int32_t>(0x8000000F);

// Without a translator the text comes back unchanged, so callers need no check of their own.
std::string Tr(const std::string& text) { return gobjTranslate ? gobjTranslate->TranslateString(text) : text; }

// As Tr, with the text's trailing blanks kept (the table gives an
// untranslated text back without them).
std::string TrLabel(const std::string& text) {
    std::string translated = Tr(text);
    // For "Time Left: " the size is 11 and the last non-blank stands at 9, so blanks is 1. A text
    // of blanks alone also works: npos wraps round and the count equals the whole size. An empty
    // text gives 0.
    const std::size_t blanks = text.size() - text.find_last_not_of(' ') - 1;
    if (blanks > 0 && (translated.empty() || translated.back() != ' ')) translated.append(blanks, ' ');
    return translated;
}

// Lines are dropped when no log object exists; tracing must not stop a card capture.
void Trace(const std::string& line) {
    if (gobjLog) gobjLog->AppendNL(line);
}

std::string Flag(bool value) { return value ? "True" : "False"; }

// The numeric value of a text as Val reads it (0 for none).
double NumberOf(const std::string& text) { return vb::Val(text); }

} // namespace

frmUSKeyboardMSR::frmUSKeyboardMSR() : forms::Form("frmUSKeyboardMSR") {}

// Asked at each use rather than stored, so the load, layout, validation and OK steps follow the
// current setting.
bool frmUSKeyboardMSR::SouthAfrican() const {
    return gLocalSettings.gintProgramActivateValue == kProgramSouthAfrica;
}

// In Visual Basic forms, focusing a hidden or disabled control is an error. GetTrackInfo runs
// LayOut before the window is shown, so the focus request is simply skipped then.
void frmUSKeyboardMSR::FocusIfReachable(forms::Control& control) {
    if (IsLoaded() && Visible() && control.CanTakeFocus()) control.SetFocus();
}

// Builds the controls once in their neutral state. What depends on the program or on the step is
// set later: Form_Load decides on the gift-card options, LayOut on the frames, button captions and
// timer.
void frmUSKeyboardMSR::Design() {
    Caption("Keyboard MSR");
    Width(6600);
    Height(5400);
    struct Field {
        forms::Label& label;
        forms::TextBox& box;
        const char* caption;
        int maxLength;
    };

    fraAutomatic.Caption("Automatic");
    fraAutomatic.Move(120, 120, 6255, 4215);
    lblSwipe.Caption("Please Swipe Card ...");
    lblSwipe.Move(240, 600, 5900, 375);
    prbProgress.Move(240, 1200, 5900, 375);
    lblTimeLeft.Caption("Time Left: 00:00 Minute(s)");
    lblTimeLeft.Move(240, 1800, 5900, 375);
    // The three frames lie on one spot; each holds its screen's controls, so
    // only the visible frame's show.
    for (forms::Control* c : std::initializer_list<forms::Control*>{&lblSwipe, &prbProgress, &lblTimeLeft})
        c->Container(&fraAutomatic);

    fraManual.Caption("Manual");
    fraManual.Move(120, 120, 6255, 4215);
    optCrDr.Caption("C&redit/Debit");
    optCrDr.Move(240, 300, 2000, 255);
    optCrDr.Value(true);
    OptGC.Caption("&Gift Card");
    OptGC.Move(2400, 300, 2000, 255);
    // The array order is both the row order and the tab order. Each entry refers to the member
    // controls themselves, so the loop below changes the real labels and boxes.
    const Field manual[] = {{lblPAN, txtPAN, "Card Number", 20},
                            {lblExpiryMonth, txtExpiryMonth, "Expiry Month (MM)", 2},
                            {lblExpiryYear, txtExpiryYear, "Expiry Year(YYYY)", 4},
                            {lblAddress, txtAddress, "Address", 20},
                            {lblZIPCode, txtZIPCode, "ZIP Code", 9},
                            {lblCVV, txtCVV, "Card Verification Value", 4},
                            {lblCardScheme, txtCardScheme, "Card Scheme", 20},
                            {lblAuthCode, txtAuthCode, "Autorisation Code", 32}};
    int top = 660;
    // Runs on past the loop: the eight boxes take 0 to 7, then OK takes 8 and Cancel 9. A box
    // added to the table moves the buttons along by itself.
    int tab = 0;
    for (const Field& f : manual) {
        f.label.Caption(f.caption);
        f.label.Move(240, top, 2400, 255);
        f.box.Text("");
        f.box.MaxLength(f.maxLength);
        f.box.Move(2760, top, 3200, 315);
        f.box.TabIndex(tab++);
        f.label.Container(&fraManual);
        f.box.Container(&fraManual);
        top += 400;
    }
    txtCardScheme.Enabled(false);
    txtCardScheme.BackColor(kButtonFace);
    txtAuthCode.Visible(false);
    lblAuthCode.Visible(false);
    // top has moved on by eight rows of 400 from 660, so this line sits at 3860, just below the
    // last box. It stays hidden until LayOut shows it for the South African manual screen.
    lblReaderMsgCaption.Caption("Reader Message ");
    lblReaderMsgCaption.Move(240, top, 2400, 255);
    lblReaderMsgCaption.Visible(false);
    lblReaderMsg.Caption("");
    lblReaderMsg.Move(2760, top, 3200, 255);
    lblReaderMsg.Visible(false);
    for (forms::Control* c : std::initializer_list<forms::Control*>{&optCrDr, &OptGC, &lblReaderMsgCaption, &lblReaderMsg})
        c->Container(&fraManual);

    fraVoidRefund.Caption("Refund / Void / Void Refund Transaction");
    fraVoidRefund.Move(120, 120, 6255, 4215);
    lblOrgHeading.Caption("Original Transaction Informatiom");
    lblOrgHeading.Move(240, 300, 5900, 255);
    const Field original[] = {{lblOrgAuthorisationCode, txtOrgAuthorisationCode, "Authorization Number", 20},
                              {lblOrgAmount, txtOrgAmount, "Amount", 20},
                              {lblOrgAccountNumber, txtOrgAccountNumber, "Credit Card Number", 100},
                              {lblOrgExpiryDate, txtOrgExpiryDate, "Expiry Date (MMYY)", 100}};
    top = 700;
    for (const Field& f : original) {
        f.label.Caption(f.caption);
        f.label.Move(240, top, 2400, 255);
        f.box.Text("");
        f.box.MaxLength(f.maxLength);
        // The original payment is for display only. GetTrackInfo fills these boxes, and
        // CheckOriginalCard may replace the card number and expiry date.
        f.box.Locked(true);
        f.box.Move(2760, top, 3200, 315);
        f.label.Container(&fraVoidRefund);
        f.box.Container(&fraVoidRefund);
        top += 420;
    }
    lblOrgTransactionDate.Caption("Transaction Date");
    lblOrgTransactionDate.Move(240, top, 2400, 255);
    dtpOrgTransactionDate.Move(2760, top, 3200, 315);
    dtpOrgTransactionDate.Enabled(false);
    cmdSwipe.Caption("&Swipe");
    cmdSwipe.Move(2760, top + 480, 1400, 375);
    cmdManual.Caption("&Manual");
    cmdManual.Move(4400, top + 480, 1400, 375);
    for (forms::Control* c : std::initializer_list<forms::Control*>{&lblOrgHeading, &lblOrgTransactionDate,
                                                                     &dtpOrgTransactionDate, &cmdSwipe, &cmdManual})
        c->Container(&fraVoidRefund);
    cmdSwipe.Click = [this] { cmdSwipe_Click(); };
    cmdManual.Click = [this] { cmdManual_Click(); };

    // Never shown: these boxes carry the swiped card's number and expiry date from ShowCardData to
    // CheckOriginalCard.
    txtRawTrack1.Visible(false);
    txtRawTrack2.Visible(false);

    cmdok.Caption("&OK");
    cmdok.Move(3840, 4500, 1200, 375);
    cmdok.TabIndex(tab++);
    cmdCancel.Caption("&Cancel");
    cmdCancel.Move(5160, 4500, 1200, 375);
    cmdCancel.TabIndex(tab++);
    cmdok.Click = [this] { cmdok_Click(); };
    cmdCancel.Click = [this] { cmdCancel_Click(); };
    // A space from the reader must not press the button that has the focus.
    cmdok.KeyUp = [](int& KeyCode, int) {
        if (KeyCode == forms::vbKeySpace) KeyCode = 0;
    };
    // On the swipe screen this button has the focus, so the reader's keystrokes arrive here. Each
    // goes to Feed and is then set to 0 so that the button does not act on it. In other states the
    // key passes untouched.
    cmdok.KeyPress = [this](int& KeyAscii) {
        if (m_State != Swipe) return;
        if (Feed(KeyAscii)) ShowCardData();
        KeyAscii = 0;
    };
    // The manual box accepts a swipe as well as typing. Until a track is complete each key goes
    // both into the box and through Feed; once the record is processed, keys are plain typing
    // again.
    txtPAN.KeyPress = [this](int& KeyAscii) {
        if (!m_objTrackData || m_objTrackData->TracksProcessed) return;
        const int key = KeyAscii;
        const bool read = Feed(key);
        if (m_objTrackData->TracksProcessed) {
            // The key that completed a track is not typed.
            KeyAscii = 0;
            if (read) ShowCardData();
            return;
        }
        // Ctrl+C: a typed card number cannot be copied.
        if (key == 3) {
            forms::Clipboard::Clear();
            KeyAscii = 0;
        }
    };
    txtPAN.Change = [this] { txtPAN_Change(); };
    txtPAN.Validate = [this](int&) { txtPAN_Validate(); };

    tmrWait.Enabled(false);
    // One tick a second, so gintTimerCount can be compared directly with the time-out in seconds.
    tmrWait.Interval(1000);
    tmrWait.Tick = [this] { tmrWait_Timer(); };
}

// Resets what an earlier use of the window left behind. GetTrackInfo assigns the record before
// calling Load, so the reset reaches the new record.
void frmUSKeyboardMSR::Form_Load() {
    try {
        KeyPreview(true);
        if (m_objTrackData) m_objTrackData->CardReadState = 0;
        mblnGiftCard = false;
        mblnResult = false;
        std::string tenderType;
        if (gobjDrovanExch) {
            try {
                tenderType = vb::CStr(com::Get(gobjDrovanExch, "intTenderType"));
            } catch (const vb::VbError&) {
                // An exchange without a tender type logs none.
            }
        }
        // The gift-card flags belong to the South-African popup, which is
        // not part of this add-in build: they read False here.
        Trace("---------------------- blnGC=" + Flag(false) + " blnChkBalance=" + Flag(false) +
              " blnNotAllowedForGC=" + Flag(false) + " gobjDrovanExch.intTenderType =" + tenderType);
        if (!SouthAfrican()) {
            OptGC.Visible(false);
        } else if (optCrDr.Enabled()) {
            // An empty text, "0" or a text without a leading number leaves credit/debit
            // selectable; "1", for example, disables it. The option is tested for being enabled
            // first, so loading never switches it back on.
            const std::string manual = vb::Trim(gLocalSettings.gstrGCManual);
            optCrDr.Enabled(manual.empty() || NumberOf(manual) == 0);
        }
        if (gobjTranslate) gobjTranslate->Translate(*this);
    } catch (const vb::VbError& e) {
        msgResponse(e.Description(), 0);
    }
}

void frmUSKeyboardMSR::Form_Resize() { LayOut(); }

// Brings the window in line with m_State, so every change of state sets m_State first and calls
// this after. All frames are hidden before the choice, which leaves at most one visible; the
// authorising and Finalising states show none and only switch the timer.
void frmUSKeyboardMSR::LayOut() {
    try {
        const std::int32_t state = m_State;
        fraAutomatic.Visible(false);
        fraManual.Visible(false);
        fraVoidRefund.Visible(false);
        switch (state) {
            case Swipe:
                // A swipe must start with an empty buffer, or keys from an earlier attempt would
                // stand in front of the new track.
                mstrTrackBuffer.clear();
                fraAutomatic.Visible(true);
                tmrWait.Enabled(true);
                cmdok.Caption(Tr("&Manual"));
                cmdok.Enabled(true);
                cmdCancel.Enabled(true);
                cmdCancel.Caption(Tr("&Cancel"));
                // The focus has to be on this button, because its KeyPress handler is what
                // collects the swipe.
                FocusIfReachable(cmdok);
                break;
            case Manual:
                fraManual.Visible(true);
                tmrWait.Enabled(false);
                cmdok.Caption(Tr("&OK"));
                cmdok.Enabled(true);
                cmdCancel.Enabled(true);
                cmdCancel.Caption(Tr("&Cancel"));
                if (SouthAfrican()) {
                    lblExpiryYear.Caption("Expiry Year(YY)");
                    txtExpiryYear.MaxLength(2);
                    for (forms::Control* c : std::initializer_list<forms::Control*>{&txtAddress, &lblAddress,
                                                                                     &txtZIPCode, &lblZIPCode})
                        c->Enabled(false);
                    txtAddress.BackColor(kButtonFace);
                    txtZIPCode.BackColor(kButtonFace);
                    lblReaderMsg.Visible(true);
                    lblReaderMsgCaption.Visible(true);
                }
                FocusIfReachable(txtPAN);
                break;
            case authorising: tmrWait.Enabled(false); break;
            case Finalising: tmrWait.Enabled(true); break;
            case Void:
            case Refund:
                fraVoidRefund.Visible(true);
                tmrWait.Enabled(false);
                cmdok.Caption(Tr("&OK"));
                cmdCancel.Caption(Tr("&Cancel"));
                FocusIfReachable(cmdSwipe);
                break;
            default: break;
        }
    } catch (const vb::VbError& e) {
        msgResponse(e.Description(), 0);
    }
}

// Captures one card into the caller's record. The caller sets m_State beforehand, as it picks the
// screen. CardReadState tells how the capture ended: 1 after keys from a swipe, 2 after manual
// entry, 3 after a cancel. The return value is True only when manual entry was confirmed with OK.
bool frmUSKeyboardMSR::GetTrackInfo(clsTrackData& objTrackData) {
    try {
        if (m_State == Void || m_State == Refund) mblnVoidRefund = true;
        m_objTrackData = &objTrackData;
        // The record reports a complete second track through this event. The handler only raises a
        // flag, which Feed reads straight after handing over the buffer.
        mTrackEvents.On("Track2Read", [this](auto) { mblnTrack2Read = true; });
        mTrackEvents.Set(vb::ObjectRef(&objTrackData));
        gintTimerCount = 0;
        Load();
        // The load step resets the record it was given.
        objTrackData.CardReadState = 0;
        LayOut();
        // Only PC Charge supplies the original payment here. The cast relies on the global holding
        // a clsPCChargeExch. A time that is not a valid date leaves the date picker as it was.
        if (gLocalSettings.gintProgramActivateValue == cActivateUSPCCharge && gobjPCChargeExch) {
            auto& x = static_cast<clsPCChargeExch&>(*gobjPCChargeExch.Get());
            txtOrgAmount.Text(vb::FormatCurrency(Variant(x.Amount())));
            txtOrgAuthorisationCode.Text(x.AuthCode);
            if (vb::IsDate(Variant(x.OriginalTime)))
                dtpOrgTransactionDate.Value(vb::CDate(Variant(x.OriginalTime)).Serial());
            txtOrgAccountNumber.Text(x.OriginalAccountNumber);
            txtOrgExpiryDate.Text(x.OriginalExpiryDate);
        }
        // Without modal popups the window is loaded and laid out but not shown, and the call
        // returns at once instead of waiting for the cashier.
        if (!gCardAuth.PopupModal) return false;
        Show(forms::vbModal);
        return mblnResult;
    } catch (const vb::VbError& e) {
        msgResponse(e.Description(), 0);
    }
    return false;
}

// Adds one key and hands the record the whole text so far, not just the new key. Returns True only
// for the key that completes the card: the second track was reported during this call and the
// record is processed. Later keys are refused.
bool frmUSKeyboardMSR::Feed(int keyAscii) {
    if (!m_objTrackData || m_objTrackData->TracksProcessed) return false;
    m_objTrackData->CardReadState = 1;
    mstrTrackBuffer.push_back(static_cast<char>(keyAscii));
    // Cleared before the call because SetTrackData may raise the event that sets it; a flag left
    // from an earlier key would count as a fresh read.
    mblnTrack2Read = false;
    m_objTrackData->SetTrackData(mstrTrackBuffer);
    return mblnTrack2Read && m_objTrackData->TracksProcessed;
}

// Takes a completed card onward, by state. On the manual screen it fills the boxes and leaves the
// window open for OK. On the swipe screen a plain payment closes the window, while a refund or
// void returns to its own screen for the comparison with the original card.
void frmUSKeyboardMSR::ShowCardData() {
    if (!m_objTrackData || !m_objTrackData->TracksProcessed) return;
    if (m_State != Swipe) {
        // A placeholder first, so that the change handling always runs.
        txtPAN.Text("asdfasf");
        forms::DoEvents();
        txtPAN.Text(m_objTrackData->Card());
        txtExpiryYear.Text(m_objTrackData->ExpiryDate);
        txtCardScheme.Text(m_objTrackData->CardScheme());
        return;
    }
    // Despite their names, these boxes receive the parsed card number and expiry date, the same
    // two values the original-payment boxes are compared with or replaced by.
    txtRawTrack1.Text(m_objTrackData->Card());
    txtRawTrack2.Text(m_objTrackData->ExpiryDate);
    mstrTrackBuffer.clear();
    if (!mblnVoidRefund) {
        // Both buttons go dead and the state moves on before unloading, so a late click cannot act
        // on a card already taken.
        cmdok.Enabled(false);
        cmdCancel.Enabled(false);
        m_State = authorising;
        forms::Unload(*this);
        return;
    }
    m_State = static_cast<enmState>(mlngOrgState);
    LayOut();
}

// Acts only when the box becomes empty. The record, the expiry and the scheme are then dropped, so
// nothing of the old card stays with the next number. Address, ZIP and verification value are
// kept.
void frmUSKeyboardMSR::txtPAN_Change() {
    if (!txtPAN.Text().empty()) return;
    mstrTrackBuffer.clear();
    if (m_objTrackData) m_objTrackData->Clear();
    txtExpiryMonth.Text("");
    txtExpiryYear.Text("");
    txtCardScheme.Text("");
}

// Asks the exchange for the card scheme once the number is entered. A failure is shown, but the
// focus may still leave the box.
void frmUSKeyboardMSR::txtPAN_Validate() {
    if (!SouthAfrican() || !gobjDrovanExch) return;
    try {
        txtCardScheme.Text(vb::CStr(com::Call(gobjDrovanExch, "GetCardDetails", Variant(vb::Trim(txtPAN.Text())))));
    } catch (const vb::VbError& e) {
        msgResponse(e.Description(), 0);
    }
}

void frmUSKeyboardMSR::Form_KeyDown(int& KeyCode, int Shift) {
    (void)Shift;
    // Works for every control because Form_Load turns on KeyPreview, which lets the form see keys
    // first. Enter thus moves to the next field.
    if (KeyCode == forms::vbKeyReturn) forms::SendKeys("{Tab}");
}

// Stops at the first bad field, shows a message and puts the focus there. The boxes are checked in
// order: number, month, year, verification value.
bool frmUSKeyboardMSR::ValidateData() {
    if (vb::Trim(txtPAN.Text()).empty()) {
        msgResponse("Please Enter The Card Number.", 0);
        FocusIfReachable(txtPAN);
        return false;
    }
    // A gift card needs only its number, provided expiry month, year and verification value are
    // all empty. If one of them is filled, the normal checks below apply to all three.
    if (SouthAfrican() && OptGC.Value()) {
        mblnGiftCard = true;
        Trace("----------------------VAlidatedata");
        if (txtExpiryMonth.Text().empty() && txtExpiryYear.Text().empty() && txtCVV.Text().empty()) return true;
    }
    // "3" becomes "03", and the padded text is written back to the box. An empty month becomes
    // "00", which reads as 0 and is refused by the range check.
    std::string month = txtExpiryMonth.Text();
    while (month.size() < 2) month.insert(0, "0");
    txtExpiryMonth.Text(month);
    const double m = NumberOf(month);
    if (m < 1 || m > 12) {
        msgResponse("Invalid Expiry Date. Month Must Be Between 01 And 12.", 0);
        FocusIfReachable(txtExpiryMonth);
        return false;
    }
    const double year = NumberOf(txtExpiryYear.Text());
    const double current = NumberOf(vb::Format(Variant(vb::Now()), "yy"));
    if (year < 1 || year > 9999 || year < current) {
        msgResponse("Invalid Expiry Year.", 0);
        FocusIfReachable(txtExpiryYear);
        return false;
    }
    const std::size_t cvv = txtCVV.Text().size();
    if (cvv < 3 || cvv > 4) {
        msgResponse("Credit Card verification value should can have either 3 or 4 digits", 0);
        FocusIfReachable(txtCVV);
        return false;
    }
    return true;
}

// Returns True when the refund or void may go ahead. The texts must match exactly; otherwise the
// cashier decides, with No as the default button. Yes puts the swiped card in place of the
// original one. No clears the swiped card and lays out the screen for `state` again, ready for
// another attempt.
bool frmUSKeyboardMSR::CheckOriginalCard(std::int32_t state) {
    if (txtOrgAccountNumber.Text() == txtRawTrack1.Text()) return true;
    const std::string prompt = Tr("Original Purchase Transaction and Current Refund Credit Card Information DoesNot Match") +
                               "\n" + Tr("Please Verify the original Transaction Number") + "\n" +
                               Tr("Do you wish to Continue?");
    if (forms::MsgBox(prompt, forms::vbYesNo + forms::vbExclamation + forms::vbDefaultButton2, "Error/Warning:") ==
        forms::vbYes) {
        txtOrgAccountNumber.Text(txtRawTrack1.Text());
        txtOrgExpiryDate.Text(txtRawTrack2.Text());
        return true;
    }
    txtRawTrack1.Text("");
    txtRawTrack2.Text("");
    if (m_objTrackData) m_objTrackData->Clear();
    gCardReadState = NotStarted;
    m_State = static_cast<enmState>(state);
    LayOut();
    return false;
}

void frmUSKeyboardMSR::cmdok_Click() {
    try {
        // Any press of OK starts the waiting time afresh.
        gintTimerCount = 0;
        switch (static_cast<std::int32_t>(m_State)) {
            case Swipe:
                // On the swipe screen this button is captioned Manual, so pressing it switches to
                // typed entry. tmrWait_Timer uses the same path when the time runs out.
                m_State = Manual;
                LayOut();
                break;
            case Manual: {
                // A failed check leaves the window open with the entries in place. The record is
                // written only after all checks have passed.
                if (!ValidateData() || !m_objTrackData) return;
                clsTrackData& r = *m_objTrackData;
                r.CardReadState = 2;
                try {
                    r.SetCard(vb::Trim(txtPAN.Text()));
                } catch (const vb::VbError&) {
                    // No card-range table: the number stands without its scheme.
                }
                r.ExpiryMonth = vb::Trim(txtExpiryMonth.Text());
                r.ExpiryDate = vb::Trim(txtExpiryYear.Text());
                r.Address = vb::Trim(txtAddress.Text());
                r.Zip = vb::Trim(txtZIPCode.Text());
                r.CVV = vb::Trim(txtCVV.Text());
                if (SouthAfrican() && gobjDrovanExch) {
                    try {
                        com::Let(gobjDrovanExch, "PreAuthCode", vb::Trim(txtAuthCode.Text()));
                    } catch (const vb::VbError&) {
                        // An exchange without the member takes no code.
                    }
                }
                m_State = authorising;
                // Set before unloading, since GetTrackInfo returns this value as soon as the modal
                // window closes.
                mblnResult = true;
                forms::Unload(*this);
                break;
            }
            case Void:
            case Refund:
                if (CheckOriginalCard(m_State)) forms::Unload(*this);
                break;
            default: LayOut(); break;
        }
    } catch (const vb::VbError& e) {
        msgResponse(e.Description(), 0);
    }
}

// State 3 in the record is what marks the cancel. From the swipe, manual or time-out state the
// step is also marked finished without success; the refund and void states are left as they are.
void frmUSKeyboardMSR::cmdCancel_Click() {
    if (m_objTrackData) m_objTrackData->CardReadState = 3;
    const std::int32_t state = m_State;
    if (state == Swipe || state == Manual || state == RequestTimeOut) {
        m_State = authorising;
        m_DidItWork = false;
        m_finished = true;
    }
    mblnResult = false;
    forms::Unload(*this);
}

// Starts a swipe from the refund or void screen with a full waiting time. mblnVoidRefund stays
// set, which is how ShowCardData knows to come back afterwards.
void frmUSKeyboardMSR::cmdSwipe_Click() {
    tmrWait.Enabled(true);
    gintTimerCount = 0;
    prbProgress.Value(0);
    prbProgress.Refresh();
    m_State = Swipe;
    mstrTrackBuffer.clear();
    LayOut();
}

void frmUSKeyboardMSR::cmdManual_Click() {
    tmrWait.Enabled(false);
    m_State = Manual;
    LayOut();
}

void frmUSKeyboardMSR::tmrWait_Timer() {
    // A time-out of 0 or below counts as one second (no division by zero).
    const std::int32_t timeOut = gintTimeOut < 1 ? 1 : gintTimeOut;
    ++gintTimerCount;
    // With a time-out of 30, tick 15 gives 50 and tick 30 gives 100, both still shown. Tick 31
    // gives 103, which passes the maximum and ends the wait for a swipe.
    const auto percent =
        static_cast<std::int32_t>(std::floor(static_cast<double>(gintTimerCount) / timeOut * 100.0));
    prbProgress.Min(0);
    prbProgress.Max(100);
    if (percent > prbProgress.Max()) {
        // cmdok_Click acts by state, so the state is set to Swipe to make it open manual entry.
        // That also resets the count and, through LayOut, stops this timer.
        m_State = Swipe;
        cmdok_Click();
        return;
    }
    prbProgress.Value(percent);
    const std::int32_t remaining = timeOut - gintTimerCount;
    // 75 seconds left give 1 minute and a remainder of 15, shown as 1:15.
    const std::int32_t minutes = static_cast<std::int32_t>(std::floor(remaining / 60.0));
    lblTimeLeft.Caption(TrLabel("Time Left: ") + std::to_string(minutes) + ":" + std::to_string(remaining % 60) +
                        Tr("Minute(s)"));
}

void frmUSKeyboardMSR::Form_QueryUnload(int& Cancel, int UnloadMode) {
    (void)Cancel;
    // Closing by the window's own close box counts as a cancel. An unload from code has another
    // mode, so the state set by a swipe or by manual entry survives.
    if (UnloadMode == forms::vbFormControlMenu && m_objTrackData) m_objTrackData->CardReadState = 3;
}

void frmUSKeyboardMSR::Form_Unload(int& Cancel) {
    (void)Cancel;
    // Detaches from the record's events, because the record belongs to the caller and its later
    // reads must not reach this window.
    mTrackEvents.Set(nullptr);
    tmrWait.Enabled(false);
    // GetTrackInfo only ever sets this flag, so it must be cleared here; otherwise a payment after
    // a refund would go back to the refund screen instead of closing.
    mblnVoidRefund = false;
    mstrTrackBuffer.clear();
}

} // namespace vx::eft
