// frmCreditCardVerification.cpp - the card verification dialog's design,
// its automation face, the load with the PIN-pad rule, the keyboard swipe on
// cmdOK, the expiry checks and the OK and Cancel buttons.
#include "eft/tender/frmCreditCardVerification.h"

#include <cctype>

#include "eft/EftModule.h"
#include "eft/shared/ProviderPopup.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/data/modSessionStartup.h"
#include "eft/tender/TenderState.h"
#include "platform/com/LateBinding.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Date.h"
#include "platform/vb/Format.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

// Takes a card's number, expiry and approval code, typed or swiped, and stores them on gobjTender
// and its entry. Form_Load prepares the boxes and SetData fills the labels and resets the swipe
// state. A keyboard reader's characters are handled by cmdOK's KeyPress, so that button must hold
// the focus during a swipe. The expiry is judged when its box is left; cmdOK_Click itself tests
// only for emptiness. Either button writes to the tender and the entry and then unloads, while an
// error is reported and leaves the dialog open.
constexpr std::int32_t kDebitTender = 9;

const char* const kInvalidExpiry = "An invalid credit card expiration date was detected";

com::ClassInfo DescribeCardVerification() {
    return DescribeForm<frmCreditCardVerification>(kCardVerificationProgId, "{61c6a093-ca78-47c0-9009-6848c8b6710c}");
}

VX_EFT_CLASS(DescribeCardVerification);

