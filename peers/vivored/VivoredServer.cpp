// VivoredServer.cpp - the simulated host service's listeners and exchanges.
#include "peers/vivored/VivoredServer.h"
#include "peers/support/PeerLog.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace vx::peers::vivored {

namespace {

// Plays a scripted host service over loopback TCP, with one thread per host that handles one
// connection at a time. Serve opens or closes the listener as asked, takes a connection and hands
// it to Exchange, which reads a whole request, records it, takes the next step and acts it out.
// Test threads queue steps and wait on the records through one mutex and one condition variable,
// which guard the scripts, arrivals, counters and flags. Stop must run before the object goes,
// since the threads hold a pointer to it; the destructor sees to that.
constexpr int kPollMs = 20;

// Fixed-width fields keep later offsets in place: long text is cut and short text is padded on the
// right, so "TERMINAL 7" in 15 bytes ends in five blanks.
std::string Field(const std::string& text, std::size_t width, char fill = ' ') {
    std::string out = text.substr(0, width);
    out.resize(width, fill);
    return out;
}

// Port 0 lets the system pick a free port, which getsockname then reads back into `bound`. On
// failure the result is -1 and `bound` is left untouched.
int Listen(std::uint16_t port, std::uint16_t& bound) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // Reopening binds a port whose earlier connections may still be in TIME_WAIT; without address
    // reuse that bind could fail.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return -1;
    }
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    bound = ntohs(address.sin_port);
    return fd;
}

// The length a request is whole at, once its head has come; 0 while unknown.
std::size_t WholeAt(const std::string& bytes) {
    if (bytes.size() >= 2 && bytes.compare(0, 2, "AD") == 0) return 25;
    // The tag length ends at byte 344, so nothing can be said before 345 bytes are in.
    if (bytes.size() < 345) return 0;
    int tags = 0;
    for (int i = 341; i < 345; ++i) {
        // A length that is not four digits ends the request at its fixed part, so it is still
        // recorded and answered instead of being waited on. With "0008" the loop gives 8 and the
        // request is whole at 353.
        if (bytes[static_cast<std::size_t>(i)] < '0' || bytes[static_cast<std::size_t>(i)] > '9') return 345;
        tags = tags * 10 + (bytes[static_cast<std::size_t>(i)] - '0');
    }
    return 345 + static_cast<std::size_t>(tags);
}

// The count of bytes written before the client went.
std::size_t WriteAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // One send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a departed
        // client into an error return instead of a SIGPIPE that would end the process.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    return sent;
}

} // namespace

std::string Reply::Bytes(const std::string& request) const {
    // An "AD" reply is 4 + 3 + 4 = 11 bytes, or 95 with the totals. An empty request is fine here:
    // the comparison fails and the echoed part below becomes blanks.
    if (request.compare(0, 2, "AD") == 0) {
        std::string out = Field(request, 4) + Field(code, 3) + "    ";
        if (code == "030") out += Field(totals, 84);
        return out;
    }
    std::string area;
    for (const auto& [tag, value] : tags) {
        char length[8];
        std::snprintf(length, sizeof length, "%02zu", value.size() % 100);
        // Tag, two-digit length, value: {"02", "98765"} becomes "020598765".
        area += Field(tag, 2) + length + value;
    }
    char tagLength[8];
    std::snprintf(tagLength, sizeof tagLength, "%04zu", area.size() % 10000);
    std::string out = Field(request, 28) + Field(code, 3) + Field(variety, 40) + Field(processor, 40) +
                      Field(reference, 16, '0') + Field(session, 6) + Field(transaction, 6) + Field(storeCode, 15) +
                      Field(posCode, 15) + " " + tagLength;
    return out + area;
}

// The letter and port are set before the thread starts and stay fixed, so they are read without
// the lock. The listener, `wantOpen`, script and fallback are shared and need the server's mutex
// while the thread runs.
struct VivoredServer::Host {
    char letter = 'A';
    std::uint16_t port = 0;
    int listenFd = -1;
    bool wantOpen = true;
    std::deque<Step> script;
    Step fallback;
    std::thread thread;
};

VivoredServer::VivoredServer(int hosts) {
    hosts = std::clamp(hosts, 1, 3);
    // Every listener is opened before the first thread starts, so a throw here leaves no running
    // thread behind; destroying a joinable std::thread would terminate the process.
    for (int i = 0; i < hosts; ++i) {
        auto host = std::make_unique<Host>();
        host->letter = static_cast<char>('A' + i);
        host->listenFd = Listen(0, host->port);
        if (host->listenFd < 0) throw std::runtime_error("vivored: cannot listen on 127.0.0.1");
        hosts_.push_back(std::move(host));
    }
    for (auto& host : hosts_) {
        // The Host lives behind a unique_ptr, so this address stays good for as long as the thread
        // runs.
        Host* h = host.get();
        h->thread = std::thread([this, h] { Serve(*h); });
    }
}

