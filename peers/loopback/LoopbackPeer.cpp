// LoopbackPeer.cpp - the scripted loopback server (see LoopbackPeer.h): one
// poll loop over the listening socket, the open connections and a stop pipe.
#include "peers/loopback/LoopbackPeer.h"
#include "peers/support/PeerLog.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <utility>

namespace vx::peers {
namespace {

// Reads errno when called, so it must directly follow the failed call, before anything else can
// change the value.
[[noreturn]] void ThrowErrno(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

// An address as the kernel's TCP table writes it.
std::string TableAddress(const sockaddr_in& address) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X:%04X", address.sin_addr.s_addr, ntohs(address.sin_port));
    return text;
}

// The bytes that the socket of this machine at `local`, connected to
// `remote`, holds unread; -1 when there is none.
long UnreadAt(const sockaddr_in& local, const sockaddr_in& remote) {
    const std::string from = TableAddress(local);
    const std::string to = TableAddress(remote);
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the headings
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, at, peer, state, queues;
        fields >> slot >> at >> peer >> state >> queues;
        const std::size_t colon = queues.find(':');
        if (at == from && peer == to && colon != std::string::npos) {
            // The column is "send:receive" in hexadecimal, and the part after the colon counts the
            // unread bytes: "00000000:0000001A" gives 26.
            return std::strtol(queues.c_str() + colon + 1, nullptr, 16);
        }
    }
    return -1;
}

} // namespace

// Loops because send may take only part of the bytes, and repeats a call that a signal
// interrupted. False can therefore mean that a first part did go out. An empty text returns true
// without a send.
bool SendAllBytes(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Port 0 lets the system choose a free port, and getsockname below reads back which one it was. On
// failure the listening socket is closed here, because the destructor of a LoopbackPeer whose
// constructor throws does not run.
void OpenLoopbackListener(std::uint16_t port, int& listenFd, std::uint16_t& boundPort, int stopPipe[2]) {
    listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd < 0) ThrowErrno("socket");
    const int one = 1;
    ::setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (::bind(listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0 || ::listen(listenFd, 8) < 0) {
        // errno is saved first, since close may overwrite it.
        const int e = errno;
        ::close(listenFd);
        throw std::system_error(e, std::generic_category(), "bind 127.0.0.1");
    }
    socklen_t len = sizeof addr;
    ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
    boundPort = ntohs(addr.sin_port);
    if (::pipe2(stopPipe, O_CLOEXEC) < 0) {
        const int e = errno;
        ::close(listenFd);
        throw std::system_error(e, std::generic_category(), "pipe");
    }
}

LoopbackPeer::LoopbackPeer(std::uint16_t port) {
    OpenLoopbackListener(port, listenFd_, port_, stopPipe_);
    thread_ = std::thread([this] { Serve(); });
}

// The byte in the pipe wakes the poll, which has no time-out of its own. The join must come before
// the closes, as the thread uses these descriptors until it ends.
LoopbackPeer::~LoopbackPeer() {
    const char stop = 1;
    (void)!::write(stopPipe_[1], &stop, 1);
    if (thread_.joinable()) thread_.join();
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
    ::close(listenFd_);
}

void LoopbackPeer::SetReplies(Replies replies) {
    std::lock_guard lock(mutex_);
    replies_ = std::move(replies);
}

void LoopbackPeer::SetScript(RecordScript script) {
    // The script and its request counter sit behind a shared pointer, so copies of the callback
    // advance the same counter. A new script starts again at 0.
    auto state = std::make_shared<std::pair<RecordScript, std::size_t>>(std::move(script), 0);
    SetReplies([state](const std::string& message) -> std::vector<std::string> {
        RecordScript& s = state->first;
        if (message == "9,") return {s.cardAnswer};
        if (message.rfind("T,", 0) == 0 || message.rfind("D,", 0) == 0) {
            // "T," and "D," messages share one count. With two entries in requests, the first two
            // such messages get them in order and a third gets no answer.
            const std::size_t index = state->second++;
            return index < s.requests.size() ? s.requests[index] : std::vector<std::string>{};
        }
        if (message.rfind("1,", 0) == 0 || message.rfind("2,", 0) == 0) return s.afterConfirmation;
        return {};
    });
}

std::vector<std::string> MessagesOfKind(const std::vector<std::string>& received,
                                        const std::vector<std::string>& prefixes) {
    std::vector<std::string> out;
    for (const std::string& message : received) {
        for (const std::string& prefix : prefixes) {
            // The break lists a message once even when it matches several prefixes; the order of
            // arrival is kept.
            if (message.rfind(prefix, 0) == 0) {
                out.push_back(message);
                break;
            }
        }
    }
    return out;
}

// The caller must hold mutex_. The text goes to the connection accepted last among those still
// open.
bool LoopbackPeer::SendLocked(const std::string& text) {
    if (open_.empty() || !SendAllBytes(open_.back(), text)) return false;
    NoteMessage("wrote: " + text);
    sent_.push_back(text);
    changed_.notify_all();
    return true;
}

bool LoopbackPeer::Send(const std::string& text) {
    std::lock_guard lock(mutex_);
    return SendLocked(text);
}

bool LoopbackPeer::SendNext() {
    std::lock_guard lock(mutex_);
    // The front is removed only after it has been sent, so a failed send leaves it in place for
    // another try.
    if (queue_.empty() || !SendLocked(queue_.front())) return false;
    queue_.pop_front();
    return true;
}

std::size_t LoopbackPeer::Queued() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

// Bytes can wait in two places: in this end's send queue, then in the receive queue of the
// client's socket. Both must be empty. With no open connection there is nothing to wait for, so
// the answer is true.
bool LoopbackPeer::Taken() const {
    std::lock_guard lock(mutex_);
    if (open_.empty()) return true;
    const int fd = open_.back();
    // Written and not yet acknowledged by the other end's system.
    int unsent = 0;
    if (::ioctl(fd, SIOCOUTQ, &unsent) == 0 && unsent > 0) return false;
    sockaddr_in own{}, other{};
    socklen_t ownSize = sizeof own, otherSize = sizeof other;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&own), &ownSize) != 0 ||
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&other), &otherSize) != 0) {
        return true;
    }
    // The ends are swapped because the client's row in the table has its own address as local. A
    // missing row gives -1 and also counts as taken.
    return UnreadAt(other, own) <= 0;
}

