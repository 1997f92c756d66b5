// StartedBus.h - a program's hold on its root's bus: the bus a run started
// (none ran when the program began) is stopped again when the run ends, and
// a bus that ran before is left as it was.
//
// Exports: StartedBus.
#pragma once

#include <filesystem>
#include <utility>

#include "platform/com/RootBus.h"

namespace vx::com {

class StartedBus {
public:
    explicit StartedBus(std::filesystem::path root) : root_(std::move(root)), ranBefore_(RootBus::Running(root_)) {}
    ~StartedBus() { End(); }
    StartedBus(const StartedBus&) = delete;
    StartedBus& operator=(const StartedBus&) = delete;

    // Stops the bus when this run started it; for a program that ends
    // without unwinding (std::_Exit), called before that end.
    void End() {
        if (ended_) return;
        ended_ = true;
        if (ranBefore_) return;
        try {
            if (RootBus::Running(root_)) RootBus::Stop(root_);
        } catch (...) {
            // The program's end is not held up by a bus that cannot be stopped.
        }
    }

private:
    std::filesystem::path root_;
    bool ranBefore_;
    bool ended_ = false;
};

} // namespace vx::com
