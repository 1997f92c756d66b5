// StartedBus.h - a program's hold on its root's bus: the bus a run started
// (none ran when the program began) is stopped again when the run ends, and
// a bus that ran before is left as it was.
//
// Exports: StartedBus, BlockEndSignals.
#pragma once

#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/com/RootBus.h"

namespace vx::com {

inline sigset_t EndSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, sig);
    return set;
}

// Blocks SIGINT, SIGTERM and SIGHUP in the calling thread and every thread it
// starts later, so that StartedBus::EndOnSignals alone receives them; a
// process forked from here gets them back. Called first in main, before any
// thread is made.
inline void BlockEndSignals() {
    const sigset_t set = EndSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    pthread_atfork(nullptr, nullptr, [] {
        const sigset_t ends = EndSignals();
        sigprocmask(SIG_UNBLOCK, &ends, nullptr);
    });
}

class StartedBus {
public:
    explicit StartedBus(std::filesystem::path root) : root_(std::move(root)), ranBefore_(RootBus::Running(root_)) {}
    ~StartedBus() { End(); }
    StartedBus(const StartedBus&) = delete;
    StartedBus& operator=(const StartedBus&) = delete;

    // Stops the bus when this run started it; for a program that ends
    // without unwinding (std::_Exit), called before that end. A second call
    // waits for the first one's end.
    void End() {
        std::lock_guard lock(mutex_);
        if (ended_) return;
        ended_ = true;
        if (ranBefore_) return;
        try {
            if (RootBus::Running(root_)) RootBus::Stop(root_);
        } catch (...) {
            // The program's end is not held up by a bus that cannot be stopped.
        }
    }

    // For a program that serves until it is stopped: a thread that takes the
    // signals BlockEndSignals held back, stops the bus this run started and
    // ends the process with 128 + the signal, as the signal would have.
    void EndOnSignals() {
        std::thread([this] {
            const sigset_t set = EndSignals();
            int sig = 0;
            if (sigwait(&set, &sig) != 0) return;
            signal_ = sig;
            End();
            std::_Exit(128 + sig);
        }).detach();
    }

    // The signal that is ending the program, or 0; read after End, the
    // program's own end answers with 128 + it as well.
    int Signal() const { return signal_.load(); }

private:
    std::filesystem::path root_;
    bool ranBefore_;
    std::mutex mutex_;
    bool ended_ = false;
    std::atomic<int> signal_{0};
};

} // namespace vx::com
