// Sockets.cpp - the TCP port driver.
#include "ports/sockets/Sockets.h"

#include "platform/kernel/Threads.h"
#include "platform/net/SocketApi.h"
#include "utility/LifeCycle.h"
#include "utility/LookupAccessors.h"
#include "utility/Reports.h"

#include <netinet/in.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace net = vx::net;
using vx::ports::PortDriver;

namespace {

constexpr APIRET kFailure = 30001;
constexpr APIRET kTimeout = 30006;
constexpr APIRET kClosed = 30007;
// Pause between tries both when a receive finds no data and when a send finds the socket's buffer
// full.
constexpr ULONG kPollMs = 10;
constexpr ULONG kConnectPollMs = 300;
// Spent in steps of kPollMs, so one SendAll call sleeps at most 3000 times.
constexpr long kSendBudgetMs = 30000;
// The NUL is part of the message: sizeof gives the 7 bytes that the receiver sends and the
// transmitter waits for.
constexpr char kConfirmation[7] = {'D', 'E', 'L', 'A', 'C', 'K', '\0'};

// The port control block as every process of the machine reads it.
struct SocketPort {
    // These three fields must stay first and in this order, since the shared driver code expects
    // every control block to start with them.
    std::uint32_t inUse;
    std::uint32_t ownerProcess;
    std::uint32_t ownerThread;
    // The driver finds this field through the offset and size given in Driver(), not through this
    // struct.
    char tag[256];
    std::uint32_t state; // 0 primary only, 1 connected, 2 both sockets
    // 0 opens the owner side (bind, later listen), 1 the client side (connect); with other values
    // open only creates the socket.
    std::uint32_t ownership;
    unsigned char address[16]; // family, port, IPv4 address, 8 zero bytes
    // The socket made by open. In a client port `data` holds the same value; in an accepted port
    // this is a copy of the listening port's socket, which that port still owns.
    std::uint32_t primary;
    // The socket that carries messages; 0 means none, and receive, transmit and the confirmation
    // all use this field.
    std::uint32_t data;
    std::uint32_t unused1;
    std::uint16_t type;
    std::uint16_t unused2;
    std::uint32_t protocol;
    std::uint16_t backlog;
    std::uint16_t unused3;
    std::uint32_t linger;
    // Used as a flag: any value but 0 turns on the six-digit length before each message, in both
    // directions.
    std::uint32_t leadingLength;
    PORT_STATISTICS statistics;
};
// The block is shared between processes, so its layout is a contract. The tag ends at 12 + 256 =
// 268, where `state` starts, and the statistics take 5 x 4 = 20 bytes from 324, which makes 344. A
// changed field type or order stops the build here.
static_assert(sizeof(SocketPort) == 344);
static_assert(offsetof(SocketPort, state) == 268 && offsetof(SocketPort, primary) == 292 &&
              offsetof(SocketPort, type) == 304 && offsetof(SocketPort, linger) == 316 &&
              offsetof(SocketPort, statistics) == 324);

// The one description of this driver in the process, built at the first call. Its pool, mutex,
// count and sync members start empty and are filled during initialisation; the close and release
// pointers let the shared code shut this driver's ports at a thread's end.
PortDriver& Driver() {
    static PortDriver driver{"\\COMMS\\SOCKETS\\PORT", "sockets.default", "sockets.max_instances",
                             sizeof(SocketPort),       offsetof(SocketPort, tag), sizeof(SocketPort::tag),
                             &port_sockets_close,      &port_sockets_release};
    return driver;
}

// Gives a reference into the shared pool, so writes are seen by other processes at once. Call it
// only after PortFrame has accepted the handle, as the exported functions do.
SocketPort& Port(ULONG handle) { return *reinterpret_cast<SocketPort*>(vx::ports::PortBlock(Driver(), handle)); }

// A macro rather than a function, so that __func__ and __LINE__ name the place that reports.
#define SOCKETS_REPORT(code, ...) ::event('4', __FILE__, __func__, __LINE__, (code), __VA_ARGS__)

net::SOCKET Socket(std::uint32_t value) { return static_cast<net::SOCKET>(value); }

using Clock = std::chrono::steady_clock;

// The deadline `budget` ms from now.
Clock::time_point DeadlineIn(long budget) { return Clock::now() + std::chrono::milliseconds(budget); }

// Milliseconds left until `deadline` (0 or below: none).
long LeftUntil(Clock::time_point deadline) {
    // Rounds up, so that a remainder of 0.2 ms still counts as 1 and a time-out is not answered
    // before the deadline has really passed.
    return static_cast<long>(std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count());
}

// Reads exactly `count` bytes before `deadline`, polling every 10 ms. The
// deadline holds however the bytes come: a peer that sends a byte now and
// then cannot stretch the read.
APIRET ReadExactly(ULONG handle, char* into, ULONG count, Clock::time_point deadline, bool monitored = true) {
    // The time left at entry also goes to the monitor as this read's time-out, so a body read
    // after its length shows a smaller figure than the caller's budget.
    const long left = LeftUntil(deadline);
    if (left <= 0) return kTimeout;
    const ULONG given = static_cast<ULONG>(left);
    SocketPort& port = Port(handle);
    ULONG in = 0;
    while (in < count) {
        const int got = net::recv(Socket(port.data), into + in, static_cast<int>(count - in), 0);
        // A receive of 0 bytes is the peer's orderly close; bytes already read of an unfinished
        // message do not change the answer.
        if (got == 0) return kClosed;
        if (got > 0) {
            in += static_cast<ULONG>(got);
            // Checked after each partial read, because a steady trickle of bytes would never reach
            // the check in the waiting branch. A read whose last byte has arrived succeeds even if
            // the deadline has just passed.
            if (in < count && LeftUntil(deadline) <= 0) return kTimeout;
            continue;
        }
        const int error = net::WSAGetLastError();
        if (error == 0 || error == net::WSAEWOULDBLOCK) {
            const long remaining = LeftUntil(deadline);
            if (remaining <= 0) return kTimeout;
            // Sleeps 10 ms or whatever is left if that is less: with 4 ms remaining it sleeps 4,
            // so the poll does not overshoot the deadline by a whole interval.
            vx::kernel::Sleep(static_cast<ULONG>(remaining < static_cast<long>(kPollMs) ? remaining : static_cast<long>(kPollMs)));
        } else if (error == net::WSAECONNRESET) {
            return kClosed;
        } else {
            SOCKETS_REPORT(kFailure, "socket receive error on handle %u, socket error %d", port.data, error);
            return kFailure;
        }
    }
    if (monitored) vx::ports::MonitorPort(Driver(), handle, 1, into, count, given);
    return 0;
}

// Sends every byte, waiting while the socket's buffer is full: 0, 30007
// for a broken connection, or the socket error (after the bounded wait,
// WSAEWOULDBLOCK).
int SendAll(net::SOCKET socket, const char* bytes, ULONG length) {
    ULONG sent = 0;
    long budget = kSendBudgetMs;
    while (sent < length) {
        const int put = net::send(socket, bytes + sent, static_cast<int>(length - sent), 0);
        if (put > 0) {
            sent += static_cast<ULONG>(put);
            continue;
        }
        // A send that takes 0 bytes sets no error of its own, so it is treated like a full buffer
        // and waited for.
        const int error = put == 0 ? net::WSAEWOULDBLOCK : net::WSAGetLastError();
        if (error != net::WSAEWOULDBLOCK || budget <= 0) return error;
        vx::kernel::Sleep(kPollMs);
        budget -= kPollMs;
    }
    return 0;
}

// Closes the port's socket after a failed open. The block forgets it, so
// that the caller's close cannot close a descriptor reused since.
void CloseSocket(SocketPort& port) {
    net::closesocket(Socket(port.primary));
    // A client port holds one socket in both fields, so both are cleared. The comparison has to
    // come before `primary` is set to 0.
    if (port.data == port.primary) port.data = 0;
    port.primary = 0;
}

// Lingering is always switched on; only the time varies. With 0 seconds a close drops unsent data
// and resets the connection, otherwise it may wait that long for the data to leave.
APIRET SetLinger(net::SOCKET socket, std::uint16_t seconds) {
    const net::linger value{1, seconds};
    if (net::setsockopt(socket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&value), sizeof value) != 0) {
        SOCKETS_REPORT(kFailure, "setsockopt failed - socket error %d", net::WSAGetLastError());
        return kFailure;
    }
    return 0;
}

