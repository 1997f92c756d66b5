// frmUKPopupCapture.cpp - the UK popup's capture of a keyboard reader's track
// on its two buttons (cmdok_KeyPress, cmdCancel_KeyPress), the card-number
// box's change handler (txtPAN_Change) and the one reader of the card-range
// file "IINTable.txt" (ReadCardRange), which the card slips use as well.
//
// Model. A keyboard reader types its track into whichever button has the
// focus while the popup waits for a swipe. The start sentinel (re)starts the
// track in txtRaw; the following keys are appended until the end sentinel,
// after which the last digit of the card number is appended once more (the
// last character before the first "=") and gCardReadState becomes DataRead;
// the wait loop then takes the track up. Only the first character of each
// sentinel is compared, and the key itself always goes on to the button.
//
// The card-range file has one range per line, fields separated by ";":
// lowest and highest card number first, the scheme name after the last ";";
// the fields between are not used. Lines ending in LF alone are read as well.
// The card-number box looks the typed number up in that file in modes 2, 5,
// 6 and 12 at every change from six characters on, and in the comms
// library's ranges of the merchant account (mobjAccount) in modes 3 and 4 at
// exactly six characters; a failing or missing lookup leaves the scheme
// "Unknown" and shows no message.
#include "eft/data/modSessionTokens.h"
#include "eft/data/modSessionStartup.h"
#include "eft/uk_screen/frmUKPopup.h"
#include "platform/com/LateBinding.h"
#include "platform/files/VbFileStatements.h"
#include "platform/vb/Strings.h"
#include "platform/vb/Variant.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

// The key as the one-character text VB's Chr gives.
std::string KeyText(int KeyAscii) { return std::string(1, static_cast<char>(KeyAscii & 0xFF)); }

// The key is the sentinel: only the sentinel's first character counts, and
// an empty sentinel matches no key.
bool IsSentinel(int KeyAscii, const std::string& sentinel) {
    return !sentinel.empty() && KeyText(KeyAscii) == sentinel.substr(0, 1);
}

// The keystroke capture both buttons share; `onOk` adds what only OK does.
// Answers nothing: the key itself is left as it came.
void CaptureKey(frmUKPopup& popup, int KeyAscii, bool onOk) {
    if (m_State != Swipe || gintMSRType != KeyboardPassThrough) return;
    if (IsSentinel(KeyAscii, gCardAuth.StartSentinel)) {
        // A start sentinel always begins the track again, even after DataRead.
        gCardReadState = HadStartSentinel;
        popup.txtRaw.Text(gCardAuth.StartSentinel);
        return;
    }
    if (gCardReadState == NotStarted || gCardReadState == DataRead) return;
    popup.txtRaw.Text(popup.txtRaw.Text() + KeyText(KeyAscii));
    if (!IsSentinel(KeyAscii, gCardAuth.EndSentinel)) return;
    popup.txtRaw.Text(popup.txtRaw.Text() + GetLastCharBeforeEquals(popup.txtRaw.Text()));
    gCardReadState = DataRead;
    if (!onOk) return;
    popup.cmdok.Enabled(false);
    popup.cmdCancel.Enabled(false);
    eft::mstroutRecordData = popup.txtRaw.Text();
    if (eft::gstrTrackData.empty()) eft::gstrTrackData = eft::mstroutRecordData;
    gblnCardSwiped = true;
    popup.mblnSwiped = true;
}

} // namespace

void frmUKPopup::cmdok_KeyPress(int& KeyAscii) { CaptureKey(*this, KeyAscii, true); }

void frmUKPopup::cmdCancel_KeyPress(int& KeyAscii) { CaptureKey(*this, KeyAscii, false); }

