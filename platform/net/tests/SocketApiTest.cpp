// SocketApiTest.cpp - the Windows Sockets calls over real loopback sockets.
#include "platform/net/SocketApi.h"

#include <arpa/inet.h>

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vx::net {
namespace {

sockaddr_in Loopback(u_short port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Tells which port the kernel assigned to a socket bound to port 0. The result is in host order,
// so it can go straight into Loopback, which swaps it again.
u_short PortOf(SOCKET s) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(static_cast<int>(s), reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

// Only a cast, no copy: the address must stay alive while the call uses the pointer.
const sockaddr* Addr(const sockaddr_in& a) { return reinterpret_cast<const sockaddr*>(&a); }

class SocketApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    }
    void TearDown() override {
        // The sockets go first, since the calls need an outstanding startup and WSACleanup gives
        // this one back.
        for (SOCKET s : open_) {
            closesocket(s);
        }
        WSACleanup();
    }

    SOCKET Make() {
        // The net:: prefix names this namespace's function, as opposed to the POSIX ::socket that
        // WinsockTest-style code uses directly.
        SOCKET s = net::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        EXPECT_NE(s, INVALID_SOCKET);
        open_.push_back(s);
        return s;
    }
    // To be called once a test has closed a socket itself; otherwise TearDown would close the same
    // number a second time.
    void Forget(SOCKET s) { std::erase(open_, s); }

    // A socket bound to a loopback port; listening when `listening`.
    SOCKET Bound(bool listening) {
        SOCKET s = Make();
        // Port 0 asks the kernel for a free port, so tests running side by side do not collide.
        const auto any = Loopback(0);
        EXPECT_EQ(bind(s, Addr(any), sizeof any), 0);
        if (listening) {
            EXPECT_EQ(listen(s, 4), 0);
        }
        return s;
    }

    void SetNonBlocking(SOCKET s) {
        u_long on = 1;
        ASSERT_EQ(ioctlsocket(s, FIONBIO, &on), 0);
    }

    // A connected pair over loopback: {client, server side}.
    std::pair<SOCKET, SOCKET> Pair() {
        // One thread can play both ends: the kernel completes the handshake from the listen queue,
        // so the blocking connect returns before accept is called. The listener stays in open_ and
        // is closed in TearDown.
        SOCKET server = Bound(true);
        SOCKET client = Make();
        const auto to = Loopback(PortOf(server));
        EXPECT_EQ(connect(client, Addr(to), sizeof to), 0);
        SOCKET peer = accept(server, nullptr, nullptr);
        EXPECT_NE(peer, INVALID_SOCKET);
        open_.push_back(peer);
        return {client, peer};
    }

    // Sockets still to be closed by TearDown, including the peers that accept returned.
    std::vector<SOCKET> open_;
};

// The mapping is many to one: EWOULDBLOCK and EINPROGRESS share 10035, ENOTSOCK and EBADF share
// 10038, ECONNRESET and EPIPE share 10054. An errno without a counterpart, here EDOM, falls back
// to 10022.
TEST(SocketApiErrorTest, ErrnoMapsToWinsockCodes) {
    struct Row {
        const char* id;
        int error;
        int expected;
    } rows[] = {
        {"wouldblock", EWOULDBLOCK, 10035}, {"inprogress", EINPROGRESS, 10035}, {"already", EALREADY, 10037},
        {"notsock", ENOTSOCK, 10038},       {"badf", EBADF, 10038},             {"addrinuse", EADDRINUSE, 10048},
        {"connreset", ECONNRESET, 10054},   {"pipe", EPIPE, 10054},             {"isconn", EISCONN, 10056},
        {"refused", ECONNREFUSED, 10061},   {"timedout", ETIMEDOUT, 10060},     {"notconn", ENOTCONN, 10057},
        {"unknown", EDOM, 10022},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(WsaErrorFromErrno(row.error), row.expected);
    }
}

// Startups are counted. The refused version 1.0 adds nothing, 2.2 makes the count 1 and 1.1 makes
// it 2; the first cleanup leaves 1, so a socket can still be made, and the second leaves 0. The
// opening checks rely on a count of 0, so other tests in the process must balance their startups.
TEST(SocketApiStartupTest, CallsNeedAnOutstandingStartup) {
    EXPECT_EQ(net::socket(AF_INET, SOCK_STREAM, 0), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);

    WSADATA data;
    EXPECT_EQ(WSAStartup(MAKEWORD(1, 0), &data), WSAVERNOTSUPPORTED);
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    EXPECT_EQ(data.wVersion, MAKEWORD(2, 2));
    ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
    EXPECT_EQ(WSACleanup(), 0);
    SOCKET s = net::socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_NE(s, INVALID_SOCKET) << "one startup is still outstanding";
    EXPECT_EQ(closesocket(s), 0);
    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(net::socket(AF_INET, SOCK_STREAM, 0), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
}

TEST_F(SocketApiTest, FailedNonBlockingConnectIsOnlyInTheExceptSet) {
    // A bound socket that does not listen holds the port, so the refusal is
    // certain and no other test can take the port meanwhile.
    SOCKET deaf = Bound(false);
    SOCKET s = Make();
    SetNonBlocking(s);
    const auto to = Loopback(PortOf(deaf));
    // A non-blocking connect reports an error even while it is merely under way; WSAEWOULDBLOCK
    // marks that case.
    ASSERT_EQ(connect(s, Addr(to), sizeof to), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);

    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s, &writable);
    FD_SET(s, &failed);
    // An upper bound, not a delay: select returns as soon as the refusal is known.
    timeval wait{30, 0};
    // The result is 1 although the socket is in two sets, because a failed connect is reported in
    // the except set alone. POSIX select would mark it writable as well.
    ASSERT_EQ(net::select(0, nullptr, &writable, &failed, &wait), 1);
    EXPECT_TRUE(FD_ISSET(s, &failed));
    EXPECT_FALSE(FD_ISSET(s, &writable));

    // Asked again for writability alone, the failed socket never shows up.
    FD_ZERO(&writable);
    // select overwrites its sets with the result, so the socket has to be added again before the
    // next call.
    FD_SET(s, &writable);
    timeval none{0, 0};
    EXPECT_EQ(net::select(0, nullptr, &writable, nullptr, &none), 0);
    EXPECT_FALSE(FD_ISSET(s, &writable));

    // Polling connect reports the refusal rather than trying again.
    EXPECT_EQ(connect(s, Addr(to), sizeof to), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
}

// Polls connect until it stops reporting progress. The expected run is WSAEWOULDBLOCK once,
// WSAEALREADY any number of times, then WSAEISCONN; success itself also comes back as
// SOCKET_ERROR, so rc is never 0.
TEST_F(SocketApiTest, PolledNonBlockingConnectEndsWithIsConnected) {
    SOCKET server = Bound(true);
    SOCKET s = Make();
    SetNonBlocking(s);
    const auto to = Loopback(PortOf(server));
    std::vector<int> codes;
    for (int i = 0; i < 100000; ++i) {
        const int rc = connect(s, Addr(to), sizeof to);
        ASSERT_EQ(rc, SOCKET_ERROR);
        codes.push_back(WSAGetLastError());
        if (codes.back() != WSAEWOULDBLOCK && codes.back() != WSAEALREADY) {
            break;
        }
        // Waits until the socket is writable instead of spinning, so the loop limit is not used up
        // while the handshake runs.
        if (codes.back() == WSAEALREADY) {
            fd_set w;
            FD_ZERO(&w);
            FD_SET(s, &w);
            timeval wait{30, 0};
            ASSERT_EQ(net::select(0, nullptr, &w, nullptr, &wait), 1);
        }
    }
    ASSERT_GE(codes.size(), 2u);
    EXPECT_EQ(codes.front(), WSAEWOULDBLOCK);
    EXPECT_EQ(codes.back(), WSAEISCONN);
    // Skips the first and last codes, which are checked above. With three codes only index 1 is
    // looked at, with two none.
    for (std::size_t i = 1; i + 1 < codes.size(); ++i) {
        EXPECT_EQ(codes[i], WSAEALREADY) << "at poll " << i;
    }
}

TEST_F(SocketApiTest, SelectReportsReadableDataAndTimesOut) {
    auto [client, peer] = Pair();
    fd_set r;
    FD_ZERO(&r);
    FD_SET(peer, &r);
    // A zero time-out makes select a plain poll; nothing has been sent yet, so it must report 0
    // sockets.
    timeval none{0, 0};
    EXPECT_EQ(net::select(0, &r, nullptr, nullptr, &none), 0);

    // The literal is split because a hex escape takes every hex digit that follows, and "abc"
    // would become part of \xFF. The explicit length is the five bytes sent.
    const std::string bytes("\x80\xFF" "abc", 5);
    ASSERT_EQ(send(client, bytes.data(), 5, 0), 5);
    FD_ZERO(&r);
    FD_SET(peer, &r);
    timeval wait{30, 0};
    ASSERT_EQ(net::select(0, &r, nullptr, nullptr, &wait), 1);
    EXPECT_TRUE(FD_ISSET(peer, &r));
    // FIONREAD counts the waiting bytes without taking them, so recv below still gets all five.
    u_long available = 0;
    ASSERT_EQ(ioctlsocket(peer, FIONREAD, &available), 0);
    EXPECT_EQ(available, 5u);
    char buffer[16];
    ASSERT_EQ(recv(peer, buffer, sizeof buffer, 0), 5);
    EXPECT_EQ(std::string(buffer, 5), bytes);
}

TEST_F(SocketApiTest, SendAfterPeerResetGivesConnReset) {
    auto [client, peer] = Pair();
    // Linger on with zero seconds makes closesocket drop the connection with a reset instead of an
    // orderly end.
    linger hard{1, 0};
    ASSERT_EQ(setsockopt(peer, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof hard), 0);
    ASSERT_EQ(closesocket(peer), 0);
    Forget(peer);

    // The reset may land after the first send; it is seen by a later one at
    // the latest, and the process must survive every one of them.
    int code = 0;
    for (int i = 0; i < 1000 && code == 0; ++i) {
        if (send(client, "x", 1, 0) == SOCKET_ERROR) {
            code = WSAGetLastError();
        }
    }
    EXPECT_EQ(code, WSAECONNRESET);
    // The failure has to repeat. Later sends on a reset connection fail with EPIPE rather than
    // ECONNRESET, and both map to the same code.
    EXPECT_EQ(send(client, "x", 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
}

TEST_F(SocketApiTest, LingerZeroCloseResetsThePeer) {
    auto [client, peer] = Pair();
    linger hard{1, 0};
    ASSERT_EQ(setsockopt(client, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof hard), 0);
    ASSERT_EQ(closesocket(client), 0);
    Forget(client);
    char buffer[8];
    // The socket is blocking, so recv waits for the reset and no select is needed first.
    EXPECT_EQ(recv(peer, buffer, sizeof buffer, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
}

TEST_F(SocketApiTest, OrderlyCloseReadsAsZero) {
    auto [client, peer] = Pair();
    ASSERT_EQ(closesocket(client), 0);
    Forget(client);
    char buffer[8];
    // Without the linger option the close is orderly, and the reader sees 0, the end of the
    // stream, rather than WSAECONNRESET.
    EXPECT_EQ(recv(peer, buffer, sizeof buffer, 0), 0);
}

TEST_F(SocketApiTest, CallErrorsTable) {
    SOCKET used = Bound(true);
    SOCKET other = Make();
    const auto same = Loopback(PortOf(used));
    EXPECT_EQ(bind(other, Addr(same), sizeof same), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEADDRINUSE);

    SOCKET idle = Make();
    // Must come before accept: nobody connects to this listener, so a blocking accept would never
    // return.
    SetNonBlocking(used);
    EXPECT_EQ(accept(used, nullptr, nullptr), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    char c;
    EXPECT_EQ(recv(idle, &c, 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTCONN);
    EXPECT_EQ(closesocket(INVALID_SOCKET), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    u_long arg = 0;
    EXPECT_EQ(ioctlsocket(idle, 0x12345, &arg), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
    EXPECT_EQ(net::socket(AF_INET6, SOCK_STREAM, 0), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSAEAFNOSUPPORT);
}

TEST_F(SocketApiTest, CloseSocketRefusesAFileDescriptor) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    // The pipe end is a valid descriptor but no socket, so the call must refuse it and leave it
    // open. The write that follows proves this, as it would fail with no reader left.
    EXPECT_EQ(closesocket(static_cast<SOCKET>(pipeFds[0])), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    EXPECT_EQ(::write(pipeFds[1], "x", 1), 1) << "the pipe must still be open";
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}

TEST_F(SocketApiTest, NameLookups) {
    hostent* host = gethostbyname("localhost");
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->h_addrtype, AF_INET);
    ASSERT_NE(host->h_addr_list[0], nullptr);
    EXPECT_EQ(reinterpret_cast<in_addr*>(host->h_addr_list[0])->s_addr, htonl(INADDR_LOOPBACK));
    // The address list ends with a null pointer, so localhost must yield exactly one address.
    EXPECT_EQ(host->h_addr_list[1], nullptr);

    host = gethostbyname("10.1.2.3");
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(reinterpret_cast<in_addr*>(host->h_addr_list[0])->s_addr, inet_addr("10.1.2.3"));

    // The .invalid domain is reserved and never resolves, which keeps this failure independent of
    // the network.
    EXPECT_EQ(gethostbyname("no-such-host.invalid"), nullptr);
    EXPECT_EQ(WSAGetLastError(), WSAHOST_NOT_FOUND);

    servent* service = getservbyname("http", "tcp");
    ASSERT_NE(service, nullptr);
    // s_port is in network order and needs ntohs before it reads as 80.
    EXPECT_EQ(ntohs(static_cast<u_short>(service->s_port)), 80);
    EXPECT_EQ(getservbyname("no-such-service", "tcp"), nullptr);

    struct Row {
        const char* id;
        const char* text;
        u_long expected;
    } rows[] = {
        {"loopback", "127.0.0.1", htonl(INADDR_LOOPBACK)},
        {"private", "192.168.1.20", htonl(0xC0A80114u)},
        {"name", "localhost", INADDR_NONE},
        {"too-big", "1.2.3.256", INADDR_NONE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(inet_addr(row.text), row.expected);
    }
}

} // namespace
} // namespace vx::net
