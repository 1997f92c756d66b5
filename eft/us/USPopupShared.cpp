// USPopupShared.cpp - the US popups' layout, texts and printer claim (see
// USPopupShared.h).
#include "eft/us/USPopupShared.h"

#include <initializer_list>
#include <vector>

#include "eft/data/modSessionStartup.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/TimerSettings.h"
#include "eft/us/frmUSKeyboardMSR.h"
#include "eft/us/frmUSORLSigCap.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/opos/OposControls.h"
#include "platform/vb/Variant.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

using vb::Variant;

constexpr std::int32_t kPadReader = 2;  // enmMSRTypes ORLSignatureCapture
constexpr std::int32_t kSendDelayMs = 2000;
constexpr std::int32_t kWaitTickMs = 1000;

// Dispatch identifiers of the OPOS POS printer control.
constexpr std::int32_t kDispDeviceEnabled = 17;
constexpr std::int32_t kDispClaimDevice = 32;
constexpr std::int32_t kDispClose = 35;
constexpr std::int32_t kDispOpen = 37;
constexpr std::int32_t kDispReleaseDevice = 38;
constexpr std::int32_t kDispMapMode = 116;
constexpr std::int32_t kDispRecLetterQuality = 119;
constexpr std::int32_t kDispRecLineChars = 120;

// The arguments are a copy of the list, but an element made with Variant::ByRef still refers to
// the caller's variable, which therefore has to outlive the call.
Variant Dispatch(const vb::ObjectRef& control, std::int32_t id, vb::InvokeKind kind, std::vector<Variant> args) {
    return com::InvokeById(control, id, kind, args);
}

} // namespace

// Positions and sizes are in twips. The three panels end at 120 + 3135 = 3255, so the buttons at
// 3480 stay clear below whichever panel is visible. Visibility is not set here and is left to the
// window.
void DesignUSPopup(forms::Form& form, const USPopupControls& c) {
    form.Caption("Electronic Funds Transfer - USA");
    form.Width(6300);
    form.Height(4500);
    c.authorising.Caption("Authorising");
    c.authorising.Move(120, 120, 5955, 3135);
    c.message.Caption("Connecting to server");
    c.message.Move(240, 480, 5655, 375);
    c.progress.Move(240, 1080, 5655, 375);
    c.progress.Min(0);
    c.progress.Max(100);
    c.timeLeft.Caption("Time Left: 00:00 Minute(s)");
    c.timeLeft.Move(240, 1680, 5655, 375);
    // The three panels lie on one spot; each holds its own controls, so only
    // the visible panel's show.
    for (forms::Control* inside : std::initializer_list<forms::Control*>{&c.message, &c.progress, &c.timeLeft})
        inside->Container(&c.authorising);

    c.result.Caption("Result");
    c.result.Move(120, 120, 5955, 3135);
    // The order fixes which value label belongs to which text: the window must fill c.values by
    // these indexes, 0 for the amount up to 6 for the card verification result.
    const char* const texts[7] = {"Amount",        "CashBack",           "Gratuity/Tips",
                                  "Approval Code", "Result Description", "Adress Verification Result",
                                  "Card Verification Value Result"};
    int top = 300;
    for (int i = 0; i < 7; ++i) {
        c.captions[i]->Caption(texts[i]);
        c.captions[i]->Move(240, top, 2600, 255);
        c.values[i]->Caption("");
        c.values[i]->Move(2960, top, 2900, 255);
        c.captions[i]->Container(&c.result);
        c.values[i]->Container(&c.result);
        // Seven rows 380 apart put the last one at 300 + 6 * 380 = 2580, ending at 2835 within the
        // panel's height of 3135. An eighth row would end at 3215 and be cut off.
        top += 380;
    }

    c.timeOut.Caption("Time Out");
    c.timeOut.Move(120, 120, 5955, 3135);
    c.timeOut1.Caption("The operation has timed out waiting for a valid response from server");
    c.timeOut1.Move(240, 600, 5655, 600);
    c.timeOut2.Caption("Please check your network connection and try again");
    c.timeOut2.Move(240, 1440, 5655, 600);
    c.timeOut1.Container(&c.timeOut);
    c.timeOut2.Container(&c.timeOut);

    c.ok.Caption("&OK");
    // The buttons are 1095 wide and 1200 apart, which leaves gaps of 105; the last ends at 5895,
    // inside the form's width of 6300.
    c.ok.Move(2400, 3480, 1095, 375);
    c.help.Caption("&Help");
    c.help.Move(3600, 3480, 1095, 375);
    c.cancel.Caption("&Cancel");
    c.cancel.Move(4800, 3480, 1095, 375);

    // Both timers are switched off before they get an interval, so neither can fire until the
    // window enables it.
    c.send.Enabled(false);
    c.send.Interval(kSendDelayMs);
    c.wait.Enabled(false);
    c.wait.Interval(kWaitTickMs);
}

