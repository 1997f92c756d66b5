// TenderState.h - the module-wide state the tender screens share: the host
// tender in hand, the per-tender entries, the refund flag, the records of
// the last card authorisation, and the two steps every tender screen uses
// on a host tender (the validation mark and the cancelling of a line).
//
// Exports: gobjTender, gcolTenderEntries, gobjTenderEntry, gblnRefund,
// gflagPreRecorded, gobjTenderOutRecord, gobjCardAuth, NewerHost,
// CashBackOn, TenderEntryOf, AddTenderEntry, MarkValidated,
// CancelTenderLine, ResetTenderState.
//
// Model: one instance of each value for the add-in, used on the host's GUI
// thread only, without locks. The tender screen sets them when it loads;
// its dialogs and the posting screen read and change them; Cancel on the
// tender screen and the posting screen's close release the entries. Host
// objects are reached late-bound by member name, as the host's session
// model gives them (gobjSession, modSessionStartup.h). The host version
// switch is the start-up's gdblPOS2009Version: above 1.1 the newer host
// members are used, 1.1 or lower (0 on a classic host) the older ones.
#pragma once

#include "eft/session/CardAuth.h"

#include "eft/shared/OutRecord.h"
#include "eft/tender/clsRMSTenderReadOnlyData.h"
#include "platform/vb/Collection.h"
#include "platform/vb/ObjectRef.h"

namespace vx::eft {

// The host tender in hand: the sale's default tender at load, then
// Transaction.Tenders(row) of the row being worked on; Nothing after an
// accepted grid entry.
extern vb::ObjectRef gobjTender;
// One clsRMSTenderReadOnlyData per host tender of the sale, keyed by the
// tender's Key as text; Nothing until the grid is filled and after the sale
// has ended or been left.
extern vb::Ref<vb::Collection> gcolTenderEntries;
// The entry last created or last visited in a walk over gcolTenderEntries.
extern vb::Ref<clsRMSTenderReadOnlyData> gobjTenderEntry;
// True when the sale's totaldue was below zero when the tender screen loaded.
extern bool gblnRefund;
// gflagPreRecorded (True while a pre-recorded authorisation, a void, runs;
// the tender screen sets it around its void calls) is CardAuth's.
// The result record of the last authorisation started by the tender screen.
extern vb::Ref<OutRecord> gobjTenderOutRecord;
// The authorisation object, set only during one authorisation call.
extern vb::ObjectRef gobjCardAuth;

// True on a host whose version is above 1.1.
bool NewerHost();
// True when the settings row's EnableCashBack switch is on (non-zero).
bool CashBackOn();

// The entry of `tender` in gcolTenderEntries (by its Key as text). Raises 91
// when the collection does not exist and 5 when it has no such entry.
vb::Ref<clsRMSTenderReadOnlyData> TenderEntryOf(const vb::ObjectRef& tender);
// A new entry (cash-back 0, no approval code) added to gcolTenderEntries
// under `key` and kept in gobjTenderEntry. Raises 457 when the key is taken.
void AddTenderEntry(const std::string& key);

// The validation mark: ForceValidation on a newer host, otherwise
// ValidationState = 11. Raises what the host raises.
void MarkValidated(const vb::ObjectRef& tender);
// Cancels a tender line: for a sale AmountOut = AmountIn, for a refund
// AmountIn = AmountOut; with `edcUnprocessed` EDCProcessed = False next;
// then Reset. Raises what the host raises.
void CancelTenderLine(const vb::ObjectRef& tender, bool edcUnprocessed = false);

// Every value of this file as in a freshly loaded add-in.
void ResetTenderState();

} // namespace vx::eft
