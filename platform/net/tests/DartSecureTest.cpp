// DartSecureTest.cpp - the TLS client control against a loopback TLS server
// with certificates made by the test, on the UI loop in virtual time.
#include "platform/net/DartSecure.h"

#include "platform/com/WithEvents.h"
#include "platform/forms/Clock.h"
#include "platform/forms/MessageQueue.h"
#include "platform/net/TrustStore.h"
#include "platform/net/testing/TestPki.h"
#include "platform/net/testing/ControlTest.h"
#include "platform/net/testing/TestServer.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vx::net {
namespace {

using testing::Channel;
using testing::TestCertificate;
using testing::TestPki;
using testing::TestServer;

// Checks how a TLS client control judges a server's certificate, lets a handler overrule the
// verdict, moves data and reports failures. The tests start a TestServer with a chosen
// certificate, connect the control to it and pump the UI loop until the expected events are
// logged. Recorder writes events as text lines in order and can change the verdict or call back
// into the control from inside Authenticate. The server scripts run on another thread, so what
// they store is read after the server's Wait.
struct Recorder : DartSecureEvents {
    std::vector<std::string> log;
    std::optional<bool> setValid;   // what the handler writes back, if anything
    std::function<void()> onAuthenticate;
    // The incoming valid is logged before setValid replaces it, so the log holds the control's own
    // verdict and the later state shows the handler's effect. The hook runs in between, while the
    // control is still inside its handshake step.
    void Authenticate(bool trusted, bool date, bool signature, bool& valid) override {
        log.push_back(std::string("Authenticate ") + (trusted ? "T" : "F") + "/" + (date ? "T" : "F") + "/" +
                      (signature ? "T" : "F") + " valid " + (valid ? "T" : "F"));
        if (onAuthenticate) onAuthenticate();
        if (setValid) valid = *setValid;
    }
    void Error(std::int32_t number, const std::string& description) override {
        log.push_back("Error " + std::to_string(number) + " " + description);
    }
    void Receive() override { log.push_back("Receive"); }
};

class DartSecureTest : public testing::ControlTest<DartSecure, Recorder> {
public:
    void SetUp() override {
        ControlTest::SetUp();
        // The test's certificates are made anew for each test, with the path of the trust store
        // passed in.
        pki = TestPki::Make(TrustStorePath());
    }
    bool ErrorSeen() const {
        for (const auto& line : events.log) {
            // rfind with position 0 matches at the start of the line only, so this is a prefix
            // test.
            if (line.rfind("Error", 0) == 0) return true;
        }
        return false;
    }

