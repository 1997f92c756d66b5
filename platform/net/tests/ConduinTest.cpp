// ConduinTest.cpp - the TCP control with the synchronous connect against a
// loopback peer, on the UI loop in virtual time: connecting from a local
// address, sending, one event per readable burst with exactly its bytes, the
// peer's close, refusals and the automation interface.
#include "platform/net/Conduin.h"

#include "platform/com/LateBinding.h"
#include "platform/com/WithEvents.h"
#include "platform/net/testing/ControlTest.h"
#include "platform/net/testing/LoopbackPeer.h"
#include "platform/net/testing/TestServer.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vx::net {
namespace {

using testing::LoopbackPeer;

// Drives the control against a peer on loopback and checks both directions, the close, failed
// connects and access by name. The fixture points the control at its peer and connects; the tests
// then write from one side and read on the other, pumping the UI loop until the expected events
// are in. Recorder folds an arrival's text and byte count into one string, so a single comparison
// checks both.
struct Recorder : ConduinEvents {
    std::vector<std::string> arrivals;
    void DataIsAvalible(const std::string& data, std::int32_t bytes) override {
        arrivals.push_back(data + "/" + std::to_string(bytes));
    }
};

class ConduinTest : public testing::ControlTest<Conduin, Recorder> {
public:
    // Connect can finish before Accept because the kernel completes the connection on a listening
    // socket. After a failed Connect there is nothing to accept, so Accept is skipped.
    bool ConnectToPeer() {
        conduin.LocalAddress = "127.0.0.1";
        conduin.RemoteAddress = "127.0.0.1";
        conduin.Port = peer.Port();
        const bool connected = conduin.Connect();
        if (connected) peer.Accept();
        return connected;
    }
    // Returns once at least count arrivals are in; the tests then compare the whole list, which
    // would show an extra one.
    void WaitForArrivals(std::size_t count) {
        Pump([&] { return events.arrivals.size() >= count; }, "DataIsAvalible");
    }

    LoopbackPeer peer;
    Conduin& conduin = *control;
};

TEST_F(ConduinTest, ConnectIsSynchronousAndEachBurstIsOneArrival) {
    ASSERT_TRUE(ConnectToPeer());
    EXPECT_TRUE(conduin.Connected());
    conduin.Send("T,1,2\r\n");
    EXPECT_EQ(peer.Read(7), "T,1,2\r\n");
    peer.Write("GUID,1,OK\r\n");
    // The first arrival has to be in before the second write, or TCP could join both bursts into
    // one read. The counts are the lengths: 11 with CR LF, then 5.
    WaitForArrivals(1);
    peer.Write("CLK,1");
    WaitForArrivals(2);
    EXPECT_EQ(events.arrivals, (std::vector<std::string>{"GUID,1,OK\r\n/11", "CLK,1/5"}));
}

TEST_F(ConduinTest, APeerCloseEndsTheConnectionWithoutAnEvent) {
    ASSERT_TRUE(ConnectToPeer());
    peer.Write("last");
    peer.Close();
    // The pump waits for the connection to drop, not for data, so the list also shows that bytes
    // sent just before the close still arrive.
    Pump([&] { return !conduin.Connected(); }, "the peer's close");
    EXPECT_EQ(events.arrivals, std::vector<std::string>{"last/4"});
    EXPECT_EQ(Error([&] { conduin.Send("x"); }), 10057);
}

TEST_F(ConduinTest, ConnectAnswersFalseWhenItCannotConnect) {
    struct Row {
        const char* id;
        std::string local;
        std::string remote;
        int port;
    } rows[] = {
        {"refused", "127.0.0.1", "127.0.0.1", testing::RefusedPort()},
        {"bad-remote", "127.0.0.1", "not an address", 80},
        {"bad-local", "300.1.1.1", "127.0.0.1", 80},
        {"no-port", "127.0.0.1", "127.0.0.1", 0},
    };
    // The rows share one control, so a failed attempt must leave it ready for the next. In
    // "bad-local" the octet 300 is outside 0 to 255.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        conduin.LocalAddress = row.local;
        conduin.RemoteAddress = row.remote;
        conduin.Port = row.port;
        EXPECT_FALSE(conduin.Connect());
        EXPECT_FALSE(conduin.Connected());
        EXPECT_EQ(conduin.Records().back().kind, NetRecord::Kind::Error);
    }
}

TEST_F(ConduinTest, MembersAndEventsBindByName) {
    const vb::ObjectRef object(control.Get());
    com::Let(object, "LocalAddress", "127.0.0.1");
    com::Let(object, "RemoteAddress", "127.0.0.1");
    com::Let(object, "Port", static_cast<std::int32_t>(peer.Port()));
    std::vector<std::string> seen;
    com::WithEvents sink;
    sink.On("DataIsAvalible", [&](std::span<vb::Variant> a) {
        seen.push_back(vb::CStr(a[0]) + "/" + vb::CStr(a[1]));
    });
    // The sink is attached before Connect, so no arrival can be missed. Its handler gets the text
    // in a[0] and the byte count in a[1], giving "7,1/3".
    sink.Set(object);
    EXPECT_TRUE(vb::CBool(com::Call(object, "Connect")));
    peer.Accept();
    com::Call(object, "Send", "1,A7Q,0042,");
    EXPECT_EQ(peer.Read(11), "1,A7Q,0042,");
    peer.Write("7,1");
    Pump([&] { return !seen.empty(); }, "DataIsAvalible");
    EXPECT_EQ(seen, std::vector<std::string>{"7,1/3"});
    com::Call(object, "Close");
    EXPECT_FALSE(vb::CBool(com::Get(object, "Connected")));
}

} // namespace
} // namespace vx::net