frmUKPopup::CardRangeMatch frmUKPopup::ReadCardRange(const std::string& strKey) {
    CardRangeMatch found;
    mstrIINFile = gstrDataDirectory + "IINTable.txt";
    const int file = files::FreeFile();
    gintFileNumber = static_cast<std::int16_t>(file);
    try {
        files::Open(mstrIINFile, files::OpenMode::Input, file);
    } catch (const vb::VbError&) {
        return found;  // no readable range file
    }
    found.opened = true;
    struct Closer {
        int file;
        ~Closer() { files::Close(file); }
    } closer{file};
    while (!files::Eof(file)) {
        // A file whose lines end in LF alone comes in as one text.
        const std::string text = files::LineInput(file);
        std::size_t start = 0;
        while (start <= text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(start, end - start);
            start = end + 1;
            // The first two fields as the token reader gives them: a missing
            // field reads as empty, and no key of a card number is above "".
            const std::size_t first = line.find(';');
            if (first == std::string::npos) continue;
            const std::size_t second = line.find(';', first + 1);
            const std::string low = line.substr(0, first);
            const std::string high =
                second == std::string::npos ? line.substr(first + 1) : line.substr(first + 1, second - first - 1);
            // std::string compares bytes as unsigned characters, as VB's
            // binary text comparison compares character codes.
            if (strKey < low || strKey > high) continue;
            found.matched = true;
            found.scheme = line.substr(line.rfind(';') + 1);
            return found;
        }
    }
    return found;
}

void frmUKPopup::txtPAN_Change() {
    if (mblnTrackTyped) {
        // A track being typed into the box comes from a reader: the
        // customer is present.
        optCustomer[1].Enabled(false);
        optCustomer[0].Value(true);
        return;
    }
    const std::string number = txtPAN.Text();
    if (vb::Len(number) < 6) {
        lblinfo[5].Caption("");
        txtIssue.Enabled(true);
        txtIssue.Visible(true);
        txtIssue.MaxLength(2);
        txtStart.Enabled(true);
        txtStart.Visible(true);
        return;
    }
    switch (Mode()) {
        case cActivateSelvaneFile:
        case cActivateSelvanePortwayfile:
        case cActivateSelvanePortwaysocket:
        case cActivateSelvanePellam: {
            lblinfo[5].Caption(Tr("Unknown"));
            CardRangeMatch found;
            try {
                found = ReadCardRange(number);
            } catch (const vb::VbError&) {
                return;  // an unreadable file leaves the scheme unknown, silently
            }
            if (!found.opened) return;
            if (found.matched) {
                txtIssue.MaxLength(2);
                txtStart.Enabled(true);
                lblinfo[5].Caption(found.scheme);
            } else {
                txtIssue.Enabled(true);
                txtIssue.MaxLength(2);
                txtStart.Enabled(true);
            }
            break;
        }
        case cActivateSelvaneSocket:
        case cActivateSelvaneKittock: {
            if (vb::Len(number) != 6) return;
            lblinfo[5].Caption(Tr("Unknown"));
            // Each step that fails is passed over; a range that cannot be
            // had or compared counts as none, so the scheme stays unknown.
            vb::Variant card(number);
            try {
                com::Call(mobjAccount, "FindIINRecord", vb::Variant::ByRef(card));
            } catch (const vb::VbError&) {
            }
            vb::ObjectRef range;
            try {
                range = com::Get(mobjAccount, "IINRecord").GetObject();
            } catch (const vb::VbError&) {
            }
            if (!range) return;
            bool inRange = false;
            try {
                inRange = number >= vb::CStr(com::Get(range, "LowRange")) &&
                          number <= vb::CStr(com::Get(range, "HighRange"));
            } catch (const vb::VbError&) {
            }
            if (!inRange) return;
            try {
                txtIssue.MaxLength(2);
            } catch (const vb::VbError&) {
            }
            try {
                txtStart.Enabled(true);
            } catch (const vb::VbError&) {
            }
            try {
                const std::string scheme = vb::CStr(com::Get(range, "SchemeName"));
                lblinfo[5].Caption(scheme.empty() ? Tr("Unknown") : scheme);
            } catch (const vb::VbError&) {
            }
            break;
        }
        default:
            break;
    }
}

} // namespace vx::eft