// The polling loops depend on this: on a blocking socket a single recv, send or connect could
// outlast the deadline or budget.
APIRET SetNonBlocking(net::SOCKET socket) {
    net::u_long on = 1;
    if (net::ioctlsocket(socket, FIONBIO, &on) != 0) {
        SOCKETS_REPORT(kFailure, "ioctl failed - socket error %d", net::WSAGetLastError());
        return kFailure;
    }
    return 0;
}

// The owner side: the local address, lingering, bind, non-blocking.
APIRET OpenOwner(SocketPort& port, const std::string& tag) {
    const net::SOCKET socket = Socket(port.primary);
    // The local interface address replaces the host address that port_sockets_open stored, while
    // family and port number stay. The four bytes are copied as they are, with no change of byte
    // order.
    const ULONG nic = lookup_tagged_get_unsigned(tag.c_str(), "nic_address");
    std::memcpy(port.address + 4, &nic, 4);
    port.backlog = lookup_tagged_get_byte(tag.c_str(), "max_backlog");
    // Cut to 16 bits because SetLinger takes the seconds as a 16-bit value.
    port.linger = lookup_tagged_get_unsigned(tag.c_str(), "linger_timeout") & 0xFFFF;
    APIRET rc = SetLinger(socket, static_cast<std::uint16_t>(port.linger));
    if (rc == 0 && net::bind(socket, reinterpret_cast<const sockaddr*>(port.address), 16) != 0) {
        const int error = net::WSAGetLastError();
        // An address already in use fails the open like any other bind error, but without a
        // report.
        if (error != net::WSAEADDRINUSE) SOCKETS_REPORT(kFailure, "bind failed - socket error %d", error);
        rc = kFailure;
    }
    // `state` stays 0 on success, which is what port_sockets_listen requires of an owner.
    if (rc == 0) rc = SetNonBlocking(socket);
    if (rc != 0) CloseSocket(port);
    return rc;
}

