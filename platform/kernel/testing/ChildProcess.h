// ChildProcess.h - a real child process for cross-process tests, with a pipe
// each way, and a bounded wait for conditions that other threads make true.
//
// Exports: ChildProcess, ChildChannel, WaitUntil.
//
// The child is forked from the test and runs a function; it inherits the open
// system root (and nothing else of the kernel stand-in: it registers as a
// process of its own). Both sides talk by single characters, so a test can say
// "ready" and "go on" without sleeping. Every wait is bounded: a wait that
// would never end fails the test with what it waited for.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace vx::kernel::testing {

// The child's side of the pipes.
class ChildChannel {
public:
    ChildChannel(int readFd, int writeFd) : readFd_(readFd), writeFd_(writeFd) {}
    void Send(char message);
    // Blocks until the parent sends; 0 when the parent has gone.
    char Receive();

private:
    int readFd_;
    int writeFd_;
};

class ChildProcess {
public:
    // Forks; the child runs `body` and exits with what it returns (1 when it
    // throws). It never returns into the test framework.
    explicit ChildProcess(std::function<int(ChildChannel&)> body);
    ~ChildProcess(); // kills the child when it still runs

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    void Send(char message);
    // The child's next message; fails the test (answering 0) when none comes
    // within 30 s or the child ended first. `what` names the awaited step.
    char Receive(const std::string& what);
    // SIGKILL, then reaps the child.
    void Kill();
    // Waits (bounded) for the child to end; answers its exit status, -1 when
    // it was killed by a signal.
    int Join();

private:
    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    bool reaped_ = false;
};

// Yields until `condition` holds; fails the test naming `what` after 30 s.
// Answers whether the condition held.
bool WaitUntil(const std::function<bool()>& condition, const std::string& what);

} // namespace vx::kernel::testing
