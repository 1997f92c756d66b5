// TestServer.h - a one-connection loopback server on its own thread for the
// tests of the network controls, in clear text or over TLS with a test
// certificate. The test gives it a script that talks to the connection; the
// script's outcome is collected by Wait.
#pragma once

#include "platform/net/testing/TestPki.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

typedef struct ssl_st SSL;

namespace vx::net::testing {

// The server's side of the connection; every read waits at most 30 s.
class Channel {
public:
    Channel(int fd, SSL* ssl) : fd_(fd), ssl_(ssl) {}
    // Reads up to `max` bytes; "" at the end of the connection or on a
    // failure (then Failed is true).
    std::string ReadSome(std::size_t max = 16384);
    // Reads until `delimiter` has arrived; returns everything up to and
    // including it (or what came before the connection ended).
    std::string ReadUntil(const std::string& delimiter);
    std::string Read(std::size_t count);
    std::string ReadToEnd();
    void Write(const std::string& bytes);
    bool Failed() const { return failed_; }
    // Bytes read past a ReadUntil delimiter, kept for the next read.
    std::string pending;

private:
    int fd_;
    SSL* ssl_;
    bool failed_ = false;
};

class TestServer {
public:
    using Script = std::function<void(Channel&)>;

    // Listens on 127.0.0.1 (port 0). With a certificate the connection is TLS
    // (the server's handshake runs before the script). The script runs once
    // the first connection is accepted.
    TestServer(Script script, std::optional<TestCertificate> tls = std::nullopt);
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    std::uint16_t Port() const { return port_; }

    struct Outcome {
        bool accepted = false;
        bool handshakeOk = false;
        std::string error;   // why the handshake or accept failed
    };
    // Waits for the session to end (the script returned or the handshake
    // failed); bounded by the 30 s waits of the session.
    Outcome Wait();

private:
    void Run(Script script, std::optional<TestCertificate> tls);

    int listenFd_ = -1;
    std::uint16_t port_ = 0;
    Outcome outcome_;
    std::thread thread_;
};

// A loopback port on which nothing listens any more (a server that has
// served one connection and ended): a connection to it is refused.
std::uint16_t RefusedPort();

} // namespace vx::net::testing
