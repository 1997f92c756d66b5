// PellamWebServer.cpp - the simulated web service (see PellamWebServer.h):
// one thread accepts and serves the connections in turn; every wait on a
// socket also watches a stop pipe, so the server ends promptly.
#include "peers/pellam_web/PellamWebServer.h"

#include "peers/loopback/LoopbackPeer.h"
#include "peers/support/PeerLog.h"
#include "peers/support/ServerTls.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <cstdlib>
#include <stdexcept>

namespace vx::peers::pellam_web {
namespace {

// Serves HTTP, or HTTPS when a certificate is given, one connection at a time on a single thread.
// Serve accepts a connection and completes any TLS handshake, then Handle reads the request, takes
// an answer from Next, records the request and writes the answer. Connection hides the difference
// between TLS and plain sockets and keeps bytes read ahead. The mutex guards the scripts, records
// and counters shared with the calling threads, and changed_ announces their changes. Stopping
// takes both a flag, for waits on changed_, and a pipe byte, for polls.
std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

// Changes ASCII letters only, whatever the locale, which is enough to compare header names without
// regard to case.
std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

const char* Reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

} // namespace

// Only the values are escaped; root and the field names go in as given. A field A with the value
// 1<2 becomes <A>1&lt;2</A>.
WebAnswer WebAnswer::Xml(const std::vector<std::pair<std::string, std::string>>& fields, const std::string& root) {
    std::string body = "<?xml version=\"1.0\"?><" + root + "><StdResponse>";
    for (const auto& [name, value] : fields) body += "<" + name + ">" + Escape(value) + "</" + name + ">";
    body += "</StdResponse></" + root + ">";
    return Text(std::move(body));
}

// Delivery stays Now; a caller who wants a late or missing answer sets it on the result.
WebAnswer WebAnswer::Text(std::string body, int status) {
    WebAnswer answer;
    answer.status = status;
    answer.body = std::move(body);
    return answer;
}

// One accepted connection: the socket, its TLS session, and the bytes read
// past what was taken so far.
struct PellamWebServer::Connection {
    PellamWebServer* server = nullptr;
    int fd = -1;
    SSL* ssl = nullptr;
    std::string pending;
    bool ended = false;

