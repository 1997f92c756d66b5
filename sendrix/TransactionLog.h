// TransactionLog.h - the channels' record of what they send and receive: the
// transaction log in the reports data source, the copy of a host reply into
// the till's transaction, and the refresh of the merchant's account table
// from a list the host sent.
//
// Exports: SplitText, LoggedCardNumber, LogTransaction, UpdateDatabaseAccounts.
//
// Model: each call opens its own wrapper on the library's data source (user
// "sa", DatabasePassword) and closes it at the end; every value is a
// statement parameter. The key of a new log row is the one its own insert
// got on that connection, so two tills logging the same card and amount into
// one reports database each update their own row. The log never holds a
// whole card number or track text: only the card number with every digit but
// the first six and the last four masked.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vx::sendrix {

class Transaction;

// The pieces of `text` between the separators (one piece for a text without
// any; a trailing separator gives an empty last piece).
std::vector<std::string> SplitText(std::string_view text, std::string_view separator);

// The card number as the log keeps it: taken from the track when `pan` is
// track text, every character but the first six and the last four as "X".
std::string LoggedCardNumber(const std::string& pan);

// With `data` empty: writes the log row of the request just sent (and its
// invoice rows) and sets TxnDatabaseID to the row's key. Otherwise `data` is
// a reply record: its fields go into the transaction and, with `writeReply`,
// into the transaction's log row. A failure of the routine's own steps (no
// key, a reply of fewer than 17 fields) records ",Error Logging
// Transaction: " + description in the transaction's Errors and ends the call.
void LogTransaction(Transaction& transaction, const std::string& data, bool writeReply);

// Replaces the rows of TesselAccounts with the "Account;1;..." lines of
// `data` (each ended by CR LF; an unended last line is not stored). Any
// failure ends the refresh silently, keeping the rows written before it.
void UpdateDatabaseAccounts(const std::string& data);

} // namespace vx::sendrix
