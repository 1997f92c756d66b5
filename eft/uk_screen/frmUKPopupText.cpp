// frmUKPopupText.cpp - the UK popup's text tools: the parser of a raw stripe
// text left in txtRaw (ParseSwipeFields), the terminal-style appender of a
// text box (AppendTerminalText) and the closing of every form of the add-in
// (Unload_All_Forms).
//
// A stripe text that starts with the track-2 start sentinel ";" is split at
// "=" into the card number and the rest, whose first four characters are
// the expiry as the stripe holds it (year, month); any other raw text is
// read by position (card number in characters 1 to 16, expiry in 17 to 20),
// and only into an empty expiry box.
#include "eft/shared/MessageBoxes.h"
#include "eft/uk_screen/frmUKPopup.h"
#include "platform/forms/MsgBox.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

void frmUKPopup::ParseSwipeFields() {
    mstrCardEntry = vb::Trim(txtRaw.Text());
    if (vb::Left(mstrCardEntry, 1) == ";") {
        const std::int32_t length = vb::Len(mstrCardEntry);
        // The sentinel goes, and so do the end sentinel and a final CR.
        const bool endsWithReturn = vb::Right(mstrCardEntry, 1) == "\r";
        const std::string track = vb::Mid(mstrCardEntry, 2, length - (endsWithReturn ? 3 : 2));
        const vb::VbArray parts = vb::Split(track, "=");
        marrTrackParts.clear();
        for (std::int32_t i = parts.LBound(); i <= parts.UBound(); ++i) marrTrackParts.push_back(vb::CStr(parts.At(i)));
        // A track without "=" has no expiry part, as VB's subscript would say.
        if (marrTrackParts.size() < 2) vb::Raise(9);
        mstrCardNumber = marrTrackParts[0];
        txtPAN.Text(mstrCardNumber);
        mstrExpiryDate = vb::Left(marrTrackParts[1], 4);
        txtExpiry.Text(mstrExpiryDate);
        return;
    }
    if (!vb::Trim(txtExpiry.Text()).empty()) return;
    mstrExpiryDate = vb::Mid(mstrCardEntry, 17, 4);
    txtExpiry.Text(mstrExpiryDate);
    txtPAN.Text(vb::Mid(mstrCardEntry, 1, 16));
}

void frmUKPopup::AppendTerminalText(forms::TextBox& box, std::string& text) {
    // Each step that fails shows its error text and the next step runs.
    const auto run = [](const auto& stepBody) {
        try {
            stepBody();
        } catch (const vb::VbError& e) {
            forms::MsgBox(e.Description());
        }
    };
    run([&] {
        if (vb::Len(box.Text()) > 16000) box.Text(vb::Mid(box.Text(), 4097));
    });
    run([&] { box.SelStart(vb::Len(box.Text())); });
    run([&] {
        for (std::int32_t at = vb::InStr(text, "\b"); at > 0; at = vb::InStr(text, "\b")) {
            if (at == 1) {
                // A backspace before any new text takes back the box's last
                // character: the append replaces it.
                text = vb::Mid(text, 2);
                box.SelStart(vb::Len(box.Text()) - 1);
                box.SelLength(1);
            } else {
                text = vb::Left(text, at - 2) + vb::Mid(text, at + 1);
            }
        }
    });
    run([&] { text = vb::Replace(text, "\n", ""); });
    run([&] { text = vb::Replace(text, "\r", "\r\n"); });
    run([&] {
        box.SelText(text);
        box.SelStart(vb::Len(box.Text()));
    });
}

void frmUKPopup::Unload_All_Forms() {
    std::int32_t step = 1;
    try {
        for (forms::Form* form : forms::LoadedForms()) {
            if (form->Name() == "frmUKPopup") continue;
            forms::Unload(*form);
        }
        step = 2;
        forms::Unload(*this);
    } catch (const vb::VbError& e) {
        msgError(e, "Unload_All_Forms in UKPopUp", step);
    }
}

} // namespace vx::eft
