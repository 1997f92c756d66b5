// Winsock.cpp - the TCP client control on the UI loop.
#include "platform/net/Winsock.h"

#include "platform/forms/MessageQueue.h"
#include "platform/net/ConnectionCore.h"
#include "platform/net/SocketApi.h"
#include "platform/vb/Variant.h"
#include "platform/vb/VbError.h"

#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace vx::net {
namespace {

// The most one Read takes before it returns to the loop, so a fast sender cannot hold the thread.
constexpr std::size_t kReadRound = 64 * 1024;
constexpr const char* kSource = "Winsock";

} // namespace

std::string WinsockErrorText(int number) {
    switch (number) {
    case WSAECONNREFUSED: return "Connection is forcefully rejected";
    case WSAHOST_NOT_FOUND: return "Authoritative answer: Host not found";
    case WSATRY_AGAIN: return "Non-Authoritative answer: Host not found";
    case WSAETIMEDOUT: return "Connection timed out";
    case WSAECONNRESET: return "Connection is reset by remote side";
    case WSAECONNABORTED: return "Connection is aborted due to timeout or other failure";
    case WSAENETUNREACH: return "Network cannot be reached from this host at this time";
    case WSAEHOSTUNREACH: return "No route to host";
    case WSAEADDRNOTAVAIL: return "Address is not available from the local machine";
    case WSAENOBUFS: return "No buffer space is available";
    case 40006: return "Wrong protocol or connection state for the requested transaction or request";
    case 40020: return "Invalid operation at current state";
    // Codes without a text of their own show their number: 10050 gives "Socket error 10050".
    default: return "Socket error " + std::to_string(number);
    }
}

const com::Guid& Winsock::EventInterface() {
    static const com::Guid iid = com::GuidOf("{3C6E53DF-56AC-41A0-A622-C9A253E1B2F5}");
    return iid;
}

const com::MemberTable& Winsock::EventMembers() {
    using namespace com;
    auto none = [](vb::Object&, std::span<vb::Variant>) {};
    static const MemberTable table = MemberTableBuilder<vb::Object>("WinsockEvents")
        .Sub("Connect", {}, none)
        .Sub("DataArrival", {ByVal(ArgType::Long, "bytesTotal")}, none)
        .Sub("SendComplete", {}, none)
        .Sub("Close", {}, none)
        .Sub("Error", {ByVal(ArgType::Integer, "Number"), ByRef(ArgType::String, "Description"),
                       ByVal(ArgType::Long, "Scode"), ByVal(ArgType::String, "Source"),
                       ByVal(ArgType::String, "HelpFile"), ByVal(ArgType::Long, "HelpContext"),
                       ByRef(ArgType::Boolean, "CancelDisplay")}, none)
        .Build();
    return table;
}

// Raises each event to the C++ sink and to the connection point's sinks.
struct WinsockRaiser {
    WinsockEvents*& events;
    com::SinkList& sinks;

    void Fire(std::string_view name, std::vector<vb::Variant> args) {
        if (!sinks.Empty()) {
            sinks.Fire(name, args);
        }
    }
    void Connect() {
        if (events) events->Connect();
        Fire("Connect", {});
    }
    void DataArrival(std::int32_t total) {
        if (events) events->DataArrival(total);
        Fire("DataArrival", {vb::Variant(total)});
    }
    void SendComplete() {
        if (events) events->SendComplete();
        Fire("SendComplete", {});
    }
    void Close() {
        if (events) events->Close();
        Fire("Close", {});
    }
    void Error(std::int32_t number, const std::string& text) {
        if (events) events->Error(number, text);
        if (sinks.Empty()) return;
        vb::Variant description(text);
        vb::Variant cancel(false);
        // Number is a 16-bit Integer, so larger codes are capped: 11001 passes unchanged, 40006
        // would become 32767. Scode carries the full value.
        Fire("Error", {vb::Variant(static_cast<std::int16_t>(number > 32767 ? 32767 : number)),
                       vb::Variant::ByRef(description), vb::Variant(number), vb::Variant(std::string(kSource)),
                       vb::Variant(std::string()), vb::Variant(0), vb::Variant::ByRef(cancel)});
    }
};

// The connection behind the control. Bytes from the socket collect in inbox until GetData takes
// them, and bytes for it wait in outbox until the kernel accepts them. Events are not raised from
// the I/O code directly but queued with Later.
struct Winsock::Impl : ConnectionCore<Winsock::Impl> {
    TcpConnector connector;
    WinsockEvents* events = nullptr;
    com::SinkList sinks{Winsock::EventInterface(), &Winsock::EventMembers()};
    WinsockRaiser raise{events, sinks};
    std::string remoteHost;
    std::int32_t remotePort = 0;
    // Connect, Connected and Close change this at once; sckClosing and sckError are set only in
    // the queued call that raises the matching event, so a handler sees the state its event stands
    // for.
    std::int32_t state = sckClosed;
    std::int64_t connectTimeoutMs = 20000;
    std::string inbox;
    std::string outbox;
    bool arrivalPending = false;
    bool peerClosed = false;
    bool failed = false;
    std::uint64_t arrivals = 0;

