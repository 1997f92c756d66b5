// Transcript.h - the record of what crossed the UI of this process: every
// message box (text, title, style, answer), every operator action, beeps,
// help requests and keys sent by code. Tests assert on it.
//
// Exports: BoxRecord, TranscriptEntry, namespace transcript (Add, AddBox,
// AnswerBox, Entries, End, EntriesFrom, Boxes, Text, Clear, kKeptEntries,
// kKeptBoxes, Reader). Thread-safe.
//
// Model. Every entry has a position, counted from the process's first entry
// on (Clear does not start it again). A process that runs all day keeps a
// bounded record: the newest kKeptEntries entries and kKeptBoxes boxes, and
// besides them every entry a Reader has not taken yet (the till writes each
// entry out once, whatever came between). What is read of a run is read as
// it happens (a Reader) or from that recent window.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vx::forms {

struct BoxRecord {
    std::string prompt;
    std::string title;
    int style = 0;
    std::string helpFile;
    int context = 0;
    int answer = 0;        // 0 while the box is open
};

struct TranscriptEntry {
    std::string kind;      // "box", "answer", "action", "beep", "help", "sendkeys", "note"
    std::string text;
};

namespace transcript {

// How many of the newest entries and boxes are kept in any case.
inline constexpr std::size_t kKeptEntries = 2000;
inline constexpr std::size_t kKeptBoxes = 200;

void Add(std::string kind, std::string text);
// Records an opened box; returns its number (boxes are numbered from 0 in
// the process's order; AnswerBox takes it).
int AddBox(const BoxRecord& box);
// Records the answer of box `number` (nothing when that box is no longer kept).
void AnswerBox(int number, int answer);
// The kept entries, oldest first.
std::vector<TranscriptEntry> Entries();
// The position the next entry takes.
std::size_t End();
// The kept entries from position `first` on (none when there are none).
std::vector<TranscriptEntry> EntriesFrom(std::size_t first);
// The kept boxes opened since the last Clear, oldest first.
std::vector<BoxRecord> Boxes();
// The kept transcript, one line per entry, for diagnostics.
std::string Text();
// Drops every kept entry and box (and what readers had not taken).
void Clear();

// One reader of the transcript as it happens: every entry from the first
// one kept when it was made is kept until it takes it.
class Reader {
public:
    Reader();
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // The entries not taken yet, left for the next Take.
    std::vector<TranscriptEntry> Peek() const;
    // The entries not taken yet; they are taken.
    std::vector<TranscriptEntry> Take();

private:
    std::size_t next_ = 0;
};

} // namespace transcript

} // namespace vx::forms
