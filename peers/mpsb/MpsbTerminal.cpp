// MpsbTerminal.cpp - the simulated MPSB terminal (see MpsbTerminal.h): one
// poll loop over the listening socket, the open connections and a stop pipe.
#include "peers/mpsb/MpsbTerminal.h"
#include "peers/support/PeerLog.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "peers/loopback/LoopbackPeer.h"

namespace vx::peers::mpsb {

// Simulates a card terminal on one thread, which accepts connections, collects bytes and answers
// once a connection falls quiet. Serve owns the connections and passes each finished request to
// Answer, which picks the scripted reply, acts on it and records the request. The test thread sets
// the script and reads the records and counts under the same mutex, and waits on the condition
// variable that is signalled after each change to them.
std::string ApprovalAnswer(const std::string& cardNumber, const std::string& invoice, const std::string& approval) {
    return "HDR;0210;" + approval + ";" + invoice + ";87654321;MER55;" + cardNumber +
           ";RRN8;00;APPROVED;02/03/09;14:05;J SMITH;MASTERCARD;B2;D2";
}

MpsbTerminal::MpsbTerminal(std::uint16_t port, std::chrono::milliseconds idle) : idle_(idle) {
    // The listener and stop pipe must be open before the thread starts, because Serve polls them
    // at once.
    OpenLoopbackListener(port, listenFd_, port_, stopPipe_);
    thread_ = std::thread([this] { Serve(); });
}

MpsbTerminal::~MpsbTerminal() {
    const char stop = 1;
    (void)!::write(stopPipe_[1], &stop, 1);
    if (thread_.joinable()) thread_.join();
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
    ::close(listenFd_);
}

// The position counts all requests recorded so far and is not reset here: after two requests, a
// new script of three replies goes on with its third.
void MpsbTerminal::SetScript(std::vector<Reply> replies) {
    std::lock_guard lock(mutex_);
    script_ = std::move(replies);
}

void MpsbTerminal::BeforeEachReply(std::function<void(const std::string& request)> act) {
    std::lock_guard lock(mutex_);
    beforeReply_ = std::move(act);
}

std::vector<std::string> MpsbTerminal::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t MpsbTerminal::Connections() const {
    std::lock_guard lock(mutex_);
    return connections_;
}

std::size_t MpsbTerminal::Ended() const {
    std::lock_guard lock(mutex_);
    return ended_;
}

bool MpsbTerminal::WaitFor(const std::function<bool()>& done, std::chrono::milliseconds bound) const {
    return WaitOnPeerEvents(mutex_, changed_, done, bound);
}

bool MpsbTerminal::WaitForRequests(std::size_t count) const {
    // The condition locks mutex_ through Requests(), so it must be run without that mutex held.
    return WaitFor([&] { return Requests().size() >= count; });
}

bool MpsbTerminal::Answer(Connection& c) {
    Reply reply;
    std::function<void(const std::string&)> before;
    {
        std::lock_guard lock(mutex_);
        // With two replies, requests 1, 2 and 3 take indexes 0, 1 and 1. The check for an empty
        // script also keeps size() - 1 from wrapping round.
        if (!script_.empty()) reply = script_[std::min(requests_.size(), script_.size() - 1)];
        before = beforeReply_;
    }
    NoteMessage("read: " + c.pending);
    // Called without the lock, so the function may use the terminal's own methods. The reply is
    // already chosen, so a SetScript from here affects the next request, not this one.
    if (before) before(c.pending);
    if (reply.action == Action::Answer || reply.action == Action::AnswerThenClose) {
        if (SendAllBytes(c.fd, reply.text)) NoteMessage("wrote: " + reply.text);
    }
    const bool close = reply.action == Action::CloseWithoutData || reply.action == Action::AnswerThenClose;
    if (close) {
        ::close(c.fd);
        NoteMessage("closed the connection");
    }
    // Recorded once acted on, so a test that saw the request sees its reply.
    std::lock_guard lock(mutex_);
    requests_.push_back(c.pending);
    // Emptying the text takes the connection out of the quiet-time reckoning until new bytes come.
    c.pending.clear();
    if (close) ++ended_;
    changed_.notify_all();
    return !close;
}

void MpsbTerminal::Serve() {
    std::vector<Connection> open;
    for (;;) {
        std::vector<pollfd> fds{{stopPipe_[0], POLLIN, 0}, {listenFd_, POLLIN, 0}};
        for (const Connection& c : open) fds.push_back({c.fd, POLLIN, 0});
        // A connection with a part of a request waits for its quiet time.
        int timeout = -1;
        const auto now = std::chrono::steady_clock::now();
        for (const Connection& c : open) {
            if (c.pending.empty()) continue;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(c.last + idle_ - now).count();
            const int ms = static_cast<int>(std::max<long long>(0, left));
            // The nearest deadline wins: with 40 ms of idle and a last byte 15 ms ago, the poll
            // waits at most 25 ms. An overdue connection gives 0, as a negative value would make
            // poll wait without limit.
            timeout = timeout < 0 ? ms : std::min(timeout, ms);
        }
        if (::poll(fds.data(), fds.size(), timeout) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents) break;
        if (fds[1].revents & POLLIN) {
            const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                // The time stays at its default until the first bytes arrive; it is not looked at
                // while `pending` is empty.
                open.push_back({fd, {}, {}});
                std::lock_guard lock(mutex_);
                ++connections_;
                changed_.notify_all();
            }
        }
        std::vector<Connection> kept;
        for (std::size_t i = 0; i < open.size(); ++i) {
            Connection& c = open[i];
            // Slots 0 and 1 are the stop pipe and the listener. A connection accepted in this
            // round has no slot yet and is first read in the next one.
            const std::size_t slot = i + 2;
            bool alive = true;
            if (slot < fds.size() && fds[slot].fd == c.fd && fds[slot].revents) {
                char buf[4096];
                const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
                if (n > 0) {
                    c.pending.append(buf, static_cast<std::size_t>(n));
                    c.last = std::chrono::steady_clock::now();
                } else if (n == 0 || errno != EINTR) {
                    // The till closed: a part of a request is still recorded.
                    ::close(c.fd);
                    std::lock_guard lock(mutex_);
                    if (!c.pending.empty()) requests_.push_back(c.pending);
                    ++ended_;
                    changed_.notify_all();
                    alive = false;
                }
            }
            // Tested after the read, so fresh bytes restart the quiet time: with 40 ms of idle,
            // parts arriving at 0 and 30 ms form one request, answered from 70 ms on. Answer runs
            // on this thread and holds up the other connections meanwhile.
            if (alive && !c.pending.empty() && std::chrono::steady_clock::now() >= c.last + idle_) alive = Answer(c);
            if (alive) kept.push_back(c);
        }
        open = std::move(kept);
    }
    // Connections still open at the stop are closed here without being added to ended_, and their
    // partial requests are not recorded.
    for (const Connection& c : open) ::close(c.fd);
}

} // namespace vx::peers::mpsb