VivoredServer::~VivoredServer() { Stop(); }

// Calling it again is harmless: the flag is already set and the call returns at once.
void VivoredServer::Stop() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (stopping_) return;
        stopping_ = true;
    }
    // The lock is released by now, because the threads need it to see the flag and finish. A
    // listener is closed only after its thread has been joined, so no poll is still using it.
    for (auto& host : hosts_) {
        if (host->thread.joinable()) host->thread.join();
        if (host->listenFd >= 0) ::close(host->listenFd);
        host->listenFd = -1;
    }
}

std::uint16_t VivoredServer::Port(char host) const {
    const int i = host - 'A';
    return i >= 0 && i < static_cast<int>(hosts_.size()) ? hosts_[static_cast<std::size_t>(i)]->port : 0;
}

void VivoredServer::Script(char host, std::vector<Step> steps) {
    std::lock_guard<std::mutex> hold(mutex_);
    // A letter with no host, such as 'C' on a server of two, throws std::out_of_range.
    auto& h = *hosts_.at(static_cast<std::size_t>(host - 'A'));
    for (auto& step : steps) h.script.push_back(std::move(step));
}

void VivoredServer::SetDefault(char host, Step step) {
    std::lock_guard<std::mutex> hold(mutex_);
    hosts_.at(static_cast<std::size_t>(host - 'A'))->fallback = std::move(step);
}

void VivoredServer::Refuse(char host) {
    std::unique_lock<std::mutex> hold(mutex_);
    auto& h = *hosts_.at(static_cast<std::size_t>(host - 'A'));
    // Only the wish is set here; the host's own thread closes the listener between exchanges, so
    // the descriptor never vanishes under its poll. The wait below makes the change visible to the
    // caller's next connect.
    h.wantOpen = false;
    changed_.wait_for(hold, std::chrono::seconds(30), [&] { return h.listenFd < 0 || stopping_; });
}

void VivoredServer::Reopen(char host) {
    std::unique_lock<std::mutex> hold(mutex_);
    auto& h = *hosts_.at(static_cast<std::size_t>(host - 'A'));
    h.wantOpen = true;
    changed_.wait_for(hold, std::chrono::seconds(30), [&] { return h.listenFd >= 0 || stopping_; });
}

void VivoredServer::Release() {
    std::lock_guard<std::mutex> hold(mutex_);
    // The flag stays set until a Held exchange uses it up, so a release that comes before the
    // exchange starts waiting is not lost.
    released_ = true;
    changed_.notify_all();
}

std::vector<Arrival> VivoredServer::Arrivals() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return arrivals_;
}

bool VivoredServer::WaitArrivals(std::size_t count, std::chrono::milliseconds bound) const {
    std::unique_lock<std::mutex> hold(mutex_);
    return changed_.wait_for(hold, bound, [&] { return arrivals_.size() >= count; });
}

bool VivoredServer::WaitSent(std::size_t bytes, std::chrono::milliseconds bound) const {
    std::unique_lock<std::mutex> hold(mutex_);
    return changed_.wait_for(hold, bound, [&] { return sent_ >= bytes; });
}

// A connection counts from when Serve takes it until after it is closed. One still in the listen
// queue is not counted, so wait for its arrival first.
bool VivoredServer::WaitIdle(std::chrono::milliseconds bound) const {
    std::unique_lock<std::mutex> hold(mutex_);
    return changed_.wait_for(hold, bound, [&] { return busy_ == 0; });
}

Step VivoredServer::NextStep(Host& host) {
    std::lock_guard<std::mutex> hold(mutex_);
    // The fallback is copied, not moved, since it serves again and again; a scripted step is used
    // once.
    if (host.script.empty()) return host.fallback;
    Step step = std::move(host.script.front());
    host.script.pop_front();
    return step;
}

