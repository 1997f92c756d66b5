// SaAgent.h - a simulated South-African payment agent for tests (run on a
// thread) and the demo: a TCP server on 127.0.0.1 that speaks the agent's
// line protocol to the till's agent proxy.
//
// Exports: Step, Reaction, Options, ReceivedLine, SaAgent, DefaultReply,
// ParseReaction.
//
// Framing: every message, both ways, is "%06d" and the payload; with
// Options::delack each message received is answered with the 7 unframed
// bytes "DELACK" and a NUL, and each message sent waits for the same from
// the proxy. Every connection is served on a thread of its own.
//
// Model. A request line "?|name|fields|" and its line feed is met with the
// next reaction scripted for its name (the last one repeats): the steps
// before the reply (notices, empty frames, the agent's own request lines,
// a delay, a close or reset, any raw message), the reply itself or silence,
// and the steps after it. A name without a script gets the default reply:
// the same name, 0, and the outputs of the function's row, each in its
// simplest form (numbers 0, texts and bytes empty, dates "20091231", times
// "20091231120000"). Every line received is recorded with its connection's
// number (1 for the first), so tests see reconnections; lines that begin
// with "!" are the proxy's answers to the agent's own requests.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vx::peers::sa_agent {

struct Step {
    enum class Kind { Message, EmptyStream, Delay, Close, Reset, Cut, Dribble };
    Kind kind = Kind::Message;
    std::string text;                      // a Message's payload
    std::chrono::milliseconds delay{0};    // a Delay's length, a Dribble's pause

    // "*" and the text.
    static Step Notice(const std::string& text) { return {Kind::Message, "*" + text, {}}; }
    // A frame with no payload.
    static Step Empty() { return {Kind::Message, "", {}}; }
    // Empty frames one after the other until the connection breaks.
    static Step EmptyStream() { return {Kind::EmptyStream, "", {}}; }
    // Any message as it stands: a line of more than 2047 bytes, garbage, or
    // a request line of the agent's own ("?..."), whose answer the agent
    // reads and records before its next step.
    static Step Message(const std::string& text) { return {Kind::Message, text, {}}; }
    static Step Delay(std::chrono::milliseconds length) { return {Kind::Delay, "", length}; }
    // Closes the connection (FIN), or resets it (RST).
    static Step Close() { return {Kind::Close, "", {}}; }
    static Step Reset() { return {Kind::Reset, "", {}}; }
    // The frame of `text` cut off: its length and the first half of its
    // bytes, then the connection closed (an agent dying mid-message).
    static Step Cut(const std::string& text) { return {Kind::Cut, text, {}}; }
    // The frame of `text` sent slowly: its length at once, then one byte of
    // its payload after each `pause` (an agent whose line is congested).
    static Step Dribble(const std::string& text, std::chrono::milliseconds pause) {
        return {Kind::Dribble, text, pause};
    }
};

struct Reaction {
    std::vector<Step> before;
    std::optional<std::string> reply; // none: the default reply
    bool silent = false;              // no reply at all
    std::vector<Step> after;
};

struct Options {
    std::uint16_t port = 0; // 0: a free port the system chooses
    bool delack = false;
    // Every new connection is reset when its first message arrives, before
    // any confirmation (an agent that drops each connection at once).
    bool resetNewConnections = false;
};

struct ReceivedLine {
    std::size_t connection;
    std::string line;
    // When the agent had read it.
    std::chrono::steady_clock::time_point at;
};

// The default reply to a request line ("" for a line that is no request).
std::string DefaultReply(const std::string& requestLine);

// A reaction written as the program's script gives it, steps separated by
// " ; ": "notice TEXT", "empty", "empties", "message TEXT", "delay MS",
// "close", "reset", "cut TEXT", "dribble MS TEXT" (the frame of TEXT a byte
// every MS milliseconds), "silent", "reply LINE", and "then" between the steps
// before the reply and those after it. Throws std::invalid_argument for a
// step it does not know.
Reaction ParseReaction(const std::string& text);

class SaAgent {
public:
    // Listens on 127.0.0.1; throws std::system_error when it cannot.
    explicit SaAgent(Options options = {});
    ~SaAgent();
    SaAgent(const SaAgent&) = delete;
    SaAgent& operator=(const SaAgent&) = delete;

    std::uint16_t Port() const { return port_; }

    // The reactions to the requests named `name` (compared without regard
    // to case), one per request in order; the last one repeats.
    void On(const std::string& name, std::vector<Reaction> reactions);
    void SetResetNewConnections(bool on);

    std::vector<ReceivedLine> Lines() const;
    // The lines received on connection `connection`.
    std::vector<std::string> LinesOf(std::size_t connection) const;
    std::size_t Connections() const;
    // Connections that have ended (closed by either side).
    std::size_t Ended() const;

    // Waits until `done` holds (checked after every event of the agent) or
    // `bound` passes; false on time-out.
    bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds bound = std::chrono::seconds(30)) const;
    bool WaitForLines(std::size_t count) const;

private:
    void Accept();
    void Serve(int fd, std::size_t connection);
    bool Run(int fd, std::size_t connection, const std::vector<Step>& steps, bool& ended);
    bool SendFrame(int fd, const std::string& payload);
    bool ReadFrame(int fd, std::string& payload);
    bool ReadExactly(int fd, char* into, std::size_t count);
    Reaction ReactionFor(const std::string& name);
    void Note(std::size_t connection, std::string line);
    void Ended(int fd);

    Options options_;
    int listenFd_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stop_ = false;
    std::map<std::string, std::vector<Reaction>> script_;
    std::map<std::string, std::size_t> used_;
    std::vector<ReceivedLine> lines_;
    std::vector<int> open_;
    std::size_t connections_ = 0;
    std::size_t ended_ = 0;
    std::thread acceptor_;
    std::vector<std::thread> servers_;
};

} // namespace vx::peers::sa_agent
