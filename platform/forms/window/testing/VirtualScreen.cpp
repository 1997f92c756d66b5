// VirtualScreen.cpp - the test's Xvfb server (see the header).
#include "platform/forms/window/testing/VirtualScreen.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vx::forms::window::testing {

namespace {

// The descriptor on which the server names its display.
constexpr int kDisplayFd = 3;

// A log that cannot be opened yields an empty string, so the constructor's failure message can
// still be built when the server never got as far as writing one.
std::string LogText(const std::filesystem::path& log) {
    std::ifstream in(log, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Waits at most `limitMs` for `pid` to end; true when it was reaped.
bool Reap(pid_t pid, std::int64_t limitMs) {
    // The deadline is tested after waitpid, so even a limit of 0 looks once. The steady clock
    // keeps the wait bounded when the system time is changed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        // ECHILD means there is no such child left to collect, which counts as ended; otherwise
        // Stop would wait out its full limit for nothing.
        if (done == pid || (done < 0 && errno == ECHILD)) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace

std::optional<std::filesystem::path> VirtualScreen::ServerProgram() {
    const char* path = std::getenv("PATH");
    // An unset or empty PATH falls back to the usual system folders.
    std::stringstream folders(path && *path ? path : "/usr/local/bin:/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        // In PATH an empty entry stands for the current folder; it is passed over, so the search
        // does not depend on where the test runs.
        if (folder.empty()) continue;
        const std::filesystem::path candidate = std::filesystem::path(folder) / "Xvfb";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

VirtualScreen::VirtualScreen(const std::filesystem::path& log, std::int64_t limitMs) : log_(log) {
    const auto program = ServerProgram();
    if (!program) throw std::runtime_error("virtual screen: the Xvfb program is not installed (scripts/install-deps)");

    std::vector<std::string> args = {program->string(), "-displayfd", std::to_string(kDisplayFd),
                                     "-screen", "0", std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24",
                                     "-dpi", "96", "-nolisten", "tcp", "-noreset"};
    // argv points into the strings of args, so args must not grow or change until the child has
    // called execv.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The path text is made before the fork because the child must not allocate memory.
    const std::string logPath = log.string();

    int fds[2];
    // Close-on-exec keeps both pipe ends out of the server; it holds just the copy made on
    // descriptor 3. Once the parent has closed its own write end, the server's exit shows up as
    // end of file.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error(std::string("virtual screen: pipe: ") + std::strerror(errno));
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ < 0) {
        // The close calls may overwrite errno, so it is saved for the message.
        const int e = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        throw std::runtime_error(std::string("virtual screen: fork: ") + std::strerror(e));
    }
    if (pid_ == 0) {
        // Only calls that are safe after fork from here on.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died between fork and prctl, the death signal would not come any more; a
        // changed parent id reveals that, and the child gives up.
        if (::getppid() != parent) ::_exit(127);
        // The display descriptor first, so the files opened next cannot take its number.
        if (fds[1] == kDisplayFd) {
            ::fcntl(kDisplayFd, F_SETFD, 0);
        } else if (::dup2(fds[1], kDisplayFd) < 0) {
            ::_exit(127);
        }
        const int out = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (out < 0 || in < 0) ::_exit(127);
        // dup2 clears close-on-exec on the copies, so the standard streams survive execv while the
        // descriptors opened above do not.
        if (::dup2(in, STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::dup2(out, STDERR_FILENO) < 0) ::_exit(127);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);

    // The server writes its display number and a line break once it accepts
    // connections.
    std::string said;
    std::string failure;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (said.find('\n') == std::string::npos) {
        // The remaining time is worked out anew on each round, so interrupted polls and partial
        // reads cannot stretch the total wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            failure = "named no display within " + std::to_string(limitMs / 1000) + " s";
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        char buffer[64];
        const ssize_t n = ::read(fds[0], buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) continue;
        // End of file arrives when no write end is left: the server exited early, or the child
        // left with 127 before it became the server.
        if (n <= 0) {
            failure = "ended before it named its display";
            break;
        }
        said.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    if (failure.empty()) {
        // A reply of "7" and a line break gives the number "7" and the display ":7". An empty line
        // or a non-digit is refused.
        const std::string number = said.substr(0, said.find('\n'));
        if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
            failure = "named the display \"" + number + "\"";
        } else {
            display_ = ":" + number;
        }
    }
    if (!failure.empty()) {
        // The destructor does not run for a constructor that throws, so the child must be stopped
        // here. Stopping it first also lets the log gain the server's last words before it is
        // read.
        Stop();
        throw std::runtime_error("virtual screen: Xvfb " + failure + "; its log:\n" + LogText(log_));
    }
}

VirtualScreen::~VirtualScreen() { Stop(); }

void VirtualScreen::Stop() {
    // This guard matters for safety: kill with -1 would signal every process the user may signal,
    // and with 0 the test's own group. It also makes a second call harmless.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    if (!Reap(pid_, 10000)) {
        ::kill(pid_, SIGKILL);
        Reap(pid_, 10000);
    }
    pid_ = -1;
}

} // namespace vx::forms::window::testing
