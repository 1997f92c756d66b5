// Conduin.cpp - the TCP client control with its synchronous connect.
#include "platform/net/Conduin.h"

#include "platform/forms/MessageQueue.h"
#include "platform/net/ConnectionCore.h"
#include "platform/net/SocketApi.h"
#include "platform/vb/Variant.h"
#include "platform/vb/VbError.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace vx::net {
namespace {

// Connects a TCP socket synchronously under a time-out, then lets the thread's loop report
// arriving data. Connect checks the addresses, opens and optionally binds the socket, and starts
// watching it once connected; Ready then drains the socket and queues delivery through Later, and
// Raise hands the text to the listener and the sinks. Send runs directly on the caller's thread.
// The state is the descriptor in Impl, where a negative value means not connected, and outcomes
// are kept as NetRecord entries.
constexpr const char* kSource = "Conduin";

// inet_pton answers 1 only for a well-formed dotted IPv4 address, so host names and empty text are
// refused and no name lookup takes place.
bool ParseAddress(const std::string& text, in_addr& out) {
    return ::inet_pton(AF_INET, text.c_str(), &out) == 1;
}

} // namespace

const com::Guid& Conduin::EventInterface() {
    static const com::Guid iid = com::GuidOf("{5B0C7E21-8F34-4D6A-9E15-2C7A4B9D0E61}");
    return iid;
}

const com::MemberTable& Conduin::EventMembers() {
    using namespace com;
    // The table describes the event's name and arguments to callers; invoking the member through
    // it does nothing.
    auto none = [](vb::Object&, std::span<vb::Variant>) {};
    static const MemberTable table = MemberTableBuilder<vb::Object>("ConduinEvents")
        .Sub("DataIsAvalible", {ByVal(ArgType::String, "Data"), ByVal(ArgType::Long, "Bytes")}, none)
        .Build();
    return table;
}

// Passes itself as the template argument of ConnectionCore, so callbacks queued with Later receive
// this type. The descriptor, the records and the generation come from that base.
struct Conduin::Impl : ConnectionCore<Conduin::Impl> {
    ConduinEvents* events = nullptr;
    com::SinkList sinks{Conduin::EventInterface(), &Conduin::EventMembers()};
    std::int64_t connectTimeoutMs = 5000;

    explicit Impl(forms::ThreadQueue& q) : ConnectionCore(q, kSource) {}
    ~Impl() { Drop(); }

    // The watch is removed before the socket is closed, because the system may give the same
    // descriptor number to another file straight after the close.
    void Drop() {
        Unwatch();
        CloseSocket();
    }

    // Connects `fd` within the time-out; 0 or the Windows Sockets code.
    int ConnectNow(const sockaddr_in& remote) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) == 0) return 0;
        // On a non-blocking socket EINPROGRESS means the attempt is under way; any other code is a
        // final failure.
        if (errno != EINPROGRESS) return WsaErrorFromErrno(errno);
        pollfd p{fd, POLLOUT, 0};
        int n;
        do {
            n = ::poll(&p, 1, static_cast<int>(connectTimeoutMs));
        } while (n < 0 && errno == EINTR);
        if (n == 0) return WSAETIMEDOUT;
        // The socket also becomes writable when the attempt fails, so SO_ERROR is what tells a
        // connection from a refusal.
        int error = 0;
        socklen_t length = sizeof error;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
        return error == 0 ? 0 : WsaErrorFromErrno(error);
    }

    // Reads until the socket has nothing more, so a burst larger than the buffer still gives one
    // event: 10000 bytes may arrive as reads of 8192 and 1808 and are raised as one text. This
    // relies on ConnectNow having made the socket non-blocking; otherwise the last recv would
    // block the loop.
    void Ready(std::uint32_t) {
        std::string got;
        char buffer[8192];
        bool ended = false;
        for (;;) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                got.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            // A result of 0 is the peer's close and is tested first, since errno has no meaning
            // then. Errors other than an empty socket end the connection too.
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) ended = true;
            break;
        }
        if (!got.empty()) {
            Record({NetRecord::Kind::Receive, got, 0, {}});
            // The text is captured by value because it is delivered after this call has returned.
            Later([got](Impl& self) { self.Raise(got); });
        }
        if (ended) {
            Record({NetRecord::Kind::PeerClose, {}, 0, {}});
            // An ended socket stays readable, so a watch left in place would keep waking the loop
            // until the queued Drop runs.
            Unwatch();
            // Queued after the last arrival, so the connection ends once every
            // byte was delivered.
            Later([](Impl& self) { self.Drop(); });
        }
    }

    void Raise(const std::string& data) {
        const auto bytes = static_cast<std::int32_t>(data.size());
        // The direct listener is called before the sinks, and the arguments for the sinks are
        // built only if there are any.
        if (events) events->DataIsAvalible(data, bytes);
        if (!sinks.Empty()) {
            std::vector<vb::Variant> args{vb::Variant(data), vb::Variant(bytes)};
            sinks.Fire("DataIsAvalible", args);
        }
    }
};

