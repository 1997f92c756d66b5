// frmSpainPopupInput.cpp - the Spanish popup's card capture from a keyboard
// reader on cmdok, the key and focus rules of its fields, the OK action by
// state with its card and original-transaction checks, and the void/refund
// and reprint buttons.
#include "eft/data/modSessionStartup.h"
#include "eft/session/CardAuth.h"
#include "eft/session/PopupShared.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/clsLog.h"
#include "eft/shared/clsTranslate.h"
#include "eft/spain/frmSpainPopup.h"
#include "platform/forms/MsgBox.h"
#include "platform/vb/Date.h"
#include "platform/vb/Format.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

// Without a log object the line is dropped, so tracing can be called at any time.
void Trace(const std::string& line) {
    if (gobjLog) gobjLog->AppendNL(line);
}

// Without a translator the text comes back as it was given, so a prompt built with it is never
// empty for want of a translation.
std::string Tr(const std::string& text) { return gobjTranslate ? gobjTranslate->TranslateString(text) : text; }

bool IsDigit(int key) { return key >= '0' && key <= '9'; }

// The first character of a sentinel text; an empty one raises 5.
int Sentinel(const std::string& text) { return vb::Asc(text); }

// Focus `control` only when it can take the focus now.
void FocusIfUsable(forms::Control& control) {
    // The parent window is tested as well as the field, because a check can refuse while the popup
    // itself is hidden.
    if (control.Parent().Visible() && control.Enabled() && control.Visible()) control.SetFocus();
}

bool Blank(const forms::TextBox& box) { return vb::Trim(box.Text()).empty(); }

// The expiry rule: padded with "0" in front to four characters, month 01 to
// 12. False after the refusal (text selected, field focused).
bool CheckExpiry(forms::TextBox& expiry) {
    // Padding goes in front, so "525" becomes "0525" and reads as month 05. An empty field becomes
    // "0000" and is refused for month 00. A text of four or more characters is left as it is.
    std::string text = expiry.Text();
    while (vb::Len(text) < 4) text = "0" + text;
    // The padded text goes back into the field before the check, so the four characters stay there
    // even after a refusal and the selection below covers them.
    expiry.Text(text);
    // Val gives 0 for text without a leading number, which then fails the lower bound. Only the
    // month is judged here; the last two digits are not looked at.
    const double month = vb::Val(vb::Left(text, 2));
    if (month < 1 || month > 12) {
        msgResponse("Invalid Expiry Date. Month Must Be Between 01 And 12.", 0);
        if (expiry.Parent().Visible() && expiry.Enabled() && expiry.Visible()) {
            expiry.SelStart(0);
            expiry.SelLength(vb::Len(text));
            expiry.SetFocus();
        }
        return false;
    }
    return true;
}

} // namespace

// --- Keyboard reader on cmdok ------------------------------------------------------

