// ExchangeFiles.h - the exchange folders of the file modes: writing a
// record under a temporary name and handing it over under the watched name,
// reading an answer line, deleting, the log file "tessel.log", and the masked
// form of a record for the trace log.
//
// Exports: kExchangeShareGroupValue, ExchangeShareGroup, ExchangeFileMode,
// WriteExchangeFile, WriteExchangeFileDirect, AppendExchangeLine,
// ReadExchangeLine, DeleteExchangeFile, DeleteExchangeFileFlushed,
// ExchangeFileExists, HoldsUnreadReversal, DurableStep, SetDurableStepObserver, ReadTextLines, MaskCardFields,
// UKAmountText, PlainNumberText.
//
// Model. Names are Windows path texts (the data directory followed by
// "T000..." and an extension) mapped into the system root by platform/files
// when a file is opened. A record is one line ending in CR LF. The files
// carry card numbers, tracks and security codes, so every file is created
// owner-only (0600) whatever the process's file-creation mask; when the
// add-in's setting "ExchangeShareGroup" names a group the process belongs
// to, the file is given to that group and opened to it (0660), so that a
// transaction server running under another account of the group can read
// it. Handing over is a rename of the temporary file over the watched name in
// the same folder, so the watched name only ever holds a complete record and
// no temporary file remains; the original copied and deleted instead. The
// temporary is flushed before the rename and the folder after it, as a
// database flushes at its commit: a record handed over, a kept approval
// above all, is still whole after a power cut.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/vb/Currency.h"

namespace vx::eft {

// The registry value of the add-in key that names the sharing group.
inline constexpr const char* kExchangeShareGroupValue = "ExchangeShareGroup";

// The sharing group of the exchange folder: the add-in's setting, "" when it
// is missing or empty.
std::string ExchangeShareGroup();

// The permission bits a created exchange file gets: 0600, or 0660 when
// `shareGroup` names a group the process can give files to.
unsigned ExchangeFileMode(const std::string& shareGroup);

// Writes `record` and CR LF to `tempName` (created or truncated, owner-only
// or shared as above), flushes it to the disk, renames it over `watchedName`
// and flushes the folder, so that once it returns a power cut leaves the whole
// record under the watched name. Raises the VB file errors: 76 for a missing
// folder, 75 for a refused path, 70 when a file is locked.
void WriteExchangeFile(std::string_view tempName, std::string_view watchedName, std::string_view record,
                       const std::string& shareGroup);

// Writes `record` and CR LF straight to `name` (created or truncated).
// Raises as WriteExchangeFile.
void WriteExchangeFileDirect(std::string_view name, std::string_view record, const std::string& shareGroup);

// Appends `line` and CR LF to `name`, creating it (owner-only or shared)
// when it is missing. Raises as WriteExchangeFile.
void AppendExchangeLine(std::string_view name, std::string_view line, const std::string& shareGroup);

// Reads the first line of `name` (without its end) into `line`. Answers
// false, leaving `line` alone, when the file does not exist (no answer yet);
// other failures raise.
bool ReadExchangeLine(std::string_view name, std::string& line);

// Deletes `name`; answers false (and raises nothing) when it cannot.
bool DeleteExchangeFile(std::string_view name);

// Deletes `name` as DeleteExchangeFile does, then flushes its folder, so that
// the removal outlives a power cut (a settled record of approvals).
bool DeleteExchangeFileFlushed(std::string_view name);

// The steps of a durable hand-over, as a test watches their order: the
// temporary written and flushed, renamed, its folder flushed; a removal and
// its folder flushed. `path` is the file's (or folder's) path in the root.
enum class DurableStep { FileWritten, FileFlushed, Renamed, Removed, FolderFlushed };
using DurableStepObserver = void (*)(DurableStep step, const std::string& path);
// Sets the observer of every later step (nullptr: none). Not thread-safe:
// set it before the steps it watches.
void SetDurableStepObserver(DurableStepObserver observer);

// True when `name` is an existing file.
bool ExchangeFileExists(std::string_view name);

// True when the confirmation file `cnfName` holds a reversal ("2,...") the
// server has not taken yet. Such a file is the only trace of an approval
// already cleared when it was written, so no sweep of the exchange folder
// removes it and nothing is written over it; false when it cannot be read.
bool HoldsUnreadReversal(std::string_view cnfName);

// The non-empty lines of the text file `name` (CR LF or LF ends); none when
// it cannot be read.
std::vector<std::string> ReadTextLines(const std::string& name);

// The record for a log line: `strText` split at commas with the card-number
// field `intPANField` and the expiry field `intExpiryField` (zero-based)
// overwritten by "X", fields 0 .. `vFieldCount` kept (all when it is 0 or
// beyond the last), joined by commas. A card field keeps its first three
// characters and those after the fourteenth; one longer than 18 characters
// also loses those up to its last four, so no line shows more than the
// first six and the last four digits. The expiry's first four characters
// become "XXXX". An empty text, or one of 15 fields or fewer, gives "".
std::string MaskCardFields(const std::string& strText, int intPANField, int intExpiryField, int vFieldCount = 0);

// An amount of a UK record: its absolute value with a point and two
// decimals, no grouping, whatever the locale; `leadingZero` false writes
// values below one without the integer digit (".50", ".00") as the format
// "########.00" does, true with it ("0.50") as "######0.00" does.
std::string UKAmountText(vb::Currency amount, bool leadingZero);

// A number as VB writes it plainly, with a point: 3.5 gives "3.5", 2 gives "2".
std::string PlainNumberText(double value);

} // namespace vx::eft
