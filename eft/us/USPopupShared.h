// USPopupShared.h - what the two US tender popups (PC Charge and ICVerify)
// share: the window's panels laid out, the translated texts of the
// countdown, the card capture on the keyboard or the signature pad, and the
// claim and release of the register's OPOS receipt printer, which the
// popups open without printing on it.
//
// Exports: USPopupControls, DesignUSPopup, USSendDelay, USWaitTick,
// USPopupText, USPopupLabel, CaptureUSCard, ClaimUSPopupPrinter, ReleaseUSPopupPrinter.
//
// Model. Everything runs on the host's GUI thread.
#pragma once

#include <cstdint>
#include <string>

#include "eft/session/clsTrackData.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/vb/Currency.h"
#include "platform/vb/ObjectRef.h"

namespace vx::eft {

// The controls of a US popup, by role.
struct USPopupControls {
    forms::Frame& authorising;
    forms::Label& message;
    forms::ProgressBar& progress;
    forms::Label& timeLeft;
    forms::Frame& result;
    // Amount, cash back, gratuity, approval code, result description,
    // address verification, card verification: caption and value.
    forms::Label* captions[7];
    forms::Label* values[7];
    forms::Frame& timeOut;
    forms::Label& timeOut1;
    forms::Label& timeOut2;
    forms::CommandButton& ok;
    forms::CommandButton& help;
    forms::CommandButton& cancel;
    forms::Timer& send;
    forms::Timer& wait;
};

// The caption, size, panels, texts and buttons of the window, and its two
// timers (2000 ms and 1000 ms) disabled.
void DesignUSPopup(forms::Form& form, const USPopupControls& c);

// How long after the hand-over the request is written, in milliseconds:
// 2000, or the add-in key's "US_SendTimerValue" (TimerSettings.h).
std::int32_t USSendDelay();
// The tick of the answer's poll and countdown, in milliseconds: 1000, or the
// add-in key's "US_WaitTimerValue". The countdown counts ticks against the
// till's DeviceTimeOut.
std::int32_t USWaitTick();

// `text` translated (itself without a translation table).
std::string USPopupText(const std::string& text);
// As USPopupText, with the text's trailing blanks kept.
std::string USPopupLabel(const std::string& text);

// Captures the card into `record`: on the signature pad window with the
// exchange's `amount` and `cashBack` when the till's DeviceType is 2 (the
// pad), otherwise on the keyboard window starting from `orgState`; the
// window is unloaded afterwards. The record's CardReadState tells what came
// back: 3 cancelled, 0 nothing captured, otherwise a card.
void CaptureUSCard(clsTrackData& record, std::int32_t orgState, vb::Currency amount, vb::Currency cashBack);

// Opens the OPOS printer `deviceName` in `printer` (made when null), claims
// it for 1000 ms and enables it (map mode 4, letter quality, 45 characters a
// line); True when the claim answered 0. Errors go to the error box.
bool ClaimUSPopupPrinter(vb::ObjectRef& printer, const std::string& deviceName);
// Disables, releases and closes `printer` (nothing when null).
void ReleaseUSPopupPrinter(const vb::ObjectRef& printer);

} // namespace vx::eft
