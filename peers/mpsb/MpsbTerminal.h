// MpsbTerminal.h - a simulated MPSB card terminal on 127.0.0.1, for tests
// (run on a thread) and the demo.
//
// Exports: Action, Reply, MpsbTerminal, ApprovalAnswer.
//
// Model. The terminal accepts any number of connections. A request carries
// no terminator, so the terminal takes its end by a read-idle rule: the
// bytes that arrive until the connection has been quiet for `idle` are one
// request. Each request is recorded and met with the scripted reply of its
// position (the first request the first reply, ...; a request beyond the
// script gets the last reply, or silence for an empty script): an answer in
// one write, a close without data (the till then takes the values from the
// terminal's paper), silence, or an answer followed by a close. Tests wait
// on what the terminal has seen, never on a clock of their own.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vx::peers::mpsb {

enum class Action { Answer, CloseWithoutData, Silent, AnswerThenClose };

struct Reply {
    Action action = Action::Silent;
    std::string text;

    static Reply Answer(std::string text) { return {Action::Answer, std::move(text)}; }
    static Reply AnswerThenClose(std::string text) { return {Action::AnswerThenClose, std::move(text)}; }
    static Reply CloseWithoutData() { return {Action::CloseWithoutData, {}}; }
    static Reply Silent() { return {Action::Silent, {}}; }
};

// A full approving answer of sixteen fields for `cardNumber`, with the
// invoice number `invoice` and approval code `approval`.
std::string ApprovalAnswer(const std::string& cardNumber, const std::string& invoice, const std::string& approval);

class MpsbTerminal {
public:
    // Listens on 127.0.0.1:`port` (0: a free port). Throws std::system_error
    // when the socket cannot be made or bound.
    explicit MpsbTerminal(std::uint16_t port = 0, std::chrono::milliseconds idle = std::chrono::milliseconds(40));
    ~MpsbTerminal();
    MpsbTerminal(const MpsbTerminal&) = delete;
    MpsbTerminal& operator=(const MpsbTerminal&) = delete;

    std::uint16_t Port() const { return port_; }
    // Replaces the script (also while running).
    void SetScript(std::vector<Reply> replies);
    // Runs `act` on the terminal's thread with each whole request, before
    // the request's reply goes out: a test acts between a till's request
    // and the terminal's answer (the store's server fails while the till
    // waits for its approval). An empty `act` acts no more.
    void BeforeEachReply(std::function<void(const std::string& request)> act);

    // Every request received, in order, on any connection.
    std::vector<std::string> Requests() const;
    std::size_t Connections() const;
    // Connections that have ended (closed by either side).
    std::size_t Ended() const;

    // Waits until `done` holds (checked after every event of the terminal)
    // or `bound` passes; false on time-out.
    bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds bound = std::chrono::seconds(30)) const;
    bool WaitForRequests(std::size_t count) const;

private:
    struct Connection {
        int fd = -1;
        std::string pending;
        std::chrono::steady_clock::time_point last;
    };
    void Serve();
    // Acts on a whole request of `c`; false when the connection is closed.
    bool Answer(Connection& c);

    int listenFd_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    std::chrono::milliseconds idle_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Reply> script_;
    std::function<void(const std::string&)> beforeReply_;
    std::vector<std::string> requests_;
    std::size_t connections_ = 0;
    std::size_t ended_ = 0;
    std::thread thread_;
};

} // namespace vx::peers::mpsb
