// ProgramProcess.h - runs a program of the build as a separate process, as a
// user's shell runs it: its standard input from the test, its output and
// errors collected in files (so a chatty child never blocks on a full pipe),
// and a bounded wait for its end.
//
// Exports: ProgramProcess, ProgramResult, RunProgram.
//
// A program that does not end within the bound is killed and the test fails
// naming it: a hang shows as a failure, never as a test that runs for ever.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace vx::kernel::testing {

class ProgramProcess {
public:
    // Starts `argv[0]` with the arguments and the extra environment entries
    // ("NAME=value"); its output goes to files in `scratch`. Throws
    // std::runtime_error when the process cannot be made.
    ProgramProcess(const std::vector<std::string>& argv, const std::filesystem::path& scratch,
                   const std::vector<std::string>& env = {});
    ~ProgramProcess(); // kills the program when it still runs

    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    pid_t pid() const { return pid_; }
    void Write(const std::string& text);
    void CloseInput();

    // Closes its input and waits for its end; returns its exit status, or 128
    // + the signal that ended it. A program still running after `limit` is
    // killed, TimedOut() turns true and the test fails.
    int Wait(std::chrono::milliseconds limit = std::chrono::seconds(60));
    bool TimedOut() const { return timedOut_; }

    std::string Output() const;
    std::string Errors() const;

private:
    pid_t pid_ = -1;
    int input_ = -1;
    bool waited_ = false;
    bool timedOut_ = false;
    std::string name_;
    std::filesystem::path outPath_;
    std::filesystem::path errPath_;
};

// A program run to its end with `input` on its standard input.
struct ProgramResult {
    int exitCode;
    std::string out;
    std::string err;
    bool timedOut = false;
};

ProgramResult RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& scratch,
                         const std::string& input = {}, const std::vector<std::string>& env = {});

} // namespace vx::kernel::testing
