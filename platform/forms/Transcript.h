// Transcript.h - the record of what crossed the UI of this process: every
// message box (text, title, style, answer), every operator action, beeps,
// help requests and keys sent by code. Tests assert on it.
//
// Exports: BoxRecord, TranscriptEntry, namespace transcript (Add, AddBox,
// AnswerBox, Entries, EntriesFrom, Boxes, Text, Clear). Thread-safe.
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
void Add(std::string kind, std::string text);
// Records an opened box; returns its number (index into Boxes()).
int AddBox(const BoxRecord& box);
void AnswerBox(int number, int answer);
std::vector<TranscriptEntry> Entries();
// The entries from position `first` on (none when there are fewer).
std::vector<TranscriptEntry> EntriesFrom(std::size_t first);
std::vector<BoxRecord> Boxes();
// The whole transcript, one line per entry, for diagnostics.
std::string Text();
void Clear();
} // namespace transcript

} // namespace vx::forms
