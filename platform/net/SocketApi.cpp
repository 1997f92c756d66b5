// SocketApi.cpp - the Windows Sockets calls over POSIX sockets.
#include "platform/net/SocketApi.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vx::net {
namespace {

// Gives callers Winsock-style calls and error codes on top of the system's sockets. Apart from
// inet_addr and the startup and last-error functions, a call first checks the startup count, then
// validates its arguments, calls the system and translates errno into a per-thread last error. The
// table of pending connects is what ties connect and select together: connect enters a socket
// there, either of them may settle it, and a failure stays until the descriptor is closed or
// reused. WSAStartup must therefore come first, and sockets should end in closesocket so that
// their entry goes too.
thread_local int tLastError = 0;
std::atomic<int> gStartups{0};

// What POSIX forgets about a non-blocking connect once select has read its
// outcome: a socket is in the table from its first in-progress connect until
// its outcome is known; a failed one stays with its error until closed.
struct ConnectState {
    // False means the connect is still in progress; error has a meaning only once this is true. A
    // socket without an entry has no connect to track.
    bool failed = false;
    int error = 0;
};
std::mutex gStateMutex;
std::unordered_map<int, ConnectState> gConnects;

// Returns SOCKET_ERROR so that a caller can record the code and leave in one statement. Successful
// calls do not clear the last error, so it is worth reading only after a failure.
int Fail(int code) {
    tLastError = code;
    return SOCKET_ERROR;
}

// Must run straight after the failed system call, before anything else can overwrite errno.
int FailErrno() { return Fail(WsaErrorFromErrno(errno)); }

// Returns a bool rather than SOCKET_ERROR because the callers fail with different values:
// INVALID_SOCKET, SOCKET_ERROR or a null pointer.
bool Started() {
    if (gStartups.load() > 0) {
        return true;
    }
    tLastError = WSANOTINITIALISED;
    return false;
}

// The descriptor of a SOCKET, or -1 (with WSAENOTSOCK) for a value that
// cannot be one.
int Fd(SOCKET s) {
    // The upper bound keeps the cast to int from producing a negative descriptor. Whether the
    // number is an open socket is not checked here; the system call finds that out, and EBADF or
    // ENOTSOCK become WSAENOTSOCK.
    if (s == INVALID_SOCKET || s > static_cast<SOCKET>(INT_MAX)) {
        tLastError = WSAENOTSOCK;
        return -1;
    }
    return static_cast<int>(s);
}

// On failure errno is left as getsockopt set it, which closesocket relies on when it reports the
// error.
bool IsSocket(int fd) {
    int type = 0;
    socklen_t len = sizeof type;
    return ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) == 0;
}

std::optional<ConnectState> FindConnect(int fd) {
    std::lock_guard lock(gStateMutex);
    auto it = gConnects.find(fd);
    if (it == gConnects.end()) {
        return std::nullopt;
    }
    return it->second;
}

void SetConnect(int fd, ConnectState state) {
    std::lock_guard lock(gStateMutex);
    gConnects[fd] = state;
}

void ForgetConnect(int fd) {
    std::lock_guard lock(gStateMutex);
    gConnects.erase(fd);
}

// Reads the outcome of an in-progress connect that poll reported; records a
// failure. Returns true when the connect failed.
bool SettleConnect(int fd) {
    int error = 0;
    socklen_t len = sizeof error;
    // Reading SO_ERROR also clears it in the kernel, so the value has to be saved in the table or
    // later calls could not learn why the connect failed. If the query itself fails, its errno
    // counts as the outcome.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) {
        error = errno;
    }
    if (error == 0) {
        ForgetConnect(fd);
        return false;
    }
    SetConnect(fd, {true, WsaErrorFromErrno(error)});
    return true;
}

} // namespace

