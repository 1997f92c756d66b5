// DartSecure.cpp - the TLS client control over OpenSSL, on the UI loop.
#include "platform/net/DartSecure.h"

#include "platform/net/ConnectionCore.h"

#include "platform/forms/Clock.h"
#include "platform/forms/MessageQueue.h"
#include "platform/net/SigpipeGuard.h"
#include "platform/net/SocketApi.h"
#include "platform/net/TcpConnector.h"
#include "platform/net/TrustStore.h"
#include "platform/net/Winsock.h"
#include "platform/vb/Variant.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>

namespace vx::net {
namespace {

// Drives one TLS connection as a state machine on the UI loop. The connector hands its socket to
// Connected, which sets up OpenSSL and enters Step; each later readiness runs Step again, which
// finishes the handshake, flushes `outbox` and collects the peer's bytes in `inbox`. CheckPeer
// runs inside the handshake and asks the Authenticate handlers directly, while Error and Receive
// are queued as loop items of their own. Drop frees the OpenSSL objects and the socket, so code
// that calls something that can fail tests `ssl` before it goes on.
constexpr const char* kSource = "DartSecure";

// Adds every certificate of the trust store to `store`; returns how many.
int LoadTrustStore(X509_STORE* store) {
    const std::string pem = TrustStorePem();
    // The BIO reads straight from `pem` without copying it, so the string has to outlive the BIO.
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    int count = 0;
    while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        if (X509_STORE_add_cert(store, cert) == 1) {
            ++count;
        }
        X509_free(cert);
    }
    BIO_free(bio);
    // The read that finds no further certificate leaves its error queued.
    ERR_clear_error();
    return count;
}

// Empties this thread's OpenSSL error queue, oldest error first, joined by "; ". A second call in
// a row gives an empty string, so the text has to be kept by the caller.
std::string OpenSslErrors() {
    std::string text;
    while (unsigned long e = ERR_get_error()) {
        char buf[256];
        ERR_error_string_n(e, buf, sizeof buf);
        if (!text.empty()) text += "; ";
        text += buf;
    }
    return text;
}

// The verdicts of one certificate check, filled by VerifyEach.
struct Verdicts {
    // Each verdict starts true and is only ever turned false, so failures add up: an expired
    // certificate from an unknown issuer ends with trustedRoot false, validDate false and
    // validSignature true.
    bool trustedRoot = true;
    bool validDate = true;
    bool validSignature = true;
};

// The ex-data slot through which VerifyEach finds the Verdicts of the running check; -1 until the
// first control is constructed.
int gVerdictIndex = -1;

// Sorts each failure of the chain check into one of the three verdicts and
// lets the check go on, so that every verdict is known.
int VerifyEach(int ok, X509_STORE_CTX* ctx) {
    if (ok) {
        return 1;
    }
    auto* v = static_cast<Verdicts*>(X509_STORE_CTX_get_ex_data(ctx, gVerdictIndex));
    switch (X509_STORE_CTX_get_error(ctx)) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD:
    case X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD:
        v->validDate = false;
        break;
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
    case X509_V_ERR_UNABLE_TO_DECRYPT_CERT_SIGNATURE:
    case X509_V_ERR_UNABLE_TO_DECODE_ISSUER_PUBLIC_KEY:
        v->validSignature = false;
        break;
    default:
        // No issuer in the store, a self-signed certificate, an unusable CA
        // and anything else: the chain does not end at a trusted root.
        v->trustedRoot = false;
        break;
    }
    // Returning 1 makes OpenSSL go on as if the error had not occurred; 0 would stop at the first
    // failure and leave the other verdicts untested.
    return 1;
}

// An IPv4 literal is compared with the address entries of the certificate and other text with its
// DNS names, because X509_check_host does not look at addresses.
bool HostMatches(X509* cert, const std::string& host) {
    in_addr ip{};
    if (::inet_pton(AF_INET, host.c_str(), &ip) == 1) {
        return X509_check_ip_asc(cert, host.c_str(), 0) == 1;
    }
    return X509_check_host(cert, host.c_str(), host.size(), 0, nullptr) == 1;
}

} // namespace

const com::Guid& DartSecure::EventInterface() {
    static const com::Guid iid = com::GuidOf("{17504322-DE51-45B1-A557-B8743347DBC2}");
    return iid;
}

