// ModemSimulator.cpp - the scripted modem.
#include "peers/modem/ModemSimulator.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace vx::peers::modem {

// Plays a scripted modem on its own thread: Run reads the line into heard_, matches the current
// step and writes its answer, while the test thread waits, releases and stops through the other
// methods. One mutex guards the state both sides use. The thread is the last member declared, so
// everything Run reads is built before it starts.
ModemSimulator::ModemSimulator(int line, std::vector<ModemStep> script)
    : line_(line), script_(std::move(script)), thread_([this] { Run(); }) {}

ModemSimulator::~ModemSimulator() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    // Run sees stop_ at the top of its loop; the join keeps the members alive until it has
    // returned.
    thread_.join();
}

void ModemSimulator::Release() {
    {
        std::lock_guard lock(mutex_);
        released_ = true;
    }
    changed_.notify_all();
}

// Searches from the start of heard_, not from pending_, so text a step has already used still
// counts.
bool ModemSimulator::WaitHeard(const std::string& text) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30),
                             [&] { return heard_.find(text) != std::string::npos; });
}

std::string ModemSimulator::Heard() {
    std::lock_guard lock(mutex_);
    return heard_;
}

std::size_t ModemSimulator::Answered() {
    std::lock_guard lock(mutex_);
    return answered_;
}

void ModemSimulator::Run() {
    for (;;) {
        std::string answer;
        {
            std::unique_lock lock(mutex_);
            if (stop_) return;
            if (answered_ < script_.size()) {
                const ModemStep& step = script_[answered_];
                const std::size_t at = heard_.find(step.expect, pending_);
                // Any answered step clears the release, so one Release() lets at most one held
                // step go. With "ATZATD" heard and "ATZ" expected, pending_ becomes 3 and the next
                // search starts at "ATD".
                if (at != std::string::npos && (!step.held || released_)) {
                    pending_ = at + step.expect.size();
                    answer = step.answer;
                    ++answered_;
                    released_ = false;
                }
            }
        }
        if (!answer.empty()) {
            std::size_t sent = 0;
            // A write may take only part of the answer, so `sent` advances by what was taken. It
            // runs unlocked, after answered_ was raised, so Answered() can count a step whose
            // bytes are still going out.
            while (sent < answer.size()) {
                const ssize_t put = ::write(line_, answer.data() + sent, answer.size() - sent);
                if (put < 0 && errno != EINTR && errno != EAGAIN) break;
                if (put > 0) sent += static_cast<std::size_t>(put);
            }
            changed_.notify_all();
            continue;
        }
        // The poll bounds how long a stop or a release waits to be seen.
        pollfd fd{line_, POLLIN, 0};
        if (::poll(&fd, 1, 20) > 0 && (fd.revents & POLLIN) != 0) {
            char buffer[256];
            const ssize_t got = ::read(line_, buffer, sizeof buffer);
            if (got > 0) {
                std::lock_guard lock(mutex_);
                heard_.append(buffer, static_cast<std::size_t>(got));
            }
            changed_.notify_all();
        }
    }
}

} // namespace vx::peers::modem