void frmSpainPopup::cmdok_KeyPress(int& KeyAscii) {
    try {
        // The reader types the card as single keys into cmdok, so each call handles one character
        // and the progress is held between calls in gCardReadState and blnReadingTrack1. Outside
        // the Swipe state, or with another kind of reader, the key is not taken as card data.
        if (m_State == Swipe && gintMSRType == KeyboardPassThrough) {
            const std::string c = vb::Chr(KeyAscii);
            // This test comes first, so a new swipe starts track 1 again even when an earlier one
            // broke off halfway.
            if (KeyAscii == Sentinel(gCardAuth.StartSentinelTrack1)) {
                gCardReadState = HadStartSentinelTrack1;
                blnReadingTrack1 = true;
                txtRawTrack1.Text("");
                // In a void or refund txtRField1 must keep its text, because cmdok_Click later
                // compares the presented card with it. A sale has nothing to compare and empties
                // it.
                if (!mblnVoidRefund) txtRField1.Text("");
                return;
            }
            // While track 1 is being read, its end sentinel alone is looked for. A character that
            // is also a sentinel of track 2 is therefore stored as track 1 data.
            if (blnReadingTrack1) {
                if (KeyAscii == Sentinel(gCardAuth.EndSentinelTrack1)) {
                    gCardReadState = Track1Read;
                    blnReadingTrack1 = false;
                } else {
                    txtRawTrack1.Text(txtRawTrack1.Text() + c);
                }
            } else if (KeyAscii == Sentinel(gCardAuth.StartSentinel)) {
                // Track 1 need not have come before: a reader that sends track 2 alone starts
                // here.
                gCardReadState = HadStartSentinel;
                txtRawTrack2.Text("");
                if (!mblnVoidRefund) txtRField2.Text("");
            } else if (gCardReadState != NotStarted && gCardReadState != DataRead) {
                if (KeyAscii != Sentinel(gCardAuth.EndSentinel)) {
                    txtRawTrack2.Text(txtRawTrack2.Text() + c);
                } else {
                    gCardReadState = DataRead;
                    cmdok.Enabled(false);
                    cmdCancel.Enabled(false);
                    // A sale goes straight on to authorising. A void or refund stops in its own
                    // state, so that OK can compare the cards and check the original's details
                    // first. With another recall type the state stays Swipe.
                    if (!mblnVoidRefund) m_State = authorising;
                    else if (gLocalSettings.gintRecallType == 3) m_State = Void;
                    else if (gLocalSettings.gintRecallType == 1 || gLocalSettings.gintRecallType == 999)
                        m_State = Refund;
                }
            }
        }
        // The form is laid out for the new state before processing starts, the same order as at
        // the end of cmdok_Click.
        Form_Resize();
        if (m_State == authorising) Start_Processing(false);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmSpainPopup::cmdok_KeyUp(int& KeyCode, int Shift) {
    (void)Shift;
    // Releasing the space bar on a focused button presses it. A blank within the card data would
    // then act as OK in the middle of a swipe, so the key is dropped.
    if (m_State == Swipe && gintMSRType == KeyboardPassThrough && KeyCode == 32) KeyCode = 0;
}

// --- Field rules --------------------------------------------------------------------

void frmSpainPopup::txtPAN_KeyPress(int& KeyAscii) {
    // Besides digits, Backspace (8), Tab (9) and Enter (13) pass. Setting KeyAscii to 0 discards
    // the key.
    if (!IsDigit(KeyAscii) && KeyAscii != 8 && KeyAscii != 9 && KeyAscii != 13) KeyAscii = 0;
}

void frmSpainPopup::txtExpiry_KeyPress(int& KeyAscii) {
    try {
        // Enter moves on to OK instead of entering a character; the expiry itself is checked
        // later, in cmdok_Click.
        if (KeyAscii == 13) {
            FocusIfUsable(cmdok);
        } else if (!IsDigit(KeyAscii) && KeyAscii != 8) {
            KeyAscii = 0;
        }
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmSpainPopup::txtExpiry_LostFocus() {
    try {
        FocusIfUsable(cmdok);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmSpainPopup::txtOriginalTicketNo_KeyPress(int& KeyAscii) {
    if (!IsDigit(KeyAscii)) KeyAscii = 0;
}

void frmSpainPopup::ReformatTicketNumber() {
    const std::string text = txtOriginalTicketNo.Text();
    // An empty field stays empty, since CDbl cannot convert an empty text and the blank check must
    // still be able to see it.
    if (text.empty()) return;
    // "42" becomes "000042". A number longer than six digits keeps all of them. Text that is no
    // number raises an error, which both callers catch and show.
    txtOriginalTicketNo.Text(vb::Format(vb::Variant(vb::CDbl(vb::Variant(text))), "000000"));
}

void frmSpainPopup::txtOriginalTicketNo_LostFocus() {
    try {
        ReformatTicketNumber();
    } catch (const vb::VbError& e) {
        msgResponse(e.Description(), 0);
    }
}

void frmSpainPopup::txtOriginalConversionRate_KeyPress(int& KeyAscii) {
    if (!IsDigit(KeyAscii) && KeyAscii != '.' && KeyAscii != 8 && KeyAscii != 9 && KeyAscii != 13) KeyAscii = 0;
}

// --- OK action ---------------------------------------------------------------------------

bool frmSpainPopup::ValidateBasicOriginalInfo() {
    // Stops at the first field that fails, tells the operator and puts the focus there. An error
    // while checking also counts as false, so the caller never goes on to authorising with
    // unchecked data.
    try {
        if (Blank(txtOriginalTicketNo) || txtOriginalTicketNo.Text() == "000000") {
            msgResponse("Please Enter a Valid ticket Number of the Original Refund Transaction", 0);
            FocusIfUsable(txtOriginalTicketNo);
            return false;
        }
        ReformatTicketNumber();
        if (Blank(txtOriginalApprovalCode)) {
            msgResponse("Please Enter a Valid Approval Code of the Original Refund Transaction", 0);
            FocusIfUsable(txtOriginalApprovalCode);
            return false;
        }
        if (Blank(txtOriginalTransactionDate)) {
            msgResponse("Please Enter a Valid Transaction Date of the Original Refund Transaction", 0);
            FocusIfUsable(txtOriginalTransactionDate);
            return false;
        }
        return true;
    } catch (const vb::VbError& e) {
        msgResponse(e.Description(), 0);
        return false;
    }
}

void frmSpainPopup::cmdok_Click() {
    try {
        Trace("--------------------------- cmdOk function started ---------------------------");
        // In Swipe the count belongs to the countdown of tmrWait_Timer, so pressing OK there does
        // not start the wait afresh.
        if (m_State != Swipe) gintTimeElapsed = 0;
        const std::int32_t recall = gLocalSettings.gintRecallType;
        auto voidOrRefundState = [recall](enmState otherwise) {
            if (recall == 3) return Void;
            if (recall == 1 || recall == 999) return Refund;
            return otherwise;
        };
        // The card comparison of a void or refund; false when the operator
        // declined a mismatch (the presented card emptied).
        auto compareCard = [this]() {
            forms::TextBox* current1 = nullptr;
            forms::TextBox* current2 = nullptr;
            // NotStarted means the card was typed and DataRead that it was swiped, which decides
            // the pair of fields to compare. In any other read state nothing is compared.
            if (gCardReadState == NotStarted) {
                current1 = &txtPAN;
                current2 = &txtExpiry;
            } else if (gCardReadState == DataRead) {
                current1 = &txtRawTrack1;
                current2 = &txtRawTrack2;
            } else {
                return true;
            }
            // The texts must be equal character for character, so the same card typed once and
            // swiped once counts as a mismatch.
            if (txtRField1.Text() == current1->Text() && txtRField2.Text() == current2->Text()) return true;
            const std::string prompt = Tr("Original Purchase Transaction and Current Refund Credit Card Information "
                                          "DoesNot Match") +
                                       "\r\n" + Tr("Please Verify the original Transaction Number") + "\r\n" +
                                       Tr("Do you wish to Continue?");
            // The second button, No, is the default, so a stray Enter does not accept a different
            // card.
            const int answer = forms::MsgBox(prompt, forms::vbYesNo + forms::vbExclamation + forms::vbDefaultButton2,
                                             Tr("Error/Warning:"));
            if (answer != forms::vbYes) {
                current1->Text("");
                current2->Text("");
                // With its tracks emptied the card no longer counts as read. The state stays Void
                // or Refund, as both callers return on false.
                if (gCardReadState == DataRead) gCardReadState = NotStarted;
                Form_Resize();
                return false;
            }
            // The accepted card replaces the original's, so pressing OK again after a later check
            // fails does not ask the same question twice.
            txtRField1.Text(current1->Text());
            txtRField2.Text(current2->Text());
            return true;
        };
        auto originalDateAsText = [this] {
            const vb::DateParts d = vb::SplitDate(vb::Date(dtpOriginalTransactionDate.Value()));
            char text[16];
            // 5 March 2024 gives "05032024".
            std::snprintf(text, sizeof text, "%02d%02d%04d", d.day, d.month, d.year);
            txtOriginalTransactionDate.Text(text);
        };
        switch (m_State) {
            case Swipe:
                // Without manual entry, OK does nothing while a swipe is awaited. The time-out in
                // tmrWait_Timer comes through here too, and so opens manual entry only where it is
                // allowed.
                if (!mblnManualEntry) return;
                m_State = Manual;
                // Discards a half-read swipe and marks the card as typed, which compareCard and
                // the card check for recall type 999 rely on.
                gCardReadState = NotStarted;
                break;
            case Manual:
                if (Blank(txtPAN)) {
                    msgResponse("Please Enter The Card Number.", 0);
                    FocusIfUsable(txtPAN);
                    return;
                }
                if (!CheckExpiry(txtExpiry)) return;
                gCardReadState = NotStarted;
                if (!mblnVoidRefund) {
                    FocusIfUsable(txtBlank);
                    m_State = authorising;
                } else {
                    // The typed card is accepted, but authorising waits for a further OK in the
                    // Void or Refund state.
                    m_State = voidOrRefundState(Manual);
                }
                break;
            case Finalising:
            case postdcc:
                gblnTransactionDone = true;
                Hide();
                break;
            case Void:
                // Each return in this state and in Refund leaves m_State unchanged, so the
                // operator can correct the field and press OK again. The date is copied from the
                // picker before the check that reads it as text.
                if (!compareCard()) return;
                originalDateAsText();
                if (!ValidateBasicOriginalInfo()) return;
                m_State = authorising;
                break;
            case Refund: {
                if (!compareCard()) return;
                originalDateAsText();
                if (!ValidateBasicOriginalInfo()) return;
                struct Check {
                    forms::TextBox* box;
                    const char* message;
                };
                // A refund needs these four besides the details a void needs. They are only
                // checked for being filled in, and the first blank one stops the action.
                for (const Check& c : {Check{&txtOriginalPOSID, "Invalid Original POS ID"},
                                       Check{&txtOriginalStoreID, "Invalid Original Store ID"},
                                       Check{&txtOriginalAmount, "Invalid Original Amount"},
                                       Check{&txtOriginalConversionRate, "Please Enter a Valid Conversion Rate"}}) {
                    if (Blank(*c.box)) {
                        msgResponse(c.message, 0);
                        FocusIfUsable(*c.box);
                        return;
                    }
                }
                // Recall type 999 must also have the card in txtRField1 and txtRField2. For a
                // swiped card one filled track is enough; a typed card needs its number and an
                // expiry that passes CheckExpiry.
                if (recall == 999) {
                    if (gCardReadState != NotStarted) {
                        if (txtRField1.Text().empty() && txtRField2.Text().empty()) {
                            msgResponse("Please Enter Credit Card Information...", 0);
                            return;
                        }
                    } else {
                        if (Blank(txtRField1)) {
                            msgResponse("Please Enter The Card Number.", 0);
                            FocusIfUsable(txtRField1);
                            return;
                        }
                        if (!CheckExpiry(txtRField2)) return;
                    }
                }
                m_State = authorising;
                break;
            }
            case Dcc:
                // The receipts were held back when the plug-in offered a conversion and are
                // printed on this OK. The state moves on even if printing fails, and the next OK
                // closes the popup.
                PrintTickets();
                m_State = postdcc;
                break;
            default:
                break;
        }
        Form_Resize();
        if (m_State == authorising) Start_Processing(false);
        Trace("*****-------------------- cmdOk function over ---------------------*****");
    } catch (const vb::VbError& e) {
        Trace("#####--------------------- Error occurred in cmdOk function -------------------#####");
        msgError(e, "", 0);
    }
}

void frmSpainPopup::cmdVoidRefundSwipe_Click() {
    try {
        // cmdok_KeyPress takes the reader's keys only in this state.
        m_State = Swipe;
        Form_Resize();
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmSpainPopup::cmdVoidRefundManual_Click() {
    try {
        // Only the state changes here; gCardReadState is set to NotStarted once OK accepts the
        // typed card.
        m_State = Manual;
        Form_Resize();
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmSpainPopup::cmdReprint_Click() {
    try {
        // PrintTickets prints from mstrTicket and mstrVoucher and empties them on success, so the
        // last texts are put back first. A successful print stores them as the last ones again,
        // and the button can be used repeatedly.
        mstrTicket = mstrLastTicket;
        mstrVoucher = mstrLastVoucher;
        PrintTickets();
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

} // namespace vx::eft