const com::MemberTable& DartSecure::EventMembers() {
    using namespace com;
    auto none = [](vb::Object&, std::span<vb::Variant>) {};
    static const MemberTable table = MemberTableBuilder<vb::Object>("DartSecureEvents")
        .Sub("Authenticate", {ByVal(ArgType::Boolean, "TrustedRoot"), ByVal(ArgType::Boolean, "ValidDate"),
                              ByVal(ArgType::Boolean, "ValidSignature"), ByRef(ArgType::Boolean, "Valid")}, none)
        .Sub("Error", {ByVal(ArgType::Long, "Number"), ByVal(ArgType::String, "Description")}, none)
        .Sub("Receive", {}, none)
        .Build();
    return table;
}

// Held by shared_ptr so that loop callbacks can refer to it weakly and a running step can keep it
// alive. It owns `ctx`, `ssl` and `fd`, which Drop releases.
struct DartSecure::Impl : ConnectionCore<DartSecure::Impl> {
    TcpConnector connector;
    DartSecureEvents* events = nullptr;
    com::SinkList sinks{DartSecure::EventInterface(), &DartSecure::EventMembers()};
    std::int32_t state = dsClosed;
    std::string host;
    std::int32_t port = 0;
    std::int64_t connectTimeoutMs = 20000;
    std::function<std::chrono::system_clock::time_point()> checkTime;
    SSL_CTX* ctx = nullptr;
    SSL* ssl = nullptr;
    bool handshaken = false;
    bool rejected = false;        // the handler (or the check) refused the peer
    bool inHandshakeStep = false; // inside SSL_connect, where the handler runs
    bool closeWanted = false;     // Close called from the handler
    // Received bytes not yet taken by Receive. They survive a close by the peer or a failure, and
    // are cleared by a local Close or a new Connect.
    std::string inbox;
    std::string outbox;
    bool receivePending = false;
    std::uint64_t handshakes = 0;

    explicit Impl(forms::ThreadQueue& q) : ConnectionCore(q, kSource), connector(q) {}
    ~Impl() { Drop(); }

    // Handlers run from the loop, after the failing call has unwound. `events` is read when the
    // item runs, so the handler set at that moment is the one called.
    void RaiseError(int number, const std::string& text) {
        Later([number, text](Impl& self) {
            if (self.events) {
                self.events->Error(number, text);
            }
            if (!self.sinks.Empty()) {
                std::vector<vb::Variant> args{vb::Variant(number), vb::Variant(text)};
                self.sinks.Fire("Error", args);
            }
        });
    }

    // Goes back to having no connection, from any stage; absent parts are skipped, so it may be
    // called repeatedly. The watch ends before the descriptor is closed, since its number may be
    // reused at once. SSL_set_fd leaves closing the descriptor to us, hence CloseSocket after
    // SSL_free. `state`, `inbox` and `outbox` are the caller's business.
    void Drop() {
        connector.Cancel();
        Unwatch();
        if (ssl) {
            SSL_free(ssl);
            ssl = nullptr;
        }
        if (ctx) {
            SSL_CTX_free(ctx);
            ctx = nullptr;
        }
        CloseSocket();
        handshaken = false;
        rejected = false;
    }

    // Ends the connection after a failure; the Error event follows.
    void Fail(int number, const std::string& text, std::string bytes = {}) {
        Record({NetRecord::Kind::Error, std::move(bytes), number, text});
        Drop();
        state = dsClosed;
        RaiseError(number, text);
    }


