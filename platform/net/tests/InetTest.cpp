// InetTest.cpp - the HTTP transfer control against loopback HTTP and HTTPS
// servers, on the UI loop in virtual time.
#include "platform/net/Inet.h"

#include "platform/com/WithEvents.h"
#include "platform/forms/Clock.h"
#include "platform/forms/MessageQueue.h"
#include "platform/net/TrustStore.h"
#include "platform/net/testing/TestPki.h"
#include "platform/net/testing/ControlTest.h"
#include "platform/net/testing/TestServer.h"
#include "platform/vb/VbError.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vx::net {
namespace {

using testing::Channel;
using testing::TestPki;
using testing::TestServer;

// What an HTTP server saw of one request.
struct Seen {
    // Holds the request line and headers, up to and including the blank line.
    std::string head;
    std::string body;
    // The key starts with CR LF, so a name counts only at the start of a line and the request line
    // is left out. A match takes in the CR LF before the header but not the one after its value,
    // so two equal headers in a row count as 2. The comparison is case-sensitive.
    int count(const std::string& name) const {
        int n = 0;
        std::size_t at = 0;
        const std::string key = "\r\n" + name + ":";
        while ((at = head.find(key, at)) != std::string::npos) {
            ++n;
            at += key.size();
        }
        return n;
    }
};

// Reads one request (head and Content-Length body).
Seen ReadRequest(Channel& c) {
    Seen seen;
    seen.head = c.ReadUntil("\r\n\r\n");
    const auto at = seen.head.find("\r\nContent-Length:");
    if (at != std::string::npos) {
        // 17 is the length of CR LF plus "Content-Length:" (2 + 15). stoul skips the space before
        // the number and stops at the CR. A request without this header keeps an empty body.
        const std::size_t length = std::stoul(seen.head.substr(at + 17));
        // Body bytes that came in together with the head wait in the channel's pending, which Read
        // uses up first.
        seen.body = c.Read(length);
    }
    return seen;
}

std::string Response(const std::string& status, const std::string& body) {
    // The length is taken from the body, so the two always agree. "Connection: close" fits a
    // server that ends after one response.
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

struct Recorder : InetEvents {
    std::vector<int> states;
    std::function<void(std::int16_t)> onState;
    // The state is stored before the hook runs, so a hook that calls into the control already
    // finds it in the list.
    void StateChanged(std::int16_t state) override {
        states.push_back(state);
        if (onState) onState(state);
    }
};

class InetTest : public testing::ControlTest<Inet, Recorder> {
public:
    std::string Url(const TestServer& server, const char* scheme = "http", const char* host = "127.0.0.1") {
        return std::string(scheme) + "://" + host + ":" + std::to_string(server.Port()) + "/auth";
    }

    Inet& inet = *control;
};

TEST_F(InetTest, PostReachesThePeerExactlyAndCompletes) {
    std::string body = "amount=12.00&card=\x80\xFF\x01";
    Seen seen;
    TestServer server([&](Channel& c) {
        seen = ReadRequest(c);
        c.Write(Response("200 OK", "accepted"));
    });
    const std::string host = "127.0.0.1:" + std::to_string(server.Port());
    // The headers end in two CR LF, and the length is 21 for this body. The checks on seen expect
    // each header once, so the control must not add its own copies.
    const std::string headers = "Host: " + host + "\r\nContent-Type: text/plain\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n";
    std::vector<bool> executingAtEvent;
    // Samples the flag from inside the event, where it must already be false.
    events.onState = [&](std::int16_t) { executingAtEvent.push_back(inet.StillExecuting()); };

    inet.Execute(Url(server), "POST", body, headers);
    EXPECT_TRUE(inet.StillExecuting());
    // A second Execute during a transfer raises an error and must leave the first one running.
    EXPECT_EQ(Error([&] { inet.Execute(Url(server), "POST", body, headers); }), 35764);
    std::vector<bool> polled;
    Pump([&] {
        // The flag is sampled on each check while no event has come, so polled covers the whole
        // wait; a single false in it would mean the flag dropped early.
        if (events.states.empty()) polled.push_back(inet.StillExecuting());
        return !events.states.empty();
    }, "state 12");
    EXPECT_EQ(events.states, (std::vector<int>{icResponseCompleted}));
    EXPECT_EQ(executingAtEvent, (std::vector<bool>{false}));
    EXPECT_FALSE(inet.StillExecuting());
    ASSERT_FALSE(polled.empty());
    EXPECT_EQ(std::count(polled.begin(), polled.end(), false), 0) << "True until state 12";
    // Joins the server thread, which fills seen; reading it earlier would be a data race.
    server.Wait();

    EXPECT_EQ(seen.body, body);
    EXPECT_EQ(seen.head.rfind("POST /auth HTTP/1.1\r\n", 0), 0u) << seen.head;
    EXPECT_EQ(seen.count("Content-Length"), 1);
    EXPECT_EQ(seen.count("Content-Type"), 1);
    EXPECT_EQ(seen.count("Host"), 1);
    EXPECT_NE(seen.head.find("\r\nHost: " + host + "\r\n"), std::string::npos);
    EXPECT_NE(seen.head.find("\r\nContent-Type: text/plain\r\n"), std::string::npos);
    // Headers the caller did not give must not be added to the request.
    EXPECT_EQ(seen.count("Expect"), 0);
    EXPECT_EQ(seen.count("Accept"), 0);

    ASSERT_EQ(inet.Requests().size(), 1u) << "the refused second Execute is not a request";
    EXPECT_EQ(inet.Requests()[0].headerText, headers) << "recorded as given, two CR LF and all";
    EXPECT_EQ(inet.ResponseCode(), 200);
    EXPECT_EQ(inet.GetChunk(1024), "accepted");
    // The server sent "Content-Length", so the lookup by name ignores case.
    EXPECT_EQ(inet.GetHeader("content-length"), "8");
}

TEST_F(InetTest, GetChunkHandsOutTheBodyInPieces) {
    std::string big(2500, 'x');
    // The letters repeat every 26 bytes, which does not divide 1024, so the second piece starts
    // with 'k' and the third with 'u'; swapped or repeated pieces would show in joined.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
    TestServer server([&](Channel& c) {
        ReadRequest(c);
        c.Write(Response("500 Internal Server Error", big));
    });
    std::vector<std::size_t> sizes;
    std::string joined;
    events.onState = [&](std::int16_t state) {
        if (state != icResponseCompleted) return;
        // The size is recorded before the test for empty, so the closing empty chunk is in the
        // list too: 2500 bytes give 1024, 1024, 452 and 0.
        for (std::string chunk = inet.GetChunk(1024, icString);; chunk = inet.GetChunk(1024, icString)) {
            sizes.push_back(chunk.size());
            joined += chunk;
            if (chunk.empty()) break;
        }
    };
    inet.Execute(Url(server), "POST", "q", "Content-Type: text/plain\r\nContent-Length: 1\r\n");
    Pump([&] { return !events.states.empty(); }, "state 12");
    EXPECT_EQ(events.states, (std::vector<int>{icResponseCompleted})) << "12 whatever the HTTP status";
    EXPECT_EQ(inet.ResponseCode(), 500);
    EXPECT_EQ(sizes, (std::vector<std::size_t>{1024, 1024, 452, 0}));
    EXPECT_EQ(joined, big);
    EXPECT_EQ(inet.GetChunk(1024), "");
}

TEST_F(InetTest, CancelBeforeTheResponseRaisesNothing) {
    // The server thread sets these while the UI loop polls requestSeen, hence the atomics.
    std::atomic<bool> requestSeen{false};
    std::atomic<bool> clientGone{false};
    TestServer server([&](Channel& c) {
        ReadRequest(c);
        requestSeen = true;
        // Holds the response back; the read ends when the client hangs up.
        c.ReadSome();
        clientGone = true;
    });
    inet.Execute(Url(server), "POST", "abc", "Content-Length: 3\r\n");
    Pump([&] { return requestSeen.load(); }, "request at the server");
    inet.Cancel();
    EXPECT_FALSE(inet.StillExecuting());
    server.Wait();
    EXPECT_TRUE(clientGone);
    // Several turns of the loop give a state event left over from the cancelled request the chance
    // to arrive.
    for (int i = 0; i < 10; ++i) forms::DoEvents();
    EXPECT_TRUE(events.states.empty());

    // "reset": Cancel, then RequestTimeout = 0; the control is usable again.
    inet.SetRequestTimeout(0);
    // A TestServer takes one connection, so the second request needs a new one.
    TestServer next([&](Channel& c) {
        ReadRequest(c);
        c.Write(Response("200 OK", "again"));
    });
    inet.Execute(Url(next), "GET");
    Pump([&] { return !events.states.empty(); }, "state 12 after a cancel");
    EXPECT_EQ(inet.GetChunk(100), "again");
}

TEST_F(InetTest, RequestTimeoutRunsOnTheLoopClock) {
    std::atomic<bool> requestSeen{false};
    TestServer server([&](Channel& c) {
        ReadRequest(c);
        requestSeen = true;
        c.ReadSome();
    });
    inet.SetRequestTimeout(5);
    inet.Execute(Url(server), "GET");
    Pump([&] { return requestSeen.load(); }, "request at the server");
    // The timeout is set in seconds and the loop runs in milliseconds: 5 s is 4999 with nothing
    // raised, then 1 more. The request has to be at the server first, so that the transfer is
    // known to be waiting for a response.
    forms::ThreadQueue::Current().RunFor(4999);
    EXPECT_TRUE(events.states.empty());
    EXPECT_TRUE(inet.StillExecuting());
    forms::ThreadQueue::Current().RunFor(1);
    Pump([&] { return !events.states.empty(); }, "state 11");
    EXPECT_EQ(events.states, (std::vector<int>{icError}));
    EXPECT_EQ(inet.ResponseCode(), 35761);
    EXPECT_FALSE(inet.StillExecuting());
    server.Wait();
}

TEST_F(InetTest, HttpsTrustsOnlyTheRootsTrustStore) {
    TestPki pki = TestPki::Make(TrustStorePath());
    struct Row {
        const char* id;
        testing::TestCertificate TestPki::*cert;
        const char* host;
        int state;
    } rows[] = {
        {"good", &TestPki::good, "localhost", icResponseCompleted},
        {"good-by-ip", &TestPki::good, "127.0.0.1", icResponseCompleted},
        {"untrusted-root", &TestPki::untrusted, "localhost", icError},
        {"expired", &TestPki::expired, "localhost", icError},
        {"wrong-host", &TestPki::wrongHost, "localhost", icError},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // The rows share the control, so the states of the row before must go, or the pump would
        // return at once.
        events.states.clear();
        TestServer server([&](Channel& c) {
            ReadRequest(c);
            c.Write(Response("200 OK", "secret"));
        }, pki.*(row.cert));
        inet.Execute(Url(server, "https", row.host), "GET");
        Pump([&] { return !events.states.empty(); }, "state 11 or 12");
        EXPECT_EQ(events.states, (std::vector<int>{row.state}));
        if (row.state == icResponseCompleted) {
            EXPECT_EQ(inet.GetChunk(100), "secret");
        } else {
            // The three certificate failures give the same code; the response text is printed if
            // the check fails.
            EXPECT_EQ(inet.ResponseCode(), 35755) << inet.ResponseInfo();
        }
        server.Wait();
    }
}

TEST_F(InetTest, ConnectionRefusedGivesStateEleven) {
    const std::uint16_t port = testing::RefusedPort();
    inet.Execute("http://127.0.0.1:" + std::to_string(port) + "/", "GET");
    Pump([&] { return !events.states.empty(); }, "state 11");
    EXPECT_EQ(events.states, (std::vector<int>{icError}));
    EXPECT_EQ(inet.ResponseCode(), 35754);
    // A refused connection is reported later through a state event, whereas a scheme the control
    // does not handle raises an error from Execute itself.
    EXPECT_EQ(Error([&] { inet.Execute("ftp://127.0.0.1/", "GET"); }), 35752);
}

TEST_F(InetTest, BindsByNameAndRaisesThroughItsConnectionPoint) {
    using V = vb::Variant;
    // Without the fixture's recorder, the events reach the test through the connection point
    // alone.
    inet.SetEvents(nullptr);
    com::WithEvents sink;
    std::vector<std::string> seen;
    sink.On("StateChanged", [&](std::span<V> a) {
        // Asks for 3 of the 6 body bytes from inside the event, so the handler logs "12 abc".
        std::vector<V> chunk{V(3), V(0)};
        seen.push_back(std::to_string(a[0].GetInteger()) + " " +
                       vb::CallByName(vb::ObjectRef(control), "GetChunk", vb::InvokeKind::Method, chunk).GetString());
    });
    sink.Set(control);
    TestServer server([&](Channel& c) {
        ReadRequest(c);
        c.Write(Response("200 OK", "abcdef"));
    });
    std::vector<V> timeout{V(0)};
    vb::CallByName(vb::ObjectRef(control), "RequestTimeout", vb::InvokeKind::PropertyPut, timeout);
    std::vector<V> execute{V(Url(server)), V("POST"), V("x"), V("Content-Length: 1\r\n")};
    // The lower-case name again binds without regard to case.
    vb::CallByName(vb::ObjectRef(control), "execute", vb::InvokeKind::Method, execute);
    std::vector<V> none;
    EXPECT_TRUE(vb::CBool(vb::CallByName(vb::ObjectRef(control), "StillExecuting", vb::InvokeKind::PropertyGet, none)));
    Pump([&] { return !seen.empty(); }, "StateChanged");
    EXPECT_EQ(seen, (std::vector<std::string>{"12 abc"}));
    EXPECT_EQ(vb::CallByName(vb::ObjectRef(control), "ResponseCode", vb::InvokeKind::PropertyGet, none).GetLong(), 200);
    // Read directly from the control, to show that the value put by name arrived there.
    EXPECT_EQ(inet.RequestTimeout(), 0);
    server.Wait();
}

} // namespace
} // namespace vx::net