// The client side: connected, lingering 0 so that closing resets.
APIRET OpenClient(ULONG handle, SocketPort& port, const std::string& tag) {
    const net::SOCKET socket = Socket(port.primary);
    // One socket serves as primary and data. With state 1, port_sockets_close goes through `data`
    // alone and so closes it once.
    port.data = port.primary;
    port.state = 1;
    if (SetLinger(socket, 0) != 0 || SetNonBlocking(socket) != 0) {
        CloseSocket(port);
        return kFailure;
    }
    // The division rounds down and 1 is added, so there is at least one try. A setting of 1000
    // gives 1000 / 300 + 1 = 4 tries with three pauses between them, about 900 ms in all.
    const ULONG tries = lookup_get_unsigned("sockets.open_ms_timeout") / kConnectPollMs + 1;
    for (ULONG attempt = 0; attempt < tries; ++attempt) {
        if (attempt > 0) vx::kernel::Sleep(kConnectPollMs);
        // Calling connect again on the same socket is how progress is polled: the first call
        // starts the connection, later ones answer WSAEALREADY while it is pending and WSAEISCONN
        // once it stands.
        const int rc = net::connect(socket, reinterpret_cast<const sockaddr*>(port.address), 16);
        const int error = rc == 0 ? 0 : net::WSAGetLastError();
        if (error == 0 || error == net::WSAEISCONN) return 0;
        if (error == net::WSAEWOULDBLOCK || error == net::WSAEALREADY) continue;
        ::event('8', __FILE__, __func__, __LINE__, static_cast<APIRET>(error),
                "port_sockets_open() failed on handle %u, config_tag %s - could not connect to socket",
                static_cast<unsigned>(handle), tag.c_str());
        // `state` remains 1 after a failure, so a second open of this handle is refused; the
        // cleared `data` tells port_sockets_close that there is nothing to close.
        CloseSocket(port);
        return kFailure;
    }
    ::event('8', __FILE__, __func__, __LINE__, kTimeout,
            "port_sockets_open() failed on handle %u, config_tag %s - could not connect to socket",
            static_cast<unsigned>(handle), tag.c_str());
    CloseSocket(port);
    return kTimeout;
}

