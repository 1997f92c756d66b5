// ChildProcess.cpp - forked children and bounded waits for tests.
#include "platform/kernel/testing/ChildProcess.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace vx::kernel::testing {

namespace {
constexpr auto kBound = std::chrono::seconds(30);
}

void ChildChannel::Send(char message) {
    if (::write(writeFd_, &message, 1) != 1) ::_exit(3);
}

char ChildChannel::Receive() {
    char message = 0;
    return ::read(readFd_, &message, 1) == 1 ? message : 0;
}

ChildProcess::ChildProcess(std::function<int(ChildChannel&)> body) {
    int down[2];
    int up[2];
    if (::pipe(down) != 0 || ::pipe(up) != 0) {
        ADD_FAILURE() << "pipe failed";
        return;
    }
    // Only the forking thread goes on in the child: a lock another thread
    // of the test held at the fork stays held there for ever. A case whose
    // child takes a lock its own threads use forks before they start.
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(down[1]);
        ::close(up[0]);
        int status = 1;
        try {
            ChildChannel channel(down[0], up[1]);
            status = body(channel);
        } catch (...) {
            status = 1;
        }
        // Skips the test framework's and the parent's exit handlers.
        ::_exit(status);
    }
    ::close(down[0]);
    ::close(up[1]);
    toChild_ = down[1];
    fromChild_ = up[0];
    if (pid_ < 0) ADD_FAILURE() << "fork failed";
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !reaped_) Kill();
    if (toChild_ >= 0) ::close(toChild_);
    if (fromChild_ >= 0) ::close(fromChild_);
}

void ChildProcess::Send(char message) {
    if (::write(toChild_, &message, 1) != 1) ADD_FAILURE() << "the child has gone";
}

char ChildProcess::Receive(const std::string& what) {
    pollfd fd{fromChild_, POLLIN, 0};
    const int ready = ::poll(&fd, 1, static_cast<int>(std::chrono::milliseconds(kBound).count()));
    char message = 0;
    if (ready <= 0 || ::read(fromChild_, &message, 1) != 1) {
        ADD_FAILURE() << "the child did not report: " << what;
        return 0;
    }
    return message;
}

void ChildProcess::Kill() {
    if (pid_ <= 0 || reaped_) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    reaped_ = true;
}

int ChildProcess::Join() {
    if (pid_ <= 0 || reaped_) return -1;
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) break;
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the child did not end";
            Kill();
            return -1;
        }
        std::this_thread::yield();
    }
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool WaitUntil(const std::function<bool()>& condition, const std::string& what) {
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "gave up waiting for: " << what;
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

} // namespace vx::kernel::testing
