// SocketsTest.cpp - the TCP port driver over real loopback sockets, against
// a plain peer that never links the driver: framing, delivery confirmation,
// connecting and closing, the owner side, the port interface, the monitor
// and the generic dispatch.
#include "ports/sockets/Sockets.h"

#include "utility/LookupAccessors.h"
#include "utility/Pools.h"
#include "utility/tests/LogTest.h"

#include "platform/net/testing/LoopbackPeer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vx::ports {
namespace {

using net::testing::LoopbackPeer;

// The client tag "link" and the owner tag "server" of a configuration
// compiled into the root, the utility library and the driver initialised.
class SocketsTest : public utility::testing::LogTest {
protected:
    // The raw client sockets are closed here, so a test that stops at an ASSERT still gives them
    // back. The driver's clean-up comes before the base class's tear-down, and only when
    // initialised_ is set.
    void TearDown() override {
        for (int fd : clients_) ::close(fd);
        if (initialised_) general_cleanup_all("sockets");
        LogTest::TearDown();
    }

    // Both port numbers start at 0; a test writes the real one through the lookup once its peer or
    // FreePort() has picked it, and must do so before the open. Extra settings go after the fixed
    // ones.
    void Init(unsigned instances = 4, const std::string& extra = {}) {
        // The address 16777343 is 127 + 1 * 16777216, that is the bytes 7F 00 00 01 in a
        // little-endian word, which read in network order as 127.0.0.1.
        const std::string listing =
            "sockets.max_instances unsigned = " + std::to_string(instances) + "\n" +
            "sockets.open_ms_timeout unsigned = 1000\n"
            "sockets.receive_ms_timeout unsigned = 2000\n"
            "exit_order.sockets byte = 0\n"
            "link.ownership byte = 1\n"
            "link.flow byte = 0\n"
            "link.host_address string length 20 = 127.0.0.1\n"
            "link.port_number unsigned = 0\n"
            "link.send_leading_length byte = 1\n"
            "link.delivery_confirmation byte = 0\n"
            "link.receive_ms_timeout unsigned = 2000\n"
            "link.monitor_enabled byte = 0\n"
            "link.monitor_mode byte = 4\n"
            "server.ownership byte = 0\n"
            "server.port_number unsigned = 0\n"
            "server.nic_address unsigned = 16777343\n" // 127.0.0.1 as stored
            "server.max_backlog byte = 4\n"
            "server.send_leading_length byte = 0\n"
            "server.receive_ms_timeout unsigned = 2000\n" +
            extra;
        ASSERT_EQ(Start({{"logging.show_level_4", 1}}, listing), 0u);
        ASSERT_EQ(sockets_initialise(""), 0u);
    }

    // Searches everything logged so far in the test, so a text from an earlier step matches too. A
    // test that needs just the new lines cuts the log at a remembered length, as the monitor test
    // does.
    bool Reported(const std::string& text) { return ErrSoFar().find(text) != std::string::npos; }

    // A client port "link" connected to `peer` (accepted).
    ULONG Connected(LoopbackPeer& peer) {
        // The handle starts at 99, which is out of range for the instance counts used here, so an
        // acquire that left it unset would show in the open. EXPECT is used because ASSERT cannot
        // leave a function that returns a value.
        lookup_tagged_set_unsigned("link", "port_number", peer.Port());
        ULONG handle = 99;
        EXPECT_EQ(port_sockets_acquire(&handle, "link"), 0u);
        EXPECT_EQ(port_sockets_open(handle), 0u);
        // Accepting after the open works on one thread: the kernel finishes the handshake for a
        // listening socket and queues the connection until it is accepted.
        peer.Accept();
        return handle;
    }

