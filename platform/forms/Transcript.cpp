// Transcript.cpp - the process's record of UI traffic.
#include "platform/forms/Transcript.h"

#include <mutex>

namespace vx::forms::transcript {

namespace {
std::mutex gMutex;
std::vector<TranscriptEntry> gEntries;
std::vector<BoxRecord> gBoxes;
} // namespace

void Add(std::string kind, std::string text) {
    std::lock_guard lock(gMutex);
    gEntries.push_back({std::move(kind), std::move(text)});
}

int AddBox(const BoxRecord& box) {
    std::lock_guard lock(gMutex);
    gBoxes.push_back(box);
    gEntries.push_back({"box", "[" + box.title + "] style " + std::to_string(box.style) + ": " + box.prompt});
    return static_cast<int>(gBoxes.size()) - 1;
}

void AnswerBox(int number, int answer) {
    std::lock_guard lock(gMutex);
    if (number >= 0 && number < static_cast<int>(gBoxes.size())) {
        gBoxes[static_cast<std::size_t>(number)].answer = answer;
        gEntries.push_back({"answer", std::to_string(answer) + " to: " + gBoxes[static_cast<std::size_t>(number)].prompt});
    }
}

std::vector<TranscriptEntry> Entries() {
    std::lock_guard lock(gMutex);
    return gEntries;
}

std::vector<TranscriptEntry> EntriesFrom(std::size_t first) {
    std::lock_guard lock(gMutex);
    if (first >= gEntries.size()) return {};
    return std::vector<TranscriptEntry>(gEntries.begin() + static_cast<std::ptrdiff_t>(first), gEntries.end());
}

std::vector<BoxRecord> Boxes() {
    std::lock_guard lock(gMutex);
    return gBoxes;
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
    gEntries.clear();
    gBoxes.clear();
}

} // namespace vx::forms::transcript
