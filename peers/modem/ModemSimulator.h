// ModemSimulator.h - a simulated modem on the far end of a serial line, for
// tests (run on a thread). It speaks bytes on the line only.
//
// Exports: ModemStep, ModemSimulator.
//
// Model. The modem works through a script of steps in order: when what it
// has heard since the last step holds the step's `expect` text, it drops
// what it heard up to the end of that text and sends the step's `answer`
// (which may be short, wrong or empty). A step marked `held` answers only
// once the test calls Release(), so a test can make an answer come after
// the other side has stopped waiting, without relying on time. Everything
// heard is kept, and a test waits on it with a bounded wait.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vx::peers::modem {

struct ModemStep {
    std::string expect;
    std::string answer;
    bool held = false;
};

class ModemSimulator {
public:
    // Works the line behind file descriptor `line` (not owned).
    ModemSimulator(int line, std::vector<ModemStep> script);
    ~ModemSimulator();
    ModemSimulator(const ModemSimulator&) = delete;
    ModemSimulator& operator=(const ModemSimulator&) = delete;

    // Lets a held step answer.
    void Release();
    // Waits up to 30 s until everything heard holds `text`; answers whether
    // it came.
    bool WaitHeard(const std::string& text);
    // Everything heard so far.
    std::string Heard();
    // Steps answered so far.
    std::size_t Answered();

private:
    void Run();

    int line_;
    std::vector<ModemStep> script_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string heard_;
    std::size_t pending_ = 0; // where the next step's search starts in heard_
    std::size_t answered_ = 0;
    bool released_ = false;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace vx::peers::modem
