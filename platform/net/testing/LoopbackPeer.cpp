// LoopbackPeer.cpp - the loopback test peer.
#include "platform/net/testing/LoopbackPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace vx::net::testing {
namespace {

// Plays the far end of a TCP connection with blocking sockets. The constructor binds and listens;
// Accept must succeed before Write, Read or ReadToEnd, since these work on connFd_. Accepting and
// reading first go through WaitReadable, so a silent other side ends in an exception instead of a
// hang.
constexpr int kWaitMs = 30000;

[[noreturn]] void Throw(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

} // namespace

void WaitReadable(int fd, const char* what) {
    pollfd p{fd, POLLIN, 0};
    int rc;
    // A signal restarts the full wait. Hang-ups also make poll return a positive count, so the
    // recv that follows tells data from the end.
    do {
        rc = ::poll(&p, 1, kWaitMs);
    } while (rc < 0 && errno == EINTR);
    if (rc <= 0) {
        throw std::runtime_error(std::string("loopback peer: nothing to read within 30 s while waiting for ") + what);
    }
}

LoopbackPeer::LoopbackPeer(int backlog) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) Throw("socket");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) Throw("bind");
    if (::listen(listenFd_, backlog) != 0) Throw("listen");
    // sin_port was zero, so bind let the kernel pick a free port; getsockname fetches the number
    // chosen.
    socklen_t len = sizeof a;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
}

LoopbackPeer::~LoopbackPeer() {
    if (connFd_ >= 0) ::close(connFd_);
    if (listenFd_ >= 0) ::close(listenFd_);
}

void LoopbackPeer::Accept() {
    WaitReadable(listenFd_, "a connection");
    // The old connection goes only once a new one is waiting, so a time-out above leaves it open.
    if (connFd_ >= 0) ::close(connFd_);
    connFd_ = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connFd_ < 0) Throw("accept");
}

void LoopbackPeer::Write(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // send may take only part, so done marks where to resume. MSG_NOSIGNAL makes a closed
        // other side an EPIPE error instead of a SIGPIPE that would kill the process.
        const ssize_t n = ::send(connFd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            Throw("send");
        }
        done += static_cast<std::size_t>(n);
    }
}

std::string LoopbackPeer::Read(std::size_t count) {
    std::string got;
    char buffer[4096];
    while (got.size() < count) {
        try {
            WaitReadable(connFd_, "bytes from the control");
        } catch (const std::runtime_error& e) {
            throw std::runtime_error(std::string(e.what()) + " (had " + std::to_string(got.size()) + " of " +
                                     std::to_string(count) + " bytes: \"" + got + "\")");
        }
        // The cap leaves later bytes in the socket for the next read: with a count of 5000, after
        // 4096 bytes at most 904 are asked for.
        const ssize_t n = ::recv(connFd_, buffer, std::min(sizeof buffer, count - got.size()), 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            Throw("recv");
        }
        if (n == 0) {
            throw std::runtime_error("loopback peer: connection ended after " + std::to_string(got.size()) + " of " +
                                     std::to_string(count) + " bytes");
        }
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

std::string LoopbackPeer::ReadToEnd() {
    std::string got;
    char buffer[4096];
    for (;;) {
        WaitReadable(connFd_, "the end of the connection");
        const ssize_t n = ::recv(connFd_, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        // A receive error such as a reset also counts as the end.
        if (n <= 0) return got;
        got.append(buffer, static_cast<std::size_t>(n));
    }
}

void LoopbackPeer::Close() {
    if (connFd_ >= 0) {
        ::close(connFd_);
        connFd_ = -1;
    }
}

// Linger on with zero seconds makes close drop unsent data and send RST instead of FIN.
void LoopbackPeer::Reset() {
    if (connFd_ >= 0) {
        ::linger hard{1, 0};
        ::setsockopt(connFd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        ::close(connFd_);
        connFd_ = -1;
    }
}

} // namespace vx::net::testing