bool AllDigits(const std::string& text) {
    // ExpiryStands depends on this: a text of a length it does not split leaves month and year
    // empty, and they must fail here.
    if (text.empty()) return false;
    for (char c : text) {
        // isdigit is undefined for negative values, which a plain char above 127 can be, hence the
        // cast.
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

} // namespace

frmCreditCardVerification::frmCreditCardVerification() : forms::Form("frmCreditCardVerification") {}

const com::MemberTable& frmCreditCardVerification::Members() {
    static const com::MemberTable table = com::MemberTableBuilder<frmCreditCardVerification>("frmCreditCardVerification")
                                              .Method("SetData", &frmCreditCardVerification::SetData)
                                              .Build();
    return table;
}

void frmCreditCardVerification::Design() {
    Caption("Credit Card Verification");
    Width(4785);
    Height(2940);
    Label1.Caption("Tender:");
    Label1.Move(120, 120, 1455, 255);
    lblTender.Move(1680, 120, 2835, 255);
    Label2.Caption("Amount:");
    Label2.Move(120, 420, 1455, 255);
    lblAmount.Move(1680, 420, 2835, 255);
    Label3.Caption("&Account Number:");
    Label3.Move(120, 780, 1455, 255);
    txtAccountNumber.Text("");
    txtAccountNumber.Move(1680, 720, 2835, 315);
    Label4.Caption("&Exp date (mmyy):");
    Label4.Move(120, 1140, 1455, 255);
    txtExpiryDate.Text("");
    txtExpiryDate.Move(1680, 1080, 915, 315);
    Label5.Caption("A&pproval code:");
    Label5.Move(120, 1500, 1455, 255);
    txtApprovalCode.Text("");
    txtApprovalCode.Move(1680, 1440, 1455, 315);
    cmdOK.Caption("&OK");
    cmdOK.Move(2160, 1980, 1095, 375);
    cmdCancel.Caption("&Cancel");
    cmdCancel.Move(3420, 1980, 1095, 375);
    // Cancel can be pressed while a box refuses to be left.
    cmdCancel.CausesValidation(false);
    // The swipe's characters collect here, out of the cashier's way.
    txtRaw.Text("");
    txtRaw.Visible(false);
    txtRaw.TabStop(false);

    cmdOK.Click = [this] { cmdOK_Click(); };
    cmdCancel.Click = [this] { cmdCancel_Click(); };
    // Attached to the button rather than to a text box, so swiped characters do not land in a
    // visible field.
    cmdOK.KeyPress = [this](int& KeyAscii) { cmdOK_KeyPress(KeyAscii); };
    txtExpiryDate.LostFocus = [this] { txtExpiryDate_LostFocus(); };
    txtExpiryDate.Validate = [this](int& Cancel) { txtExpiryDate_Validate(Cancel); };
}

void frmCreditCardVerification::Form_Load() {
    try {
        DTPicker1.Visible(false);
        DTPicker1.Value(vb::Now().Serial());
        if (gobjTranslate) gobjTranslate->Translate(*this);
        // The version is tested first, so an older host is not asked for Descriptor.TenderType.
        if (NewerHost() && vb::CLng(com::GetPath(gobjTender, "Descriptor.TenderType")) == kDebitTender) {
            // For a debit tender on a newer host the three boxes follow the PIN pad: without an
            // enabled pad none can be typed into. The swipe handler later enables the approval box
            // again.
            const bool padEnabled = vb::CBool(com::GetPath(gobjSession, "Register.PINPad.DeviceEnabled"));
            txtAccountNumber.Enabled(padEnabled);
            txtExpiryDate.Enabled(padEnabled);
            txtApprovalCode.Enabled(padEnabled);
        }
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmCreditCardVerification::Form_GotFocus() {
    try {
        // Puts the focus where a swipe is read. The test comes first because in VB SetFocus raises
        // an error on a control that cannot take it.
        if (cmdOK.CanTakeFocus()) cmdOK.SetFocus();
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmCreditCardVerification::SetData(std::string& tenderText, vb::Currency& amount, std::string& caption) {
    try {
        // An empty caption keeps the title that Design gave the form.
        if (!caption.empty()) Caption(caption);
        lblTender.Caption(tenderText);
        lblAmount.Caption(vb::FormatCurrency(vb::Variant(amount)));
        mintSwipeState = NotStarted;
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmCreditCardVerification::cmdOK_KeyPress(int& KeyAscii) {
    try {
        // With another reader type the keys are left alone and the button handles them as usual.
        if (gintMSRType != KeyboardPassThrough) return;
        // Only track 2 is collected: its ';' opens the collecting and is not itself added to
        // txtRaw.
        if (KeyAscii == ';') {
            mintSwipeState = HadStartSentinel;
            return;
        }
        // Keys before a ';' are ignored, so ordinary typing on the button and a preceding track 1
        // are not collected.
        if (mintSwipeState == NotStarted || mintSwipeState == DataRead) return;
        const std::string key(1, static_cast<char>(KeyAscii));
        if (key == "?") {
            mintSwipeState = DataRead;
            const std::string raw = txtRaw.Text();
            // InStr counts from 1. With a 16-digit number p is 17: characters 18 and 19 are the
            // year, 20 and 21 the month, so "=2712" shows as 1227. Without a '=' the boxes keep
            // their text.
            const std::int32_t p = vb::InStr(raw, "=");
            if (p > 0) {
                // Track 2 keeps the expiry as YYMM; the box shows MMYY.
                txtExpiryDate.Text(vb::Mid(raw, p + 3, 2) + vb::Mid(raw, p + 1, 2));
                txtAccountNumber.Text(vb::Left(raw, p - 1));
            }
            // Back to the start, so whatever the reader sends after '?' is ignored until the next
            // ';'.
            mintSwipeState = NotStarted;
            // Form_Load may have disabled this box for a debit tender, and a disabled box could
            // not take the focus.
            txtApprovalCode.Enabled(true);
            if (txtApprovalCode.CanTakeFocus()) txtApprovalCode.SetFocus();
        }
        txtRaw.Text(txtRaw.Text() + key);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmCreditCardVerification::txtExpiryDate_LostFocus() {
    try {
        // A filled box passes the focus on to OK, ready for Enter or a swipe; an empty one leaves
        // it where it went.
        if (!txtExpiryDate.Text().empty() && cmdOK.CanTakeFocus()) cmdOK.SetFocus();
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmCreditCardVerification::txtExpiryDate_Validate(int& Cancel) {
    try {
        // ExpiryStands shows its own message, so this only has to hold the focus in the box.
        if (!ExpiryStands(txtExpiryDate.Text())) Cancel = 1;
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

bool frmCreditCardVerification::ExpiryStands(const std::string& text) {
    const std::string s = vb::Trim(text);
    // Text that is not a number, an empty box included, is refused without a message; the refusals
    // further down show one.
    if (!vb::IsNumeric(vb::Variant(s))) return false;
    if (s.size() < 3) {
        msgResponse(kInvalidExpiry, 0);
        return false;
    }
    std::string month, year;
    // Three digits mean a month without its leading zero: 327 is month 3, year 27, the same as
    // 0327.
    if (s.size() == 3) {
        month = vb::Left(s, 1);
        year = vb::Right(s, 2);
    } else if (s.size() == 4) {
        // Longer text such as 032027 matches neither length, so month and year stay empty and the
        // digit test below refuses it.
        month = vb::Left(s, 2);
        year = vb::Right(s, 2);
    }
    // A month above 12 is refused like a month of 0 (the original failed
    // while building the date and let the focus go); a month or year that is
    // not plain digits ("1.5", "1e2") cannot name a calendar month either.
    if (!AllDigits(month) || !AllDigits(year)) {
        msgResponse(kInvalidExpiry, 0);
        return false;
    }
    // At this point both are one or two digits, so stoi can neither throw nor overflow.
    const int m = std::stoi(month);
    const int y = std::stoi(year);
    if (m == 0 || y == 0 || m > 12) {
        msgResponse(kInvalidExpiry, 0);
        return false;
    }
    // The expiry's century is the current year's; a card is good through
    // its expiry month.
    const vb::Date today = vb::Now();
    const int expiryYear = vb::Year(today) / 100 * 100 + y;
    // Both sides are counted in months, which makes the expiry month itself still valid. In June
    // 2025 the left side is 24306: 0625 gives 24306 and stands, 0525 gives 24305 and is refused.
    if (vb::Year(today) * 12 + vb::Month(today) > expiryYear * 12 + m) {
        msgResponse(kInvalidExpiry, 0);
        return false;
    }
    return true;
}

void frmCreditCardVerification::cmdOK_Click() {
    try {
        // The emptiness tests look at the texts as typed, as the original
        // did: blanks pass and are stored as an empty card number.
        if (txtAccountNumber.Text().empty()) {
            msgResponse("Credit Card Number Cannot Be Empty.", 0);
            return;
        }
        if (txtExpiryDate.Text().empty()) {
            msgResponse("Expiration Date Cannot Be Empty.", 0);
            return;
        }
        com::Let(gobjTender, "AccountNumber", vb::Trim(txtAccountNumber.Text()));
        com::Let(gobjTender, "AccountExpiration", vb::Trim(txtExpiryDate.Text()));
        const auto entry = TenderEntryOf(gobjTender);
        // This dialog asks for no cash-back, so an amount left in the entry by an earlier step is
        // set back to zero.
        entry->curCashBack = vb::Currency();
        entry->strApprovalCode = vb::Trim(txtApprovalCode.Text());
        forms::Unload(*this);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmCreditCardVerification::cmdCancel_Click() {
    try {
        // Cancel clears the host tender and the entry alike, so neither keeps card details or a
        // cash-back amount from an earlier attempt.
        com::Let(gobjTender, "AccountNumber", std::string());
        com::Let(gobjTender, "AccountExpiration", std::string());
        const auto entry = TenderEntryOf(gobjTender);
        entry->strApprovalCode.clear();
        entry->curCashBack = vb::Currency();
        forms::Unload(*this);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

} // namespace vx::eft
