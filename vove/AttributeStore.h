// AttributeStore.h - the one road from the control's properties into the
// plug-in: every property setter calls Set and every getter Get. They decide
// by the attribute's name whether the access is allowed in the present
// state, check the value's format, store it in the current interpreter (the
// identification attributes in the control-wide defaults and the
// configuration), read it back, leave the outcome in the result code and
// trace every access to "interPE.tra".
//
// Exports: Set, Get, MaskedForTrace.
//
// Access by state: a closed plug-in takes no write and gives only
// ResultCode; an open one takes the identification attributes (PosID,
// StoreID, OperatorID, EnterpriseCode, AutoCommit, TrainingMode) and
// EPSReferenceNumber, which selects a logged operation, at any time; the
// request attributes only while the current interpreter is "STATE_WORKING".
// The totals are readable from any current interpreter; the other result
// and request attributes only from a readable operation ("STATE_BUSY", or
// "STATE_IDLE" with its selection flag raised). Every call but a read of
// ResultCode first empties the result code and ends by writing its own
// outcome there, so the caller reads ResultCode right after the call.
//
// Traces never show card data: a card number shows its last four digits
// only, the stripes, the PIN block and the expiry show '?' in place of each
// character, and the values read of the card number, the stripes and the
// PIN block are not traced at all.
#pragma once

#include "vove/PaymentInterpreter.h"

#include <memory>
#include <string>

namespace vx::vove {

// Writes attribute `name` with the first `length` characters of `value`.
// `slot` is the control's current interpreter, which a selection replaces.
void Set(std::unique_ptr<PaymentInterpreter>& slot, const char* name, const char* value, int length);

// Reads attribute `name` of `current` (or the control's values) into
// `buffer`, which is first filled with `size` zero characters: the count of
// characters written, or -1 when the read is refused.
int Get(PaymentInterpreter* current, const char* name, char* buffer, int size);

// The value of an attribute as a trace shows it.
std::string MaskedForTrace(const char* name, const char* value, int length);

} // namespace vx::vove
