// ProgramProcess.cpp - programs of the build run as child processes by tests.
#include "platform/kernel/testing/ProgramProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace vx::kernel::testing {

namespace {

// Answers an empty string for a file that cannot be opened, as the iterators of a failed stream
// are equal from the start.
std::string Slurp(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

ProgramProcess::ProgramProcess(const std::vector<std::string>& argv, const std::filesystem::path& scratch,
                               const std::vector<std::string>& env) {
    static int serial = 0;
    // The process id separates test processes that share a scratch directory, the serial the
    // children of one process: the second child of process 4711 writes child-4711-2.out.
    const std::string tag = std::to_string(::getpid()) + "-" + std::to_string(++serial);
    name_ = argv.empty() ? std::string() : argv[0];
    outPath_ = scratch / ("child-" + tag + ".out");
    errPath_ = scratch / ("child-" + tag + ".err");
    int fds[2];
    // Close-on-exec keeps the write end out of the started program; a copy held there would stop
    // it from ever seeing the end of its input. The dup2 copy on descriptor 0 does not carry the
    // flag.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        ::dup2(fds[0], 0);
        // Files take any amount of output without a reader, so the child cannot block on a full
        // pipe while the parent is still writing its input.
        const int out = ::open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, 1);
        ::dup2(err, 2);
        // putenv keeps the pointer itself, so the strings of `env` must live until execv has
        // copied the environment.
        for (const auto& entry : env) ::putenv(const_cast<char*>(entry.c_str()));
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(fds[0]);
    input_ = fds[1];
}

// A child already waited for is left alone, since the system may have given its id to another
// process.
ProgramProcess::~ProgramProcess() {
    CloseInput();
    if (pid_ > 0 && !waited_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

void ProgramProcess::Write(const std::string& text) {
    std::size_t done = 0;
    // A pipe may take only part of the text, so each round goes on from `done`; the call blocks
    // while the pipe is full.
    while (done < text.size()) {
        const ssize_t n = ::write(input_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("write to child failed");
        done += static_cast<std::size_t>(n);
    }
}

void ProgramProcess::CloseInput() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
}

int ProgramProcess::Wait(std::chrono::milliseconds limit) {
    // A child that reads to the end of its input can finish only after this.
    CloseInput();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) break;
        if (done < 0 && errno != EINTR) {
            ADD_FAILURE() << "waitpid failed for " << name_;
            waited_ = true;
            return -1;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            // Reaps the killed child; its status normally gives 128 + 9 = 137 below.
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            timedOut_ = true;
            ADD_FAILURE() << name_ << " did not end within " << limit.count() << " ms and was killed; its output:\n"
                          << Output() << Errors();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    waited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string ProgramProcess::Output() const {
    return Slurp(outPath_);
}

std::string ProgramProcess::Errors() const {
    return Slurp(errPath_);
}

ProgramResult RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& scratch,
                         const std::string& input, const std::vector<std::string>& env) {
    ProgramProcess child(argv, scratch, env);
    child.Write(input);
    // Waits before the files are read, so that both hold the complete output.
    const int code = child.Wait();
    return {code, child.Output(), child.Errors(), child.TimedOut()};
}

} // namespace vx::kernel::testing