void VivoredServer::Serve(Host& host) {
    for (;;) {
        int fd = -1;
        {
            std::lock_guard<std::mutex> hold(mutex_);
            if (stopping_) return;
            if (!host.wantOpen && host.listenFd >= 0) {
                ::close(host.listenFd);
                host.listenFd = -1;
                changed_.notify_all();
            } else if (host.wantOpen && host.listenFd < 0) {
                std::uint16_t bound = 0;
                // The old port is asked for again, so clients keep the number they have. If the
                // bind fails the listener stays at -1 and the next round tries again.
                host.listenFd = Listen(host.port, bound);
                changed_.notify_all();
            }
            fd = host.listenFd;
        }
        if (fd < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
            continue;
        }
        pollfd p{fd, POLLIN, 0};
        // The short timeout brings the loop back to look at `stopping_` and `wantOpen` even when
        // no client comes.
        if (::poll(&p, 1, kPollMs) <= 0) continue;
        const int connection = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        {
            std::lock_guard<std::mutex> hold(mutex_);
            ++busy_;
        }
        Exchange(host, connection);
        ::close(connection);
        {
            std::lock_guard<std::mutex> hold(mutex_);
            // Counted down only after the close, so WaitIdle also means that the client's
            // connection has been closed.
            --busy_;
            changed_.notify_all();
        }
    }
}

void VivoredServer::Exchange(Host& host, int fd) {
    // Without this the second write of a Split reply could be held back until the first is
    // acknowledged.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const auto stopping = [&] {
        std::lock_guard<std::mutex> hold(mutex_);
        return stopping_;
    };
    // Reads until the request is whole, the client goes or 30 s pass.
    std::string request;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool open = true;
    while (open && std::chrono::steady_clock::now() < deadline && !stopping()) {
        // Worked out afresh each turn, as the length becomes known only once the head is in, and
        // before polling, so a complete request is not kept waiting.
        const std::size_t whole = WholeAt(request);
        if (whole != 0 && request.size() >= whole) break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) <= 0) continue;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            open = false;
            break;
        }
        request.append(buffer, static_cast<std::size_t>(n));
    }
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // Recorded before the step is chosen, and even when incomplete, so a test can see the
        // request while its answer is still held back.
        arrivals_.push_back({host.letter, request, std::chrono::steady_clock::now()});
        NoteMessage(std::string("host ") + host.letter + " read: " + request);
        changed_.notify_all();
    }
    // A client that left early uses up no step of the script.
    if (!open) return;
    const Step step = NextStep(host);
    const std::string reply = step.reply.Bytes(request);
    const auto write = [&](const std::string& bytes) {
        const std::size_t written = WriteAll(fd, bytes);
        std::lock_guard<std::mutex> hold(mutex_);
        if (written > 0) NoteMessage(std::string("host ") + host.letter + " wrote: " + bytes.substr(0, written));
        sent_ += written;
        changed_.notify_all();
    };
    // True once the client closes or its connection fails; false when the time is up or the server
    // stops. Anything the client sends meanwhile is read and dropped.
    const auto holdUntilClientGoes = [&](std::chrono::milliseconds most) {
        const auto end = std::chrono::steady_clock::now() + most;
        while (std::chrono::steady_clock::now() < end && !stopping()) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, kPollMs) <= 0) continue;
            char buffer[256];
            if (::recv(fd, buffer, sizeof buffer, 0) <= 0) return true;
        }
        return false;
    };
    switch (step.behaviour) {
    case Behaviour::Answer: write(reply); break;
    case Behaviour::AcceptClose: break;
    case Behaviour::Silent: holdUntilClientGoes(std::chrono::minutes(5)); break;
    case Behaviour::Late:
        if (!holdUntilClientGoes(step.delay)) write(reply);
        break;
    case Behaviour::Split: {
        // Keeps the cut within the reply, since substr throws past the end. A cut of 100 in a
        // 174-byte reply gives writes of 100 and 74 bytes.
        const std::size_t cut = std::min(step.cut, reply.size());
        write(reply.substr(0, cut));
        if (step.delay.count() > 0) {
            if (holdUntilClientGoes(step.delay)) break;
        } else {
            // With no delay set, a short pause still makes it likely that the client reads the two
            // parts separately.
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
        }
        write(reply.substr(cut));
        break;
    }
    case Behaviour::Short: write(reply.substr(0, std::min(step.cut, reply.size()))); break;
    case Behaviour::Garbled: write(step.raw); break;
    case Behaviour::Held: {
        std::unique_lock<std::mutex> hold(mutex_);
        changed_.wait_for(hold, std::chrono::seconds(30), [&] { return released_ || stopping_; });
        // Used up here, so the next Held exchange needs a Release of its own.
        released_ = false;
        // `write` takes the same mutex, which is not recursive; keeping it locked would deadlock.
        hold.unlock();
        write(reply);
        break;
    }
    }
}

} // namespace vx::peers::vivored