    explicit Impl(forms::ThreadQueue& q) : ConnectionCore(q, kSource), connector(q) {}
    ~Impl() { Drop(); }

    void Drop() {
        // The connector goes first so that it cannot hand over a new descriptor, then the watch,
        // and the socket itself last.
        connector.Cancel();
        Unwatch();
        CloseSocket();
    }


    // The epoll mask for the present state. EPOLLOUT is asked for only while outbox holds bytes,
    // as an idle socket is nearly always writable and would wake the loop for nothing. After a
    // failure the mask is 0.
    std::uint32_t Wanted() const {
        if (failed) {
            return 0;
        }
        std::uint32_t wanted = peerClosed ? 0u : static_cast<std::uint32_t>(EPOLLIN);
        if (!outbox.empty()) {
            wanted |= EPOLLOUT;
        }
        return wanted;
    }

    // An error ends the connection for I/O; the Error event sets State 9.
    void Fail(int number, std::string bytes = {}) {
        // The bytes are data that could not be sent, kept in the record only. The control does not
        // return to sckClosed by itself, so Close must be called before the next Connect.
        Record({NetRecord::Kind::Error, std::move(bytes), number, WinsockErrorText(number)});
        failed = true;
        Unwatch();
        outbox.clear();
        Later([number](Impl& self) {
            self.state = sckError;
            self.raise.Error(number, WinsockErrorText(number));
        });
    }

    void Connected(int newFd, int error) {
        if (error != 0) {
            // A time-out is recorded under its own kind. Fail is not needed here: nothing is
            // watched yet and outbox is empty, because SendData refuses until the state is
            // sckConnected.
            if (error == WSAETIMEDOUT) {
                Record({NetRecord::Kind::Timeout, {}, error, remoteHost + ":" + std::to_string(remotePort)});
                Later([error](Impl& self) {
                    self.state = sckError;
                    self.raise.Error(error, WinsockErrorText(error));
                });
                return;
            }
            Fail(error);
            return;
        }
        // The control owns the descriptor from here. The state changes before the Connect event is
        // raised, so SendData is already accepted by then.
        fd = newFd;
        state = sckConnected;
        Record({NetRecord::Kind::Connect, {}, 0, remoteHost + ":" + std::to_string(remotePort)});
        Watch(Wanted());
        Later([](Impl& self) {
            self.raise.Connect();
        });
    }

    void Ready(std::uint32_t got) {
        if (got & EPOLLOUT) {
            Flush();
        }
        // epoll reports EPOLLHUP and EPOLLERR unasked. They go to Read as well, where recv yields
        // any remaining data, then the error code or the end of the stream.
        if (fd >= 0 && (got & (EPOLLIN | EPOLLHUP | EPOLLERR)) && !peerClosed) {
            Read();
        }
        if (fd >= 0) {
            Watch(Wanted());
        }
    }

    void Read() {
        std::string got;
        char buffer[8192];
        bool closed = false;
        int error = 0;
        while (got.size() < kReadRound) {
            // Keeps the total within the round: with 60000 bytes read, the next call asks for 5536
            // rather than 8192.
            const std::size_t want = std::min(sizeof buffer, kReadRound - got.size());
            const ssize_t n = ::recv(fd, buffer, want, 0);
            if (n > 0) {
                got.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            if (n == 0) {
                closed = true;
            } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                error = WsaErrorFromErrno(errno);
            } else if (errno == EINTR) {
                continue;
            }
            break;
        }
        // Handled before the error or close below, so bytes read ahead of either are buffered and
        // their DataArrival is queued first.
        if (!got.empty()) {
            Record({NetRecord::Kind::Receive, got, 0, {}});
            inbox += got;
            // One queued event covers all reads made before it runs, and its total is the whole
            // unread inbox. With 8000 bytes read and 3000 more before the event, there is one
            // DataArrival with 11000.
            if (!arrivalPending) {
                arrivalPending = true;
                Later([](Impl& self) {
                    // Cleared before raising, so bytes read while the handler runs queue a new
                    // event.
                    self.arrivalPending = false;
                    ++self.arrivals;
                    self.raise.DataArrival(static_cast<std::int32_t>(self.inbox.size()));
                });
            }
        }
        if (error != 0) {
            peerClosed = true;
            Fail(error);
        } else if (closed) {
            peerClosed = true;
            Record({NetRecord::Kind::PeerClose, {}, 0, {}});
            // Unsent bytes stay in outbox: Ready then watches for EPOLLOUT alone, as the peer may
            // have closed only its sending side.
            Unwatch();
            // Queued after the last arrival, so every byte is delivered first.
            Later([](Impl& self) {
                self.state = sckClosing;
                self.raise.Close();
            });
        }
    }