void LoopbackPeer::CloseConnection() {
    std::lock_guard lock(mutex_);
    // The poll loop sees the end of the connection and closes the socket.
    if (!open_.empty()) ::shutdown(open_.back(), SHUT_RDWR);
}

std::vector<std::string> LoopbackPeer::Received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

std::vector<std::string> LoopbackPeer::Sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
}

std::size_t LoopbackPeer::Connections() const {
    std::lock_guard lock(mutex_);
    return connections_;
}

std::size_t LoopbackPeer::Ended() const {
    std::lock_guard lock(mutex_);
    return ended_;
}

bool WaitOnPeerEvents(std::mutex& mutex, std::condition_variable& changed, const std::function<bool()>& done,
                      std::chrono::milliseconds bound) {
    // `done` takes the peer's lock itself, so it runs without it: an event
    // that comes after `done` looked and before this wait sleeps again is
    // notified to no one. The sleep is cut into short slices, so such an
    // event is seen a slice later, not at the end of the bound.
    constexpr auto kSlice = std::chrono::milliseconds(20);
    std::unique_lock lock(mutex);
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        lock.unlock();
        const bool ok = done();
        lock.lock();
        if (ok) return true;
        const auto now = std::chrono::steady_clock::now();
        // At the deadline `done` is asked one last time, again without the lock, so an event
        // during the final sleep still counts.
        if (now >= deadline) {
            lock.unlock();
            return done();
        }
        // With a bound of 50 ms the sleeps last at most about 20, 20 and 10 ms.
        changed.wait_until(lock, std::min(deadline, now + kSlice));
    }
}

bool LoopbackPeer::WaitFor(const std::function<bool()>& done, std::chrono::milliseconds bound) const {
    return WaitOnPeerEvents(mutex_, changed_, done, bound);
}

// Counts reads, not messages: two quick sends may arrive as one, and a text over 4096 bytes takes
// several.
bool LoopbackPeer::WaitForReceived(std::size_t count) const {
    return WaitFor([&] { return Received().size() >= count; });
}

bool LoopbackPeer::WaitForConnections(std::size_t count) const {
    return WaitFor([&] { return Connections() >= count; });
}

void LoopbackPeer::Serve() {
    for (;;) {
        std::vector<pollfd> fds{{stopPipe_[0], POLLIN, 0}, {listenFd_, POLLIN, 0}};
        {
            std::lock_guard lock(mutex_);
            // The list is rebuilt each round. Only this thread adds or closes connections, so the
            // copied descriptors stay valid after the lock is released.
            for (const int fd : open_) fds.push_back({fd, POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents) break;
        if (fds[1].revents & POLLIN) {
            const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                std::lock_guard lock(mutex_);
                open_.push_back(fd);
                ++connections_;
                changed_.notify_all();
            }
        }
        for (std::size_t i = 2; i < fds.size(); ++i) {
            // Takes any event, not just POLLIN: after a hang-up or an error, recv returns 0 or
            // less and the connection is removed below.
            if (!fds[i].revents) continue;
            const int fd = fds[i].fd;
            char buf[4096];
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n < 0 && errno == EINTR) continue;
            std::lock_guard lock(mutex_);
            if (n <= 0) {
                ::close(fd);
                open_.erase(std::remove(open_.begin(), open_.end(), fd), open_.end());
                ++ended_;
                changed_.notify_all();
                continue;
            }
            const std::string message(buf, static_cast<std::size_t>(n));
            NoteMessage("read: " + message);
            received_.push_back(message);
            // The callback runs with mutex_ held, so it must not call this peer's own methods that
            // lock, such as Send or Received.
            std::vector<std::string> answers = replies_ ? replies_(message) : std::vector<std::string>{};
            answers.erase(std::remove(answers.begin(), answers.end(), std::string()), answers.end());
            if (!answers.empty()) {
                // The first answer goes back on the connection that spoke.
                if (SendAllBytes(fd, answers.front())) {
                    NoteMessage("wrote: " + answers.front());
                    sent_.push_back(answers.front());
                }
                // The rest waits for SendNext and replaces whatever was still queued. Answers {a,
                // b, c} send a and queue b and c; a single answer empties the queue, while no
                // answer leaves it alone.
                queue_.assign(answers.begin() + 1, answers.end());
            }
            changed_.notify_all();
        }
    }
    std::lock_guard lock(mutex_);
    // Emptying the list under the lock makes a later Send return false instead of writing to a
    // closed descriptor.
    for (const int fd : open_) ::close(fd);
    open_.clear();
}

} // namespace vx::peers
