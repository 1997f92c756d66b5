// ControlLine.h - the control socket by which a test scripts a simulated
// program of its root: one request line, one answer line, over a Unix
// socket.
//
// Exports: ControlServer, ControlClient.
//
// Framing: "<line>\n" each way. The server side is served by the message
// loop of the thread that makes it (ThreadQueue::WatchFd), so a request runs
// between the program's other work, never beside it. The client side blocks,
// for at most 30 s, for the connection and for each answer.
#pragma once

#include <functional>
#include <map>
#include <string>

namespace vx::peers {

class ControlServer {
public:
    using Handler = std::function<std::string(const std::string& line)>;
    // Listens at `path` (replacing a stale socket there) and answers each
    // line with `handler`'s answer. Throws std::runtime_error when it cannot.
    ControlServer(std::string path, Handler handler);
    ~ControlServer();
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

private:
    void Accept();
    void Read(int fd);

    std::string path_;
    Handler handler_;
    struct Connection {
        int watch = 0;
        std::string buffer; // bytes of an unfinished line
    };
    int listener_ = -1;
    int listenerWatch_ = 0;
    std::map<int, Connection> connections_;
};

class ControlClient {
public:
    // Connects to `path`, waiting (bounded) for the program to listen.
    explicit ControlClient(const std::string& path);
    ~ControlClient();
    ControlClient(const ControlClient&) = delete;
    ControlClient& operator=(const ControlClient&) = delete;

    // Sends `line` and answers the program's answer line; throws
    // std::runtime_error when none comes within `limitMs`.
    std::string Ask(const std::string& line, int limitMs = 30000);

private:
    int fd_ = -1;
    std::string buffer_;
};

} // namespace vx::peers
