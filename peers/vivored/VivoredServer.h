// VivoredServer.h - a simulated Spanish card host service: up to three
// listeners on 127.0.0.1 (hosts A, B and C), each scripted per exchange,
// for tests (run on threads) and the demo.
//
// Exports: Reply, Behaviour, Step, Doing, Arrival, VivoredServer.
//
// Wire. One request per connection. A "PE" request is whole at 345 bytes
// plus the tag length its bytes 341..344 give; an "AD" request at 25 bytes.
// A transaction reply is a 174-byte fixed part (request bytes 0..27 echoed,
// the result code at 28..30, tender variety 31..70, host processor 71..110,
// authorisation reference 111..126, session 127..132, transaction 133..138,
// store code 139..153, terminal code 154..168, the tag length at 170..173)
// and the tags. An "AD" reply is the request's bytes 0..3, the code at 4..6,
// four blanks and, when the code is "030", the 84 bytes of totals.
// Each exchange takes the next step of its host's script, then the host's
// default step. Every request is recorded with its host letter and arrival
// time, and the reply bytes written are counted; tests wait on these instead
// of sleeping.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace vx::peers::vivored {

// A transaction or "AD" reply.
struct Reply {
    std::string code = "000";
    std::string variety = "VISA CLASICA";
    std::string processor = "PROCESADOR PRUEBAS";
    std::string reference = "0000000000A1B2C3";
    std::string session = "000101";
    std::string transaction = "000202";
    std::string storeCode = "COMERCIO 42";
    std::string posCode = "TERMINAL 7";
    // Tags in order, e.g. {"02", "98765"}: a currency-conversion offer.
    std::vector<std::pair<std::string, std::string>> tags;
    // The totals of a close answered "030" (84 bytes, blank padded).
    std::string totals;

    // The reply's bytes for `request`.
    std::string Bytes(const std::string& request) const;
};

enum class Behaviour {
    Answer,       // the reply in one write
    AcceptClose,  // reads the request, closes without a byte
    Silent,       // reads the request, never answers (until the client goes)
    Late,         // answers after `delay`
    Split,        // the reply in two writes, cut at `cut`, `delay` apart
    Short,        // the first `cut` bytes of the reply, then closes
    Garbled,      // `raw` instead of the reply
    Held,         // answers once the test calls Release
};

struct Step {
    Behaviour behaviour = Behaviour::Answer;
    Reply reply;
    std::size_t cut = 0;
    std::chrono::milliseconds delay{0};
    std::string raw;
};

// A step of one behaviour with the default reply.
inline Step Doing(Behaviour behaviour) {
    Step step;
    step.behaviour = behaviour;
    return step;
}

// One request as it arrived.
struct Arrival {
    char host = 'A';
    std::string bytes;
    std::chrono::steady_clock::time_point at;
};

class VivoredServer {
public:
    // Opens `hosts` listeners (1..3) on free ports of 127.0.0.1.
    explicit VivoredServer(int hosts = 1);
    ~VivoredServer();
    VivoredServer(const VivoredServer&) = delete;
    VivoredServer& operator=(const VivoredServer&) = delete;

    // The port of host 'A', 'B' or 'C'.
    std::uint16_t Port(char host) const;
    // Steps for the next exchanges of a host, after any still queued.
    void Script(char host, std::vector<Step> steps);
    // The step of a host once its script is used up (at first: Answer "000").
    void SetDefault(char host, Step step);
    // Closes a host's listener (connections are refused) or opens it again
    // on the same port.
    void Refuse(char host);
    void Reopen(char host);
    // Lets the held exchanges answer.
    void Release();

    std::vector<Arrival> Arrivals() const;
    // Waits until `count` requests have arrived (at most `bound`); false
    // when they did not.
    bool WaitArrivals(std::size_t count, std::chrono::milliseconds bound = std::chrono::seconds(30)) const;
    // Waits until the hosts have written `bytes` reply bytes in all (at most
    // `bound`); false when they did not.
    bool WaitSent(std::size_t bytes, std::chrono::milliseconds bound = std::chrono::seconds(30)) const;
    // Waits until every connection taken so far has been answered and closed.
    bool WaitIdle(std::chrono::milliseconds bound = std::chrono::seconds(30)) const;

    void Stop();

private:
    struct Host;
    void Serve(Host& host);
    void Exchange(Host& host, int fd);
    Step NextStep(Host& host);

    std::vector<std::unique_ptr<Host>> hosts_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Arrival> arrivals_;
    std::size_t sent_ = 0;
    int busy_ = 0;
    bool stopping_ = false;
    bool released_ = false;
};

} // namespace vx::peers::vivored
