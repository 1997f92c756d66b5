// Spool.h - the spool files in which everything printed is captured, one per
// OPOS device or Windows printer, and the reader tests use.
//
// Exports: SpoolField, SpoolRecord, SpoolEntry, AppendSpool, SpoolBatch, PrintersPath,
// SpoolPath, ReadSpool, PaperText, kCutLine, kEndOfDocumentLine.
//
// Format: "<root>/printers/<name>.spool", JSON Lines. Each record is an object
// with "seq" (1, 2, ... per file), "pid", "kind", "op" and the operation's
// arguments. Kind "opos" is what an OPOS printer put on paper ("text",
// "barcode", "bitmap", "cut", "discarded"), kind "windows" what a Windows
// printer did; kind "device" is an OPOS printer's life, which reaches no
// paper: "open", "claim" (with its "timeout"), "enable", "disable",
// "setbitmap", "release" and "close", each with the "result" it answered. Data is kept one byte per character: every
// byte outside printable ASCII is written as \u00XX, so ESC and bytes >= 0x80
// come back exactly and the file stays plain ASCII. Each record is one
// O_APPEND write under the mutex of the root's printers block
// (PrintersLock.h), so several
// processes interleave whole records and the sequence numbers stay in order.
// A process keeps the files it wrote open and remembers where its last
// record ended, so it reads a file's tail only when another process wrote
// since, or the file was removed or cut short.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace vx::opos {

// An argument: text (bytes) or a whole number.
using SpoolField = std::variant<std::string, std::int64_t>;

struct SpoolRecord {
    std::int64_t seq = 0;
    std::int64_t pid = 0;
    std::string kind;
    std::string op;
    std::vector<std::pair<std::string, SpoolField>> args; // in written order

    // The text argument `name` ("" when absent), and a number argument (0).
    std::string Text(const std::string& name) const;
    std::int64_t Number(const std::string& name) const;
    bool Has(const std::string& name) const;
};

// "<root>/printers/<name><extension>", with "/", "\", ":" and NUL in the
// name as "_" (and "_" before a name that is empty, "." or ".."), so that no
// device name leaves the folder.
std::filesystem::path PrintersPath(const std::string& name, const std::string& extension);

// "<root>/printers/<name>.spool", as PrintersPath names it.
std::filesystem::path SpoolPath(const std::string& printer);

// Appends one record; answers false when the file cannot be written.
bool AppendSpool(const std::string& printer, const std::string& kind, const std::string& op,
                 const std::vector<std::pair<std::string, SpoolField>>& args);

// A record to append: what AppendSpool takes.
struct SpoolEntry {
    std::string kind;
    std::string op;
    std::vector<std::pair<std::string, SpoolField>> args;
};

// Appends `records` in their order with consecutive numbers, in one write:
// what one call of a device did (a close that disables and releases) reaches
// the file whole, with no other process's record among them.
bool AppendSpool(const std::string& printer, const std::vector<SpoolEntry>& records);

// Holds back the records this thread appends while it lives, and writes each
// printer's records in one write when it ends (the outermost one, when they
// nest), in their order with consecutive numbers. For a caller that takes a
// device through several steps within one call of its own (the host's
// receipt: open, claim, enable, text, cut, disable, release, close): the
// file is checked and written once, and no other process's record falls
// among them. Until then the file shows none of them, and AppendSpool
// answers true for them.
class SpoolBatch {
public:
    SpoolBatch();
    ~SpoolBatch();
    SpoolBatch(const SpoolBatch&) = delete;
    SpoolBatch& operator=(const SpoolBatch&) = delete;
};

// Every record of a printer's spool, in file order (none when it has none).
std::vector<SpoolRecord> ReadSpool(const std::string& printer);

inline constexpr const char* kCutLine = "---------------- cut ----------------";
inline constexpr const char* kEndOfDocumentLine = "------------ end of document ------------";

// What reached paper, as text: OPOS escape sequences removed (a cut escape
// becomes a cut line), CR LF as one line break, Windows text placed at its
// column (144 twips a character), a picture as "[picture <file>]", each cut
// and each document end as a separator line.
std::string PaperText(const std::string& printer);

} // namespace vx::opos
