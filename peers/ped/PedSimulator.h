// PedSimulator.h - a simulated PIN entry device's information service: a
// loopback TCP server that takes the till's status request and answers it
// the way a test (or the demo) asks.
//
// Exports: PedAnswer, PedSimulator.
//
// Wire: the till connects and sends "REQINFO,5" CR LF; the device answers
// with one status text, without a line end, and keeps the connection until
// the till closes it. The status text is 18 comma-separated fields whose
// 18th says whether the pad is connected. A line other than "REQINFO,5" is
// recorded and gets no answer. Several tills may connect one after the
// other or at once; each request is answered on its own connection.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vx::peers {

// What the device sends for a status request.
struct PedAnswer {
    enum class Kind {
        Fields,     // 18 comma-separated fields, the 18th `field18`
        NoCommas,   // a text of more than five characters without a comma
        FiveChars,  // exactly five characters
        Silent,     // nothing at all
        TwoPieces,  // `firstPiece` at once, then the Fields text once the
                    // test calls ReleaseSecondPiece
    };
    Kind kind = Kind::Fields;
    std::string field18 = "Connected";
    // A 19th field after the 18th when not empty.
    std::string field19{};
    std::string firstPiece = "OK12";

    // The bytes sent for this answer ("" for Silent; the second piece for
    // TwoPieces).
    std::string Text() const;
};

class PedSimulator {
public:
    // Listens on 127.0.0.1:`port` (0: a free port the system chooses) and
    // serves on a thread of its own until destroyed. Throws
    // std::system_error when the socket cannot be made or bound.
    explicit PedSimulator(PedAnswer answer = {}, std::uint16_t port = 0);
    ~PedSimulator();
    PedSimulator(const PedSimulator&) = delete;
    PedSimulator& operator=(const PedSimulator&) = delete;

    std::uint16_t Port() const { return port_; }
    // The answer for the next requests.
    void SetAnswer(PedAnswer answer);
    // Sends the second piece of every TwoPieces answer whose first piece
    // went out (the test calls it once the till has taken the first).
    void ReleaseSecondPiece();

    // Every request line received so far, without its CR LF.
    std::vector<std::string> Requests() const;
    // Connections accepted so far.
    std::size_t Connections() const;
    // Blocks until `count` requests have arrived or `bound` has passed
    // (real time: the till runs elsewhere); false on time-out.
    bool WaitForRequests(std::size_t count, std::chrono::milliseconds bound) const;

private:
    void Serve();

    int listenFd_ = -1;
    int stopPipe_[2] = {-1, -1};
    int wakePipe_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    PedAnswer answer_;
    std::vector<std::string> requests_;
    std::map<int, std::string> held_;  // connection -> second piece
    bool releaseHeld_ = false;
    std::size_t connections_ = 0;
    std::thread thread_;
};

} // namespace vx::peers