// Ports are closed first, through the close and release pointers in Driver(), and only then does
// the routine take itself off the exit list.
void SocketsThreadExit(ULONG) {
    vx::ports::ClosePortsOfThread(Driver());
    deregister_exit(&SocketsThreadExit);
}

void SocketsProcessExit(ULONG) {
    vx::ports::FreePortPool(Driver());
    deregister_exit(&SocketsProcessExit);
}

// Runs the steps in order (pool, exit list, socket library) and stops at the first failure. The
// pool is opened only when this process has no view of it yet.
APIRET SocketsCallback(const char*, EXIT_PROC thread_exit, EXIT_PROC process_exit, int) {
    PortDriver& driver = Driver();
    if (driver.pool == nullptr) {
        if (const APIRET rc = vx::ports::OpenPortPool(driver)) return rc;
    }
    if (const APIRET rc = register_exit(lookup_get_byte("exit_order.sockets"), thread_exit, process_exit)) {
        SOCKETS_REPORT(rc, "register_exit failed");
        return rc;
    }
    net::WSADATA data{};
    if (net::WSAStartup(net::MAKEWORD(2, 0), &data) != 0) {
        SOCKETS_REPORT(kFailure, "sock_init failed");
        return kFailure;
    }
    return 0;
}

} // namespace