    void Flush() {
        std::size_t sent = 0;
        while (sent < outbox.size()) {
            // MSG_NOSIGNAL turns a broken connection into an error return instead of a SIGPIPE,
            // which would end the process by default.
            const ssize_t n = ::send(fd, outbox.data() + sent, outbox.size() - sent, MSG_NOSIGNAL);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            // The kernel's buffer is full; the rest stays in outbox until EPOLLOUT brings Ready
            // back here.
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                break;
            }
            const int error = WsaErrorFromErrno(errno);
            // Copied before Fail clears outbox. If 2000 of 5000 bytes went out before the error,
            // the record gets the last 3000.
            std::string unsent = outbox.substr(sent);
            Fail(error, std::move(unsent));
            return;
        }
        if (sent > 0) {
            Record({NetRecord::Kind::Send, outbox.substr(0, sent), 0, {}});
            outbox.erase(0, sent);
        }
        // SendComplete means that outbox is empty, not that one SendData is done: of 10000 bytes
        // with 6000 accepted, 4000 stay and no event is queued until they are gone too.
        if (outbox.empty() && sent > 0) {
            Later([](Impl& self) {
                self.raise.SendComplete();
            });
        }
    }
};

// The control is bound to the queue of the thread that creates it. Impl is shared so that the
// connect callback can hold it weakly.
Winsock::Winsock() : impl_(std::make_shared<Impl>(forms::ThreadQueue::Current())) {}

Winsock::~Winsock() = default;

std::vector<com::ConnectionPoint*> Winsock::ConnectionPoints() { return {&impl_->sinks}; }

namespace {

// A Byte array is sent raw, anything else as its text.
std::string BytesOf(const vb::Variant& data) {
    const vb::Variant& v = data.Deref();
    if (v.Kind() == vb::VarKind::Array) {
        std::string bytes;
        for (const vb::Variant& item : v.GetArray().Items()) {
            bytes += static_cast<char>(item.Deref().Kind() == vb::VarKind::Byte ? item.Deref().GetByte()
                                                                                : vb::CByte(item.Deref()));
        }
        return bytes;
    }
    return vb::CStr(v);
}

bool Given(const vb::Variant& v) { return !vb::IsMissing(v.Deref()); }

} // namespace

const com::MemberTable& Winsock::Members() {
    using namespace com;
    using V = vb::Variant;
    static const MemberTable table = MemberTableBuilder<Winsock>("Winsock")
        .Get("Protocol", {}, [](Winsock& w, std::span<V>) { return V(w.Protocol()); }).Returns(ArgType::Long)
        .Let("Protocol", {ByVal(ArgType::Long)}, [](Winsock& w, std::span<V> a) { w.SetProtocol(a[0].GetLong()); })
        .Get("RemoteHost", {}, [](Winsock& w, std::span<V>) { return V(w.RemoteHost()); }).Returns(ArgType::String)
        .Let("RemoteHost", {ByVal(ArgType::String)}, [](Winsock& w, std::span<V> a) { w.SetRemoteHost(a[0].GetString()); })
        .Get("RemotePort", {}, [](Winsock& w, std::span<V>) { return V(w.RemotePort()); }).Returns(ArgType::Long)
        .Let("RemotePort", {ByVal(ArgType::Long)}, [](Winsock& w, std::span<V> a) { w.SetRemotePort(a[0].GetLong()); })
        .Get("State", {}, [](Winsock& w, std::span<V>) { return V(static_cast<std::int16_t>(w.State())); }).Returns(ArgType::Integer)
        .Get("BytesReceived", {}, [](Winsock& w, std::span<V>) { return V(w.BytesReceived()); }).Returns(ArgType::Long)
        .Sub("Connect", {Optional(ArgType::Variant, "RemoteHost"), Optional(ArgType::Variant, "RemotePort")},
             [](Winsock& w, std::span<V> a) {
                 // Checked before the arguments are stored, so a refused call leaves RemoteHost
                 // and RemotePort as they were.
                 if (w.State() != sckClosed) {
                     vb::Raise(40020, kSource, WinsockErrorText(40020));
                 }
                 if (Given(a[0])) w.SetRemoteHost(vb::CStr(a[0].Deref()));
                 if (Given(a[1])) w.SetRemotePort(vb::CLng(a[1].Deref()));
                 w.Connect();
             })
        .Sub("SendData", {ByVal(ArgType::Variant, "data")}, [](Winsock& w, std::span<V> a) { w.SendData(BytesOf(a[0])); })
        .Sub("GetData", {ByRef(ArgType::Variant, "data"), Optional(ArgType::Variant, "type"), Optional(ArgType::Variant, "maxLen")},
             [](Winsock& w, std::span<V> a) {
                 // GetData empties inbox, and with a maxLen the tail goes back into it: of 10
                 // bytes with maxLen 4, the caller gets 4 and 6 remain. A negative maxLen counts
                 // as 0 and takes nothing.
                 std::string data = w.GetData();
                 if (Given(a[2])) {
                     // What does not fit stays buffered for the next read.
                     const auto max = static_cast<std::size_t>(std::max<std::int32_t>(0, vb::CLng(a[2].Deref())));
                     if (data.size() > max) {
                         w.impl_->inbox.insert(0, data.substr(max));
                         data.resize(max);
                     }
                 }
                 a[0] = V(std::move(data));
             })
        .Sub("Close", {}, [](Winsock& w, std::span<V>) { w.Close(); })
        .Build();
    return table;
}

