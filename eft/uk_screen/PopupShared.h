// PopupShared.h - the transaction state that every provider popup of the
// add-in shares, and the values behind the card-authorisation properties that
// the popups read.
//
// Exports: enmState, enmCardReadState, enmMSRTypes, enmPrinterType,
// enmProgramActivate; m_State, gcurrAmount, gcurrCash, gintTransactionKind,
// gblnSuccess, m_finished, gCardReadState, gblnCardSwiped, gblnReversed,
// gflagPreRecorded, gblnReadTenderEntry, gflagUKPopupUsed, mstroutRecordData,
// gintMSRInitCount, gintWaitTicks, gintTimeOut, gintFileNumber,
// gflagPEDConnected, gstrPEDInfo, gobjOutRecord, m_Popup, m_PopupModal,
// m_Synchronous, m_MSRType, m_MSRInitString, gstrStartSentinel,
// gstrEndSentinel, gintTillID, gblnPromptForGratuity, WorkingOutRecord,
// ResetPopupShared. The register's printer kind is gintActivePrinterType of
// modSessionRows.h (enmPrinterType values).
//
// Model. All values are module-wide, live as long as the add-in and are used
// on the host's GUI thread only, without locks. The popup entries clear the
// end flags (m_finished, gblnSuccess) and set them again through the
// operations that end a transaction; m_State survives the popup window. The
// card-authorisation class sets the reader, printer and display values before
// it calls a popup.
#pragma once

#include <cstdint>
#include <string>

#include "eft/session/OutRecord.h"
#include "platform/vb/Currency.h"
#include "platform/vb/Object.h"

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

// How the card of the current transaction was read.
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

// The card reader kinds of the till.
enum enmMSRTypes : std::int32_t {
    Serial = 0,
    KeyboardPassThrough = 1,
    ORLSignatureCapture = 2,
    OPOSMSR = 3,
    NoMSR = 4,
};

// The register's receipt printer kinds.
enum enmPrinterType : std::int32_t {
    NoPrinter = 0,
    DefaultPrinter = 1,
    NamedPrinter = 2,
    SerialPort = 3,
    OPOSPrinter = 4,
};

// The UK values of the till setting "ProgramActivate".
enum enmProgramActivate : std::int32_t {
    cActivateSelvaneFile = 2,
    cActivateSelvaneSocket = 3,
    cActivateSelvaneKittock = 4,
    cActivateSelvanePortwayfile = 5,
    cActivateSelvanePortwaysocket = 6,
    cActivateSelvanePellam = 12,
};

// --- Transaction state shared by the provider popups -------------------------

extern enmState m_State;
// Amount and cash-back of the current card transaction.
extern vb::Currency gcurrAmount;
extern vb::Currency gcurrCash;
// Request kind: 1 sale, 2 refund, 4 cash only, 5 sale with cash-back.
extern std::int16_t gintTransactionKind;
// The transaction ended approved / has ended.
extern bool gblnSuccess;
extern bool m_finished;
extern enmCardReadState gCardReadState;
// The card details came from a reader.
extern bool gblnCardSwiped;
// The result asked for a reversal.
extern bool gblnReversed;
// The current card transaction is a pre-recorded one.
extern bool gflagPreRecorded;
// A provider transaction has started; the tender lookup reads TenderEntry.
extern bool gblnReadTenderEntry;
// Set by the UK Automatic entry just before the tender snapshot.
extern bool gflagUKPopupUsed;
// The last exchange answer line and the raw text of the last swipe.
extern std::string mstroutRecordData;
// The card-reader initialisation byte count (and a loop counter elsewhere).
extern std::int16_t gintMSRInitCount;
// Countdown of the waiting popup: elapsed ticks and the limit.
extern std::int16_t gintWaitTicks;
extern std::int16_t gintTimeOut;
// The file number of the file a provider operation has open.
extern std::int16_t gintFileNumber;
// The card terminal's device answer and the connected flag derived from it.
extern std::string gstrPEDInfo;
extern bool gflagPEDConnected;

// The working result record of the provider popups; Nothing until first use.
extern vb::Ref<OutRecord> gobjOutRecord;
// gobjOutRecord, created when it does not exist yet.
OutRecord& WorkingOutRecord();

// --- Card-authorisation properties -------------------------------------------

extern bool m_Popup;
extern bool m_PopupModal;
extern bool m_Synchronous;
extern enmMSRTypes m_MSRType;
// Decimal byte values separated by "," sent to a serial card reader.
extern std::string m_MSRInitString;
// The characters that open and close a track typed by a keyboard reader.
extern std::string gstrStartSentinel;
extern std::string gstrEndSentinel;
extern std::int16_t gintTillID;
// Ask for a gratuity at the signature step.
extern bool gblnPromptForGratuity;

// Every value of this file as in a freshly loaded add-in (tests).
void ResetPopupShared();

} // namespace vx::eft
