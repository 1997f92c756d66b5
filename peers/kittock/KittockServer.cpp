// KittockServer.cpp - the simulated provider host.
#include "peers/kittock/KittockServer.h"

#include "peers/support/PeerLog.h"
#include "peers/support/ServerTls.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <pthread.h>
#include <stdexcept>

namespace vx::peers::kittock {

namespace {

// Serves one client at a time on a loopback port, over plain TCP or TLS, and answers each arrival
// by its leading characters. Start binds the port and launches Run, which accepts a connection,
// sends what Send has queued and passes whatever it reads to Answer. Test threads set replies and
// read the records under mutex_, and wait on changed_ for progress. The socket session itself
// belongs to the server thread, and Stop joins that thread before releasing the listening socket
// and TLS context.
constexpr int kHighestPort = 32767;
// Nothing wakes poll when stop_ is set or bytes are queued, so this bounds how long an idle thread
// takes to notice either.
constexpr int kPollMs = 10;

bool StartsWith(const std::string& text, const char* prefix) {
    // Searching backwards from position 0 can match only at the start, so the rest of the text is
    // not scanned.
    return text.rfind(prefix, 0) == 0;
}

} // namespace

std::string Result::Line() const {
    const std::string* fields[] = {&code,     &invoiceLine, &invoiceField, &cardNumber, &expiry,   &issue,
                                   &start,    &dateTime,    &merchant,     &terminalId, &scheme,   &floorLimit,
                                   &sequence, &authCode,    &referralPhone, &message};
    // The second field is a fixed 1, so the sixteen strings make seventeen fields; an empty string
    // still keeps its comma and the positions after it.
    std::string line = *fields[0] + ",1";
    for (std::size_t i = 1; i < std::size(fields); ++i) line += "," + *fields[i];
    return line;
}

Result Result::Approval() {
    Result r;
    r.cardNumber = "4111111111111111";
    r.expiry = "1228";
    r.dateTime = "20240501140309";
    r.merchant = "M1";
    r.terminalId = "T1";
    r.scheme = "VISA";
    r.floorLimit = "0";
    r.sequence = "0042";
    r.authCode = "A7Q";
    // The message repeats authCode, so the two have to be changed together.
    r.message = "Auth Code: A7Q";
    return r;
}

// One connection: the socket and, over TLS, its session.
struct KittockServer::Session {
    int fd = -1;
    SSL* ssl = nullptr;
    bool closed = false;

    void Write(const std::string& bytes) {
        NoteMessage("wrote: " + bytes);
        std::size_t done = 0;
        while (done < bytes.size() && !closed) {
            // MSG_NOSIGNAL covers only the plain socket; SSL_write takes no such flag and relies
            // on Run having blocked SIGPIPE.
            const int n = ssl ? SSL_write(ssl, bytes.data() + done, static_cast<int>(bytes.size() - done))
                              : static_cast<int>(::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL));
            if (n <= 0) {
                // Only an interrupted plain send is retried; other failures mark the session
                // closed, which ends the connection loop in Run.
                if (!ssl && n < 0 && errno == EINTR) continue;
                closed = true;
                return;
            }
            done += static_cast<std::size_t>(n);
        }
    }

    // What arrived, "" when the connection ended.
    std::string Read() {
        char buffer[16384];
        const int n = ssl ? SSL_read(ssl, buffer, sizeof buffer)
                          : static_cast<int>(::recv(fd, buffer, sizeof buffer, 0));
        if (n <= 0) {
            closed = true;
            return {};
        }
        return std::string(buffer, static_cast<std::size_t>(n));
    }
};

KittockServer::KittockServer(Options options) : options_(std::move(options)) {}

KittockServer::~KittockServer() {
    Stop();
}

