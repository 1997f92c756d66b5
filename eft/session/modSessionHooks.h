// modSessionHooks.h - the session module's values and procedures shared by
// the host hooks: the PIN entry device check of the start of the POS and of
// the XML bridge, the gift-card values of the tender hook, the entry marker
// of the host commands, and the printer set-up of the VUR 2009 schema.
//
// Exports: gflagPEDConnected, gintEntryPoint,
// gflagGiftCardLoad, gflagGiftCardBalance, gdblGiftCardBalance,
// gflagAuthorisedInSale, gflagUKPopupUsed,
// gflagInvokeByVeRovuda, the card-authorisation values m_Popup ...
// m_EndSentinelTrack3, kDefaultPedWaitSeconds, PedWaitBoundMs,
// CheckPedConnection, ShowFormModal, UnloadFormObject,
// LoadPrinterSettingsPOS2009, ResetHookState.
//
// Model. The device check asks a new check form ("EFT.frmPellam_PEDCheck",
// created by name) to send the device its status request; the form stores
// the device's answer in gstrPEDResponse when it arrives, while the check
// pumps window messages. The original waited for an answer without end; here
// the wait is bounded by the till's "DeviceTimeOut" seconds (10 when that is
// blank, not a number or not above 0), counted on the message loop's
// monotonic clock, and a device that stays silent counts as not connected.
// All values are module-wide, live until the add-in unloads and are used on
// the host's GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "eft/session/CardAuth.h"
#include "platform/vb/ObjectRef.h"
#include "platform/vb/Variant.h"

namespace vx::eft {

// The PIN entry device answered that it is connected (read by the UK popup
// in the card-terminal mode).
extern bool gflagPEDConnected;
// gstrPEDResponse, the device's last answer, lives with the popups' protocol
// (ProviderPopup.h), where the check form writes it.
// 10 when the add-in was entered by a host command (the settlement button);
// read by the configuration console's main window when it closes.
extern std::int16_t gintEntryPoint;
// The sale sells South-African gift cards (set by the tender hook's loads).
extern bool gflagGiftCardLoad;
// A gift-card balance command is running, and the balance it read.
extern bool gflagGiftCardBalance;
extern double gdblGiftCardBalance;
// glngDrovanTransNo, the South-African agent transaction, lives with the
// popups' protocol (ProviderPopup.h), where the exchange reads it.

// The per-sale flags the tender hook clears (gflagAuthorisedInSale,
// gflagUKPopupUsed, gflagInvokeByVeRovuda) and the card-authorisation values
// its setParameters writes (gCardAuth) belong to CardAuth.h.

// The wait bound when "DeviceTimeOut" gives none.
inline constexpr std::int32_t kDefaultPedWaitSeconds = 10;

// The device check's wait bound in milliseconds: gLocalSettings'
// "DeviceTimeOut" seconds when that text is a number above 0, else
// kDefaultPedWaitSeconds.
std::int64_t PedWaitBoundMs();

// Checks the PIN entry device. Sends the request through a new check form,
// then pumps while the trimmed gstrPEDResponse has fewer than 5 characters.
// Once the answer there has more than 5 characters it is evaluated: without
// a "," gflagPEDConnected becomes False and the answer is Empty; otherwise
// the 18th comma-separated field decides: empty after trimming or containing
// "Disconnected" (exact case) gives False, anything else True. An answer of
// 5 or more characters then gives True; one already there on entry is not
// evaluated at all. When the bound passes first, gflagPEDConnected becomes
// False and the answer is Empty. Catches nothing: a form that cannot be
// created or a failing request raises to the caller.
vb::Variant CheckPedConnection();

// Shows the form held in `form` modally, creating it by name from `progId`
// first when `form` is Nothing (the form's instance made on first use and
// kept for the next show). Returns when the form has closed. A form that
// cannot be created ("cannot create object" while nobody registers it)
// raises to the caller.
void ShowFormModal(vb::ObjectRef& form, const char* progId);

// Unload statement for a form reached by its dispatch face or made by
// ProgID (the form object itself); raises 13 when the object is no form.
void UnloadFormObject(const vb::ObjectRef& form);

// The printer set-up of the VUR 2009 host schema: answers an empty text and
// does nothing, so its callers get no printer settings from it.
std::string LoadPrinterSettingsPOS2009();

// Every value of this file as in a freshly loaded add-in (tests).
void ResetHookState();

} // namespace vx::eft
