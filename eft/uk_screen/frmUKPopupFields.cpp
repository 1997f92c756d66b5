// frmUKPopupFields.cpp - the key filters of the UK popup's manual-entry
// boxes: which keys each box takes, where Enter moves the focus, the checks
// Enter makes for a customer who is not present, the gratuity check of the
// post-code box in state Signature, and the capture of a track that a
// keyboard card reader types into the card-number box.
//
// Every key-press handler gets the character code by reference; setting it
// to 0 discards the key. The three messages below are the only ones these
// handlers show; no handler raises for a key it refuses.
#include "eft/data/modSessionTokens.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/data/modSessionStartup.h"
#include "eft/uk_screen/frmUKPopup.h"
#include "platform/vb/Strings.h"
#include "platform/vb/Variant.h"

namespace vx::eft {

namespace {

constexpr int kBack = 8;
constexpr int kTab = 9;
constexpr int kEnter = 13;

bool IsDigit(int key) { return key >= 48 && key <= 57; }
bool IsLetter(int key) { return (key >= 65 && key <= 90) || (key >= 97 && key <= 122); }

// The character code of a sentinel text (-1 when it is empty, so no key
// matches it).
int SentinelCode(const std::string& sentinel) {
    return sentinel.empty() ? -1 : static_cast<unsigned char>(sentinel[0]);
}

// Gives the focus to the first enabled box of `boxes`, else to `fallback`.
void FocusFirstEnabled(std::initializer_list<forms::Control*> boxes, forms::Control& fallback) {
    for (forms::Control* box : boxes) {
        if (box->Enabled()) {
            box->SetFocus();
            return;
        }
    }
    fallback.SetFocus();
}

} // namespace

void frmUKPopup::txtPAN_KeyPress(int& KeyAscii) {
    const int start = SentinelCode(gCardAuth.StartSentinel);
    const int end = SentinelCode(gCardAuth.EndSentinel);
    const bool kept = KeyAscii == start || KeyAscii == 61 || KeyAscii == end || KeyAscii == kEnter ||
                      KeyAscii == kBack || KeyAscii == kTab;
    if (!kept && !IsDigit(KeyAscii)) {
        KeyAscii = 0;
        return;
    }
    if (IsLetter(KeyAscii)) {
        KeyAscii = 0;
        return;
    }
    bool track = false;
    if (KeyAscii != kBack && KeyAscii != kTab) {
        track = KeyAscii == 59 || KeyAscii == 61 || KeyAscii == 63;
        if (KeyAscii == 59) mblnTrackTyped = true;
        if (KeyAscii == kEnter && !track) {
            txtExpiry.SetFocus();
            KeyAscii = 0;
            return;
        }
    }
    const bool capture = (m_State == Swipe && gintMSRType == KeyboardPassThrough) || m_State == Manual;
    if (capture) {
        if (KeyAscii == start) {
            gCardReadState = HadStartSentinel;
            txtRaw.Text(gCardAuth.StartSentinel.substr(0, 1));
        } else if (gCardReadState != NotStarted && gCardReadState != DataRead) {
            txtRaw.Text(txtRaw.Text() + vb::Chr(KeyAscii));
            if (KeyAscii == end) {
                // The track's last card-number digit is appended once more,
                // as the original reader path did.
                txtRaw.Text(txtRaw.Text() + GetLastCharBeforeEquals(txtRaw.Text()));
                gCardReadState = DataRead;
                eft::mstroutRecordData = txtRaw.Text();
                if (m_State == Swipe) {
                    cmdok.Enabled(false);
                    cmdCancel.Enabled(false);
                    if (eft::gstrTrackData.empty()) eft::gstrTrackData = eft::mstroutRecordData;
                } else {
                    const std::string raw = txtRaw.Text();
                    eft::gstrTrackData = raw;
                    const std::int32_t equals = vb::InStr(raw, "=");
                    const std::string before = equals > 0 ? vb::Left(raw, equals - 1) : raw;
                    std::string expiry;
                    if (equals > 0) {
                        std::string after = vb::Mid(raw, equals + 1);
                        const std::int32_t question = vb::InStr(after, "?");
                        if (question > 0) after = vb::Left(after, question - 1);
                        expiry = vb::Left(after, 4);
                    }
                    txtPAN.Text(vb::Mid(before, 2));
                    txtExpiry.Text(expiry);
                    txtExpiry.SetFocus();
                }
                gblnCardSwiped = true;
                mblnSwiped = true;
            }
        }
    }
    if (track) {
        const bool isEnd = KeyAscii == end;
        KeyAscii = 0;
        if (isEnd) {
            mblnTrackTyped = false;
            // No text change takes place, so the change handler runs here.
            txtPAN_Change();
        }
    }
}

void frmUKPopup::txtPAN_LostFocus() {}

void frmUKPopup::txtExpiry_KeyPress(int& KeyAscii) {
    if (!IsDigit(KeyAscii) && KeyAscii != kBack && KeyAscii != kEnter) {
        KeyAscii = 0;
        return;
    }
    if (KeyAscii == kEnter) FocusFirstEnabled({&txtIssue, &txtStart, &txtVerify, &txtHouseNo, &txtCityPin}, cmdok);
}

void frmUKPopup::txtIssue_KeyPress(int& KeyAscii) {
    if (!IsDigit(KeyAscii) && KeyAscii != kBack && KeyAscii != kEnter) {
        KeyAscii = 0;
        return;
    }
    if (KeyAscii == kEnter) FocusFirstEnabled({&txtStart, &txtVerify, &txtHouseNo, &txtCityPin}, cmdok);
}

void frmUKPopup::txtStart_KeyPress(int& KeyAscii) {
    if (m_State == ReferralAuthorising) {
        if (KeyAscii == kEnter && cmdok.Enabled()) cmdok.SetFocus();
        return;
    }
    const bool letterTaken = m_State == Referral && IsLetter(KeyAscii);
    if (!IsDigit(KeyAscii) && KeyAscii != kBack && KeyAscii != kEnter && !letterTaken) {
        KeyAscii = 0;
        return;
    }
    if (KeyAscii != kEnter) return;
    if (m_State != Manual) {
        cmdok.SetFocus();
    } else if (gstrCV2Value == "True" && m_IsAVSCV2value != 0) {
        txtVerify.SetFocus();
    } else if (gstrAVSValue != "True" || m_IsAVSCV2value == 0) {
        cmdok.SetFocus();
    } else {
        txtHouseNo.SetFocus();
    }
}

void frmUKPopup::txtStart_Change() {
    if (m_State == Referral) cmdok.Enabled(!txtStart.Text().empty());
}

void frmUKPopup::txtHouseNo_KeyPress(int& KeyAscii) {
    if (KeyAscii == 59 || KeyAscii == 44 || KeyAscii == 39 || KeyAscii == 34) {
        KeyAscii = 0;
        return;
    }
    if (KeyAscii != kEnter) return;
    if (Mode() != cActivateSelvanePellam && txtHouseNo.Text().empty() && gstrAVSValue == "True") {
        msgResponse("Customer is not present, Please enter the House No/Name", 0);
        txtHouseNo.SetFocus();
    } else if (txtCityPin.Enabled()) {
        txtCityPin.SetFocus();
    } else {
        cmdok.SetFocus();
    }
}

void frmUKPopup::txtCityPin_KeyPress(int& KeyAscii) {
    KeyAscii = vb::Asc(vb::UCase(vb::Chr(KeyAscii)));
    if (KeyAscii != kEnter) return;
    int cancel = 0;
    txtCityPin_Validate(cancel);
    // A refused gratuity keeps the cashier in the box; moving on would run
    // the same check again and show its message a second time.
    if (cancel != 0) return;
    if (m_State == Signature || m_State == Complete) {
        cmdok.SetFocus();
    } else if (Mode() != cActivateSelvanePellam && txtCityPin.Text().empty() && gstrAVSValue == "True") {
        msgResponse("Customer is not present, Please enter the POST Code", 0);
        txtCityPin.SetFocus();
    } else {
        cmdok.SetFocus();
    }
}

void frmUKPopup::txtCityPin_Validate(int& Cancel) {
    if (m_State != Signature || !gCardAuth.PromptForGratuity) return;
    if (vb::IsNumeric(vb::Variant(txtCityPin.Text()))) return;
    txtCityPin.SelStart(0);
    txtCityPin.SelLength(vb::Len(txtCityPin.Text()));
    msgResponse("Please Enter Valid Gratuity / Tips Amount", 0);
    Cancel = 1;
}

void frmUKPopup::txtVerify_KeyPress(int& KeyAscii) {
    if (!IsDigit(KeyAscii) && KeyAscii != kBack && KeyAscii != kEnter) {
        KeyAscii = 0;
        return;
    }
    if (KeyAscii != kEnter) return;
    if (Mode() != cActivateSelvanePellam && txtVerify.Text().empty() && gstrCV2Value == "True") {
        msgResponse("Customer is not present, Please enter the Card  Security Code", 0);
        txtVerify.SetFocus();
        return;
    }
    if (gstrAVSValue != "True" || m_IsAVSCV2value == 0) {
        cmdok.SetFocus();
    } else {
        txtHouseNo.SetFocus();
    }
}

void frmUKPopup::txtStart_LostFocus() { mstrStartDate = txtStart.Text(); }

} // namespace vx::eft
