// LoopbackPeer.h - a scripted TCP server on 127.0.0.1 for the simulated
// peers that the till reaches on its TCP client.
//
// Exports: LoopbackPeer, RecordScript, MessagesOfKind, OpenLoopbackListener,
// SendAllBytes.
//
// Model. The peer accepts any number of connections, one after the other or
// at once, on a thread of its own. Everything one read delivers is one
// message (the till sends one record per send and waits for its answer), and
// every message is recorded. For each message the reply function (set by the
// peer built on top) gives the messages to answer with: the first goes out
// at once as one write; the others wait in a queue and go out one per
// SendNext(), so that a test lets the next one go only after the till has
// taken the one before (one arrival is one message at the till); Taken()
// tells a peer program when that is. Send()
// writes any text, CloseConnection() closes the newest connection from the
// peer's side, as a peer that hangs up does. Tests wait on what the peer has
// seen (WaitFor), never on a clock of their own.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vx::peers {

// What a UK exchange peer answers on its socket, by the kind of message:
// the card prompt "9,", a request record ("T,..." or "D,..."; the first,
// second, ... request get their own answers, a request beyond the list
// none), a confirmation ("1,...") or reversal ("2,..."). Anything else
// ("CANCELBILL", ...) is recorded and not answered.
struct RecordScript {
    std::string cardAnswer;
    std::vector<std::vector<std::string>> requests;
    std::vector<std::string> afterConfirmation;
};

// Opens a listening socket on 127.0.0.1:`port` (0: a free one, given back
// in `boundPort`) and the stop pipe of the serving loop. Throws
// std::system_error when either cannot be made.
void OpenLoopbackListener(std::uint16_t port, int& listenFd, std::uint16_t& boundPort, int stopPipe[2]);
// Writes all of `bytes` (no SIGPIPE); false once the other side has gone.
bool SendAllBytes(int fd, const std::string& bytes);

// The messages of `received` that begin with one of `prefixes`.
std::vector<std::string> MessagesOfKind(const std::vector<std::string>& received,
                                        const std::vector<std::string>& prefixes);

class LoopbackPeer {
public:
    // The answers to one message, in order ("" entries are skipped).
    using Replies = std::function<std::vector<std::string>(const std::string& message)>;

    // Listens on 127.0.0.1:`port` (0: a free port the system chooses).
    // Throws std::system_error when the socket cannot be made or bound.
    explicit LoopbackPeer(std::uint16_t port = 0);
    ~LoopbackPeer();
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    std::uint16_t Port() const { return port_; }
    void SetReplies(Replies replies);
    // Answers as `script` says (see RecordScript).
    void SetScript(RecordScript script);

    // Writes `text` on the newest open connection; false when there is none.
    bool Send(const std::string& text);
    // Sends the next queued answer; false when none waits or no connection.
    bool SendNext();
    std::size_t Queued() const;
    // Whether the program at the other end of the newest connection has read
    // everything written on it (true with no connection, or with the other
    // end not on this machine): a record written after that is the next
    // arrival of its own at a till that has handled its arrivals in order.
    bool Taken() const;
    // Closes the newest open connection (the till sees the peer close).
    void CloseConnection();

    // Every message received, in order, on any connection.
    std::vector<std::string> Received() const;
    // Every message sent, in order.
    std::vector<std::string> Sent() const;
    std::size_t Connections() const;
    // Connections that have ended (closed by either side).
    std::size_t Ended() const;

    // Waits until `done` holds (checked after every event of the peer) or
    // `bound` passes (real time: the till runs on the test's thread); false
    // on time-out.
    bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds bound = std::chrono::seconds(30)) const;
    bool WaitForReceived(std::size_t count) const;
    bool WaitForConnections(std::size_t count) const;

private:
    void Serve();
    bool SendLocked(const std::string& text);

    int listenFd_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    Replies replies_;
    std::deque<std::string> queue_;
    std::vector<int> open_;   // open connections, oldest first
    std::vector<std::string> received_;
    std::vector<std::string> sent_;
    std::size_t connections_ = 0;
    std::size_t ended_ = 0;
    std::thread thread_;
};

// The bounded wait of a peer whose thread notifies `changed` under `mutex`
// after each event: `done` is checked (without the lock) after every
// notification, and at least every 20 ms, until it holds or `bound` passes;
// false on time-out.
bool WaitOnPeerEvents(std::mutex& mutex, std::condition_variable& changed, const std::function<bool()>& done,
                      std::chrono::milliseconds bound);

} // namespace vx::peers