extern "C" {

// A result other than 0 from start_initialisation is handed back unchanged and
// finish_initialisation is skipped. Both calls work with the same driver.sync.
APIRET sockets_initialise(const char* configuration_file) {
    PortDriver& driver = Driver();
    const APIRET started = start_initialisation("sockets", &SocketsCallback, configuration_file, &SocketsProcessExit,
                                                &SocketsThreadExit, &driver.sync);
    if (started != 0) return started;
    char version[200];
    std::snprintf(version, sizeof version, "%s, created %s", "sockets port driver 6.0.1.01", __DATE__);
    return finish_initialisation("sockets", version, driver.sync);
}

APIRET port_sockets_acquire(ULONG* handle, const char* tag) {
    if (const APIRET rc = vx::ports::PortFrame(Driver())) return rc;
    // Comes before the claim, so that the closing at the thread's end is already arranged when the
    // thread gets its first port.
    vx::ports::NoteCallingThread("sockets");
    return vx::ports::AcquirePort(Driver(), handle, tag);
}

// Checks only initialisation and the handle's range; it does not touch the socket, so 0 says
// nothing about the connection.
APIRET port_sockets_checkpoint(ULONG handle) { return vx::ports::PortFrame(Driver(), handle); }

APIRET port_sockets_release(ULONG handle) {
    if (const APIRET rc = vx::ports::PortFrame(Driver(), handle)) return rc;
    return vx::ports::ReleasePort(Driver(), handle);
}

APIRET port_sockets_statistics(ULONG handle, PORT_STATISTICS* record) {
    if (const APIRET rc = vx::ports::PortFrame(Driver(), handle)) return rc;
    return vx::ports::CopyStatistics(Driver(), handle, record);
}

// Collects the settings into the block, resolves the address and the port number, and creates the
// socket last, so that the earlier error returns have no socket to close. The ownership then
// decides whether the socket is bound or connected.
APIRET port_sockets_open(ULONG handle) {
    if (const APIRET rc = vx::ports::PortFrame(Driver(), handle)) return rc;
    SocketPort& port = Port(handle);
    const std::string tag = vx::ports::PortTag(Driver(), handle);
    if (port.state != 0) {
        SOCKETS_REPORT(kFailure, "open function only allowed for primary sockets");
        return kFailure;
    }
    port.ownership = lookup_tagged_get_byte(tag.c_str(), "ownership");
    const std::uint16_t family = AF_INET;
    std::memset(port.address, 0, sizeof port.address);
    // The 16 bytes are laid out as an IPv4 socket address: family at 0, port at 2, address at 4.
    // bind and connect are given them directly.
    std::memcpy(port.address, &family, 2);
    port.leadingLength = lookup_tagged_get_byte(tag.c_str(), "send_leading_length");
    static constexpr int kTypes[] = {SOCK_STREAM, SOCK_DGRAM, SOCK_RAW};
    const unsigned flow = lookup_tagged_get_byte(tag.c_str(), "flow");
    // Must stay ahead of the use of kTypes[flow], which has three entries.
    if (flow > 2) {
        SOCKETS_REPORT(kFailure, "unsupported socket type");
        return kFailure;
    }
    port.type = static_cast<std::uint16_t>(flow + 1);

    std::uint32_t address = 0;
    const std::string hostName = lookup_tagged_get_string(tag.c_str(), "host_name");
    if (!hostName.empty()) {
        // A host name takes precedence; "host_address" is read only when the name is empty. Of
        // several addresses the first is used.
        const hostent* host = net::gethostbyname(hostName.c_str());
        if (host == nullptr || host->h_addr_list == nullptr || host->h_addr_list[0] == nullptr) {
            SOCKETS_REPORT(kFailure, "host entry %s not found in HOSTS file - socket error %d", hostName.c_str(),
                           net::WSAGetLastError());
            return kFailure;
        }
        std::memcpy(&address, host->h_addr_list[0], 4);
    } else {
        address = net::inet_addr(lookup_tagged_get_string(tag.c_str(), "host_address"));
    }
    std::memcpy(port.address + 4, &address, 4);

    std::uint16_t portNumber = 0;
    const std::string serviceName = lookup_tagged_get_string(tag.c_str(), "service_name");
    if (!serviceName.empty()) {
        const servent* service = net::getservbyname(serviceName.c_str(), "tcp");
        if (service == nullptr) {
            SOCKETS_REPORT(kFailure, "service entry %s not found in SERVICES file - socket error %d",
                           serviceName.c_str(), net::WSAGetLastError());
            return kFailure;
        }
        // s_port is already in network byte order, whereas the configured number below needs
        // htons.
        portNumber = static_cast<std::uint16_t>(service->s_port);
        // The service entry gives the protocol as a name; atoi turns "tcp" into 0, which lets the
        // system choose the default protocol for the socket type.
        port.protocol = static_cast<std::uint32_t>(std::atoi(service->s_proto != nullptr ? service->s_proto : ""));
    } else {
        portNumber = htons(static_cast<std::uint16_t>(lookup_tagged_get_unsigned(tag.c_str(), "port_number")));
        port.protocol = lookup_tagged_get_byte(tag.c_str(), "protocol");
    }
    std::memcpy(port.address + 2, &portNumber, 2);

    const net::SOCKET socket = net::socket(AF_INET, kTypes[flow], static_cast<int>(port.protocol));
    if (socket == net::INVALID_SOCKET) {
        SOCKETS_REPORT(kFailure, "could not create socket - socket error %d", net::WSAGetLastError());
        return kFailure;
    }
    // Stored before branching, because OpenOwner and OpenClient take the socket from the block and
    // clear it there when they fail.
    port.primary = static_cast<std::uint32_t>(socket);
    if (port.ownership == 0) return OpenOwner(port, tag);
    if (port.ownership == 1) return OpenClient(handle, port, tag);
    return 0;
}

// Waits for one connection and gives it a port of its own; the listening port keeps its state and
// can be called again for the next partner. *new_handle is written only on success.
APIRET port_sockets_listen(ULONG handle, ULONG* new_handle, ULONG timeout_ms) {
    if (const APIRET rc = vx::ports::PortFrame(Driver(), handle)) return rc;
    SocketPort& port = Port(handle);
    if (port.state != 0 || port.ownership != 0) {
        SOCKETS_REPORT(kFailure, "open function only allowed for primary socket owners");
        return kFailure;
    }
    const net::SOCKET listening = Socket(port.primary);
    net::listen(listening, port.backlog);
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(static_cast<int>(listening), &readable);
    // Splits milliseconds into seconds and microseconds: 2500 becomes 2 s and 500000 us. A
    // time-out of 0 only looks whether a partner is already waiting.
    const timeval wait{static_cast<time_t>(timeout_ms / 1000), static_cast<suseconds_t>(timeout_ms % 1000 * 1000)};
    const int ready = net::select(0, &readable, nullptr, nullptr, &wait);
    if (ready == 0) return kTimeout;
    if (ready < 0) return kFailure;
    if (!FD_ISSET(static_cast<int>(listening), &readable)) {
        SOCKETS_REPORT(kFailure, "unknown socket event occurred");
        return kFailure;
    }
    const net::SOCKET partner = net::accept(listening, nullptr, nullptr);
    if (partner == net::INVALID_SOCKET) return kFailure;
    ULONG child = 0;
    if (const APIRET rc = vx::ports::ClaimPortBlock(Driver(), &child)) {
        // Without a free block nothing would refer to the accepted socket, so it is closed here.
        net::closesocket(partner);
        return rc;
    }
    SocketPort& made = Port(child);
    // The new port inherits owner, tag and framing from the listening port, so it is closed with
    // the same thread's ports and reads the same settings. The copy overwrites the whole claimed
    // block, so the port's own values must be set after it.
    std::memcpy(&made, &port, sizeof port);
    made.statistics.start_time = static_cast<ULONG>(std::time(nullptr));
    made.data = static_cast<std::uint32_t>(partner);
    // State 1 keeps port_sockets_close away from the copied `primary`, which would otherwise shut
    // the listening socket.
    made.state = 1;
    *new_handle = child;
    return 0;
}

APIRET port_sockets_receive(ULONG handle, void* buffer, ULONG size, ULONG* received, ULONG timeout_ms) {
    if (const APIRET rc = vx::ports::PortFrame(Driver(), handle)) return rc;
    SocketPort& port = Port(handle);
    const std::string tag = vx::ports::PortTag(Driver(), handle);
    const long budget = static_cast<long>(
        timeout_ms != 0 ? timeout_ms : lookup_tagged_get_unsigned(tag.c_str(), "receive_ms_timeout"));
    // A time-out of 0 from the caller means the tag's setting; if that is 0 too, the call times
    // out without reading.
    if (budget <= 0) return kTimeout;
    // One deadline for the whole message: its length, its body and what
    // is discarded of it.
    const Clock::time_point deadline = DeadlineIn(budget);
    char* into = static_cast<char*>(buffer);
    ULONG count = size;
    if (port.leadingLength != 0) {
        char digits[7] = {};
        if (const APIRET rc = ReadExactly(handle, digits, 6, deadline)) return rc;
        const ULONG length = static_cast<ULONG>(std::strtoul(digits, nullptr, 10));
        // Never more than the caller's buffer holds. With a length of 000250 and a size of 100,
        // 100 bytes are delivered and the other 150 are discarded below in pieces of 100 and 50.
        count = length < size ? length : size;
        if (count > 0) {
            if (const APIRET rc = ReadExactly(handle, into, count, deadline)) return rc;
        }
        if (length > size) {
            SOCKETS_REPORT(kFailure, "message truncated by %u bytes", static_cast<unsigned>(length - size));
            char discard[100];
            // The tail has to be read off the stream, or the next receive would take message bytes
            // for a length. The call still answers 0, with *received equal to the buffer size.
            for (ULONG left = length - size; left > 0;) {
                const ULONG piece = left < sizeof discard ? left : sizeof discard;
                // Passes false so that discarded bytes are not shown by the monitor.
                if (const APIRET rc = ReadExactly(handle, discard, piece, deadline, false)) return rc;
                left -= piece;
            }
        }
    } else if (const APIRET rc = ReadExactly(handle, into, size, deadline)) {
        return rc;
    }
    *received = count;
    if (lookup_tagged_get_byte(tag.c_str(), "delivery_confirmation") != 0) {
        // A confirmation that cannot be sent does not fail the receive, since the message is
        // already in the caller's buffer; it is merely not monitored.
        if (SendAll(Socket(port.data), kConfirmation, sizeof kConfirmation) == 0) {
            vx::ports::MonitorPort(Driver(), handle, 0, kConfirmation, sizeof kConfirmation, 0);
        }
    }
    port.statistics.receive_count += 1;
    // Counts the bytes delivered, without the six digits or a discarded tail.
    port.statistics.bytes_received += count;
    return 0;
}

APIRET port_sockets_transmit(ULONG handle, const void* data, ULONG length) {
    if (const APIRET rc = vx::ports::PortFrame(Driver(), handle)) return rc;
    SocketPort& port = Port(handle);
    const std::string tag = vx::ports::PortTag(Driver(), handle);
    std::vector<char> framed;
    const char* bytes = static_cast<const char*>(data);
    ULONG size = length;
    if (port.leadingLength != 0) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%06d", static_cast<int>(length));
        // Length and data are joined in one buffer so that SendAll sends them as one run of bytes:
        // 42 bytes of data go out as "000042" and the data, 48 bytes in all.
        framed.assign(digits, digits + 6);
        framed.insert(framed.end(), bytes, bytes + length);
        bytes = framed.data();
        size = length + 6;
    }
    const int error = SendAll(Socket(port.data), bytes, size);
    if (error == net::WSAECONNRESET) return kClosed;
    if (error != 0) {
        SOCKETS_REPORT(kFailure, "send failed - socket error %d", error);
        return kFailure;
    }
    vx::ports::MonitorPort(Driver(), handle, 0, bytes, size, 0);
    if (lookup_tagged_get_byte(tag.c_str(), "delivery_confirmation") != 0) {
        // One byte longer than the answer and zero-filled, so the text is terminated for
        // strcasecmp whatever the peer sends.
        char answer[8] = {};
        // Takes the driver-wide setting, not the one under the port's tag that
        // port_sockets_receive uses.
        const long budget = static_cast<long>(lookup_get_unsigned("sockets.receive_ms_timeout"));
        if (const APIRET rc = budget > 0 ? ReadExactly(handle, answer, 7, DeadlineIn(budget)) : kTimeout) {
            SOCKETS_REPORT(rc, "failed to obtain delivery confirmation");
            return rc;
        }
        if (strcasecmp(answer, "DELACK") != 0) {
            SOCKETS_REPORT(kFailure, "expected delivery confirmation");
            return kFailure;
        }
    }
    // Reached only after any confirmation has been checked: a message that was sent but not
    // confirmed is not counted. The byte count leaves out the length digits.
    port.statistics.transmit_count += 1;
    port.statistics.bytes_transmitted += length;
    return 0;
}

