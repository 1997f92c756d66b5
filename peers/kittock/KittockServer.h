// KittockServer.h - a simulated UK provider host for the communications
// library's channels, on loopback, in plain TCP or TLS; for tests (run on a
// thread) and the demo.
//
// Exports: Result, Reply, Options, KittockServer.
//
// Model. The server listens on 127.0.0.1 on a port of at most 32767 (the
// channels take the port as a 16-bit Integer): it starts at Options::firstPort
// and takes the next one while a port is in use. It serves one connection at
// a time and takes each arrival exactly as it came (no line end added),
// keeping it for the test. It answers:
//   "GUID=<guid>" and "GUID,<guid>"  -> "GUID,1,<guidText>" CR LF;
//   a "T,..." request (23 fields, CR LF, optional "I" and "L" lines)
//                                    -> the scripted result (17 fields) CR LF,
//                                       or what the scripted Reply says;
//   a "1,..." or "2,..." record     -> a final record (code 1 "Confirmed" or
//                                       7 "Reversal Accepted") CR LF.
// Anything the test pushes with Send (status records "100,0,...", account
// lists, "CLK", "SETLIVE", "IINFILES") goes out as one write. Each answer is
// one write too; a test sends the next only after the channel has taken the
// one before, waiting on the channel, and waits on the server (WaitFor...)
// instead of sleeping.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

typedef struct ssl_ctx_st SSL_CTX;

namespace vx::peers::kittock {

// A transaction result: field 1 is always "1".
struct Result {
    std::string code = "6";
    std::string invoiceLine;
    std::string invoiceField;
    std::string cardNumber;
    std::string expiry;
    std::string issue;
    std::string start;
    std::string dateTime;   // YYYYMMDDhhmmss
    std::string merchant;
    std::string terminalId;
    std::string scheme;
    std::string floorLimit;
    std::string sequence;
    std::string authCode;
    std::string referralPhone;
    std::string message;

    // The 17 fields joined by commas, without a line end.
    std::string Line() const;

    // An approval of a keyed sale of card 4111111111111111 (expiry 1228):
    // "6,1,,,4111111111111111,1228,,,20240501140309,M1,T1,VISA,0,0042,A7Q,,
    // Auth Code: A7Q".
    static Result Approval();
};

// How the server answers a "T" request.
enum class Reply {
    Result,      // the scripted result and CR LF
    Silent,      // nothing (GUID texts are not answered either)
    NoLineEnd,   // the result without CR LF
    TwoInOne,    // a declined result and the scripted one, in one write
    Garbage,     // bytes that are no record, and CR LF
    OneField,    // "6" and CR LF
    Close,       // closes the connection
};

struct Options {
    // PEM text of the server's certificate and key; empty: plain TCP.
    std::string certPem;
    std::string keyPem;
    // The first port tried; 0 picks one by the process id in 20000-29999.
    int firstPort = 0;
    // The text of the GUID answer.
    std::string guidText = "OK";
};

class KittockServer {
public:
    explicit KittockServer(Options options);
    ~KittockServer();
    KittockServer(const KittockServer&) = delete;
    KittockServer& operator=(const KittockServer&) = delete;

    // Binds and starts the serving thread; throws std::runtime_error when the
    // certificate or key cannot be read or no port up to 32767 is free.
    void Start();
    void Stop();
    int Port() const { return port_; }

    void SetReply(Reply reply);
    void SetResult(Result result);
    // Whether "1,..." and "2,..." records get their final record (the
    // default); a host that goes silent after the result leaves them
    // unanswered, and the test may Send a final record of its own.
    void SetAnswerFinals(bool answer);
    // Sends `bytes` as one write on the connection held (kept until one is).
    void Send(std::string bytes);
    // Closes the connection held; the next connect is served afresh.
    void CloseConnection();

    // Every arrival, exactly as read.
    std::vector<std::string> Arrivals() const;
    // Connections accepted, TLS handshakes that failed, writes made.
    std::size_t Connections() const;
    std::size_t FailedHandshakes() const;
    std::size_t Writes() const;

    // Waits until `done` holds (checked after every step of the server) or
    // `limit` passes; false on time-out.
    bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30)) const;
    bool WaitForArrivals(std::size_t count) const;
    bool WaitForWrites(std::size_t count) const;

private:
    struct Session;
    void Run();
    void Serve(int fd);
    void Answer(Session& session, const std::string& arrival);
    void Note();

    Options options_;
    int listenFd_ = -1;
    int port_ = 0;
    SSL_CTX* ctx_ = nullptr;
    std::thread thread_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stop_ = false;
    bool closeWanted_ = false;
    Reply reply_ = Reply::Result;
    bool answerFinals_ = true;
    Result result_;
    std::deque<std::string> outbox_;
    std::vector<std::string> arrivals_;
    std::size_t connections_ = 0;
    std::size_t failedHandshakes_ = 0;
    std::size_t writes_ = 0;
};

} // namespace vx::peers::kittock