    // The whole-chain check of libssl, replaced: it runs on the UI thread
    // inside SSL_connect, so the handshake waits for the handler.
    static int CheckPeer(X509_STORE_CTX* storeCtx, void* arg) {
        auto* self = static_cast<Impl*>(arg);
        Verdicts v;
        X509_STORE_CTX_set_ex_data(storeCtx, gVerdictIndex, &v);
        X509_STORE_CTX_set_verify_cb(storeCtx, VerifyEach);
        const auto when = self->checkTime ? self->checkTime() : forms::clock::WallNow();
        X509_STORE_CTX_set_time(storeCtx, 0, std::chrono::system_clock::to_time_t(when));
        X509_verify_cert(storeCtx);
        X509* leaf = X509_STORE_CTX_get0_cert(storeCtx);
        const bool hostOk = leaf != nullptr && HostMatches(leaf, self->host);
        if (leaf == nullptr) {
            v.trustedRoot = false;
        }
        // This is only the proposal put to the handlers, who can turn it either way; without a
        // handler it stands. Three true verdicts with a host mismatch propose False.
        bool valid = v.trustedRoot && v.validDate && v.validSignature && hostOk;
        self->Record({NetRecord::Kind::Connect, {}, 0,
                      std::string("certificate: trusted root ") + (v.trustedRoot ? "T" : "F") + ", date " +
                          (v.validDate ? "T" : "F") + ", signature " + (v.validSignature ? "T" : "F") + ", host " +
                          (hostOk ? "T" : "F")});
        // Held so that a handler that closes or drops the control cannot free
        // it under OpenSSL's feet.
        auto keep = self->shared_from_this();
        if (self->events) {
            self->events->Authenticate(v.trustedRoot, v.validDate, v.validSignature, valid);
        }
        if (!self->sinks.Empty()) {
            // The sinks start from what the DartSecureEvents handler left in `valid`, and the
            // value they leave is the final one. They write to `byRef`, which has to live until
            // CBool reads it.
            vb::Variant byRef(valid);
            std::vector<vb::Variant> args{vb::Variant(v.trustedRoot), vb::Variant(v.validDate),
                                          vb::Variant(v.validSignature), vb::Variant::ByRef(byRef)};
            self->sinks.Fire("Authenticate", args);
            valid = vb::CBool(byRef);
        }
        // Replaces any error the chain check left behind, so that OpenSSL's stored verify result
        // agrees with the decision returned here, even when a handler accepts a certificate with
        // failed verdicts.
        X509_STORE_CTX_set_error(storeCtx, valid ? X509_V_OK : X509_V_ERR_APPLICATION_VERIFICATION);
        if (!valid) {
            self->rejected = true;
        }
        return valid ? 1 : 0;
    }

    // The connector's answer: `error` is 0 and the socket belongs to Impl from here on, or it is a
    // Winsock code. A time-out gets its own kind of record and needs no Drop, as no socket or
    // OpenSSL object exists yet.
    void Connected(int newFd, int error) {
        if (error != 0) {
            if (error == WSAETIMEDOUT) {
                Record({NetRecord::Kind::Timeout, {}, error, host + ":" + std::to_string(port)});
                state = dsClosed;
                RaiseError(error, WinsockErrorText(error));
                return;
            }
            Fail(error, WinsockErrorText(error));
            return;
        }
        fd = newFd;
        ctx = SSL_CTX_new(TLS_client_method());
        if (ctx == nullptr) {
            Fail(dsErrorHandshake, "TLS setup failed: " + OpenSslErrors());
            return;
        }
        SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
        LoadTrustStore(SSL_CTX_get_cert_store(ctx));
        // Without SSL_VERIFY_PEER a client handshake would carry on even when CheckPeer returns 0.
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
        SSL_CTX_set_cert_verify_callback(ctx, &Impl::CheckPeer, this);
        ssl = SSL_new(ctx);
        // Partial writes let Flush remove just what was taken. The moving buffer is needed because
        // a Send between two attempts may append to `outbox` and reallocate it, which OpenSSL
        // would otherwise report as a bad write retry.
        SSL_set_mode(ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
        SSL_set_fd(ssl, fd);
        in_addr ip{};
        // The server name extension carries DNS names only, so an IPv4 literal is not sent in it.
        if (::inet_pton(AF_INET, host.c_str(), &ip) != 1) {
            SSL_set_tlsext_host_name(ssl, host.c_str());
        }
        SSL_set_connect_state(ssl);
        Step();
    }

    // Moves the connection on: handshake, then writes and reads.
    // The socket is ready: the handshake, the sending and the reading go on.
    void Ready(std::uint32_t) { Step(); }

    void Step() {
        if (ssl == nullptr) {
            return;
        }
        // Members are still used after SSL_connect returns, by when a handler may have released
        // the last outside reference.
        auto keep = shared_from_this();
        SigpipeGuard noSigpipe;
        if (!handshaken) {
            // SSL_get_error also looks at the error queue, so a leftover entry would turn a plain
            // "want read" into a failure.
            ERR_clear_error();
            inHandshakeStep = true;
            const int rc = SSL_connect(ssl);
            inHandshakeStep = false;
            // Close, called by a handler, has already cleared the buffers and bumped the
            // generation; only the teardown waited for OpenSSL to return. No Error event follows.
            if (closeWanted) {
                closeWanted = false;
                Drop();
                state = dsClosed;
                return;
            }
            if (rc != 1) {
                const int err = SSL_get_error(ssl, rc);
                if (err == SSL_ERROR_WANT_READ) {
                    Watch(EPOLLIN);
                    return;
                }
                if (err == SSL_ERROR_WANT_WRITE) {
                    Watch(EPOLLOUT);
                    return;
                }
                const std::string detail = OpenSslErrors();
                Fail(dsErrorHandshake, rejected ? "Certificate rejected" : "TLS handshake failed" +
                                                                                (detail.empty() ? "" : ": " + detail));
                return;
            }
            handshaken = true;
            ++handshakes;
            state = dsConnected;
        }
        // Text queued while connecting goes out first. Then a read is tried without waiting for
        // readiness, because the peer's first data may have arrived with the end of the handshake
        // and sit inside OpenSSL, where epoll cannot see it.
        Flush();
        if (ssl) {
            Read();
        }
        if (ssl) {
            Watch(outbox.empty() ? EPOLLIN : (EPOLLIN | EPOLLOUT));
        }
    }

    // Offers all of `outbox` until it is empty or OpenSSL has to wait. If 16384 of 20000 bytes are
    // taken, those are recorded and erased, and the next turn offers the remaining 3616. On a wait
    // the rest stays for the next Step.
    void Flush() {
        while (!outbox.empty() && ssl) {
            ERR_clear_error();
            const int n = SSL_write(ssl, outbox.data(), static_cast<int>(outbox.size()));
            const int savedErrno = errno;
            if (n > 0) {
                Record({NetRecord::Kind::Send, outbox.substr(0, static_cast<std::size_t>(n)), 0, {}});
                outbox.erase(0, static_cast<std::size_t>(n));
                continue;
            }
            const int err = SSL_get_error(ssl, n);
            if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
                return;
            }
            std::string unsent = outbox;
            outbox.clear();
            IoFailure(err, savedErrno, std::move(unsent));
            return;
        }
    }

