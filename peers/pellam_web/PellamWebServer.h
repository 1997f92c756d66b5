// PellamWebServer.h - the card terminal's simulated card-not-present web
// service: an HTTP or HTTPS server on loopback that takes the till's card
// requests and confirmations and answers each as a test (or the demo) asks.
//
// Exports: kTestAuthorize, kTestConfirm, kLiveAuthorize, kLiveConfirm,
// WebRequest, WebAnswer, Options, PellamWebServer.
//
// Wire. Each POST carries "xmlStream=" and the request's XML as its body,
// with Host, Content-Type and Content-length header lines. A confirmation's
// header block may carry one more CR LF: it is taken whether it arrives as an
// empty header line (the end of the headers) or as two bytes in front of the
// body. Each request is recorded (method, path, raw header lines, the exact
// body bytes) before it is answered; each answer is one response with
// "Connection: close", after which the connection ends. The four paths below
// are served; any other path gets 404. A path with nothing scripted gets
// the default answer set for it, else 500.
//
// Answers (WebAnswer): an XML text of any root with StdResponse children, a
// text that is no XML, any status; held until ReleaseLate is called (a late
// answer), or never sent (the connection kept open until the till drops it).
// Connections are served one after another on the server's own thread.
// Tests wait on what the server has seen (WaitForRequests), never by time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

typedef struct ssl_ctx_st SSL_CTX;

namespace vx::peers::pellam_web {

inline constexpr const char* kTestAuthorize = "/test/authorize";
inline constexpr const char* kTestConfirm = "/test/confirm";
inline constexpr const char* kLiveAuthorize = "/live/authorize";
inline constexpr const char* kLiveConfirm = "/live/confirm";

// One request as it arrived.
struct WebRequest {
    std::string method;
    std::string path;
    std::vector<std::string> headerLines;  // without CR LF, request line excluded
    std::string body;                      // Content-length bytes, exactly
    bool extraLineEnd = false;             // a CR LF came in front of the body
};

struct WebAnswer {
    enum class Delivery {
        Now,    // answered at once
        Late,   // held until ReleaseLate
        Never,  // never answered
    };
    Delivery delivery = Delivery::Now;
    int status = 200;
    std::string body;

    // A document `<root><StdResponse><name>value</name>...</StdResponse></root>`,
    // the values escaped.
    static WebAnswer Xml(const std::vector<std::pair<std::string, std::string>>& fields,
                         const std::string& root = "SelvaneResponse");
    // `body` as it stands.
    static WebAnswer Text(std::string body, int status = 200);
};

struct Options {
    // PEM text of the server's certificate and key; empty: plain HTTP.
    std::string certPem;
    std::string keyPem;
    // 0: a free port the system chooses.
    std::uint16_t port = 0;
};

class PellamWebServer {
public:
    // Listens on 127.0.0.1 and serves on its own thread until destroyed.
    // Throws std::system_error when the socket cannot be made or bound,
    // std::runtime_error when the TLS context from the certificate cannot.
    explicit PellamWebServer(Options options = {});
    ~PellamWebServer();
    PellamWebServer(const PellamWebServer&) = delete;
    PellamWebServer& operator=(const PellamWebServer&) = delete;

    std::uint16_t Port() const { return port_; }
    // "https://localhost:<port><path>" with a certificate, else
    // "http://127.0.0.1:<port><path>".
    std::string Url(const std::string& path) const;

    // The next answer on `path`, after those scripted before it.
    void Script(const std::string& path, WebAnswer answer);
    // The answer on `path` when nothing is scripted.
    void SetDefault(const std::string& path, WebAnswer answer);
    // Sends the answers held as Late.
    void ReleaseLate();

    std::vector<WebRequest> Requests() const;
    // Connections accepted, and TLS handshakes that failed among them.
    std::size_t Connections() const;
    std::size_t FailedHandshakes() const;
    // Blocks until `count` requests have arrived or `bound` has passed (real
    // time: the till runs on another clock); false on time-out.
    bool WaitForRequests(std::size_t count, std::chrono::milliseconds bound) const;
    // Blocks until `count` connections were accepted and served, or `bound`.
    bool WaitForConnectionsDone(std::size_t count, std::chrono::milliseconds bound) const;

private:
    struct Connection;
    void Serve();
    void Handle(Connection& connection);
    WebAnswer Next(const std::string& path);
    bool Stopping() const;

    Options options_;
    SSL_CTX* ctx_ = nullptr;
    int listenFd_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<std::string, std::deque<WebAnswer>> scripted_;
    std::map<std::string, WebAnswer> defaults_;
    std::vector<WebRequest> requests_;
    std::size_t connections_ = 0;
    std::size_t connectionsDone_ = 0;
    std::size_t failedHandshakes_ = 0;
    bool released_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace vx::peers::pellam_web
