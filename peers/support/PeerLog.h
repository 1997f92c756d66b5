// PeerLog.h - what a simulated peer shows of its exchange with the till: one
// line per message it reads or writes, on standard output, for the person
// trying the till (the demo shows it after each sale).
//
// Exports: ShowMessages, NoteMessage, MaskCardNumbers, PrintableBytes,
// PeerLogLine.
//
// A peer's library notes one line per message it reads or writes
// (NoteMessage: "read .in: ...", "wrote: ..."); the peer's program, once at
// its start, has them shown under its name (ShowMessages). The tests, which
// run the peers' libraries in their own process, show nothing.
//
// No card number reaches the output: every run of 13 to 19 digits that may
// be one (it starts with 3, 4, 5 or 6, or with 22 to 27; dates and
// zero-padded amounts start otherwise) keeps only its last four digits, the
// others written as "X".
#pragma once

#include <string>
#include <string_view>

namespace vx::peers {

// From now on every line of NoteMessage in this process is shown as
// "<peer>: <line>" (PeerLogLine).
void ShowMessages(std::string peer);

// One message a peer's library read or wrote; shown only once the process
// has called ShowMessages, dropped otherwise.
void NoteMessage(std::string_view line);

// `text` with every possible card number masked (see above).
std::string MaskCardNumbers(std::string_view text);

// `bytes` as one printable line: CR, LF and tab as \r, \n and \t, every
// other byte outside printable ASCII as \xNN.
std::string PrintableBytes(std::string_view bytes);

// Prints "<peer>: <line>" on standard output, printable and masked, and
// flushes it; whole lines also when several threads log at once.
void PeerLogLine(std::string_view peer, std::string_view line);

} // namespace vx::peers
