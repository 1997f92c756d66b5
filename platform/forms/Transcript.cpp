// Transcript.cpp - the process's record of UI traffic.
#include "platform/forms/Transcript.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <set>

namespace vx::forms::transcript {

namespace {

std::mutex gMutex;
// The kept entries; the front one is at position gFirst.
std::deque<TranscriptEntry> gEntries;
std::size_t gFirst = 0;
// The kept boxes; the front one is box number gFirstBox. gBoxesFrom is the
// number of the first box since the last Clear.
std::deque<BoxRecord> gBoxes;
std::size_t gFirstBox = 0;
std::size_t gBoxesFrom = 0;
// The positions the readers take next.
std::multiset<std::size_t> gReaders;

std::size_t EndLocked() { return gFirst + gEntries.size(); }

// Drops the oldest entries past the newest kKeptEntries that no reader
// still has to take.
void TrimLocked() {
    const std::size_t held = gReaders.empty() ? EndLocked() : *gReaders.begin();
    while (gEntries.size() > kKeptEntries && gFirst < held) {
        gEntries.pop_front();
        ++gFirst;
    }
}

void AddLocked(std::string kind, std::string text) {
    gEntries.push_back({std::move(kind), std::move(text)});
    TrimLocked();
}

std::vector<TranscriptEntry> FromLocked(std::size_t first) {
    first = std::max(first, gFirst);
    if (first >= EndLocked()) return {};
    return std::vector<TranscriptEntry>(gEntries.begin() + static_cast<std::ptrdiff_t>(first - gFirst), gEntries.end());
}

} // namespace

void Add(std::string kind, std::string text) {
    std::lock_guard lock(gMutex);
    AddLocked(std::move(kind), std::move(text));
}

int AddBox(const BoxRecord& box) {
    std::lock_guard lock(gMutex);
    gBoxes.push_back(box);
    if (gBoxes.size() > kKeptBoxes) {
        gBoxes.pop_front();
        ++gFirstBox;
    }
    AddLocked("box", "[" + box.title + "] style " + std::to_string(box.style) + ": " + box.prompt);
    return static_cast<int>(gFirstBox + gBoxes.size() - 1);
}

void AnswerBox(int number, int answer) {
    std::lock_guard lock(gMutex);
    if (number < 0 || static_cast<std::size_t>(number) < gFirstBox) return;
    const std::size_t at = static_cast<std::size_t>(number) - gFirstBox;
    if (at >= gBoxes.size()) return;
    gBoxes[at].answer = answer;
    AddLocked("answer", std::to_string(answer) + " to: " + gBoxes[at].prompt);
}

std::vector<TranscriptEntry> Entries() {
    std::lock_guard lock(gMutex);
    return {gEntries.begin(), gEntries.end()};
}

std::size_t End() {
    std::lock_guard lock(gMutex);
    return EndLocked();
}

std::vector<TranscriptEntry> EntriesFrom(std::size_t first) {
    std::lock_guard lock(gMutex);
    return FromLocked(first);
}

std::vector<BoxRecord> Boxes() {
    std::lock_guard lock(gMutex);
    const std::size_t skip = gBoxesFrom > gFirstBox ? gBoxesFrom - gFirstBox : 0;
    if (skip >= gBoxes.size()) return {};
    return {gBoxes.begin() + static_cast<std::ptrdiff_t>(skip), gBoxes.end()};
}

std::string Text() {
    std::lock_guard lock(gMutex);
    std::string out = "transcript:";
    for (auto& e : gEntries) {
        out += "\n  " + e.kind + ": " + e.text;
    }
    return out;
}

void Clear() {
    std::lock_guard lock(gMutex);
    gFirst = EndLocked();
    gEntries.clear();
    // Box numbers go on (a box still open answers into nothing).
    gBoxesFrom = gFirstBox + gBoxes.size();
}

Reader::Reader() {
    std::lock_guard lock(gMutex);
    next_ = gFirst;
    gReaders.insert(next_);
}

Reader::~Reader() {
    std::lock_guard lock(gMutex);
    gReaders.erase(gReaders.find(next_));
    TrimLocked();
}

std::vector<TranscriptEntry> Reader::Peek() const {
    std::lock_guard lock(gMutex);
    return FromLocked(next_);
}

std::vector<TranscriptEntry> Reader::Take() {
    std::lock_guard lock(gMutex);
    std::vector<TranscriptEntry> taken = FromLocked(next_);
    gReaders.erase(gReaders.find(next_));
    next_ = EndLocked();
    gReaders.insert(next_);
    TrimLocked();
    return taken;
}

} // namespace vx::forms::transcript