int WsaErrorFromErrno(int error) noexcept {
    switch (error) {
    // The two names usually share one value, and a second case label with the same value would not
    // compile, hence the condition around EAGAIN.
    case EWOULDBLOCK:
#if EAGAIN != EWOULDBLOCK
    case EAGAIN:
#endif
    case EINPROGRESS: return WSAEWOULDBLOCK;
    case EALREADY: return WSAEALREADY;
    case ENOTSOCK:
    case EBADF: return WSAENOTSOCK;
    case EADDRINUSE: return WSAEADDRINUSE;
    case ECONNRESET:
    // With SIGPIPE suppressed in send, writing to a connection the peer has dropped gives EPIPE,
    // which callers see as a reset.
    case EPIPE: return WSAECONNRESET;
    case EISCONN: return WSAEISCONN;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case EINTR: return WSAEINTR;
    case EACCES:
    case EPERM: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EMFILE:
    case ENFILE: return WSAEMFILE;
    case EDESTADDRREQ: return WSAEDESTADDRREQ;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
    case EOPNOTSUPP: return WSAEOPNOTSUPP;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ECONNABORTED: return WSAECONNABORTED;
    case ENOBUFS:
    case ENOMEM: return WSAENOBUFS;
    case ENOTCONN: return WSAENOTCONN;
    case ESHUTDOWN: return WSAESHUTDOWN;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    default: return WSAEINVAL;
    }
}

int WSAStartup(std::uint16_t versionRequested, WSADATA* data) {
    // The major version is in the low byte and the minor in the high byte: 0x0101 is 1.1 and is
    // echoed back, 0x0002 is 2.0 and is answered with 2.2, as is any higher major. Versions below
    // 1.1 are refused. Errors are returned directly, without touching the last error, and do not
    // raise the startup count.
    const unsigned major = versionRequested & 0xFF;
    const unsigned minor = versionRequested >> 8;
    if (major < 1 || (major == 1 && minor < 1)) {
        return WSAVERNOTSUPPORTED;
    }
    if (data == nullptr) {
        return WSAEFAULT;
    }
    std::memset(data, 0, sizeof *data);
    data->wVersion = major >= 2 ? MAKEWORD(2, 2) : versionRequested;
    data->wHighVersion = MAKEWORD(2, 2);
    std::strcpy(data->szDescription, "Vx Sockets 2.2");
    std::strcpy(data->szSystemStatus, "Running");
    gStartups.fetch_add(1);
    return 0;
}

int WSACleanup() {
    int count = gStartups.load();
    // A plain decrement could take the count below zero when threads race. A failed exchange
    // reloads count, so the loop stops either after one successful decrement or once it sees zero.
    while (count > 0 && !gStartups.compare_exchange_weak(count, count - 1)) {
    }
    if (count <= 0) {
        return Fail(WSANOTINITIALISED);
    }
    return 0;
}

int WSAGetLastError() noexcept { return tLastError; }

void WSASetLastError(int error) noexcept { tLastError = error; }

SOCKET socket(int af, int type, int protocol) {
    if (!Started()) {
        return INVALID_SOCKET;
    }
    if (af != AF_INET) {
        tLastError = WSAEAFNOSUPPORT;
        return INVALID_SOCKET;
    }
    const int fd = ::socket(af, type | SOCK_CLOEXEC, protocol);
    if (fd < 0) {
        FailErrno();
        return INVALID_SOCKET;
    }
    // The kernel reuses descriptor numbers, so an entry left by an earlier socket with this number
    // would make a fresh one look connecting or failed.
    ForgetConnect(fd);
    return static_cast<SOCKET>(fd);
}

int bind(SOCKET s, const sockaddr* name, int namelen) {
    const int fd = Started() ? Fd(s) : -1;
    if (fd < 0) {
        return SOCKET_ERROR;
    }
    if (name == nullptr || namelen < static_cast<int>(sizeof(sockaddr_in))) {
        return Fail(WSAEFAULT);
    }
    return ::bind(fd, name, static_cast<socklen_t>(namelen)) == 0 ? 0 : FailErrno();
}