void Winsock::SetEvents(WinsockEvents* events) { impl_->events = events; }

std::int32_t Winsock::Protocol() const { return sckTCPProtocol; }

void Winsock::SetProtocol(std::int32_t protocol) {
    // TCP is the one protocol offered; any other value raises error 380.
    if (protocol != sckTCPProtocol) {
        vb::Raise(380, kSource);
    }
}

const std::string& Winsock::RemoteHost() const { return impl_->remoteHost; }
void Winsock::SetRemoteHost(const std::string& host) { impl_->remoteHost = host; }
std::int32_t Winsock::RemotePort() const { return impl_->remotePort; }
void Winsock::SetRemotePort(std::int32_t port) { impl_->remotePort = port; }
std::int32_t Winsock::State() const { return impl_->state; }
// Bytes waiting to be read, not a running total: GetData brings it back to 0.
std::int32_t Winsock::BytesReceived() const { return static_cast<std::int32_t>(impl_->inbox.size()); }
void Winsock::SetConnectTimeout(std::int64_t ms) { impl_->connectTimeoutMs = ms; }
// Counts the DataArrival events raised over the control's life; Connect and Close do not reset it.
std::uint64_t Winsock::ArrivalCount() const { return impl_->arrivals; }
const std::vector<NetRecord>& Winsock::Records() const { return impl_->records; }

void Winsock::Connect(const std::string& host, std::int32_t port) {
    if (impl_->state != sckClosed) {
        vb::Raise(40020, kSource, WinsockErrorText(40020));
    }
    impl_->remoteHost = host;
    impl_->remotePort = port;
    Connect();
}

void Winsock::Connect() {
    Impl& s = *impl_;
    if (s.state != sckClosed) {
        vb::Raise(40020, kSource, WinsockErrorText(40020));
    }
    if (s.remotePort <= 0 || s.remotePort > 65535) {
        vb::Raise(380, kSource);
    }
    s.inbox.clear();
    s.outbox.clear();
    s.peerClosed = false;
    s.failed = false;
    s.arrivalPending = false;
    s.state = sckConnecting;
    std::weak_ptr<Impl> weak = impl_;
    s.connector.Start(s.remoteHost, s.remotePort, s.connectTimeoutMs, [weak](int fd, int error) {
        // The callback owns the descriptor, so when the control is gone it has to close it here.
        if (auto self = weak.lock()) {
            self->Connected(fd, error);
        } else if (fd >= 0) {
            ::close(fd);
        }
    });
}

void Winsock::SendData(const std::string& text) {
    Impl& s = *impl_;
    if (s.state != sckConnected || s.fd < 0) {
        vb::Raise(40006, kSource, WinsockErrorText(40006));
    }
    // Nothing to send means no SendComplete either.
    if (text.empty()) {
        return;
    }
    s.outbox += text;
    // Tried at once, after anything still waiting in outbox. What the kernel does not take is left
    // for the loop, as Wanted then includes EPOLLOUT.
    s.Flush();
    s.Watch(s.Wanted());
}

std::string Winsock::GetData() {
    std::string data;
    data.swap(impl_->inbox);
    return data;
}

void Winsock::Close() {
    Impl& s = *impl_;
    // Unread and unsent bytes are discarded, and the state is set at once so that Connect is
    // accepted again. No Close event is raised here; that event reports a close by the peer.
    s.Drop();
    ++s.generation;
    s.inbox.clear();
    s.outbox.clear();
    s.arrivalPending = false;
    s.peerClosed = false;
    s.failed = false;
    s.state = sckClosed;
}

} // namespace vx::net
