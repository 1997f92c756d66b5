// WinsockTest.cpp - the TCP client control against a loopback peer, on the UI
// loop in virtual time.
#include "platform/net/Winsock.h"

#include "platform/com/WithEvents.h"
#include "platform/forms/Clock.h"
#include "platform/forms/MessageQueue.h"
#include "platform/net/testing/LoopbackPeer.h"
#include "platform/net/testing/ControlTest.h"
#include "platform/net/testing/TestServer.h"
#include "platform/vb/VbError.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vx::net {
namespace {

using testing::LoopbackPeer;

// Records every event as a line and runs an optional hook per event.
struct Recorder : WinsockEvents {
    // One line per event in the order raised, so a single comparison checks both content and
    // order.
    std::vector<std::string> log;
    // Runs after the arrival has been logged and may call back into the control; left empty,
    // arrivals are just logged.
    std::function<void(std::int32_t)> onArrival;
    void Connect() override { log.push_back("Connect"); }
    void DataArrival(std::int32_t total) override {
        log.push_back("DataArrival " + std::to_string(total));
        if (onArrival) onArrival(total);
    }
    void SendComplete() override { log.push_back("SendComplete"); }
    void Close() override { log.push_back("Close"); }
    void Error(std::int32_t number, const std::string& description) override {
        log.push_back("Error " + std::to_string(number) + " " + description);
    }
};

// Gives each test one control, a Recorder on its events and a loopback peer, all driven from the
// test's own thread. Nothing happens on the control's side until the loop runs, so tests pump for
// a condition before they check the log or the state.
class WinsockTest : public testing::ControlTest<Winsock, Recorder> {
public:
    // Connects the control to the peer and accepts on the peer's side.
    void ConnectToPeer() {
        sock.Connect("127.0.0.1", peer.Port());
        // Waits for the log as well as the state, because the state may change before the event is
        // raised.
        Pump([&] { return sock.State() == sckConnected && !events.log.empty(); }, "Connect event");
        ASSERT_EQ(events.log.back(), "Connect");
        peer.Accept();
        // Tests start from an empty log and need not list the Connect event.
        events.log.clear();
    }

