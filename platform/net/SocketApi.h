// SocketApi.h - the Windows Sockets calls that the C libraries of the system
// make, as a thin layer over POSIX sockets.
//
// Exports, in vx::net: SOCKET, INVALID_SOCKET, SOCKET_ERROR, WSADATA, the
// WSAE* error codes, WSAStartup/WSACleanup, socket, bind, listen, accept,
// connect, select, send, recv, closesocket, ioctlsocket (FIONBIO), setsockopt
// (SO_LINGER), gethostbyname, getservbyname, inet_addr, WSAGetLastError and
// WsaErrorFromErrno.
//
// Model: a SOCKET is the POSIX descriptor. Address structures (sockaddr_in,
// hostent, servent, timeval), fd_set with FD_ZERO/FD_SET/FD_ISSET and the
// option names (SOL_SOCKET, SO_LINGER, FIONBIO) are the POSIX ones, which the
// calling code uses by name only. What differs from POSIX is kept as Windows
// Sockets does it:
//   - every failure returns SOCKET_ERROR (or INVALID_SOCKET, or null) and
//     leaves a per-thread WSAE* code for WSAGetLastError;
//   - calls before WSAStartup (or after the matching WSACleanup) fail with
//     WSANOTINITIALISED;
//   - a non-blocking connect gives WSAEWOULDBLOCK first, then WSAEALREADY while
//     in progress, then WSAEISCONN once connected;
//   - select ignores nfds, and a non-blocking connect that failed appears only in
//     the except set, never as writable (callers take writability as success);
//   - send never raises SIGPIPE; the broken connection is WSAECONNRESET;
//   - a linger of {1, 0} makes closesocket reset the connection.
// IPv4 only. The POSIX functions stay visible and argument-dependent lookup
// finds them too (through SOCK_STREAM and fd_set), so socket and select must be
// called qualified, as vx::net::socket and vx::net::select. gethostbyname and getservbyname return per-thread storage that the
// next call of the same thread overwrites.
#pragma once

#include <cstdint>

#include <netdb.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/time.h>

namespace vx::net {

using SOCKET = std::uintptr_t;
using u_long = std::uint32_t;
using u_short = std::uint16_t;

inline constexpr SOCKET INVALID_SOCKET = ~SOCKET{0};
inline constexpr int SOCKET_ERROR = -1;

// The linger option as Windows Sockets lays it out (two 16-bit fields).
struct linger {
    u_short l_onoff;
    u_short l_linger;
};

struct WSADATA {
    std::uint16_t wVersion;
    std::uint16_t wHighVersion;
    char szDescription[257];
    char szSystemStatus[129];
    std::uint16_t iMaxSockets;
    std::uint16_t iMaxUdpDg;
    char* lpVendorInfo;
};

constexpr std::uint16_t MAKEWORD(unsigned low, unsigned high) {
    return static_cast<std::uint16_t>((low & 0xFF) | ((high & 0xFF) << 8));
}

inline constexpr int WSAEINTR = 10004;
inline constexpr int WSAEBADF = 10009;
inline constexpr int WSAEACCES = 10013;
inline constexpr int WSAEFAULT = 10014;
inline constexpr int WSAEINVAL = 10022;
inline constexpr int WSAEMFILE = 10024;
inline constexpr int WSAEWOULDBLOCK = 10035;
inline constexpr int WSAEINPROGRESS = 10036;
inline constexpr int WSAEALREADY = 10037;
inline constexpr int WSAENOTSOCK = 10038;
inline constexpr int WSAEDESTADDRREQ = 10039;
inline constexpr int WSAEMSGSIZE = 10040;
inline constexpr int WSAEPROTONOSUPPORT = 10043;
inline constexpr int WSAEOPNOTSUPP = 10045;
inline constexpr int WSAEAFNOSUPPORT = 10047;
inline constexpr int WSAEADDRINUSE = 10048;
inline constexpr int WSAEADDRNOTAVAIL = 10049;
inline constexpr int WSAENETDOWN = 10050;
inline constexpr int WSAENETUNREACH = 10051;
inline constexpr int WSAECONNABORTED = 10053;
inline constexpr int WSAECONNRESET = 10054;
inline constexpr int WSAENOBUFS = 10055;
inline constexpr int WSAEISCONN = 10056;
inline constexpr int WSAENOTCONN = 10057;
inline constexpr int WSAESHUTDOWN = 10058;
inline constexpr int WSAETIMEDOUT = 10060;
inline constexpr int WSAECONNREFUSED = 10061;
inline constexpr int WSAEHOSTUNREACH = 10065;
inline constexpr int WSASYSNOTREADY = 10091;
inline constexpr int WSAVERNOTSUPPORTED = 10092;
inline constexpr int WSANOTINITIALISED = 10093;
inline constexpr int WSAHOST_NOT_FOUND = 11001;
inline constexpr int WSATRY_AGAIN = 11002;
inline constexpr int WSANO_DATA = 11004;

// The one translation of a POSIX errno into a Windows Sockets code; an errno
// without a counterpart becomes WSAEINVAL.
int WsaErrorFromErrno(int error) noexcept;

// Starts the library for this process (counted). Takes the requested version
// (MAKEWORD(2, 2) and lower versions from 1.1 on are accepted) and fills
// `data`; returns 0, or WSAVERNOTSUPPORTED for a version below 1.1.
int WSAStartup(std::uint16_t versionRequested, WSADATA* data);

// Ends one WSAStartup; returns 0, or SOCKET_ERROR (WSANOTINITIALISED) when no
// start is outstanding.
int WSACleanup();

// The code of the last failed call of this thread.
int WSAGetLastError() noexcept;
void WSASetLastError(int error) noexcept;

// Makes a socket (AF_INET only); INVALID_SOCKET on failure.
SOCKET socket(int af, int type, int protocol);
int bind(SOCKET s, const sockaddr* name, int namelen);
int listen(SOCKET s, int backlog);
// Accepts a connection; `addr`/`addrlen` may be null. INVALID_SOCKET on failure.
SOCKET accept(SOCKET s, sockaddr* addr, int* addrlen);
// Connects; on a non-blocking socket see the model above.
int connect(SOCKET s, const sockaddr* name, int namelen);
// Waits for readiness of the sockets in the three sets (nfds is ignored) up to
// `timeout` (null waits without end); returns the number of sockets left in the
// sets, 0 at the time-out, SOCKET_ERROR on failure.
int select(int nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, const timeval* timeout);
// Sends up to `len` bytes; returns the count sent or SOCKET_ERROR.
int send(SOCKET s, const char* buf, int len, int flags);
// Receives up to `len` bytes; returns the count, 0 when the peer closed, or
// SOCKET_ERROR.
int recv(SOCKET s, char* buf, int len, int flags);
int closesocket(SOCKET s);
// Only FIONBIO (*argp non-zero: non-blocking) is supported; other commands fail
// with WSAEINVAL.
int ioctlsocket(SOCKET s, long cmd, u_long* argp);
// SO_LINGER at SOL_SOCKET takes a vx::net::linger; other options are passed to
// POSIX as given.
int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen);

// The host's first IPv4 address (name or dotted text); null with
// WSAHOST_NOT_FOUND when the name is unknown.
hostent* gethostbyname(const char* name);
// The service's entry for protocol "tcp" (or "udp"), port in network order;
// null with WSANO_DATA when unknown.
servent* getservbyname(const char* name, const char* proto);
// Dotted IPv4 text to an address in network order; INADDR_NONE when invalid.
u_long inet_addr(const char* cp);

} // namespace vx::net