Conduin::Conduin() : impl_(std::make_shared<Impl>(forms::ThreadQueue::Current())) {}

Conduin::~Conduin() = default;

std::vector<com::ConnectionPoint*> Conduin::ConnectionPoints() { return {&impl_->sinks}; }

// The three properties bind straight to the public fields, so setting one during a connection has
// no effect until the next Connect.
const com::MemberTable& Conduin::Members() {
    using namespace com;
    using V = vb::Variant;
    static const MemberTable table = MemberTableBuilder<Conduin>("Conduin")
        .Property("LocalAddress", &Conduin::LocalAddress)
        .Property("RemoteAddress", &Conduin::RemoteAddress)
        .Property("Port", &Conduin::Port)
        .Get("Connected", {}, [](Conduin& c, std::span<V>) { return V(c.Connected()); }).Returns(ArgType::Boolean)
        .Method("Connect", {}, [](Conduin& c, std::span<V>) { return V(c.Connect()); }).Returns(ArgType::Boolean)
        .Sub("Send", {ByVal(ArgType::String, "Data")}, [](Conduin& c, std::span<V> a) { c.Send(a[0].GetString()); })
        .Sub("Close", {}, [](Conduin& c, std::span<V>) { c.Close(); })
        .Build();
    return table;
}

// The pointer is kept as given and not owned: the listener must outlive its use here or be
// replaced with null, which Raise accepts.
void Conduin::SetEvents(ConduinEvents* events) { impl_->events = events; }
// The same limit also bounds each wait for buffer space in Send.
void Conduin::SetConnectTimeout(std::int64_t ms) { impl_->connectTimeoutMs = ms; }
const std::vector<NetRecord>& Conduin::Records() const { return impl_->records; }
bool Conduin::Connected() const { return impl_->fd >= 0; }

bool Conduin::Connect() {
    Impl& s = *impl_;
    // Runs before the addresses are checked, so even a refused attempt ends the connection held
    // before.
    Close();
    const std::string target = RemoteAddress + ":" + std::to_string(Port);
    sockaddr_in local{};
    sockaddr_in remote{};
    local.sin_family = remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<std::uint16_t>(Port));
    // The range check is needed because the 16-bit cast above would wrap: 70000 would become port
    // 4464. An empty LocalAddress is allowed and skips the bind below.
    if (Port <= 0 || Port > 65535 || !ParseAddress(RemoteAddress, remote.sin_addr) ||
        (!LocalAddress.empty() && !ParseAddress(LocalAddress, local.sin_addr))) {
        s.Record({NetRecord::Kind::Error, {}, WSAEADDRNOTAVAIL, "bad address " + LocalAddress + " -> " + target});
        return false;
    }
    s.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s.fd < 0) {
        s.Record({NetRecord::Kind::Error, {}, WsaErrorFromErrno(errno), target});
        return false;
    }
    int error = 0;
    if (!LocalAddress.empty() && ::bind(s.fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        error = WsaErrorFromErrno(errno);
    } else {
        error = s.ConnectNow(remote);
    }
    if (error != 0) {
        s.Record({error == WSAETIMEDOUT ? NetRecord::Kind::Timeout : NetRecord::Kind::Error, {}, error, target});
        // Without this the descriptor would stay open and Connected would answer true after a
        // failed attempt.
        s.Drop();
        return false;
    }
    s.Record({NetRecord::Kind::Connect, {}, 0, target});
    // Watching starts after the connect has finished, so Ready does not run on a half-open socket.
    s.Watch(EPOLLIN);
    return true;
}

void Conduin::Send(const std::string& text) {
    Impl& s = *impl_;
    if (s.fd < 0) vb::Raise(WSAENOTCONN, kSource, "The socket is not connected");
    std::size_t sent = 0;
    while (sent < text.size()) {
        // The system may take only part of the text: if 6000 of 10000 bytes are accepted, the next
        // call starts at offset 6000. MSG_NOSIGNAL turns a write to a closed connection into an
        // error code; otherwise SIGPIPE could end the process.
        const ssize_t n = ::send(s.fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{s.fd, POLLOUT, 0};
            ::poll(&p, 1, static_cast<int>(s.connectTimeoutMs));
            if (p.revents & POLLOUT) continue;
        }
        const int error = n < 0 ? WsaErrorFromErrno(errno) : WSAETIMEDOUT;
        // The unsent bytes are not kept: a request carries card data.
        s.Record({NetRecord::Kind::Error, {}, error, "send: " + std::to_string(text.size() - sent) + " bytes unsent"});
        vb::Raise(error, kSource, "The text could not be sent (socket error " + std::to_string(error) + ")");
    }
    // Reached only when the whole text was handed to the system; an empty text skips the loop and
    // is recorded as well.
    s.Record({NetRecord::Kind::Send, text, 0, {}});
}

void Conduin::Close() {
    Impl& s = *impl_;
    s.Drop();
    // The peer-close path in Ready calls Drop alone; an explicit Close, and so each Connect, also
    // advances the generation.
    ++s.generation;
}

} // namespace vx::net