    LoopbackPeer peer;
    // Short name for the control that the base class holds.
    Winsock& sock = *control;
};

// DataArrival carries what is buffered at that moment, not the size of the latest piece. While the
// handler reads, the totals are 4 and 6; once it stops, 4 bytes stay behind and the next 6 make
// the total 10.
TEST_F(WinsockTest, EachArrivalCarriesTheBufferedTotal) {
    ConnectToPeer();
    std::vector<std::string> taken;
    bool read = true;
    events.onArrival = [&](std::int32_t) {
        if (read) taken.push_back(sock.GetData());
    };

    peer.Write("abcd");
    // Each write is pumped through before the next one. Two writes in a row could be read together
    // and raise a single event.
    Pump([&] { return sock.ArrivalCount() == 1; }, "first arrival");
    peer.Write("efghij");
    Pump([&] { return sock.ArrivalCount() == 2; }, "second arrival");
    EXPECT_EQ(taken, (std::vector<std::string>{"abcd", "efghij"}));

    read = false;
    peer.Write("klmn");
    Pump([&] { return sock.ArrivalCount() == 3; }, "third arrival");
    peer.Write("opqrst");
    Pump([&] { return sock.ArrivalCount() == 4; }, "fourth arrival");
    EXPECT_EQ(events.log, (std::vector<std::string>{"DataArrival 4", "DataArrival 6", "DataArrival 4",
                                                    "DataArrival 10"}));
    // Counts the bytes still buffered, not those received since the connect: the ten read by the
    // handler earlier are gone from it.
    EXPECT_EQ(sock.BytesReceived(), 10);
    EXPECT_EQ(sock.GetData(), "klmnopqrst");
    // Reading an empty buffer gives an empty string, not an error.
    EXPECT_EQ(sock.GetData(), "");
}

TEST_F(WinsockTest, HighBytesRoundTripUnchanged) {
    ConnectToPeer();
    std::string high;
    // The counter is an int, so it can pass 0xFF and end the loop; the result is 128 bytes.
    for (int c = 0x80; c <= 0xFF; ++c) high += static_cast<char>(c);

    peer.Write(high);
    // Waits for the byte count, since TCP may deliver the data in more than one piece.
    Pump([&] { return sock.BytesReceived() == 128; }, "128 high bytes");
    EXPECT_EQ(sock.GetData(), high);

    sock.SendData(high);
    EXPECT_EQ(peer.Read(128), high);
    // The log already holds the arrival, so only its last entry tells that the send is done.
    Pump([&] { return !events.log.empty() && events.log.back() == "SendComplete"; }, "SendComplete");
}

// The rows share one control and one peer, so each must leave both reusable; the steps after
// row.run see to that. A failed ASSERT inside a row ends only its lambda, and the cleanup still
// runs.
TEST_F(WinsockTest, StatesTable) {
    struct Row {
        const char* id;
        std::function<void(WinsockTest&)> run;
    } rows[] = {
        {"refused", [](WinsockTest& t) {
             // A bound socket that does not listen keeps the port refused.
             int deaf = ::socket(AF_INET, SOCK_STREAM, 0);
             // The port stays 0, so the kernel picks one and getsockname below reads it back.
             sockaddr_in a{};
             a.sin_family = AF_INET;
             a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
             ASSERT_EQ(::bind(deaf, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
             socklen_t len = sizeof a;
             ::getsockname(deaf, reinterpret_cast<sockaddr*>(&a), &len);
             t.sock.Connect("127.0.0.1", ntohs(a.sin_port));
             // Connect returns before the outcome is known. The refusal arrives later as an Error
             // event, not as an exception from the call.
             EXPECT_EQ(t.sock.State(), sckConnecting);
             t.Pump([&] { return !t.events.log.empty(); }, "Error event");
             ::close(deaf);
             EXPECT_EQ(t.events.log, (std::vector<std::string>{"Error 10061 Connection is forcefully rejected"}));
             EXPECT_EQ(t.sock.State(), sckError);
         }},
        {"connect-when-connected", [](WinsockTest& t) {
             t.ConnectToPeer();
             // A second Connect raises 40020 in the caller and leaves the existing connection as
             // it was.
             EXPECT_EQ(t.Error([&] { t.sock.Connect(); }), 40020);
             EXPECT_EQ(t.sock.State(), sckConnected);
         }},
        {"send-when-connecting", [](WinsockTest& t) {
             t.sock.Connect("127.0.0.1", t.peer.Port());
             EXPECT_EQ(t.sock.State(), sckConnecting);
             // Connecting is not enough for SendData: the call raises 40006 rather than holding
             // the data until the connection is up.
             EXPECT_EQ(t.Error([&] { t.sock.SendData("x"); }), 40006);
         }},
        {"send-when-closed", [](WinsockTest& t) { EXPECT_EQ(t.Error([&] { t.sock.SendData("x"); }), 40006); }},
        {"peer-sends-then-closes", [](WinsockTest& t) {
             t.ConnectToPeer();
             t.peer.Write("bye");
             t.peer.Close();
             t.Pump([&] { return t.sock.State() == sckClosing; }, "Close event");
             // Data sent ahead of the close must be announced first, even when both are already
             // waiting as the loop reads.
             EXPECT_EQ(t.events.log, (std::vector<std::string>{"DataArrival 3", "Close"}));
             // The buffer survives the Close event, so code can still fetch the last bytes in that
             // state.
             EXPECT_EQ(t.sock.GetData(), "bye");
             forms::DoEvents();
             EXPECT_EQ(t.sock.State(), sckClosing) << "stays until the code calls Close";
             // A peer's close does not free the control for a new connection; only its own Close
             // leads back to sckClosed.
             EXPECT_EQ(t.Error([&] { t.sock.Connect(); }), 40020);
             t.sock.Close();
             EXPECT_EQ(t.sock.State(), sckClosed);
         }},
        {"peer-resets", [](WinsockTest& t) {
             t.ConnectToPeer();
             // Unlike an orderly close, a reset ends in sckError and raises Error with no Close
             // event.
             t.peer.Reset();
             t.Pump([&] { return t.sock.State() == sckError; }, "Error event");
             EXPECT_EQ(t.events.log, (std::vector<std::string>{"Error 10054 Connection is reset by remote side"}));
         }},
        {"unknown-host", [](WinsockTest& t) {
             // A failed lookup is reported through the Error event as well, so Connect itself does
             // not throw here.
             t.sock.Connect("no-such-host.invalid", 80);
             t.Pump([&] { return t.sock.State() == sckError; }, "Error event");
             EXPECT_EQ(t.events.log, (std::vector<std::string>{"Error 11001 Authoritative answer: Host not found"}));
         }},
        {"local-close-drops-pending-events", [](WinsockTest& t) {
             t.ConnectToPeer();
             t.peer.Write("data");
             t.peer.Close();
             // Let the loop read (and queue the events) without raising them:
             // one item per ProcessOne, the read comes first.
             t.Pump([&] { return t.sock.BytesReceived() == 4; }, "bytes buffered");
             // The bytes are read but DataArrival has not been raised yet. Close has to discard
             // that queued event, and the DoEvents calls below would bring it out if it did not.
             t.sock.Close();
             EXPECT_EQ(t.sock.State(), sckClosed);
             forms::DoEvents();
             forms::DoEvents();
             EXPECT_TRUE(t.events.log.empty()) << t.events.log.front();
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // Drops whatever the previous row's cleanup may have logged.
        events.log.clear();
        row.run(*this);
        // Both ends are closed and the loop run once, so no leftover event reaches the next row.
        sock.Close();
        peer.Close();
        forms::DoEvents();
    }
}

TEST_F(WinsockTest, ConnectTimesOutOnTheLoopClock) {
    // A listener whose accept queue is full drops further handshakes, so the
    // connect stays pending until the control's own time-out.
    LoopbackPeer full(0);
    // Takes the place in the queue; full never calls Accept, so the place is not given up during
    // the test.
    int filler = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(full.Port());
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);

    sock.Connect("127.0.0.1", full.Port());
    // Stops one millisecond short of the time-out: nothing may have happened at 19999, and the
    // next single millisecond reaches the limit of 20000. The time is virtual, so the test does
    // not wait for it.
    forms::ThreadQueue::Current().RunFor(19999);
    EXPECT_EQ(sock.State(), sckConnecting);
    EXPECT_TRUE(events.log.empty());
    forms::ThreadQueue::Current().RunFor(1);
    Pump([&] { return !events.log.empty(); }, "time-out error");
    EXPECT_EQ(events.log, (std::vector<std::string>{"Error 10060 Connection timed out"}));
    EXPECT_EQ(sock.State(), sckError);
    // Guards back() below, which must not be called on an empty container.
    ASSERT_FALSE(sock.Records().empty());
    EXPECT_EQ(sock.Records().back().kind, NetRecord::Kind::Timeout);
    ::close(filler);
}

// Data that comes in while a handler runs must not interrupt it. Without a pump the second arrival
// starts after the first has ended; if the handler calls DoEvents, the second runs nested inside
// the first.
TEST_F(WinsockTest, EventsWaitForThePump) {
    ConnectToPeer();
    std::vector<std::string> order;
    bool pumpInside = false;
    struct Row {
        const char* id;
        bool pump;
        std::vector<std::string> expected;
    } rows[] = {
        {"no-pump", false, {"arrival 1 begins", "arrival 1 ends", "arrival 5 begins", "arrival 5 ends"}},
        {"doevents", true, {"arrival 1 begins", "arrival 5 begins", "arrival 5 ends", "arrival 1 ends"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        order.clear();
        pumpInside = row.pump;
        // The arrival count keeps growing over the rows, so each row measures from its own
        // starting value.
        const auto base = sock.ArrivalCount();
        events.onArrival = [&, base](std::int32_t total) {
            order.push_back("arrival " + std::to_string(total) + " begins");
            // Empties the buffer, so the second arrival reports the 5 bytes of "late!" and not 6.
            sock.GetData();
            // The count is already raised when the handler runs. Only the first arrival of a row
            // matches, so the nested one does not write again.
            if (sock.ArrivalCount() == base + 1) {
                peer.Write("late!");
                if (pumpInside) {
                    // Runs the loop until the nested arrival has been counted; the limit turns a
                    // missing event into a failure instead of a hang.
                    for (int i = 0; i < 100000 && sock.ArrivalCount() == base + 1; ++i) {
                        forms::DoEvents();
                    }
                }
            }
            order.push_back("arrival " + std::to_string(total) + " ends");
        };
        peer.Write("x");
        // The count reaches base + 2 before the handlers have finished, so the four order entries
        // are awaited too.
        Pump([&] { return sock.ArrivalCount() == base + 2 && order.size() == 4; }, "both arrivals");
        EXPECT_EQ(order, row.expected);
    }
}

TEST_F(WinsockTest, LargeSendCompletesOnceEveryByteIsInTheKernel) {
    std::string big(4 << 20, '\0');
    // The first term repeats every 256 bytes and the second adds 1 per 4096-byte block. Byte 0 is
    // 0 and byte 4096 is 1, so a lost or swapped block shows up.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 + (i >> 12));
    std::string received;
    // The reader is a thread of its own, so the loop alone moves the bytes.
    testing::TestServer server([&](testing::Channel& c) { received = c.Read(big.size()); });
    sock.Connect("127.0.0.1", server.Port());
    Pump([&] { return sock.State() == sckConnected && !events.log.empty(); }, "Connect event");
    events.log.clear();
    sock.SendData(big);
    Pump([&] { return !events.log.empty(); }, "SendComplete");
    // However many writes the 4 MiB take, SendComplete is raised once.
    EXPECT_EQ(events.log, (std::vector<std::string>{"SendComplete"}));
    // received is written by the server's thread, so it may be read only after this wait.
    server.Wait();
    // Compared inside EXPECT_TRUE so that a failure prints the sizes rather than megabytes of
    // data.
    EXPECT_TRUE(received == big) << "received " << received.size() << " of " << big.size() << " bytes";
}

TEST_F(WinsockTest, BindsByNameAndRaisesThroughItsConnectionPoint) {
    using V = vb::Variant;
    // Detaches the Recorder, leaving the sink below as the test's only listener.
    sock.SetEvents(nullptr);
    com::WithEvents sink;
    std::vector<std::string> seen;
    sink.On("Connect", [&](std::span<V>) { seen.push_back("Connect"); });
    sink.On("DataArrival", [&](std::span<V> a) {
        seen.push_back("DataArrival " + std::to_string(a[0].GetLong()));
        V data;
        // The first argument is passed by reference because GetData hands its result back through
        // it.
        std::vector<V> args{V::ByRef(data), V(8), V(2)};
        // Spelled in lower case on purpose of the check: members called by name are found
        // regardless of case.
        vb::CallByName(vb::ObjectRef(control), "getdata", vb::InvokeKind::Method, args);
        seen.push_back("data " + data.GetString());
    });
    sink.On("Error", [&](std::span<V> a) {
        seen.push_back("Error " + std::to_string(a[0].GetInteger()) + " " + a[1].GetString());
    });
    sink.Set(control);

    std::vector<V> connect{V("127.0.0.1"), V(static_cast<int>(peer.Port()))};
    vb::CallByName(vb::ObjectRef(control), "Connect", vb::InvokeKind::Method, connect);
    Pump([&] { return !seen.empty(); }, "Connect event");
    peer.Accept();
    std::vector<V> none;
    EXPECT_EQ(vb::CallByName(vb::ObjectRef(control), "State", vb::InvokeKind::PropertyGet, none).GetInteger(), sckConnected);
    peer.Write("abc");
    // Three entries are the Connect line plus the two that the arrival handler adds, its total and
    // the data it took.
    Pump([&] { return seen.size() == 3; }, "DataArrival event");
    // maxLen 2 leaves "c" buffered, counted again at the next arrival.
    peer.Write("d");
    Pump([&] { return seen.size() == 5; }, "second DataArrival event");
    EXPECT_EQ(seen, (std::vector<std::string>{"Connect", "DataArrival 3", "data ab", "DataArrival 2", "data cd"}));

    std::vector<V> bytes{V(vb::VbArray::Of({V(std::uint8_t{27}), V(std::uint8_t{0x80}), V(std::uint8_t{0})}))};
    vb::CallByName(vb::ObjectRef(control), "SendData", vb::InvokeKind::Method, bytes);
    // The length is given because the third byte is zero and would otherwise end the literal's
    // text early. The byte array 27, 0x80, 0 must arrive unchanged.
    EXPECT_EQ(peer.Read(3), std::string("\x1b\x80\0", 3));

    peer.Reset();
    Pump([&] { return seen.size() == 6; }, "Error event");
    EXPECT_EQ(seen.back(), "Error 10054 Connection is reset by remote side");
}

} // namespace
} // namespace vx::net