    TestPki pki;
    DartSecure& tls = *control;
};

TEST_F(DartSecureTest, VerdictsTable) {
    // 24 * 60 hours is 60 days ahead, a time at which the good certificate counts as out of date.
    const auto later = [] { return forms::clock::WallNow() + std::chrono::hours(24 * 60); };
    struct Row {
        const char* id;
        // A pointer to member names the certificate without needing the fixture's pki here; it is
        // resolved with pki.*(row.cert) when the server starts.
        TestCertificate TestPki::*cert;
        std::optional<bool> handlerSets;
        bool checkLater;
        // The letters are trusted root, date and signature, followed by the overall verdict. A
        // wrong host leaves all three at T and shows in the verdict alone: "T/T/T valid F". For
        // "handler-accepts-expired" the log has "T/F/T valid F", then the handler writes true and
        // the connection succeeds.
        const char* authenticate;
        bool succeeds;
    } rows[] = {
        {"good", &TestPki::good, std::nullopt, false, "Authenticate T/T/T valid T", true},
        {"expired", &TestPki::expired, std::nullopt, false, "Authenticate T/F/T valid F", false},
        {"untrusted-root", &TestPki::untrusted, std::nullopt, false, "Authenticate F/T/T valid F", false},
        {"bad-signature", &TestPki::badSignature, std::nullopt, false, "Authenticate T/T/F valid F", false},
        {"wrong-host", &TestPki::wrongHost, std::nullopt, false, "Authenticate T/T/T valid F", false},
        {"good-by-a-later-clock", &TestPki::good, std::nullopt, true, "Authenticate T/F/T valid F", false},
        {"handler-refuses-good", &TestPki::good, false, false, "Authenticate T/T/T valid T", false},
        {"handler-accepts-expired", &TestPki::expired, true, false, "Authenticate T/F/T valid F", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // One control serves all rows, so the log, the handler's answer and the check time are set
        // afresh; otherwise the later clock would carry over into the handler rows.
        events.log.clear();
        events.setValid = row.handlerSets;
        if (row.checkLater) {
            tls.SetCheckTime(later);
        } else {
            tls.SetCheckTime(nullptr);
        }
        // Declared before the server, so it outlives the thread that writes to it.
        std::string received;
        TestServer server([&](Channel& c) { received = c.ReadToEnd(); }, pki.*(row.cert));

        tls.Connect("localhost", server.Port(), 0, 0);
        EXPECT_EQ(tls.State(), dsConnecting);
        // Check_GUID sends right after Connect, while the handshake runs.
        tls.Send("Check_GUID", 0, true);
        // The count runs on over the rows, so success is a rise above this value. It is taken
        // before the loop is pumped again.
        const auto before = tls.HandshakeCount();
        Pump([&] { return tls.HandshakeCount() > before || ErrorSeen(); }, "handshake outcome");
        ASSERT_FALSE(events.log.empty());
        EXPECT_EQ(events.log.front(), row.authenticate);
        if (row.succeeds) {
            EXPECT_EQ(events.log.size(), 1u);
            EXPECT_EQ(tls.State(), dsConnected);
            // Closing ends the script's ReadToEnd, so Wait can return; after that received is
            // complete and may be read here.
            tls.Close();
            EXPECT_TRUE(server.Wait().handshakeOk);
            EXPECT_EQ(received, "Check_GUID");
        } else {
            ASSERT_EQ(events.log.size(), 2u);
            EXPECT_EQ(events.log[1], "Error 10053 Certificate rejected");
            EXPECT_EQ(tls.State(), dsClosed);
            // A failed handshake makes the server return before the script runs, so an empty
            // received shows that the queued text did not reach the peer.
            EXPECT_FALSE(server.Wait().handshakeOk);
            EXPECT_EQ(received, "");
        }
    }
}

TEST_F(DartSecureTest, ReceiveAnnouncesDataAndPeerCloseIsQuiet) {
    TestServer server([](Channel& c) {
        c.Write("hello \x80\xFF");
        // The script waits for "ack" to keep the connection open until the client has read the
        // greeting. When it returns, the server closes, which must bring no Error event.
        c.ReadUntil("ack");
    }, pki.good);
    tls.Connect("127.0.0.1", server.Port(), 0, 0);
    Pump([&] { return !events.log.empty() && events.log.back() == "Receive"; }, "Receive event");
    EXPECT_EQ(tls.Receive(), "hello \x80\xFF");
    // The first call drained the buffer, so a second one gives an empty string rather than
    // waiting.
    EXPECT_EQ(tls.Receive(), "");
    tls.Send("ack", 0, true);
    Pump([&] { return tls.State() == dsClosed; }, "peer close");
    EXPECT_TRUE(server.Wait().handshakeOk);
    EXPECT_EQ(events.log, (std::vector<std::string>{"Authenticate T/T/T valid T", "Receive"}));
}

TEST_F(DartSecureTest, FailuresTable) {
    std::optional<TestServer> plain;  // a clear-text peer that answers a handshake with garbage
    struct Row {
        const char* id;
        std::function<void(DartSecure&)> run;
        const char* error;
    } rows[] = {
        {"send-while-closed", [](DartSecure& t) { t.Send("x", 0, true); }, "Error 10057 Socket is not connected"},
        {"refused", [](DartSecure& t) {
             t.Connect("127.0.0.1", testing::RefusedPort(), 0, 0);
         }, "Error 10061 Connection is forcefully rejected"},
        {"garbage-instead-of-a-handshake", [&plain](DartSecure& t) {
             // The server is kept in plain, outside this lambda: a local one would join its thread
             // on return, before the loop had been pumped. emplace builds it in place, as
             // TestServer cannot be copied.
             plain.emplace([](Channel& c) {
                 c.Write("HTTP/1.0 400 Bad Request\r\n\r\n");
                 c.ReadToEnd();
             });
             t.Connect("127.0.0.1", plain->Port(), 0, 0);
         }, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        events.log.clear();
        row.run(tls);
        Pump([&] { return ErrorSeen(); }, "Error event");
        if (row.error) {
            EXPECT_EQ(events.log.back(), row.error);
        } else {
            // A null error in the row means that just the start of the text is fixed, so the
            // prefix is compared and the last record is checked as well.
            EXPECT_EQ(events.log.back().rfind("Error 10053 TLS handshake failed", 0), 0u) << events.log.back();
            ASSERT_FALSE(tls.Records().empty());
            EXPECT_EQ(tls.Records().back().kind, NetRecord::Kind::Error);
        }
        EXPECT_EQ(tls.State(), dsClosed);
    }
}

TEST_F(DartSecureTest, CloseInsideAuthenticateEndsTheHandshakeQuietly) {
    TestServer server([](Channel& c) { c.ReadToEnd(); }, pki.good);
    events.onAuthenticate = [&] { tls.Close(); };
    tls.Connect("localhost", server.Port(), 0, 0);
    Pump([&] { return !events.log.empty(); }, "Authenticate");
    // One more turn of the loop gives a late Error event the chance to show up before the log is
    // compared.
    forms::DoEvents();
    EXPECT_EQ(tls.State(), dsClosed);
    EXPECT_EQ(events.log, (std::vector<std::string>{"Authenticate T/T/T valid T"}));
    server.Wait();
}

TEST_F(DartSecureTest, ValidWrittenBackThroughTheConnectionPointDecides) {
    using V = vb::Variant;
    // Detaches the fixture's recorder, so the sink's handlers alone answer the events.
    tls.SetEvents(nullptr);
    com::WithEvents sink;
    std::vector<std::string> seen;
    bool accept = false;
    sink.On("Authenticate", [&](std::span<V> a) {
        seen.push_back(std::string("Authenticate ") + (vb::CBool(a[0]) ? "T" : "F") + (vb::CBool(a[1]) ? "T" : "F") +
                       (vb::CBool(a[2]) ? "T" : "F") + (vb::CBool(a[3]) ? " valid" : " invalid"));
        // Assigning to a[3] is how the handler returns its decision. accept is captured by
        // reference, so each row sets it before connecting.
        a[3] = V(accept);
    });
    sink.On("Error", [&](std::span<V> a) { seen.push_back("Error " + std::to_string(a[0].GetLong())); });
    // The data is fetched by name from inside the event. The lower-case "receive" shows that the
    // name is found whatever its case.
    sink.On("Receive", [&](std::span<V>) {
        std::vector<V> none;
        seen.push_back("Receive " + vb::CallByName(vb::ObjectRef(control), "receive", vb::InvokeKind::Method, none).GetString());
    });
    sink.Set(control);

    struct Row {
        const char* id;
        bool accept;
        std::vector<std::string> expected;
    } rows[] = {
        {"handler-refuses", false, {"Authenticate TTT valid", "Error 10053"}},
        {"handler-accepts", true, {"Authenticate TTT valid", "Receive hi"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        seen.clear();
        accept = row.accept;
        TestServer server([](Channel& c) {
            c.Write("hi");
            c.ReadToEnd();
        }, pki.good);
        std::vector<V> connect{V("localhost"), V(static_cast<int>(server.Port())), V(0), V(0)};
        vb::CallByName(vb::ObjectRef(control), "Connect", vb::InvokeKind::Method, connect);
        Pump([&] { return seen.size() == 2; }, "two events");
        EXPECT_EQ(seen, row.expected);
        std::vector<V> none;
        // In the accepted row the server is still in ReadToEnd, so the control has to close before
        // Wait can return.
        vb::CallByName(vb::ObjectRef(control), "Close", vb::InvokeKind::Method, none);
        server.Wait();
    }
}

} // namespace
} // namespace vx::net