// `state` selects the sockets: 1 closes `data`, 0 closes `primary`, 2 closes both, data first. The
// block stays claimed until port_sockets_release.
APIRET port_sockets_close(ULONG handle) {
    if (const APIRET rc = vx::ports::PortFrame(Driver(), handle)) return rc;
    SocketPort& port = Port(handle);
    // A socket value of 0 is a port that holds no socket (never opened, or
    // its open failed): closing it would close a descriptor of someone else.
    if ((port.state == 1 || port.state == 2) && port.data != 0) {
        if (net::closesocket(Socket(port.data)) != 0) {
            // A descriptor that is no longer a socket is answered as a closed port (30007), so the
            // caller can tell it from a real failure to close.
            if (net::WSAGetLastError() == net::WSAENOTSOCK) {
                SOCKETS_REPORT(kClosed, "soclose failed (handle = %u) mapping to PORT_CLOSED", port.data);
                return kClosed;
            }
            SOCKETS_REPORT(kFailure, "soclose failed (handle = %u)", port.data);
            return kFailure;
        }
    }
    if ((port.state == 0 || port.state == 2) && port.primary != 0) {
        if (net::closesocket(Socket(port.primary)) != 0) {
            SOCKETS_REPORT(kFailure, "soclose failed (handle = %u) - socket error %d", port.primary,
                           net::WSAGetLastError());
            return kFailure;
        }
    }
    return 0;
}

} // extern "C"
