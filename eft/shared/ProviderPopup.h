// ProviderPopup.h - the protocol of the provider popups and the enumerations
// of the card-authorisation settings.
//
// Exports: enmState, enmProgramActivate, enmMSRTypes, enmPrinterType, enmCardReadState,
// ProviderPopup, UnloadPopup, and the values a provider screen leaves for
// the session and the session for it: gflagUKPopupUsed, gstrPEDResponse,
// glngDrovanTransNo.
//
// Model. A provider popup is an automation object (held in gobjPopup) that
// offers, called late-bound by member name with three arguments passed by
// reference:
//   Automatic(cAmount, orData, cCash)    -> Boolean, True when approved
//   PreRecorded(cAmount, orData, cCash)  -> Boolean
// A popup may declare the amounts and the record (an "EFT.OutRecord") by
// value or by reference; CardAuth always passes references, so a popup that
// declares the record by reference and replaces it hands the replacement to
// CardAuth's caller. The popup fills the record, shows itself modally while
// PopupModal is True, returns only after the transaction has ended while
// Synchronous is True, and reads the other card-authorisation settings as
// its provider needs them. Popups that drive serial devices carry two serial
// controls, reached by name, "comMSR" (card reader) and "comPrinter" (slip
// printer), each with CommPort (16-bit), Handshaking (32-bit) and Settings
// (text). A popup that is a form of this system implements ProviderPopup so
// that CardAuth can unload it after the call.
#pragma once

#include <cstdint>
#include <string>

#include "platform/vb/ObjectRef.h"

namespace vx::forms {
class Form;
}

namespace vx::eft {

// The state of the current provider popup.
enum enmState : std::int32_t {
    PreConnect = 0,
    Ready = 1,
    Swipe = 2,
    Manual = 3,
    authorising = 4,
    Signature = 5,
    Referral = 6,
    ReferralAuthorising = 7,
    Finalising = 8,
    Complete = 9,
    Void = 10,
    Refund = 11,
    Dcc = 12,
    postdcc = 13,
    GratuityAmount = 14,
    PINPad = 15,
    RequestTimeOut = 16,
    CPCNP = 17,
    BudgetPeriod = 18,
};

// The till's provider and transport ("ProgramActivate").
enum enmProgramActivate : std::int32_t {
    cActivateNone = 0,
    cActivateAustralia = 1,
    cActivateSelvaneFile = 2,
    cActivateSelvaneSocket = 3,
    cActivateSelvaneKittock = 4,
    cActivateSelvanePortwayfile = 5,
    cActivateSelvanePortwaysocket = 6,
    cActivateSpainVivored = 7,
    cActivateUSPCCharge = 8,
    cActivateUSICVerify = 9,
    cActivateCorvane = 10,
    cActivateSADrovan = 11,
    cActivateSelvanePellam = 12,
    cActivateMPSB = 13,
    cActivateQuorvel = 14,
};

// The card reader's kind (MSRType).
enum enmMSRTypes : std::int32_t {
    Serial = 0,
    KeyboardPassThrough = 1,
    ORLSignatureCapture = 2,
    OPOSMSR = 3,
    NoMSR = 4,
};

// The receipt printer's kind (PrinterType).
enum enmPrinterType : std::int32_t {
    NoPrinter = 0,
    DefaultPrinter = 1,
    NamedPrinter = 2,
    SerialPort = 3,
    OPOSPrinter = 4,
};

// How far a popup has read a card.
enum enmCardReadState : std::int32_t {
    NotStarted = 0,
    HadStartSentinelTrack1 = 1,
    HadEndSentinelTrack1 = 2,
    Track1Read = 3,
    HadStartSentinel = 4,
    HadEndSentinel = 5,
    DataRead = 6,
    HadStartSentinelTrack3 = 7,
    HadEndSentinelTrack3 = 8,
    Track3Read = 9,
    ManualRead = 10,
    ICCChipRead = 11,
    PINVerified = 12,
};

// --- Values between the provider screens and the session ---------------------
// Defined here so that every provider's screen can reach them; their owners
// (CardAuth.h, modSessionHooks.h) set, read and reset them.

// Set by the UK popup when it saved the sale's tenders.
extern bool gflagUKPopupUsed;
// The last answer of the PIN entry device, written by the check form. It is
// not emptied before a check, so a second check in the same process finds
// the earlier answer at once, as the original did.
extern std::string gstrPEDResponse;
// The South-African agent transaction the exchange aborts or reprints.
extern std::int32_t glngDrovanTransNo;

// The C++ side of a popup object that is a form of this system.
class ProviderPopup {
public:
    virtual ~ProviderPopup() = default;
    // The form the popup shows.
    virtual forms::Form& PopupForm() = 0;
};

// The Unload statement for the popup object `popup`: unloads its form when
// it is a ProviderPopup or a form's own automation face; any other object
// (or Nothing) is left alone. Errors of the form's unload handlers are
// raised to the caller.
void UnloadPopup(const vb::ObjectRef& popup);

} // namespace vx::eft
