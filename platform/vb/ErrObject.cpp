// ErrObject.cpp - VB's Err object.
#include "platform/vb/ErrObject.h"

namespace vx::vb {

// Keeps the state of Err in step with the VbError being thrown or caught. Raise records through
// Capture before it throws, and sets helpFile_ only after that call because Capture clears it.
// Clear also resets lastDllError_, which Capture leaves as it was.
void ErrObject::Raise(std::int32_t number, std::string source, std::string description, std::string helpFile,
                      std::int32_t helpContext) {
    VbError error(number, std::move(source), std::move(description), helpContext);
    Capture(error);
    helpFile_ = std::move(helpFile);
    throw error;
}

void ErrObject::Capture(const VbError& error) {
    number_ = error.Number();
    source_ = error.Source();
    description_ = error.Description();
    helpContext_ = error.HelpContext();
    helpFile_.clear();
}

void ErrObject::Clear() noexcept {
    number_ = 0;
    source_.clear();
    description_.clear();
    helpFile_.clear();
    helpContext_ = 0;
    lastDllError_ = 0;
}

ErrObject& Err() {
    thread_local ErrObject err;
    return err;
}

} // namespace vx::vb