    // A plain client socket connected (or connecting, when `pending`) to
    // 127.0.0.1:`port`.
    int ConnectClient(std::uint16_t port, bool pending = false) {
        // A pending client is non-blocking, so its connect returns at once even when the peer's
        // queue is full. The connect result is not checked for that reason: in progress is an
        // expected outcome.
        const int fd = ::socket(AF_INET, SOCK_STREAM | (pending ? SOCK_NONBLOCK : 0), 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        clients_.push_back(fd);
        return fd;
    }

    // Returns exactly the bytes received, or an empty string on failure, so the caller must look
    // at rc to tell a failure from an empty message.
    static std::string Receive(ULONG handle, ULONG size, APIRET& rc, ULONG timeout_ms = 0) {
        std::string buffer(size, '\0');
        ULONG received = 0;
        rc = port_sockets_receive(handle, buffer.data(), size, &received, timeout_ms);
        buffer.resize(rc == 0 ? received : 0);
        return buffer;
    }

    // A free loopback port number (bound once, then let go).
    static std::uint16_t FreePort() {
        LoopbackPeer probe;
        return probe.Port();
    }

    std::vector<int> clients_;
};

TEST_F(SocketsTest, LeadingLengthFramesEachMessageAndTruncatesALongOne) {
    Init();
    LoopbackPeer peer;
    const ULONG handle = Connected(peer);
    ASSERT_EQ(port_sockets_transmit(handle, "HELLO, AGENT", 12), 0u);
    // The frame is a length of six decimal digits and then the text: 6 + 12 = 18 bytes.
    EXPECT_EQ(peer.Read(18), "000012HELLO, AGENT");

    // Two frames arrive in one write. The first holds 10 bytes for a buffer of 4, so 6 are
    // dropped; they must still be taken off the stream, or the next receive would read "EFGHIJ" as
    // a length instead of "000003".
    peer.Write("000010ABCDEFGHIJ000003xyz");
    APIRET rc = 1;
    EXPECT_EQ(Receive(handle, 4, rc), "ABCD");
    EXPECT_EQ(rc, 0u);
    EXPECT_TRUE(Reported("message truncated by 6 bytes")) << ErrSoFar();
    EXPECT_EQ(Receive(handle, 16, rc), "xyz");
    EXPECT_EQ(rc, 0u);

    PORT_STATISTICS statistics{};
    ASSERT_EQ(port_sockets_statistics(handle, &statistics), 0u);
    EXPECT_EQ(statistics.transmit_count, 1u);
    // The byte counts cover payload handed over, without prefixes: 12 sent, and 4 + 3 = 7
    // received, leaving out the 6 truncated bytes.
    EXPECT_EQ(statistics.bytes_transmitted, 12u);
    EXPECT_EQ(statistics.receive_count, 2u);
    EXPECT_EQ(statistics.bytes_received, 7u);
    EXPECT_NE(statistics.start_time, 0u);
}

// A peer that sends a message's length late and then its body a byte at a
// time cannot stretch the receive: its time-out bounds the whole message.
TEST_F(SocketsTest, AReceivesTimeOutBoundsTheWholeMessage) {
    Init();
    LoopbackPeer peer;
    const ULONG handle = Connected(peer);
    std::atomic<bool> stop{false};
    // The length comes after 300 ms and then one byte each 50 ms, so the 40-byte body would take 2
    // s more. A 400 ms limit on the whole message runs out about 100 ms into the body.
    std::thread dribbler([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        peer.Write("000040");
        for (int i = 0; i < 40 && !stop; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            peer.Write("x");
        }
    });
    APIRET rc = 0;
    const auto started = std::chrono::steady_clock::now();
    Receive(handle, 64, rc, 400);
    const auto took = std::chrono::steady_clock::now() - started;
    // The flag cuts the remaining writes short. The join must come before the peer and the flag go
    // out of scope, since the thread uses both by reference.
    stop = true;
    dribbler.join();
    EXPECT_EQ(rc, 30006u);
    // The body alone would have been given another 400 ms.
    EXPECT_LT(took, std::chrono::milliseconds(650));
    // A fresh 400 ms for the body would end near 300 + 400 = 700 ms, beyond the 650 allowed above.
    // The lower bound leaves 10 ms for timer rounding.
    EXPECT_GE(took, std::chrono::milliseconds(390));
}

// A message larger than the socket's buffer, sent to a peer whose window
// is small, reaches it whole, and the next message follows it.
TEST_F(SocketsTest, PartialSendsToASlowReaderAreCompleted) {
    Init();
    LoopbackPeer peer;
    // Set on the listening socket before the connect, because an accepted socket takes its buffer
    // size from the listener and the window scale is settled in the handshake.
    const int window = 262144;
    ::setsockopt(peer.ListenFd(), SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
    // The message is 8388608 bytes, a seven-digit length that the six-digit prefix could not hold,
    // so it goes unframed.
    lookup_tagged_set_byte("link", "send_leading_length", 0);
    const ULONG handle = Connected(peer);
    std::string message(8 << 20, '\0');
    // The 26-letter pattern exposes lost or repeated blocks: 65536 leaves a remainder of 16 when
    // divided by 26, so a missing 64 KiB block shifts every letter after it.
    for (std::size_t i = 0; i < message.size(); ++i) message[i] = static_cast<char>('a' + i % 26);
    APIRET rc = 1, next = 1;
    // The transmit needs the reader to drain the socket, so it runs on its own thread. Both result
    // codes are read only after the join.
    std::thread sender([&] {
        rc = port_sockets_transmit(handle, message.data(), static_cast<ULONG>(message.size()));
        next = port_sockets_transmit(handle, "tail", 4);
    });
    std::string body, tail;
    // An exception must not leave this scope before the join: destroying a joinable thread ends
    // the whole process.
    try {
        while (body.size() < message.size()) {
            body += peer.Read(std::min<std::size_t>(65536, message.size() - body.size()));
        }
        tail = peer.Read(4);
    } catch (const std::exception& missing) {
        ADD_FAILURE() << body.size() << " bytes arrived: " << missing.what();
    }
    sender.join();
    EXPECT_EQ(rc, 0u);
    EXPECT_EQ(next, 0u);
    // Comparing to a bool keeps a mismatch from printing two strings of 8 MiB.
    EXPECT_TRUE(body == message);
    EXPECT_EQ(tail, "tail");
}

// The answer is a std::string because it contains a zero byte; event is null where no log text is
// checked.
struct ConfirmationRow {
    const char* id;
    std::string answer;
    APIRET rc;
    const char* event;
};

TEST_F(SocketsTest, DeliveryConfirmationIsAnsweredAndExpected) {
    Init();
    lookup_tagged_set_byte("link", "delivery_confirmation", 1);
    LoopbackPeer peer;
    const ULONG handle = Connected(peer);
    // Each answer is six letters and the literal's terminating zero, 7 bytes in all. The explicit
    // length is what keeps the zero.
    const std::vector<ConfirmationRow> rows = {
        {"lower-case", std::string("delack", 7), 0, nullptr},
        {"upper-case", std::string("DELACK", 7), 0, nullptr},
        {"other", std::string("NOTACK", 7), 30001, "expected delivery confirmation"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        peer.Write(row.answer); // read by the transmit after its send
        EXPECT_EQ(port_sockets_transmit(handle, "ping", 4), row.rc);
        // The message has gone out even when its confirmation is wrong. Reading its 6 + 4 = 10
        // bytes in every row leaves the stream empty for the next one.
        EXPECT_EQ(peer.Read(10), "000004ping");
        if (row.event != nullptr) {
            EXPECT_TRUE(Reported(row.event));
        }
    }
    // The other direction: the receive itself answers with upper-case DELACK and a zero byte.
    peer.Write("000002ok");
    APIRET rc = 1;
    EXPECT_EQ(Receive(handle, 8, rc), "ok");
    EXPECT_EQ(rc, 0u);
    EXPECT_EQ(peer.Read(7), std::string("DELACK", 7));
}

TEST_F(SocketsTest, AConnectThatStaysInProgressTimesOut) {
    Init();
    LoopbackPeer peer(0);
    // The peer never accepts; with its queue full, connects stay pending.
    for (int i = 0; i < 3; ++i) ConnectClient(peer.Port(), true);
    lookup_tagged_set_unsigned("link", "port_number", peer.Port());
    ULONG handle = 99;
    ASSERT_EQ(port_sockets_acquire(&handle, "link"), 0u);
    // The listing's sockets.open_ms_timeout of 1000 bounds this wait, not the much longer connect
    // time-out of the system.
    EXPECT_EQ(port_sockets_open(handle), 30006u);
    EXPECT_TRUE(Reported("port_sockets_open() failed on handle " + std::to_string(handle) +
                         ", config_tag link - could not connect to socket"))
        << ErrSoFar();
    EXPECT_EQ(port_sockets_close(handle), 0u);
}

TEST_F(SocketsTest, APeersCloseOrResetEndsTheConnection) {
    Init();
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "close");
        LoopbackPeer peer;
        const ULONG handle = Connected(peer);
        reset ? peer.Reset() : peer.Close();
        APIRET rc = 0;
        Receive(handle, 8, rc);
        EXPECT_EQ(rc, 30007u);
        // Losing the connection does not make the port ready for another open: that is refused
        // with 30001, while close and release still succeed.
        EXPECT_EQ(port_sockets_open(handle), 30001u);
        EXPECT_TRUE(Reported("open function only allowed for primary sockets"));
        EXPECT_EQ(port_sockets_close(handle), 0u);
        EXPECT_EQ(port_sockets_release(handle), 0u);
    }
}

TEST_F(SocketsTest, BadSettingsAndNoTimeBudgetAreRefused) {
    Init();
    LoopbackPeer peer;
    const ULONG handle = Connected(peer);
    // With zero both in the argument and in the tag's setting there is no time to wait, and the
    // receive must report a time-out rather than block.
    lookup_tagged_set_unsigned("link", "receive_ms_timeout", 0);
    APIRET rc = 0;
    Receive(handle, 8, rc, 0);
    EXPECT_EQ(rc, 30006u);

    // The flow value is judged at the open, not at the acquire, which still succeeds.
    lookup_tagged_set_byte("link", "flow", 3);
    ULONG other = 99;
    ASSERT_EQ(port_sockets_acquire(&other, "link"), 0u);
    EXPECT_EQ(port_sockets_open(other), 30001u);
    EXPECT_TRUE(Reported("unsupported socket type"));
}

// A port that holds no socket (never opened, or its open failed) closes
// nothing: its zeroed block once named descriptor 0, someone else's.
TEST_F(SocketsTest, ClosingAPortWithoutASocketLeavesOtherDescriptorsOpen) {
    Init();
    // The copy keeps whatever descriptor 0 refers to open, so the later dup works even if 0 itself
    // were closed.
    const int keep = ::dup(0);
    ASSERT_GE(keep, 0);
    ULONG unopened = 99, refused = 99;
    ASSERT_EQ(port_sockets_acquire(&unopened, "link"), 0u);
    ASSERT_EQ(port_sockets_acquire(&refused, "link"), 0u);
    LoopbackPeer peer(0);
    for (int i = 0; i < 3; ++i) ConnectClient(peer.Port(), true);
    // With no time allowed and the peer's queue full, the open fails at once, after it has made a
    // socket.
    lookup_set_unsigned("sockets.open_ms_timeout", 0);
    lookup_tagged_set_unsigned("link", "port_number", peer.Port());
    EXPECT_EQ(port_sockets_open(refused), 30006u);
    const int reused = ::dup(keep); // takes the number the failed open let go
    // dup takes the lowest free number, so `reused` stands where the failed open's socket was. A
    // port that remembered the old number would close it here.
    EXPECT_EQ(port_sockets_close(unopened), 0u);
    EXPECT_EQ(port_sockets_close(refused), 0u);
    // F_GETFD gives -1 for a closed descriptor, so these checks touch no data.
    EXPECT_NE(::fcntl(0, F_GETFD), -1);
    EXPECT_NE(::fcntl(reused, F_GETFD), -1);
    ::close(reused);
    ::close(keep);
}

TEST_F(SocketsTest, AnOwnerPortListensAndItsChildTalksToThePartner) {
    Init();
    const std::uint16_t port = FreePort();
    lookup_tagged_set_unsigned("server", "port_number", port);
    ULONG owner = 99;
    ASSERT_EQ(port_sockets_acquire(&owner, "server"), 0u);
    ASSERT_EQ(port_sockets_open(owner), 0u);
    ULONG child = 99;
    // The owner is already listening but nobody has connected, so the 1 ms wait ends in a
    // time-out.
    EXPECT_EQ(port_sockets_listen(owner, &child, 1), 30006u);

    // The blocking connect completes from the owner's queue, before any listen call takes it up.
    const int partner = ConnectClient(port);
    ASSERT_EQ(port_sockets_listen(owner, &child, 30000), 0u);
    EXPECT_NE(child, owner);
    // The server tag sends no leading length, and the child follows it: the partner sees two bare
    // bytes.
    ASSERT_EQ(port_sockets_transmit(child, "hi", 2), 0u);
    char got[2] = {};
    ASSERT_EQ(::recv(partner, got, 2, MSG_WAITALL), 2);
    EXPECT_EQ(std::string(got, 2), "hi");
    ASSERT_EQ(::send(partner, "yo", 2, 0), 2);
    APIRET rc = 1;
    EXPECT_EQ(Receive(child, 2, rc), "yo");
    EXPECT_EQ(rc, 0u);
    EXPECT_EQ(port_sockets_close(child), 0u);
    EXPECT_EQ(port_sockets_release(child), 0u);
    EXPECT_EQ(port_sockets_close(owner), 0u);
}

TEST_F(SocketsTest, OnePortWhenNoInstanceCountIsSet) {
    Init(0);
    ULONG first = 99, second = 99;
    // An instance count of 0 still yields one port, and an empty tag is stored as
    // "sockets.default".
    ASSERT_EQ(port_sockets_acquire(&first, ""), 0u);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(port_sockets_acquire(&second, "link"), 30001u);
    EXPECT_TRUE(Reported("no vacant ports"));

    // The block as every process reads it: in use and the default tag.
    void* pool = nullptr;
    HMTX mutex = nullptr;
    int created = 0;
    // Asking for the pool under the driver's own name gives the block the driver filled, which is
    // what the checks below read.
    ASSERT_EQ(mem_pool_allocate("\\COMMS\\SOCKETS\\PORT", &pool, 344, &mutex, 0, &created), 0u);
    const auto* block = static_cast<const unsigned char*>(pool);
    EXPECT_EQ(block[0], 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(block + 12), "sockets.default");
    mem_pool_free(pool, 344, mutex, 0);
    sem_close(mutex);

    // The release makes the only slot vacant, so the acquire refused above now succeeds.
    ASSERT_EQ(port_sockets_release(first), 0u);
    EXPECT_EQ(port_sockets_acquire(&second, "link"), 0u);
}

TEST_F(SocketsTest, EveryOperationRefusesTheHandleEqualToTheInstanceCount) {
    Init(4);
    // Four instances have handles 0 to 3, so 4 is the first one out of range.
    const ULONG bad = 4;
    char buffer[4];
    ULONG count = 0;
    PORT_STATISTICS statistics{};
    const std::vector<std::pair<const char*, APIRET>> rows = {
        {"open", port_sockets_open(bad)},
        {"listen", port_sockets_listen(bad, &count, 0)},
        {"checkpoint", port_sockets_checkpoint(bad)},
        {"receive", port_sockets_receive(bad, buffer, 4, &count, 10)},
        {"transmit", port_sockets_transmit(bad, buffer, 4)},
        {"close", port_sockets_close(bad)},
        {"release", port_sockets_release(bad)},
        {"statistics", port_sockets_statistics(bad, &statistics)},
    };
    for (const auto& [id, rc] : rows) {
        SCOPED_TRACE(id);
        EXPECT_EQ(rc, 30001u);
    }
    EXPECT_TRUE(Reported("invalid port handle"));
    // Handle 3 was not acquired here, yet a checkpoint accepts it: the range alone decides.
    EXPECT_EQ(port_sockets_checkpoint(bad - 1), 0u);
}

TEST_F(SocketsTest, GenericDispatchCallsTheGivenFunction) {
    Init();
    // A null function gives 65001 before any argument matters.
    EXPECT_EQ(generic_transmit(nullptr, 0, "abc", 3), 65001u);
    EXPECT_EQ(generic_open(nullptr, 0), 65001u);
    EXPECT_EQ(generic_acquire(nullptr, nullptr, "link"), 65001u);
    EXPECT_EQ(generic_receive(nullptr, 0, nullptr, 0, nullptr, 0), 65001u);
    LoopbackPeer peer;
    const ULONG handle = Connected(peer);
    EXPECT_EQ(generic_transmit(&port_sockets_transmit, handle, "abc", 3), 0u);
    EXPECT_EQ(peer.Read(9), "000003abc");
    // The driver's own code comes back through the dispatch unchanged.
    EXPECT_EQ(generic_transmit(&port_sockets_transmit, 4, "abc", 3), 30001u);
    EXPECT_EQ(generic_checkpoint(&port_sockets_checkpoint, handle), 0u);
}

// Direction 1 is written as RX and 0 as TX. The data is a std::string so that it can hold zero
// bytes.
struct MonitorRow {
    const char* id;
    int mode;
    int direction;
    const char* tag;
    std::string data;
    std::string line; // the line written, or empty for none
};

// Payload bytes pass the card-data mask; the agent link and the breakout
// port show only direction, tag and count.
TEST_F(SocketsTest, TheMonitorWritesMaskedLinesAndHidesTheCardDataPorts) {
    Init(4, "ftbroker.service_config_tag string length 20 = agent\n"
            "this_reader.service_config_tag string length 20 = breakout\n");
    // The 16-digit card number keeps its first six and last four digits, and the 6 between become
    // asterisks. Tags named in the two service settings get a byte count instead of any data.
    const std::vector<MonitorRow> rows = {
        {"mode-4-received", 4, 1, "link", "A\r\n\xC8", "RX : \"A\\r\\n<}\""},
        {"mode-4-transmitted", 4, 0, "link", std::string("\x01\x00z", 3), "TX : \"<SOH>\\0z\""},
        {"mode-4-card-number", 4, 0, "link", "PAN=4111111111111111;", "TX : \"PAN=411111******1111;\""},
        {"agent-link", 4, 1, "agent", "4111111111111111", "RX agent - 16 bytes"},
        {"breakout-port", 1, 0, "breakout", "B4111", "TX breakout - 5 bytes"},
        {"other-mode", 3, 1, "link", "A", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // Remembering the log's length lets each row compare just the text it added, including
        // none at all.
        const std::size_t before = ErrSoFar().size();
        monitor(row.mode, row.direction, row.tag, "", row.data.data(), static_cast<ULONG>(row.data.size()), 0);
        const std::string written = ErrSoFar().substr(before);
        EXPECT_EQ(written, row.line.empty() ? "" : row.line + "\n");
    }
    const std::size_t before = ErrSoFar().size();
    // Of 300 bytes 262 are shown, followed by the note. The temporary string lives until the call
    // returns, so its data pointer stays valid.
    monitor(4, 1, "link", "", std::string(300, 'x').data(), 300, 0);
    const std::string written = ErrSoFar().substr(before);
    EXPECT_EQ(written, "RX : \"" + std::string(262, 'x') + "\" - too long to monitor\n");
}

TEST_F(SocketsTest, AThreadsPortsAreClosedAndReleasedWhenItEnds) {
    Init(1);
    LoopbackPeer peer;
    // The thread ends without closing or releasing the only port. The peer's end of stream shows
    // the close, and the acquire afterwards the release.
    std::thread owner([&] { Connected(peer); });
    owner.join();
    EXPECT_EQ(peer.ReadToEnd(), "");
    ULONG handle = 99;
    EXPECT_EQ(port_sockets_acquire(&handle, "link"), 0u);
}

} // namespace
} // namespace vx::ports