void KittockServer::Start() {
    if (thread_.joinable()) return;
    // Without a certificate ctx_ stays null and Run speaks plain TCP.
    if (!options_.certPem.empty() && !ctx_) ctx_ = MakeServerContext(options_.certPem, options_.keyPem);
    // Process 12345 starts at 20000 + 2345 = 22345, so test processes running side by side tend to
    // try different ports first.
    int port = options_.firstPort > 0 ? options_.firstPort : 20000 + static_cast<int>(::getpid() % 10000);
    for (; port <= kHighestPort; ++port) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) throw std::runtime_error("no socket for the server");
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A port that cannot be bound or listened on is passed over for the next one.
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 4) == 0) {
            listenFd_ = fd;
            port_ = port;
            break;
        }
        ::close(fd);
    }
    if (listenFd_ < 0) throw std::runtime_error("no free loopback port up to 32767");
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
}

void KittockServer::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    // Run uses listenFd_ and the TLS context without the lock, so both may be released only after
    // the join.
    if (thread_.joinable()) thread_.join();
    if (listenFd_ >= 0) ::close(listenFd_);
    listenFd_ = -1;
    if (ctx_) SSL_CTX_free(ctx_);
    ctx_ = nullptr;
}

// Answer copies the setting for each arrival, so a change applies from the next arrival it
// handles.
void KittockServer::SetReply(Reply reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    reply_ = reply;
}

void KittockServer::SetResult(Result result) {
    std::lock_guard<std::mutex> lock(mutex_);
    result_ = std::move(result);
}

void KittockServer::SetAnswerFinals(bool answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    answerFinals_ = answer;
}

void KittockServer::Send(std::string bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only a connected session empties the outbox; bytes queued with no client wait for the next
    // connection.
    outbox_.push_back(std::move(bytes));
}

void KittockServer::CloseConnection() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Applies to the current connection alone: Run clears the flag on accepting a client and again
    // after closing one.
    closeWanted_ = true;
}

std::vector<std::string> KittockServer::Arrivals() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return arrivals_;
}

std::size_t KittockServer::Connections() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return connections_;
}

std::size_t KittockServer::FailedHandshakes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return failedHandshakes_;
}

std::size_t KittockServer::Writes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return writes_;
}

bool KittockServer::WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] {
        // Released because the condition calls getters that lock mutex_ themselves.
        lock.unlock();
        const bool held = done();
        lock.lock();
        return held;
    });
}

bool KittockServer::WaitForArrivals(std::size_t count) const {
    return WaitFor([&] { return Arrivals().size() >= count; });
}

bool KittockServer::WaitForWrites(std::size_t count) const {
    return WaitFor([&] { return Writes() >= count; });
}

void KittockServer::Note() {
    changed_.notify_all();
}

