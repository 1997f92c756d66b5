// PopupShared.h - the transaction state that every provider popup of the
// add-in shares, and the values behind the card-authorisation properties that
// the popups read.
//
// Exports: enmState, enmCardReadState, enmMSRTypes, enmPrinterType,
// enmProgramActivate; m_State, gcurrAmount, gcurrCash, gintTransactionKind,
// gblnSuccess, m_finished, gintTimerCount, gCardReadState, gblnCardSwiped, gblnReversed,
// gflagPreRecorded, gblnReadTenderEntry, gflagUKPopupUsed, mstroutRecordData,
// gintMSRInitCount, gintWaitTicks, gintTimeOut, gintFileNumber,
// gflagPEDConnected, gobjOutRecord, gCardAuth.Popup, gCardAuth.PopupModal,
// gCardAuth.Synchronous, gintMSRType, gCardAuth.MSRInitString, gCardAuth.StartSentinel,
// gCardAuth.EndSentinel, gCardAuth.TillID, gCardAuth.PromptForGratuity, WorkingOutRecord,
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

#include "eft/session/CardAuth.h"
#include "eft/shared/OutRecord.h"
#include "eft/shared/ProviderPopup.h"
#include "eft/session/modSessionChecks.h"
#include "eft/session/modSessionHooks.h"
#include "eft/data/modSessionStartup.h"
#include "platform/vb/Currency.h"
#include "platform/vb/Object.h"

namespace vx::eft {

// --- Transaction state shared by the provider popups -------------------------

// m_State, gcurrAmount and gcurrCash are the session module's
// (modSessionChecks.h); gflagPreRecorded, like the card-authorisation values
// gCardAuth and gintMSRType, CardAuth's (CardAuth.h); gflagUKPopupUsed the
// popups' protocol's (ProviderPopup.h); gflagPEDConnected the hooks'
// (modSessionHooks.h).
// Request kind: 1 sale, 2 refund, 4 cash only, 5 sale with cash-back.
extern std::int16_t gintTransactionKind;
// The transaction ended approved / has ended.
extern bool gblnSuccess;
extern bool m_finished;
// The countdown's tick counter, reset by each window that starts a countdown.
extern std::int16_t gintTimerCount;
extern enmCardReadState gCardReadState;
// The card details came from a reader.
extern bool gblnCardSwiped;
// The result asked for a reversal.
extern bool gblnReversed;
// A provider transaction has started; the tender lookup reads TenderEntry.
extern bool gblnReadTenderEntry;
// The last exchange answer line and the raw text of the last swipe.
extern std::string mstroutRecordData;
// The card-reader initialisation byte count (and a loop counter elsewhere).
extern std::int16_t gintMSRInitCount;
// Countdown of the waiting popup: elapsed ticks and the limit. The limit is
// the card-authorisation value TimeOut itself (the till's DeviceTimeOut),
// so setting either sets both.
extern std::int16_t gintWaitTicks;
extern std::int16_t& gintTimeOut;
// The file number of the file a provider operation has open.
extern std::int16_t gintFileNumber;

// The last card transaction of the popup was approved; the popup's
// transaction is over (its entry waits for it); seconds counted by the
// popup's wait timer, held at 32767 rather than wrapping.
extern bool m_DidItWork;
extern bool gblnTransactionDone;
extern std::int16_t gintTimeElapsed;

// The working result record of the provider popups; Nothing until first use.
extern vb::Ref<OutRecord> gobjOutRecord;
// gobjOutRecord, created when it does not exist yet.
OutRecord& WorkingOutRecord();

// Every value of this file as in a freshly loaded add-in (tests).
void ResetPopupShared();

} // namespace vx::eft