int listen(SOCKET s, int backlog) {
    const int fd = Started() ? Fd(s) : -1;
    if (fd < 0) {
        return SOCKET_ERROR;
    }
    return ::listen(fd, backlog) == 0 ? 0 : FailErrno();
}

SOCKET accept(SOCKET s, sockaddr* addr, int* addrlen) {
    const int fd = Started() ? Fd(s) : -1;
    if (fd < 0) {
        return INVALID_SOCKET;
    }
    // The system call wants a socklen_t, so the caller's int is copied in and, on success, back
    // out. With addr but no addrlen the length is 0 and no address bytes are written.
    socklen_t len = addrlen ? static_cast<socklen_t>(*addrlen) : 0;
    const int peer = ::accept4(fd, addr, addr ? &len : nullptr, SOCK_CLOEXEC);
    if (peer < 0) {
        FailErrno();
        return INVALID_SOCKET;
    }
    if (addr && addrlen) {
        *addrlen = static_cast<int>(len);
    }
    ForgetConnect(peer);
    return static_cast<SOCKET>(peer);
}

int connect(SOCKET s, const sockaddr* name, int namelen) {
    const int fd = Started() ? Fd(s) : -1;
    if (fd < 0) {
        return SOCKET_ERROR;
    }
    if (name == nullptr || namelen < static_cast<int>(sizeof(sockaddr_in))) {
        return Fail(WSAEFAULT);
    }
    // Once select has read a failure, POSIX would start a fresh attempt; the
    // caller polling connect must see the failure instead.
    const auto state = FindConnect(fd);
    if (state && state->failed) {
        return Fail(state->error);
    }
    // On a non-blocking socket an immediate success is recorded as pending and reported as
    // WSAEWOULDBLOCK. The caller's next step settles it: another connect gets EISCONN from the
    // kernel and answers WSAEISCONN, or select sees POLLOUT and marks the socket writable. A
    // blocking socket simply returns 0.
    if (::connect(fd, name, static_cast<socklen_t>(namelen)) == 0) {
        // POSIX reports a completed non-blocking connect once with 0; the
        // poll of a caller sees "is connected" instead.
        if (state) {
            ForgetConnect(fd);
            return Fail(WSAEISCONN);
        }
        // A loopback connect may complete at once; a non-blocking one still
        // reports "would block" first, as callers poll for the outcome.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0 && (flags & O_NONBLOCK)) {
            SetConnect(fd, {});
            return Fail(WSAEWOULDBLOCK);
        }
        ForgetConnect(fd);
        return 0;
    }
    // Saved first because the table lookups and updates below may change errno.
    const int error = errno;
    switch (error) {
    case EINPROGRESS:
        SetConnect(fd, {});
        return Fail(WSAEWOULDBLOCK);
    case EALREADY:
        return Fail(WSAEALREADY);
    case EISCONN:
        ForgetConnect(fd);
        return Fail(WSAEISCONN);
    default:
        // Only a connect that was already pending becomes a lasting failure. If a poll of a
        // pending connect gets ECONNREFUSED, every later connect on that socket repeats
        // WSAECONNREFUSED; an untracked socket that fails at once gets no entry and may try again.
        if (FindConnect(fd)) {
            SetConnect(fd, {true, WsaErrorFromErrno(error)});
        }
        return Fail(WsaErrorFromErrno(error));
    }
}