void KittockServer::Run() {
    // A client that goes away mid-write gives EPIPE here, not a signal that
    // ends the process.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    // The mask changes for this thread only; signal handling elsewhere in the process stays as it
    // was.
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    SSL_CTX* ctx = ctx_;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stop_) break;
        }
        pollfd p{listenFd_, POLLIN, 0};
        // Waiting with a time limit before accept brings the loop back to its stop_ check when no
        // client comes.
        if (::poll(&p, 1, kPollMs) <= 0) continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        Session session;
        session.fd = fd;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++connections_;
            closeWanted_ = false;
        }
        bool ready = true;
        if (ctx) {
            session.ssl = SSL_new(ctx);
            SSL_set_fd(session.ssl, fd);
            if (SSL_accept(session.ssl) != 1) {
                // OpenSSL keeps errors in a per-thread queue, and leftovers could be mistaken for
                // the failure of a later call.
                ERR_clear_error();
                std::lock_guard<std::mutex> lock(mutex_);
                ++failedHandshakes_;
                ready = false;
            }
        }
        // Wakes waiters for the new connection or failed handshake before any data has passed.
        Note();
        if (ready) {
            while (!session.closed) {
                std::deque<std::string> out;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    // Leaving before the swap keeps unsent bytes in the outbox for a later
                    // connection.
                    if (stop_ || closeWanted_) break;
                    // The queue is taken whole under the lock and written without it, so a slow
                    // client does not block the test's getters.
                    out.swap(outbox_);
                }
                for (const std::string& bytes : out) {
                    session.Write(bytes);
                    std::lock_guard<std::mutex> lock(mutex_);
                    ++writes_;
                }
                if (!out.empty()) Note();
                pollfd q{fd, POLLIN, 0};
                // Bytes already decrypted inside the TLS session do not make the socket readable,
                // so poll alone could leave them waiting.
                const bool pending = session.ssl && SSL_pending(session.ssl) > 0;
                if (!pending && ::poll(&q, 1, kPollMs) <= 0) continue;
                // Each read counts as one arrival, whatever line ends it contains.
                const std::string arrival = session.Read();
                if (arrival.empty()) break;
                NoteMessage("read: " + arrival);
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    // Recorded before the answer is written, so a client that has the answer can
                    // rely on finding its request in Arrivals.
                    arrivals_.push_back(arrival);
                }
                Answer(session, arrival);
                Note();
            }
        }
        if (session.ssl) {
            // A closing notice makes sense only after a completed handshake.
            if (ready) SSL_shutdown(session.ssl);
            // SSL_set_fd leaves ownership of the descriptor with the caller, so it is closed
            // separately afterwards.
            SSL_free(session.ssl);
        }
        ::close(fd);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closeWanted_ = false;
        }
        Note();
    }
}

void KittockServer::Answer(Session& session, const std::string& arrival) {
    Reply reply;
    Result result;
    bool answerFinals = true;
    {
        // One locked copy gives a consistent set of settings and lets the socket write run without
        // the lock.
        std::lock_guard<std::mutex> lock(mutex_);
        reply = reply_;
        result = result_;
        answerFinals = answerFinals_;
    }
    std::string answer;
    if (StartsWith(arrival, "GUID=") || StartsWith(arrival, "GUID,")) {
        // Silent is the only reply kind that affects a GUID request; under Close or Garbage it is
        // still answered normally.
        if (reply == Reply::Silent) return;
        answer = "GUID,1," + options_.guidText + "\r\n";
    } else if (StartsWith(arrival, "T,")) {
        switch (reply) {
        case Reply::Result: answer = result.Line() + "\r\n"; break;
        case Reply::Silent: return;
        case Reply::NoLineEnd: answer = result.Line(); break;
        // Both lines go out in a single Write: first a copy with code 5 and Declined, then the
        // configured result.
        case Reply::TwoInOne: {
            Result declined = result;
            declined.code = "5";
            declined.message = "Declined";
            answer = declined.Line() + "\r\n" + result.Line() + "\r\n";
            break;
        }
        case Reply::Garbage: answer = "\x01\x02garbage\xff\r\n"; break;
        case Reply::OneField: answer = "6\r\n"; break;
        // Nothing is written; the closed flag ends the loop in Run, which then closes the socket.
        case Reply::Close: session.closed = true; return;
        }
    } else if (StartsWith(arrival, "1,") || StartsWith(arrival, "2,")) {
        // These messages follow answerFinals alone, not the reply kind.
        if (!answerFinals) return;
        Result final = result;
        const bool confirm = arrival[0] == '1';
        // An arrival starting "1," is answered with code 1 and Confirmed, one starting "2," with
        // code 7 and Reversal Accepted; the other fields come from the configured result.
        final.code = confirm ? "1" : "7";
        final.message = confirm ? "Confirmed" : "Reversal Accepted";
        answer = final.Line() + "\r\n";
    } else {
        // Any other arrival stays in the record but gets no answer and does not raise the write
        // count.
        return;
    }
    session.Write(answer);
    std::lock_guard<std::mutex> lock(mutex_);
    ++writes_;
}

} // namespace vx::peers::kittock