    // Reads until OpenSSL has to wait, since bytes it already holds would not make the socket
    // readable again. What one run collects goes to Deliver as one block.
    void Read() {
        std::string got;
        char buffer[16384];
        for (;;) {
            ERR_clear_error();
            const int n = SSL_read(ssl, buffer, sizeof buffer);
            const int savedErrno = errno;
            if (n > 0) {
                got.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            const int err = SSL_get_error(ssl, n);
            if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
                break;
            }
            // Data that came before the close or failure is recorded and announced first. Its
            // queued Receive event still fires, as the generation does not change here.
            Deliver(got);
            got.clear();
            if (err == SSL_ERROR_ZERO_RETURN || (err == SSL_ERROR_SYSCALL && savedErrno == 0)) {
                // A peer close goes to state 0 without an event; what arrived
                // before it stays readable.
                Record({NetRecord::Kind::PeerClose, {}, 0, {}});
                std::string keepInbox = std::move(inbox);
                Drop();
                inbox = std::move(keepInbox);
                state = dsClosed;
                return;
            }
            IoFailure(err, savedErrno, {});
            return;
        }
        Deliver(got);
    }

    void Deliver(const std::string& got) {
        if (got.empty()) {
            return;
        }
        Record({NetRecord::Kind::Receive, got, 0, {}});
        inbox += got;
        if (!receivePending) {
            receivePending = true;
            Later([](Impl& self) {
                // Cleared before the handlers run, so that bytes delivered while they are busy
                // queue a new event.
                self.receivePending = false;
                if (self.events) {
                    self.events->Receive();
                }
                if (!self.sinks.Empty()) {
                    std::vector<vb::Variant> none;
                    self.sinks.Fire("Receive", none);
                }
            });
        }
    }

    // Picks the event's number: an errno is mapped to its Winsock code, a protocol error becomes
    // dsErrorHandshake with OpenSSL's text, and the rest counts as a connection reset. `bytes` is
    // what could not be sent, empty after a failed read.
    void IoFailure(int sslError, int savedErrno, std::string bytes) {
        int number = WSAECONNRESET;
        std::string text = WinsockErrorText(number);
        if (sslError == SSL_ERROR_SYSCALL && savedErrno != 0) {
            number = WsaErrorFromErrno(savedErrno);
            text = WinsockErrorText(number);
        } else if (sslError == SSL_ERROR_SSL) {
            number = dsErrorHandshake;
            text = "TLS failure: " + OpenSslErrors();
        }
        std::string keepInbox = std::move(inbox);
        Fail(number, text, std::move(bytes));
        inbox = std::move(keepInbox);
    }
};

