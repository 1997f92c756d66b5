// TestServer.cpp - the loopback test server.
#include "platform/net/testing/TestServer.h"

#include "platform/net/SigpipeGuard.h"
#include "platform/net/testing/LoopbackPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace vx::net::testing {

// Runs one scripted session with the first client that connects to a loopback port, on a thread of
// its own, and reports how it went. The constructor has the socket listening and the port known
// before the thread starts, so a client may connect as soon as the object exists. Run accepts,
// does the TLS handshake if a certificate was given, and hands the script a Channel, whose reads
// build on ReadSome and its pending buffer. The outcome has no lock: the server thread writes it,
// and Wait joins that thread before reading it.
std::string Channel::ReadSome(std::size_t max) {
    if (!pending.empty()) {
        std::string out = pending.substr(0, max);
        pending.erase(0, out.size());
        return out;
    }
    std::string buffer(max, '\0');
    int n;
    if (ssl_) {
        n = SSL_read(ssl_, buffer.data(), static_cast<int>(max));
        // A close_notify from the peer gives SSL_ERROR_ZERO_RETURN, the orderly end of a TLS
        // stream, so the result is empty without marking the channel failed.
        if (n <= 0 && SSL_get_error(ssl_, n) != SSL_ERROR_ZERO_RETURN) failed_ = true;
    } else {
        do {
            n = static_cast<int>(::recv(fd_, buffer.data(), max, 0));
        } while (n < 0 && errno == EINTR);
        if (n < 0) failed_ = true;
    }
    buffer.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return buffer;
}

std::string Channel::ReadUntil(const std::string& delimiter) {
    std::string got;
    for (;;) {
        // The search covers everything gathered so far, so a delimiter split over two reads is
        // still found.
        const auto at = got.find(delimiter);
        if (at != std::string::npos) {
            // The surplus goes in front of pending, because ReadSome may have taken just the first
            // part of pending and the byte order must hold.
            pending = got.substr(at + delimiter.size()) + pending;
            got.resize(at + delimiter.size());
            return got;
        }
        std::string more = ReadSome();
        if (more.empty()) return got;
        got += more;
    }
}

std::string Channel::Read(std::size_t count) {
    std::string got;
    while (got.size() < count) {
        std::string more = ReadSome(count - got.size());
        if (more.empty()) break;
        got += more;
    }
    return got;
}

std::string Channel::ReadToEnd() {
    std::string got;
    for (std::string more = ReadSome(); !more.empty(); more = ReadSome()) got += more;
    return got;
}

void Channel::Write(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        int n;
        if (ssl_) {
            n = SSL_write(ssl_, bytes.data() + done, static_cast<int>(bytes.size() - done));
        } else {
            // send may accept part of the bytes, so the loop goes on from done. MSG_NOSIGNAL turns
            // a write to a closed peer into an error return instead of SIGPIPE.
            n = static_cast<int>(::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL));
        }
        if (n <= 0) {
            failed_ = true;
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

TestServer::TestServer(Script script, std::optional<TestCertificate> tls) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listenFd_, 4) != 0) {
        throw std::runtime_error("test server: cannot listen on loopback");
    }
    // The kernel chose the port at bind, so it has to be read back.
    socklen_t len = sizeof a;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this, script = std::move(script), tls = std::move(tls)]() mutable {
        Run(std::move(script), std::move(tls));
    });
}

TestServer::~TestServer() {
    // Run waits and accepts on the listening socket, so the thread must end before the socket is
    // closed.
    if (thread_.joinable()) thread_.join();
    if (listenFd_ >= 0) ::close(listenFd_);
}

TestServer::Outcome TestServer::Wait() {
    if (thread_.joinable()) thread_.join();
    return outcome_;
}

void TestServer::Run(Script script, std::optional<TestCertificate> tls) {
    SigpipeGuard noSigpipe;
    try {
        WaitReadable(listenFd_, "the test server's connection");
    } catch (const std::exception& e) {
        outcome_.error = e.what();
        return;
    }
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
        outcome_.error = "accept failed";
        return;
    }
    outcome_.accepted = true;
    timeval limit{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);

    SSL_CTX* ctx = nullptr;
    SSL* ssl = nullptr;
    if (tls) {
        ctx = SSL_CTX_new(TLS_server_method());
        BIO* certBio = BIO_new_mem_buf(tls->certPem.data(), static_cast<int>(tls->certPem.size()));
        BIO* keyBio = BIO_new_mem_buf(tls->keyPem.data(), static_cast<int>(tls->keyPem.size()));
        X509* cert = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
        EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
        // The context takes its own references to the certificate and key, so the local ones can
        // be freed right after.
        SSL_CTX_use_certificate(ctx, cert);
        SSL_CTX_use_PrivateKey(ctx, key);
        X509_free(cert);
        EVP_PKEY_free(key);
        BIO_free(certBio);
        BIO_free(keyBio);
        ssl = SSL_new(ctx);
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) != 1) {
            char buf[256] = "handshake failed";
            if (unsigned long e = ERR_get_error()) ERR_error_string_n(e, buf, sizeof buf);
            ERR_clear_error();
            outcome_.error = buf;
            SSL_free(ssl);
            SSL_CTX_free(ctx);
            ::close(fd);
            return;
        }
    }
    outcome_.handshakeOk = true;
    Channel channel(fd, ssl);
    script(channel);
    // SSL_shutdown sends close_notify while the socket is still open, so the client sees an
    // orderly end. SSL_set_fd leaves the descriptor with the caller, hence the separate close.
    if (ssl) {
        SSL_shutdown(ssl);
        SSL_free(ssl);
        SSL_CTX_free(ctx);
    }
    ::close(fd);
}

std::uint16_t RefusedPort() {
    // The server ends after one connection, so this function makes that connection itself; without
    // it Wait would sit waiting for a client. The listening socket closes when gone is destroyed
    // on return.
    TestServer gone([](Channel&) {});
    const std::uint16_t port = gone.Port();
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    gone.Wait();
    ::close(fd);
    return port;
}

} // namespace vx::net::testing
