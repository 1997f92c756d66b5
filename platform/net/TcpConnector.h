// TcpConnector.h - an asynchronous TCP connect on the UI loop: name lookup,
// non-blocking connect and the connect time-out, for the network controls.
//
// Exports: TcpConnector.
//
// Model: Start looks the host up (dotted IPv4 at once, names on a worker
// thread whose answer is posted back), connects without blocking and waits for
// writability on the loop of the thread that made the connector. It reports
// exactly once, on that thread, unless cancelled. IPv4 only. The time-out is a
// loop timer, so it follows the loop's clock (virtual in component tests).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vx::forms {
class ThreadQueue;
}

namespace vx::net {

class TcpConnector {
public:
    // Called with a connected non-blocking descriptor (now owned by the
    // callee) and error 0, or with -1 and a Windows Sockets code: 11001 unknown
    // host, 10061 refused, 10060 timed out, 10054 reset, another mapped code.
    using Done = std::function<void(int fd, int error)>;

    explicit TcpConnector(forms::ThreadQueue& queue);
    ~TcpConnector();
    TcpConnector(const TcpConnector&) = delete;
    TcpConnector& operator=(const TcpConnector&) = delete;

    // Starts a connect to host:port, cancelling one in progress; `timeoutMs`
    // 0 waits without end. `done` runs later, never inside Start.
    void Start(const std::string& host, int port, std::int64_t timeoutMs, Done done);

    // Drops a connect in progress: no callback follows.
    void Cancel();

    bool Busy() const;

private:
    struct State;
    forms::ThreadQueue& queue_;
    std::shared_ptr<State> state_;
};

} // namespace vx::net
