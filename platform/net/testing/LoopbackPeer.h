// LoopbackPeer.h - a plain TCP peer on 127.0.0.1 for the tests of the network
// stand-ins: it listens on a port of its own (port 0), accepts, reads, writes,
// closes or resets, with bounded waits that fail with a diagnostic.
#pragma once

#include <cstdint>
#include <string>

namespace vx::net::testing {

class LoopbackPeer {
public:
    // Listens on 127.0.0.1, on a free port; `backlog` as for listen().
    explicit LoopbackPeer(int backlog = 4);
    ~LoopbackPeer();
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    std::uint16_t Port() const { return port_; }
    int ListenFd() const { return listenFd_; }

    // Accepts the next connection (waits up to 30 s, then throws). A peer
    // holds one connection at a time; a new accept closes the old one.
    void Accept();
    // Writes every byte of `bytes`.
    void Write(const std::string& bytes);
    // Reads exactly `count` bytes (waits up to 30 s, then throws with what
    // arrived).
    std::string Read(std::size_t count);
    // Reads until the connection ends; returns what came.
    std::string ReadToEnd();
    // Orderly close of the connection.
    void Close();
    // Close with linger 0: the other side sees a reset.
    void Reset();
    int ConnectionFd() const { return connFd_; }

private:
    int listenFd_ = -1;
    int connFd_ = -1;
    std::uint16_t port_ = 0;
};

// Waits up to 30 s for `fd` to be readable; throws std::runtime_error naming
// `what` when it is not.
void WaitReadable(int fd, const char* what);

} // namespace vx::net::testing