DartSecure::DartSecure() : impl_(std::make_shared<Impl>(forms::ThreadQueue::Current())) {
    if (gVerdictIndex < 0) {
        gVerdictIndex = X509_STORE_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    }
}

DartSecure::~DartSecure() = default;

std::vector<com::ConnectionPoint*> DartSecure::ConnectionPoints() { return {&impl_->sinks}; }

const com::MemberTable& DartSecure::Members() {
    using namespace com;
    using V = vb::Variant;
    static const MemberTable table = MemberTableBuilder<DartSecure>("DartSecure")
        .Get("State", {}, [](DartSecure& c, std::span<V>) { return V(c.State()); }).Returns(ArgType::Long)
        .Sub("Connect", {ByVal(ArgType::String, "Host"), ByVal(ArgType::Long, "Port"), Optional(ArgType::Variant),
                         Optional(ArgType::Variant)},
             [](DartSecure& c, std::span<V> a) { c.Connect(a[0].GetString(), a[1].GetLong()); })
        .Sub("Send", {ByVal(ArgType::String, "Text"), Optional(ArgType::Variant), Optional(ArgType::Variant)},
             [](DartSecure& c, std::span<V> a) { c.Send(a[0].GetString()); })
        .Method("Receive", {}, [](DartSecure& c, std::span<V>) { return V(c.Receive()); }).Returns(ArgType::String)
        .Sub("Close", {}, [](DartSecure& c, std::span<V>) { c.Close(); })
        .Build();
    return table;
}

void DartSecure::SetEvents(DartSecureEvents* events) { impl_->events = events; }
std::int32_t DartSecure::State() const { return impl_->state; }
void DartSecure::SetConnectTimeout(std::int64_t ms) { impl_->connectTimeoutMs = ms; }
void DartSecure::SetCheckTime(std::function<std::chrono::system_clock::time_point()> now) {
    impl_->checkTime = std::move(now);
}
std::uint64_t DartSecure::HandshakeCount() const { return impl_->handshakes; }
const std::vector<NetRecord>& DartSecure::Records() const { return impl_->records; }

void DartSecure::Connect(const std::string& host, std::int32_t port, std::int32_t, std::int32_t) {
    Impl& s = *impl_;
    if (s.state != dsClosed) {
        Close();
    }
    s.host = host;
    s.port = port;
    // Unread bytes of the previous connection are lost here, so a caller has to take them with
    // Receive before reconnecting.
    s.inbox.clear();
    s.outbox.clear();
    s.receivePending = false;
    s.state = dsConnecting;
    std::weak_ptr<Impl> weak = impl_;
    s.connector.Start(host, port, s.connectTimeoutMs, [weak](int fd, int error) {
        if (auto self = weak.lock()) {
            self->Connected(fd, error);
        } else if (fd >= 0) {
            ::close(fd);
        }
    });
}

// Once connected, the text is pushed out straight away, so a failure may already have closed the
// connection when Send returns. The caller learns of it by the Error event and State, not by a
// result.
void DartSecure::Send(const std::string& text, std::int32_t, bool) {
    Impl& s = *impl_;
    if (s.state == dsClosed || s.state == dsClosing) {
        s.Record({NetRecord::Kind::Error, text, dsErrorNotConnected, "send while closed"});
        s.RaiseError(dsErrorNotConnected, "Socket is not connected");
        return;
    }
    s.outbox += text;
    if (s.state == dsConnected && !s.inHandshakeStep) {
        s.Step();
    }
}

std::string DartSecure::Receive() {
    std::string data;
    data.swap(impl_->inbox);
    return data;
}

void DartSecure::Close() {
    Impl& s = *impl_;
    ++s.generation;
    s.inbox.clear();
    s.outbox.clear();
    // The new generation drops a queued Receive event, which would have reset this flag; left
    // true, it would suppress the Receive events of the next connection.
    s.receivePending = false;
    s.state = dsClosed;
    if (s.inHandshakeStep) {
        // Called from the Authenticate handler: OpenSSL is still on the stack.
        s.closeWanted = true;
        return;
    }
    // SSL_shutdown is an error before the handshake is done. It is called once, to send the
    // close_notify, without waiting for the peer's answer.
    if (s.ssl && s.handshaken) {
        s.state = dsClosing;
        SigpipeGuard noSigpipe;
        SSL_shutdown(s.ssl);
        s.state = dsClosed;
    }
    s.Drop();
}

} // namespace vx::net
