// PtyPort.cpp - pseudo-terminal pairs as ports.
#include "platform/serial/testing/PtyPort.h"

#include "platform/serial/SerialLine.h"
#include "platform/serial/Termios2.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

namespace vx::serial::testing {

// Plays the device at the far end of a port: the constructor makes a pseudo-terminal pair and
// links the slave where SerialLine::Open looks for it, and the other methods work on the master.
// The system root must be open before construction, since PortPath builds the link from it. The
// master is non-blocking, so Write and ReadExactly wait in poll, while ReadPending stops at the
// first read that brings nothing.
PtyPort::PtyPort(int number) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return;
    }
    const char* name = ::ptsname(master_);
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    // Raw from the start: nothing the test writes before the port opens is echoed.
    termios t{};
    ::tcgetattr(slave_, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slave_, TCSANOW, &t);
    const auto link = PortPath(number);
    std::filesystem::create_directories(link.parent_path());
    // Owner access only, replacing whatever mode the directory had.
    std::filesystem::permissions(link.parent_path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    // Throws if the link exists, so a root takes one PtyPort for each number; the destructor does
    // not remove the link.
    std::filesystem::create_symlink(name, link);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyPort::~PtyPort() {
    // Either descriptor is still -1 when the constructor gave up early.
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
}

void PtyPort::Write(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else {
            pollfd p{master_, POLLOUT, 0};
            // The 30 s start again with each wait; only a port that takes nothing for that long
            // fails the test.
            if (::poll(&p, 1, 30000) <= 0) {
                ADD_FAILURE() << "the port does not take bytes";
                return;
            }
        }
    }
}

std::string PtyPort::ReadExactly(std::size_t count) {
    std::string got;
    // One deadline for the whole call, so a slow trickle of bytes does not extend it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (got.size() < count) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        pollfd p{master_, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) {
            ADD_FAILURE() << "the port sent " << got.size() << " of " << count << " bytes";
            return got;
        }
        char buffer[256];
        // Never asks for more than is still wanted: surplus bytes stay in the terminal for the
        // next ReadExactly or ReadPending.
        const ssize_t n = ::read(master_, buffer, std::min(sizeof buffer, count - got.size()));
        if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

std::string PtyPort::ReadPending() {
    std::string got;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(master_, buffer, sizeof buffer)) > 0) got.append(buffer, static_cast<std::size_t>(n));
    return got;
}

// Only what the device itself stores is filled in; the software rules keep their LineSettings
// defaults.
LineSettings PtyPort::Line() const {
    LineSettings line;
    // The master's termios requests act on the slave's settings.
    if (!detail::ReadLineSettings(master_, &line)) ADD_FAILURE() << "cannot read the line settings";
    return line;
}

} // namespace vx::serial::testing