// The constant also serves as the timer's interval in DesignUSPopup, so changing it affects both
// places.
std::int32_t USSendDelay() { return TimerSetting("US_SendTimerValue", kSendDelayMs); }

std::int32_t USWaitTick() { return TimerSetting("US_WaitTimerValue", kWaitTickMs); }

// Without a translator in the session the text is returned as it came.
std::string USPopupText(const std::string& text) {
    return gobjTranslate ? gobjTranslate->TranslateString(text) : text;
}

std::string USPopupLabel(const std::string& text) {
    std::string translated = USPopupText(text);
    // For "Amount: " this gives 8 - 6 - 1 = 1 blank. A text of blanks only also works:
    // find_last_not_of returns npos and the unsigned arithmetic wraps round to the full length.
    const std::size_t blanks = text.size() - text.find_last_not_of(' ') - 1;
    // The blanks separate the label from the value put behind it, so they are restored when the
    // translation has lost them; one that already ends in a blank is left alone.
    if (blanks > 0 && (translated.empty() || translated.back() != ' ')) translated.append(blanks, ' ');
    return translated;
}

bool ClaimUSPopupPrinter(vb::ObjectRef& printer, const std::string& deviceName) {
    bool claimed = false;
    try {
        // The control is created once and kept in the caller's reference, so a later claim uses
        // the same object.
        if (!printer) printer = com::CreateObject(opos::kPosPrinterProgId);
        // Open takes the device name by reference, so it needs a variable of its own that lives
        // through the call.
        Variant name(deviceName);
        Dispatch(printer, kDispOpen, vb::InvokeKind::Method, {Variant::ByRef(name)});
        // OPOS asks for this order: open, claim, then enable. The claim waits at most 1000 ms, and
        // code 0 means it was granted. The flag is set before the properties follow, so an error
        // in one of those still reports the claim and the caller knows there is something to
        // release.
        claimed =
            vb::CLng(Dispatch(printer, kDispClaimDevice, vb::InvokeKind::Method, {Variant(std::int32_t{1000})})) == 0;
        Dispatch(printer, kDispMapMode, vb::InvokeKind::PropertyPut, {Variant(std::int32_t{4})});
        Dispatch(printer, kDispDeviceEnabled, vb::InvokeKind::PropertyPut, {Variant(true)});
        Dispatch(printer, kDispRecLetterQuality, vb::InvokeKind::PropertyPut, {Variant(true)});
        Dispatch(printer, kDispRecLineChars, vb::InvokeKind::PropertyPut, {Variant(std::int32_t{45})});
    } catch (const vb::VbError& e) {
        // The error is shown here and does not reach the caller, who learns the outcome only from
        // the returned flag.
        msgError(e, "", 0);
    }
    return claimed;
}

void ReleaseUSPopupPrinter(const vb::ObjectRef& printer) {
    try {
        if (!printer) return;
        // The steps of ClaimUSPopupPrinter are undone in reverse: disable, release, close. The
        // reference itself stays with the caller, so the control can be opened again.
        Dispatch(printer, kDispDeviceEnabled, vb::InvokeKind::PropertyPut, {Variant(false)});
        Dispatch(printer, kDispReleaseDevice, vb::InvokeKind::Method, {});
        Dispatch(printer, kDispClose, vb::InvokeKind::Method, {});
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void CaptureUSCard(clsTrackData& record, std::int32_t orgState, vb::Currency amount, vb::Currency cashBack) {
    // The device type from the local settings picks the window. Only the pad's window is given the
    // amounts and only the keyboard window the state, so orgState has no effect with the pad and
    // the amounts none with the keyboard reader.
    if (gLocalSettings.gintDeviceType == kPadReader) {
        auto& window = forms::DefaultInstance<frmUSORLSigCap>();
        // The amounts have to be set before GetTrackInfo, which does the window's work on the
        // record; the window is unloaded only after that call has returned.
        window.Amount(amount);
        window.CashBack(cashBack);
        window.GetTrackInfo(record);
        forms::Unload(window);
    } else {
        auto& window = forms::DefaultInstance<frmUSKeyboardMSR>();
        window.OrgState(orgState);
        window.GetTrackInfo(record);
        forms::Unload(window);
    }
}

} // namespace vx::eft
