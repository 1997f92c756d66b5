// frmSetCardSkim.cpp - the embossed-digits window: its design, the key
// filter of the box and the OK button.
#include "eft/south_africa/frmSetCardSkim.h"

#include "eft/shared/MessageBoxes.h"
#include "platform/forms/Control.h"
#include "platform/vb/Strings.h"

namespace vx::eft {

namespace {

constexpr int kBackspace = 8;

} // namespace

frmSetCardSkim::frmSetCardSkim() : forms::Form("frmSetCardSkim") {}

// Returns a reference to one string shared by the whole process, so a caller can also clear it.
std::string& frmSetCardSkim::strLastFour() {
    static std::string digits;
    return digits;
}

void frmSetCardSkim::Design() {
    Caption("Electronic Funds Transfer - SA");
    Width(5400);
    Height(2400);
    Frame1.Move(120, 60, 5055, 1815);
    lblNumber.Caption("Enter the last four digits present on the face on the card");
    lblNumber.Container(&Frame1);
    lblNumber.Move(240, 300, 4575, 255);
    txtNumber.Container(&Frame1);
    txtNumber.MaxLength(16);
    txtNumber.Move(240, 720, 2535, 315);
    txtNumber.TabIndex(0);
    cmdok.Caption("OK");
    cmdok.Container(&Frame1);
    cmdok.Move(3360, 1200, 1455, 435);
    cmdok.TabIndex(1);
    txtNumber.KeyPress = [](int& KeyAscii) {
        // Setting KeyAscii to 0 swallows the key: "A" (65) is dropped, "7" (55) passes.
        if (KeyAscii != kBackspace && (KeyAscii < '0' || KeyAscii > '9')) KeyAscii = 0;
    };
    txtNumber.KeyUp = [this](int& KeyCode, int) {
        // Enter moves the focus without pressing OK; CanTakeFocus is asked first because focusing
        // a hidden or disabled control is an error.
        if (KeyCode == forms::vbKeyReturn && cmdok.CanTakeFocus()) cmdok.SetFocus();
    };
    cmdok.GotFocus = [this] {
        if (vb::Trim(txtNumber.Text()).empty() && txtNumber.CanTakeFocus()) txtNumber.SetFocus();
    };
    cmdok.Click = [this] { cmdok_Click(); };
}

// Empties the box for each new attempt but leaves strLastFour as it was.
void frmSetCardSkim::Form_Load() { txtNumber.Text(""); }

void frmSetCardSkim::Form_Activate() {
    if (txtNumber.CanTakeFocus()) txtNumber.SetFocus();
}

void frmSetCardSkim::cmdok_Click() {
    // Up to 16 digits can be typed and the last four count: "4000123" gives "0123". "123" is too
    // short, so the message appears and the window stays open.
    const std::string digits = vb::Right(vb::Trim(txtNumber.Text()), 4);
    if (digits.size() != 4) {
        msgResponse("Please enter valid last four digits of the PAN embossed on the face of the card.", 0);
        if (txtNumber.CanTakeFocus()) txtNumber.SetFocus();
        return;
    }
    // Stored before the unload, so the digits are ready when the window closes.
    strLastFour() = digits;
    forms::Unload(*this);
}

} // namespace vx::eft
