// StatementRecorder.cpp - the record of received statement texts (see the
// header).
#include "platform/ado/StatementRecorder.h"

#include <atomic>
#include <mutex>
#include <stdexcept>

namespace vx::ado {
namespace {

std::mutex gMutex;
std::vector<std::string> gTexts;
std::atomic<bool> gRecording{false};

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
    if (gRecording.load()) gTexts.push_back(text);
}

} // namespace vx::ado
