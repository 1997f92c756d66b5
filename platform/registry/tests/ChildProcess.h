// ChildProcess.h - runs a program of the build as a separate process for the
// registry's tests: its standard input from the test, its output and errors
// collected in files, so a chatty child can never block on a full pipe.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace vx::registry::testing {

class ChildProcess {
public:
    // Starts `argv[0]` with the arguments and the extra environment entries
    // ("NAME=value"); its output goes to files in `scratch`.
    ChildProcess(const std::vector<std::string>& argv, const std::filesystem::path& scratch,
                 const std::vector<std::string>& env = {}) {
        static int serial = 0;
        const std::string tag = std::to_string(::getpid()) + "-" + std::to_string(++serial);
        outPath_ = scratch / ("child-" + tag + ".out");
        errPath_ = scratch / ("child-" + tag + ".err");
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            ::dup2(fds[0], 0);
            const int out = ::open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = ::open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(out, 1);
            ::dup2(err, 2);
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

    ~ChildProcess() {
        CloseInput();
        if (pid_ > 0 && !waited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    void Write(const std::string& text) {
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(input_, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) throw std::runtime_error("write to child failed");
            done += static_cast<std::size_t>(n);
        }
    }

    void CloseInput() {
        if (input_ >= 0) ::close(input_);
        input_ = -1;
    }

    // Waits for the end of the child; returns its exit status, or 128 + the
    // signal that ended it.
    int Wait() {
        CloseInput();
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        waited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::string Output() const { return Slurp(outPath_); }
    std::string Errors() const { return Slurp(errPath_); }

private:
    static std::string Slurp(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    pid_t pid_ = -1;
    int input_ = -1;
    bool waited_ = false;
    std::filesystem::path outPath_;
    std::filesystem::path errPath_;
};

// Runs a program to its end with `input` on its standard input.
struct ProgramResult {
    int exitCode;
    std::string out;
    std::string err;
};

inline ProgramResult RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& scratch,
                                const std::string& input = {}, const std::vector<std::string>& env = {}) {
    ChildProcess child(argv, scratch, env);
    child.Write(input);
    const int code = child.Wait();
    return {code, child.Output(), child.Errors()};
}

} // namespace vx::registry::testing