// Built on poll, with Winsock's way of reporting connects: success makes a socket writable,
// failure puts it in the except set. The result counts set memberships, so a socket both readable
// and writable adds 2. The caller's sets are rewritten only on a normal return, so an error leaves
// them as they were.
int select(int /*nfds*/, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, const timeval* timeout) {
    if (!Started()) {
        return SOCKET_ERROR;
    }
    auto in = [](fd_set* set, int fd) { return set != nullptr && FD_ISSET(fd, set); };

    struct Entry {
        int fd;
        bool read, write, except;
        std::optional<ConnectState> connect;
    };
    std::vector<Entry> entries;
    // The nfds argument is ignored, as in Winsock, so all descriptors below FD_SETSIZE are
    // examined.
    for (int fd = 0; fd < FD_SETSIZE; ++fd) {
        const bool r = in(readfds, fd), w = in(writefds, fd), e = in(exceptfds, fd);
        if (r || w || e) {
            entries.push_back({fd, r, w, e, FindConnect(fd)});
        }
    }
    // With nothing to watch and no timeout the wait could never end. Empty sets with a timeout are
    // accepted and act as a sleep.
    if (entries.empty() && timeout == nullptr) {
        return Fail(WSAEINVAL);
    }

    using Clock = std::chrono::steady_clock;
    // A fixed point on the steady clock keeps the total wait the same however often poll is
    // interrupted or wakes without a reportable result, and clock changes do not affect it.
    std::optional<Clock::time_point> deadline;
    if (timeout) {
        deadline = Clock::now() + std::chrono::seconds(timeout->tv_sec) + std::chrono::microseconds(timeout->tv_usec);
    }

    std::vector<char> readyRead(entries.size()), readyWrite(entries.size()), readyExcept(entries.size());
    for (;;) {
        int count = 0;
        std::vector<pollfd> fds;
        std::vector<std::size_t> index;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            Entry& e = entries[i];
            if (e.connect && e.connect->failed) {
                // A failed connect is never writable or readable; it is
                // reported in the except set only, and not polled, since poll
                // would report its error state without end.
                if (e.except && !readyExcept[i]) {
                    readyExcept[i] = 1;
                    ++count;
                }
                continue;
            }
            short events = 0;
            if (e.read) events |= POLLIN;
            // The end of a connect shows up as POLLOUT, so a connecting socket watched only for
            // exceptions must ask for it too. Once connected, it no longer does, or its constant
            // writability would wake poll over and over.
            if (e.write || (e.except && e.connect)) events |= POLLOUT;
            if (e.except) events |= POLLPRI;
            fds.push_back({e.fd, events, 0});
            // Failed connects are left out of fds, so positions in fds and entries can differ;
            // index maps one back to the other.
            index.push_back(i);
        }
        int waitMs = -1;
        if (count > 0) {
            waitMs = 0;
        } else if (deadline) {
            // Rounding up matters: with 400 microseconds left, truncation would give 0 and a busy
            // loop until the deadline, while ceil waits 1 ms. Very long waits are capped at
            // INT_MAX and resumed by the outer loop.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
            waitMs = left.count() > 0 ? static_cast<int>(std::min<long long>(left.count(), INT_MAX)) : 0;
        }
        const int n = ::poll(fds.data(), fds.size(), waitMs);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return FailErrno();
        }
        for (std::size_t k = 0; k < fds.size(); ++k) {
            const short rev = fds[k].revents;
            if (rev == 0) {
                continue;
            }
            const std::size_t i = index[k];
            Entry& e = entries[i];
            // One closed descriptor fails the whole call instead of being skipped.
            if (rev & POLLNVAL) {
                return Fail(WSAENOTSOCK);
            }
            if (e.connect && (rev & (POLLOUT | POLLERR | POLLHUP))) {
                // A failed connect is marked in the local entry too, so the next pass leaves it
                // out of poll. If the caller did not ask for exceptions nothing is counted, and
                // the wait goes on for the other sockets or the deadline.
                if (SettleConnect(e.fd)) {
                    e.connect = ConnectState{true, FindConnect(e.fd)->error};
                    if (e.except) {
                        readyExcept[i] = 1;
                        ++count;
                    }
                    continue;
                }
                // The connect succeeded, so the socket is treated as an ordinary one from here,
                // and the same POLLOUT can make it writable in this pass.
                e.connect.reset();
            }
            if (e.connect) {
                continue; // still in progress
            }
            // Hang-up and error count as readable so that the caller goes on to recv and learns of
            // the end of the stream or the error there.
            if (e.read && (rev & (POLLIN | POLLHUP | POLLERR)) && !readyRead[i]) {
                readyRead[i] = 1;
                ++count;
            }
            if (e.write && (rev & (POLLOUT | POLLERR | POLLHUP)) && !readyWrite[i]) {
                readyWrite[i] = 1;
                ++count;
            }
            if (e.except && (rev & POLLPRI) && !readyExcept[i]) {
                readyExcept[i] = 1;
                ++count;
            }
        }
        const bool expired = deadline && Clock::now() >= *deadline;
        // A wake-up that yielded nothing reportable, such as a connect succeeding on a socket
        // watched only for exceptions, goes round again. A zero timeout polls once and returns,
        // with 0 if nothing is ready.
        if (count > 0 || expired || (n == 0 && waitMs == 0)) {
            if (readfds) FD_ZERO(readfds);
            if (writefds) FD_ZERO(writefds);
            if (exceptfds) FD_ZERO(exceptfds);
            int total = 0;
            for (std::size_t i = 0; i < entries.size(); ++i) {
                // The set pointer cannot be null here, since a ready flag is set only for a socket
                // found in that set at the start.
                if (readyRead[i]) { FD_SET(entries[i].fd, readfds); ++total; }
                if (readyWrite[i]) { FD_SET(entries[i].fd, writefds); ++total; }
                if (readyExcept[i]) { FD_SET(entries[i].fd, exceptfds); ++total; }
            }
            return total;
        }
    }
}