    // Waits for bytes (or the stop pipe); false when the connection ended
    // or the server stops.
    bool Fill() {
        if (ended) return false;
        // Bytes already decrypted inside the TLS session no longer make the socket readable, so
        // polling for them could wait forever.
        if (!(ssl && SSL_pending(ssl) > 0)) {
            pollfd fds[2] = {{fd, POLLIN, 0}, {server->stopPipe_[0], POLLIN, 0}};
            for (;;) {
                if (::poll(fds, 2, -1) >= 0) break;
                if (errno != EINTR) return ended = true, false;
            }
            // The stop pipe wins even when the socket has data too.
            if (fds[1].revents) return ended = true, false;
        }
        char buffer[16384];
        const int n = ssl ? SSL_read(ssl, buffer, sizeof buffer)
                          : static_cast<int>(::recv(fd, buffer, sizeof buffer, 0));
        // ended stays set, so later calls return at once without touching the socket.
        if (n <= 0) return ended = true, false;
        pending.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
    // Everything up to and including `delimiter`; "" when it never came.
    std::string ReadUntil(const std::string& delimiter) {
        for (;;) {
            const std::size_t at = pending.find(delimiter);
            if (at != std::string::npos) {
                // Bytes after the delimiter stay in pending; for a request head they are the start
                // of the body.
                std::string out = pending.substr(0, at + delimiter.size());
                pending.erase(0, at + delimiter.size());
                return out;
            }
            if (!Fill()) return {};
        }
    }
    // Returns fewer than count bytes when the connection ends early, so callers cannot rely on the
    // length.
    std::string Read(std::size_t count) {
        while (pending.size() < count && Fill()) {
        }
        std::string out = pending.substr(0, count);
        pending.erase(0, out.size());
        return out;
    }
    void Write(const std::string& bytes) {
        NoteMessage("wrote: " + bytes);
        std::size_t done = 0;
        // A send may take only part of the bytes. On failure the rest is dropped without an error
        // to the caller, as the till may have gone.
        while (done < bytes.size()) {
            const int n = ssl ? SSL_write(ssl, bytes.data() + done, static_cast<int>(bytes.size() - done))
                              : static_cast<int>(::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL));
            if (n <= 0) {
                if (!ssl && n < 0 && errno == EINTR) continue;
                return;
            }
            done += static_cast<std::size_t>(n);
        }
    }
};

PellamWebServer::PellamWebServer(Options options) : options_(std::move(options)) {
    if (!options_.certPem.empty()) ctx_ = MakeServerContext(options_.certPem, options_.keyPem);
    try {
        OpenLoopbackListener(options_.port, listenFd_, port_, stopPipe_);
    } catch (...) {
        // The destructor does not run when the constructor throws, so the context is freed here.
        if (ctx_) SSL_CTX_free(ctx_);
        throw;
    }
    // Started last, once the context, the socket and the pipe that Serve uses are in place.
    thread_ = std::thread([this] { Serve(); });
}

PellamWebServer::~PellamWebServer() {
    {
        std::lock_guard lock(mutex_);
        // Wakes a Late answer waiting on changed_, which the pipe byte below cannot reach. Setting
        // it under the lock keeps the waiter from missing the change between its check and its
        // sleep.
        stopping_ = true;
        changed_.notify_all();
    }
    const char stop = 1;
    (void)!::write(stopPipe_[1], &stop, 1);
    // The thread must be done before its descriptors are closed and the TLS context is freed.
    if (thread_.joinable()) thread_.join();
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
    ::close(listenFd_);
    if (ctx_) SSL_CTX_free(ctx_);
}

std::string PellamWebServer::Url(const std::string& path) const {
    return (ctx_ ? "https://localhost:" : "http://127.0.0.1:") + std::to_string(port_) + path;
}

void PellamWebServer::Script(const std::string& path, WebAnswer answer) {
    std::lock_guard lock(mutex_);
    scripted_[path].push_back(std::move(answer));
}

void PellamWebServer::SetDefault(const std::string& path, WebAnswer answer) {
    std::lock_guard lock(mutex_);
    defaults_[path] = std::move(answer);
}

void PellamWebServer::ReleaseLate() {
    std::lock_guard lock(mutex_);
    // Stays set, so Late answers that come up after this call go out without waiting.
    released_ = true;
    changed_.notify_all();
}

std::vector<WebRequest> PellamWebServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t PellamWebServer::Connections() const {
    std::lock_guard lock(mutex_);
    return connections_;
}

std::size_t PellamWebServer::FailedHandshakes() const {
    std::lock_guard lock(mutex_);
    return failedHandshakes_;
}

bool PellamWebServer::WaitForRequests(std::size_t count, std::chrono::milliseconds bound) const {
    std::unique_lock lock(mutex_);
    // Counts from the server's start, not from this call, so it returns at once when enough
    // requests are already in.
    return changed_.wait_for(lock, bound, [&] { return requests_.size() >= count; });
}

bool PellamWebServer::WaitForConnectionsDone(std::size_t count, std::chrono::milliseconds bound) const {
    std::unique_lock lock(mutex_);
    // Connections whose handshake failed, or that sent no full request, count as done too.
    return changed_.wait_for(lock, bound, [&] { return connectionsDone_ >= count; });
}

bool PellamWebServer::Stopping() const {
    std::lock_guard lock(mutex_);
    return stopping_;
}

// Scripted answers are used up in order, while the default can be repeated: with A scripted and B
// as default, three requests get A, B, B. An unknown path gets 404 even if something was scripted
// for it.
WebAnswer PellamWebServer::Next(const std::string& path) {
    std::lock_guard lock(mutex_);
    if (path != kTestAuthorize && path != kTestConfirm && path != kLiveAuthorize && path != kLiveConfirm) {
        return WebAnswer::Text("no such service", 404);
    }
    auto& queue = scripted_[path];
    if (!queue.empty()) {
        WebAnswer answer = std::move(queue.front());
        queue.pop_front();
        return answer;
    }
    const auto fallback = defaults_.find(path);
    if (fallback != defaults_.end()) return fallback->second;
    return WebAnswer::Text("no answer scripted", 500);
}

void PellamWebServer::Serve() {
    // A till that drops the connection must not end the process: writes to
    // it fail with EPIPE instead (TLS writes cannot ask for that per call).
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    // The mask applies to this thread alone; the rest of the process keeps its own handling of the
    // signal.
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    for (;;) {
        pollfd fds[2] = {{stopPipe_[0], POLLIN, 0}, {listenFd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[0].revents) return;
        if (!(fds[1].revents & POLLIN)) continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        {
            std::lock_guard lock(mutex_);
            ++connections_;
        }
        Connection connection;
        connection.server = this;
        connection.fd = fd;
        bool handshake = true;
        if (ctx_) {
            connection.ssl = SSL_new(ctx_);
            SSL_set_fd(connection.ssl, fd);
            handshake = SSL_accept(connection.ssl) == 1;
            // OpenSSL keeps errors in a queue per thread; clearing it keeps this failure from
            // being taken for one of the next connection's.
            if (!handshake) ERR_clear_error();
        }
        if (handshake) {
            Handle(connection);
        }
        if (connection.ssl) {
            // The closing notice is sent only on a session whose handshake completed.
            if (handshake) SSL_shutdown(connection.ssl);
            SSL_free(connection.ssl);
        }
        ::close(fd);
        std::lock_guard lock(mutex_);
        // Counted after the socket is closed and under one lock, so a caller woken by
        // WaitForConnectionsDone finds the failure count up to date.
        if (!handshake) ++failedHandshakes_;
        ++connectionsDone_;
        changed_.notify_all();
        if (stopping_) return;
    }
}

void PellamWebServer::Handle(Connection& connection) {
    const std::string head = connection.ReadUntil("\r\n\r\n");
    // The connection ended before a full head arrived, so nothing is recorded and no scripted
    // answer is used up.
    if (head.empty()) return;
    WebRequest request;
    std::size_t contentLength = 0;
    std::size_t at = 0;
    bool first = true;
    while (at < head.size()) {
        // Always found, because head ends with the delimiter CR LF CR LF; the empty line it leaves
        // ends the loop.
        const std::size_t end = head.find("\r\n", at);
        const std::string line = head.substr(at, end - at);
        at = end + 2;
        if (line.empty()) break;
        if (first) {
            first = false;
            const std::size_t space = line.find(' ');
            const std::size_t second = line.find(' ', space + 1);
            request.method = line.substr(0, space);
            // For "POST /test/confirm HTTP/1.1" the spaces are at 4 and 18, so the path starts at
            // 5 and is 18 - 4 - 1 = 13 characters long.
            request.path = line.substr(space + 1, second - space - 1);
            continue;
        }
        request.headerLines.push_back(line);
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos && Lower(line.substr(0, colon)) == "content-length") {
            // strtoul skips the blank after the colon and gives 0 when no number follows. Without
            // this header the body is taken as empty.
            contentLength = std::strtoul(line.c_str() + colon + 1, nullptr, 10);
        }
    }
    request.body = connection.Read(contentLength);
    // The confirmation's extra CR LF sent as two bytes in front of the body:
    // the body proper then ends two bytes later.
    if (request.body.rfind("\r\n", 0) == 0) {
        request.extraLineEnd = true;
        // With a Content-length of 20, the first read took CR LF and 18 body bytes; dropping the
        // two and reading two more gives the full 20.
        request.body = request.body.substr(2) + connection.Read(2);
    }
    // Taken before the request is recorded, so a test that waits for this request and then scripts
    // an answer affects only later requests.
    const WebAnswer answer = Next(request.path);
    {
        std::lock_guard lock(mutex_);
        NoteMessage("read: " + request.method + " " + request.path + " " + request.body);
        requests_.push_back(request);
        changed_.notify_all();
    }
    // Connections are served in turn, so the next one waits until this one ends.
    if (answer.delivery == WebAnswer::Delivery::Never) {
        // Kept open, unanswered, until the till gives up or the server stops.
        while (connection.Fill()) {
        }
        return;
    }
    if (answer.delivery == WebAnswer::Delivery::Late) {
        std::unique_lock lock(mutex_);
        // The wait gives up the mutex, so ReleaseLate, the destructor and the counters' readers
        // can still take it.
        changed_.wait(lock, [&] { return released_ || stopping_; });
        if (stopping_) return;
    }
    // Content-Length is the body's size in bytes, so the till can tell where the answer ends.
    connection.Write("HTTP/1.1 " + std::to_string(answer.status) + " " + Reason(answer.status) +
                     "\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(answer.body.size()) +
                     "\r\nConnection: close\r\n\r\n" + answer.body);
}

} // namespace vx::peers::pellam_web
