// StatementRecorder.cpp - the record of received statement texts (see the
// header).
#include "platform/ado/StatementRecorder.h"

#include <atomic>
#include <cctype>
#include <mutex>
#include <stdexcept>

namespace vx::ado {
namespace {

// Keeps two separate channels, each with a mutex, a payload and an atomic flag: the list of texts
// that NoteStatement appends to, and the callback that NoteStep runs. A constructor raises its
// channel's flag under the lock and the destructor lowers it, so the flag tells whether the
// channel is live. Both note functions look at the flag without a lock first and again once they
// hold it.
std::mutex gMutex;
std::vector<std::string> gTexts;
std::atomic<bool> gRecording{false};

// The hook, kept apart from the record: a hook runs statements of its own,
// which must not wait for the record's lock.
std::mutex gHookMutex;
std::function<void(const std::string&)> gHook;
std::atomic<bool> gHooked{false};

} // namespace

StatementRecorder::StatementRecorder() {
    std::lock_guard lock(gMutex);
    if (gRecording.load()) throw std::logic_error("a statement recorder is already recording");
    gTexts.clear();
    gRecording.store(true);
}

StatementRecorder::~StatementRecorder() {
    std::lock_guard lock(gMutex);
    gRecording.store(false);
    gTexts.clear();
}

std::vector<std::string> StatementRecorder::Statements() const {
    std::lock_guard lock(gMutex);
    return gTexts;
}

void StatementRecorder::Clear() {
    std::lock_guard lock(gMutex);
    gTexts.clear();
}

void NoteStatement(const std::string& text) {
    if (!gRecording.load(std::memory_order_relaxed)) return;
    std::lock_guard lock(gMutex);
    // The recorder may have been destroyed between the first look and the lock; without this
    // second look a text would land in a list that no recorder owns.
    if (gRecording.load()) gTexts.push_back(text);
}

StepHook::StepHook(std::function<void(const std::string& sql)> hook) {
    std::lock_guard lock(gHookMutex);
    if (gHooked.load()) throw std::logic_error("a step hook is already set");
    gHook = std::move(hook);
    gHooked.store(true);
}

StepHook::~StepHook() {
    std::lock_guard lock(gHookMutex);
    gHooked.store(false);
    gHook = nullptr;
}

std::function<void(const std::string& sql)> BeforeFirst(std::vector<std::string> words, std::function<void()> act,
                                                        bool& ran) {
    const auto upper = [](std::string text) {
        for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return text;
    };
    for (std::string& word : words) word = upper(word);
    // The flag is captured by reference, so the caller's variable must outlive the returned
    // function.
    return [words = std::move(words), act = std::move(act), &ran, upper](const std::string& sql) {
        if (ran) return;
        const std::string text = upper(sql);
        for (const std::string& word : words) {
            if (text.find(word) == std::string::npos) return;
        }
        ran = true;
        act();
    };
}

void NoteStep(const std::string& sql) {
    if (!gHooked.load(std::memory_order_relaxed)) return;
    std::function<void(const std::string&)> hook;
    {
        std::lock_guard lock(gHookMutex);
        if (!gHooked.load()) return;
        // The copy lets the lock go before the hook runs: statements the hook executes come back
        // through NoteStep, and a thread cannot lock a std::mutex it already holds.
        hook = gHook;
    }
    hook(sql);
}

} // namespace vx::ado