int send(SOCKET s, const char* buf, int len, int flags) {
    const int fd = Started() ? Fd(s) : -1;
    if (fd < 0) {
        return SOCKET_ERROR;
    }
    if (len < 0 || (buf == nullptr && len > 0)) {
        return Fail(WSAEFAULT);
    }
    // MSG_NOSIGNAL turns a write to a broken connection into an error instead of a SIGPIPE that
    // could end the process. Fewer than len bytes may be accepted, so callers must use the
    // returned count.
    const ssize_t n = ::send(fd, buf, static_cast<std::size_t>(len), flags | MSG_NOSIGNAL);
    return n < 0 ? FailErrno() : static_cast<int>(n);
}

int recv(SOCKET s, char* buf, int len, int flags) {
    const int fd = Started() ? Fd(s) : -1;
    if (fd < 0) {
        return SOCKET_ERROR;
    }
    if (len < 0 || (buf == nullptr && len > 0)) {
        return Fail(WSAEFAULT);
    }
    // On a stream socket a result of 0 for a non-zero len means the peer closed in an orderly way;
    // it is not an error and leaves the last error alone.
    const ssize_t n = ::recv(fd, buf, static_cast<std::size_t>(len), flags);
    return n < 0 ? FailErrno() : static_cast<int>(n);
}

int closesocket(SOCKET s) {
    const int fd = Started() ? Fd(s) : -1;
    if (fd < 0) {
        return SOCKET_ERROR;
    }
    // Only sockets are closed here, so a stale handle never closes a file.
    if (!IsSocket(fd)) {
        return FailErrno();
    }
    // Has to come before close: once the number is free, another thread may get it for a new
    // socket, and a later erase would drop that socket's entry.
    ForgetConnect(fd);
    return ::close(fd) == 0 ? 0 : FailErrno();
}

int ioctlsocket(SOCKET s, long cmd, u_long* argp) {
    const int fd = Started() ? Fd(s) : -1;
    if (fd < 0) {
        return SOCKET_ERROR;
    }
    if (argp == nullptr) {
        return Fail(WSAEFAULT);
    }
    if (cmd == static_cast<long>(FIONBIO)) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0) {
            return FailErrno();
        }
        // Only the O_NONBLOCK bit is changed, so other status flags survive. The connect function
        // reads this bit to decide whether to report "would block".
        const int wanted = *argp ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
        return ::fcntl(fd, F_SETFL, wanted) == 0 ? 0 : FailErrno();
    }
    if (cmd == static_cast<long>(FIONREAD)) {
        // The kernel stores an int, so it goes through a local instead of being written into the
        // caller's u_long.
        int available = 0;
        if (::ioctl(fd, FIONREAD, &available) != 0) {
            return FailErrno();
        }
        *argp = static_cast<u_long>(available);
        return 0;
    }
    return Fail(WSAEINVAL);
}

int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen) {
    const int fd = Started() ? Fd(s) : -1;
    if (fd < 0) {
        return SOCKET_ERROR;
    }
    if (optval == nullptr || optlen < 0) {
        return Fail(WSAEFAULT);
    }
    if (level == SOL_SOCKET && optname == SO_LINGER) {
        if (optlen < static_cast<int>(sizeof(linger))) {
            return Fail(WSAEFAULT);
        }
        // The caller's linger and the system's are separate types, so the fields are carried over
        // one by one, with any non-zero l_onoff becoming 1. Copying with memcpy avoids assuming
        // that optval is aligned. Other options go to the system with level, name and value
        // unchanged.
        linger given;
        std::memcpy(&given, optval, sizeof given);
        ::linger posix{given.l_onoff != 0 ? 1 : 0, given.l_linger};
        return ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &posix, sizeof posix) == 0 ? 0 : FailErrno();
    }
    return ::setsockopt(fd, level, optname, optval, static_cast<socklen_t>(optlen)) == 0 ? 0 : FailErrno();
}

hostent* gethostbyname(const char* name) {
    if (!Started()) {
        return nullptr;
    }
    if (name == nullptr) {
        tLastError = WSAEFAULT;
        return nullptr;
    }
    struct Storage {
        hostent entry{};
        in_addr address{};
        char* addresses[2]{};
        char* aliases[1]{};
        std::string name;
    };
    // The result points into per-thread storage: the caller must not free it, and the next lookup
    // on the same thread overwrites it. Only the first IPv4 address found is returned.
    thread_local Storage storage;

    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(name, nullptr, &hints, &found);
    if (rc != 0 || found == nullptr) {
        tLastError = rc == EAI_AGAIN ? WSATRY_AGAIN : rc == EAI_NONAME || rc == EAI_NODATA ? WSAHOST_NOT_FOUND : WSANO_DATA;
        return nullptr;
    }
    // The address and name are copied out before freeaddrinfo releases the list they live in. The
    // entry's pointers are set afterwards, since assigning the name can move its buffer.
    storage.address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    storage.name = found->ai_canonname ? found->ai_canonname : name;
    ::freeaddrinfo(found);
    storage.addresses[0] = reinterpret_cast<char*>(&storage.address);
    storage.addresses[1] = nullptr;
    storage.aliases[0] = nullptr;
    storage.entry.h_name = storage.name.data();
    storage.entry.h_aliases = storage.aliases;
    storage.entry.h_addrtype = AF_INET;
    storage.entry.h_length = sizeof(in_addr);
    storage.entry.h_addr_list = storage.addresses;
    return &storage.entry;
}

servent* getservbyname(const char* name, const char* proto) {
    if (!Started()) {
        return nullptr;
    }
    if (name == nullptr) {
        tLastError = WSAEFAULT;
        return nullptr;
    }
    thread_local servent entry;
    // Holds the strings that entry points to, so it must live as long as the entry: until this
    // thread's next call.
    thread_local char buffer[4096];
    servent* result = nullptr;
    // An unknown service returns 0 with a null result, so both have to be checked.
    if (::getservbyname_r(name, proto, &entry, buffer, sizeof buffer, &result) != 0 || result == nullptr) {
        tLastError = WSANO_DATA;
        return nullptr;
    }
    return result;
}

u_long inet_addr(const char* cp) {
    if (cp == nullptr) {
        return INADDR_NONE;
    }
    return static_cast<u_long>(::inet_addr(cp));
}

} // namespace vx::net
