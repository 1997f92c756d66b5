// ChannelTest.cpp - the SSL and Socket channels through their dispatch
// interfaces, over loopback to the simulated host (TLS with the test
// authority's certificates, or plain TCP): connecting, the GUID handshake
// and its wait, reply dispatch to events, the account refresh, certificates
// and the failure entries.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "peers/kittock/KittockServer.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/Clock.h"
#include "platform/forms/MessageQueue.h"
#include "platform/forms/ScriptOperator.h"
#include "platform/net/NetRecord.h"
#include "platform/net/TrustStore.h"
#include "platform/net/testing/TestPki.h"
#include "sendrix/tests/WireFixture.h"

namespace vx::sendrix::testing {
namespace {

using com::Call;
using com::Get;
using com::Let;
using peers::kittock::KittockServer;
using peers::kittock::Options;
using peers::kittock::Reply;
using Events = std::vector<std::string>;

// GetGUID has to answer this value, and a reopened SSL connection sends it behind "GUID=" before
// any other text.
constexpr const char* kGuid = "{7D1C0A52-0F3B-4E8D-A6B1-2C9E4F60A7B3}";
// The leading 6 and the 1 after it make the channels raise TransactionRecived for this record. It
// has no line end of its own; rows that need one add it.
const std::string kApproved = "6,1,,,4111111111111111,1228,,,20240501140309,M1,T1,VISA,0,0042,A7Q,,Auth Code: A7Q";

// Setting the certificate and key is what makes the host speak TLS; StartHost passes untouched
// Options for plain TCP.
Options Tls(const net::testing::TestCertificate& certificate) {
    Options options;
    options.certPem = certificate.certPem;
    options.keyPem = certificate.keyPem;
    return options;
}

// A loopback port a channel can name that refuses connections: bound while
// the test lives, never listening, so no other test can take it meanwhile.
class RefusingPort {
public:
    RefusingPort() {
        // The search starts at a port taken from the process id, for example 22345 for process
        // 12345, so test processes running side by side mostly begin apart. It stops at 32767
        // because Port() is a signed 16-bit value. If no port can be bound, port_ stays 0, which
        // is why the tests assert that the port is above 0 before using it.
        for (int port = 20000 + static_cast<int>(::getpid() % 10000); port <= 32767 && fd_ < 0; ++port) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<std::uint16_t>(port));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            // The socket is bound but listen is never called, so TCP answers a connect to this
            // port with a refusal.
            if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                fd_ = fd;
                port_ = static_cast<std::int16_t>(port);
            } else {
                ::close(fd);
            }
        }
    }
    ~RefusingPort() {
        if (fd_ >= 0) ::close(fd_);
    }
    std::int16_t Port() const { return port_; }

private:
    int fd_ = -1;
    std::int16_t port_ = 0;
};

// Each test gets its own certificates, and starts a host and a channel only if it needs them.
// Tests that loop over rows replace host, channel and recorder for every row and must let go of
// them in the order TearDown uses.
class ChannelTest : public WireTest {
protected:
    void SetUp() override {
        WireTest::SetUp();
        pki = net::testing::TestPki::Make(net::TrustStorePath());
    }
    // The recorder goes before the channel it listens to, and the channel before the host, so that
    // stopping the host cannot raise events into a recorder that is gone. The host may be null, as
    // some tests start none.
    void TearDown() override {
        recorder.reset();
        channel = vb::ObjectRef();
        if (server) server->Stop();
        WireTest::TearDown();
    }

    // Starts the host (TLS with `certificate`, or plain TCP with null).
    void StartHost(const net::testing::TestCertificate* certificate, Reply reply = Reply::Result) {
        // A second call destroys the previous host, so a looping test drops its channel and stops
        // the old host first. The reply mode is set before Start so that it already holds for the
        // first connection.
        server = std::make_unique<KittockServer>(certificate ? Tls(*certificate) : Options{});
        server->SetReply(reply);
        server->Start();
    }
    // An SSL channel connected to the host, its events recorded.
    void ConnectSsl() {
        channel = Create("SSL");
        // The recorder is attached before Connect so that a failure during the handshake is
        // recorded too.
        recorder = std::make_unique<EventRecorder>(channel);
        EXPECT_EQ(vb::CLng(Call(channel, "Connect", "127.0.0.1", Port())), 0);
        // State 1 means the attempt is still running. The wait ends when it leaves 1 in either
        // direction, to 2 when connected or to 0 when refused, so the certificate test can use
        // this helper as well. A test that needs the connection up has to check for 2 itself.
        PumpUntil([&] { return State() != 1; }, "the TLS connection");
    }
    void ConnectSocket() {
        // The channel comes back already connected, so events raised while it connected are not in
        // the recorder.
        channel = ConnectedSocket(server->Port());
        recorder = std::make_unique<EventRecorder>(channel);
    }
    // Connect is given a signed 16-bit port, so a host port above 32767 would come out negative
    // here: 40000 would become -25536.
    std::int16_t Port() const { return static_cast<std::int16_t>(server->Port()); }
    std::int32_t State() { return vb::CLng(Get(channel, "State")); }
    void SendString(const std::string& text) {
        // The text is passed by reference, so it needs a variable that lives until the call
        // returns.
        vb::Variant value(text);
        Call(channel, "SendString", vb::Variant::ByRef(value));
    }
    // The host sends `message` as one write; the loop then serves what the
    // channel received, until it raised or recorded something or a DoEvents
    // loop has idled a few times.
    void Push(const std::string& message) {
        // The three counts are taken before the send; taken later, they could already include what
        // this message causes, and the loop below would wait for something more.
        const std::size_t writes = server->Writes();
        const std::size_t events = recorder->seen.size();
        const std::size_t entries = Entries(channel).size();
        server->Send(message);
        // A failed assertion here leaves only Push, and the calling test carries on with its own
        // checks.
        ASSERT_TRUE(server->WaitForWrites(writes + 1));
        // The loop stops at the first new event or error entry. A message that causes neither,
        // such as an unknown record, uses up all 3000 turns, so the bound is what lets Push return
        // for it.
        for (int i = 0; i < 3000 && recorder->seen.size() == events && Entries(channel).size() == entries; ++i)
            forms::DoEvents();
    }
    void WaitForEvents(std::size_t count) {
        PumpUntil([&] { return recorder->seen.size() >= count; }, "the channel's events");
    }

    net::testing::TestPki pki;
    std::unique_ptr<KittockServer> server;
    vb::ObjectRef channel;
    std::unique_ptr<EventRecorder> recorder;
};

// Connect answers 3 without an address, 2 in test mode, 0 when an attempt has started and 1 when
// one is already under way. Only the missing address leaves an error entry.
TEST_F(ChannelTest, SslConnectAnswersByTheAddressTheModeAndTheControlState) {
    StartHost(&pki.good);
    channel = Create("SSL");
    EXPECT_EQ(vb::CLng(Call(channel, "Connect", "", Port())), 3);
    EXPECT_EQ(Entries(channel), Events{",No IP Address Passed: Cannot Connect"});
    Call(Get(channel, "Errors").GetObject(), "Reset");
    Let(channel, "TestMode", true);
    EXPECT_EQ(vb::CLng(Call(channel, "Connect", "127.0.0.1", Port())), 2);
    Let(channel, "TestMode", false);
    EXPECT_EQ(vb::CLng(Call(channel, "Connect", "127.0.0.1", Port())), 0);
    // The second call follows at once, before the test serves the loop, so the first attempt is
    // still pending and the answer is 1.
    EXPECT_EQ(vb::CLng(Call(channel, "Connect", "127.0.0.1", Port())), 1);
    PumpUntil([&] { return State() == 2; }, "the TLS connection");
    EXPECT_EQ(Entries(channel), Events{});
    EXPECT_EQ(vb::CStr(Call(channel, "GetGUID")), kGuid);
}

TEST_F(ChannelTest, SendStringReopensAClosedConnectionWithTheGuidFirst) {
    StartHost(&pki.good);
    ConnectSsl();
    ASSERT_EQ(State(), 2);
    server->CloseConnection();
    // The channel learns of the close through the message loop. Without this wait SendString could
    // still take the old connection for an open one.
    PumpUntil([&] { return State() == 0; }, "the host's close");
    SendString("CLK,1\r\n");
    ASSERT_TRUE(server->WaitForArrivals(2));
    EXPECT_EQ(server->Arrivals(), (Events{std::string("GUID=") + kGuid, "CLK,1\r\n"}));
    EXPECT_EQ(server->Connections(), 2u);
    // The host's answer to the GUID is raised as an event even though SendString itself is waiting
    // for it.
    EXPECT_EQ(recorder->seen, Events{"GUIDCheckRecived:GUID,1,OK\r\n"});
    EXPECT_EQ(Entries(channel), Events{});
}

TEST_F(ChannelTest, ASilentHostReceivesTheTextAfterThirtySeconds) {
    StartHost(&pki.good, Reply::Silent);
    ConnectSsl();
    // Closing first forces SendString to reopen the connection, and so to send the GUID and wait
    // for its answer.
    Call(channel, "Disconnect");
    const std::int64_t start = forms::clock::NowMs();
    // The host is silent once the connection is up again.
    Script({forms::step::Call("the TLS handshake", [&] { PumpUntil([&] { return State() == 2; }, "the handshake"); }),
            forms::step::Wait(30000)});
    SendString("CLK,1\r\n");
    EXPECT_GE(forms::clock::NowMs() - start, 30000);
    ASSERT_TRUE(server->WaitForArrivals(2));
    EXPECT_EQ(server->Arrivals(), (Events{std::string("GUID=") + kGuid, "CLK,1\r\n"}));
    // Running out of time on the GUID's answer is not an error: the text is sent and no entry is
    // recorded.
    EXPECT_EQ(Entries(channel), Events{});
}

TEST_F(ChannelTest, AConnectionThatNeverComesUpSendsNothing) {
    channel = Create("SSL");
    recorder = std::make_unique<EventRecorder>(channel);
    // The port stays reserved to the end of the test, so a further attempt made by SendString is
    // refused as well.
    const RefusingPort refusing;
    const std::int16_t refused = refusing.Port();
    ASSERT_GT(refused, 0);
    Call(channel, "Connect", "127.0.0.1", refused);
    PumpUntil([&] { return !recorder->seen.empty(); }, "the refusal");
    Script({forms::step::Wait(30000)});
    SendString("CLK,1\r\n");
    const auto entries = Entries(channel);
    ASSERT_FALSE(entries.empty());
    // GetError counts from 1, so the number of entries is the index of the last one. That last
    // entry must be the failed send, while entries[0] below is the refusal that came first.
    EXPECT_EQ(vb::CStr(Call(Get(channel, "Errors").GetObject(), "GetError", static_cast<std::int32_t>(entries.size()))),
              "Not Connected At This Time, Cannot Send information Down Socket To Server...");
    // rfind with position 0 looks only at the start of the text, so this is a prefix test; the
    // description after the number is left open.
    EXPECT_EQ(entries[0].rfind(",10061:", 0), 0u) << entries[0];
    EXPECT_EQ(recorder->seen[0].rfind("SSLError:10061:", 0), 0u) << recorder->seen[0];
}

// Each row has its own host and channel, and the expected events show what stays in the receive
// buffer. The SSL channel also accepts a lower-case guid and an upper-case ACCOUNT, while the
// Socket channel drops both without an event. Of two results arriving in one write only the last
// is raised.
TEST_F(ChannelTest, RepliesAreDispatchedToTheirEvents) {
    // A 0 in the second field marks progress. The record is raised as a status but stays in the
    // buffer, so the CLK record that follows is reported with this text in front of it.
    const std::string status = "100,0,,,4111111111111111,1228,,,20240501140309,M1,T1,VISA,0,0042,,,Dialling";
    // A 1 in the second field ends the transaction, so one record raises the status event and then
    // the result event, both without the line end.
    const std::string statusFinal = "100,1,,,4111111111111111,1228,,,20240501140309,M1,T1,VISA,0,0042,,,Done";
    const std::string declined = "5,1,,,4111111111111111,1228,,,20240501140309,M1,T1,VISA,0,0042,,,Declined";
    struct Row {
        const char* id;
        bool ssl;
        // Every push is a separate write. Text left over from one push shows up in the event of
        // the next: on the Socket channel the failed "6" is still there when CLK arrives.
        Events pushes;
        Events events;
        Events entries;
    } rows[] = {
        {"guid", true, {"GUID,1,x\r\n"}, {"GUIDCheckRecived:GUID,1,x\r\n"}, {}},
        {"guid-lower-ssl", true, {"guid,1,x\r\n"}, {"GUIDCheckRecived:guid,1,x\r\n"}, {}},
        {"guid-lower-socket", false, {"guid,1,x\r\n", "CLK,1\r\n"}, {"CLKRecived:CLK,1\r\n"}, {}},
        {"status-keeps-buffer", true, {status + "\r\n", "CLK,1\r\n"},
         {"TransactionStatusUpdate:" + status, "CLKRecived:" + status + "\r\nCLK,1\r\n"}, {}},
        {"status-final", true, {statusFinal + "\r\n"},
         {"TransactionStatusUpdate:" + statusFinal, "TransactionRecived:" + statusFinal}, {}},
        {"two-in-one", true, {declined + "\r\n" + kApproved + "\r\n"}, {"TransactionRecived:" + kApproved}, {}},
        {"no-line-end", false, {kApproved}, {"TransactionRecived:" + kApproved}, {}},
        {"records", false, {"SETLIVE,1\r\n", "IINFILES,1,a\r\n", "CLK,1,b\r\n"},
         {"SetLiveRecived:SETLIVE,1\r\n", "IINFilesRecived:IINFILES,1,a\r\n", "CLKRecived:CLK,1,b\r\n"}, {}},
        {"no-name-empties", true, {"XYZ,1\r\n", "CLK,1\r\n"}, {"CLKRecived:CLK,1\r\n"}, {}},
        {"upper-account-ssl", true, {"ACCOUNT,1,a\r\n"}, {"AccountListRecived:ACCOUNT,1,a\r\n"}, {}},
        {"upper-account-socket", false, {"ACCOUNT,1,a\r\n", "CLK,1\r\n"}, {"CLKRecived:CLK,1\r\n"}, {}},
        {"one-field-ssl", true, {"6\r\n"}, {}, {",Error When Reciving SSL Information:Subscript out of range"}},
        {"one-field-socket", false, {"6\r\n", "CLK,1\r\n"}, {"CLKRecived:6\r\nCLK,1\r\n"},
         {",Error Reciving Information From Socket: Subscript out of range"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        if (row.ssl) {
            StartHost(&pki.good, Reply::Silent);
            ConnectSsl();
        } else {
            StartHost(nullptr, Reply::Silent);
            ConnectSocket();
        }
        vb::ObjectRef sale = Sale();
        // A result can only be handled with a transaction object set; without one it becomes a
        // receive failure, as the next test shows.
        com::SetRef(channel, "TransactionObject", sale);
        for (const std::string& message : row.pushes) Push(message);
        EXPECT_EQ(recorder->seen, row.events);
        EXPECT_EQ(Entries(channel), row.entries);
        recorder.reset();
        channel = vb::ObjectRef();
        server->Stop();
    }
}

TEST_F(ChannelTest, AResultWithoutATransactionIsAReceiveFailure) {
    StartHost(&pki.good, Reply::Silent);
    ConnectSsl();
    std::vector<std::string> log;
    // The sink is set after the connection is up and keeps only lines that start with Sendrix, so
    // the single line expected below is the one about the reply.
    net::SetNetLogSink([&](const std::string& line) {
        if (line.rfind("Sendrix", 0) == 0) log.push_back(line);
    });
    Push(kApproved + "\r\n");
    // The sink refers to the local log, so it has to be removed before the test returns.
    net::SetNetLogSink({});
    ASSERT_EQ(log.size(), 1u);
    // The 84 bytes are the 82 characters of kApproved and its line end. The line gives the length
    // and must not show the card number.
    EXPECT_NE(log[0].find("reply of 84 bytes not understood: "), std::string::npos) << log[0];
    EXPECT_EQ(log[0].find("4111"), std::string::npos) << log[0];
    EXPECT_EQ(recorder->seen, Events{});
    const auto entries = Entries(channel);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].rfind(",Error When Reciving SSL Information:", 0), 0u);
}

// A host that never ends its record cannot grow the receive buffer without
// bound: past the longest record the text is dropped and reported as a
// receive failure, and the next record arrives on its own.
TEST_F(ChannelTest, AReplyPastTheLongestRecordIsAReceiveFailureAndIsDropped) {
    StartHost(nullptr, Reply::Silent);
    ConnectSocket();
    com::SetRef(channel, "TransactionObject", Sale());
    // A 0 in the second field keeps the text in the buffer, so the pieces add up. Each is
    // 4+16000+2=16006 bytes: four make 64024, still under the limit of 65536, and the fifth brings
    // 80030 and passes it.
    const std::string piece = "X,0," + std::string(16000, 'a') + "\r\n";
    for (int i = 0; i < 5; ++i) Push(piece);
    Push("CLK,1\r\n");
    PumpUntil([&] { return !recorder->seen.empty(); }, "the CLK record");
    const auto entries = Entries(channel);
    ASSERT_EQ(entries.size(), 1u) << ::testing::PrintToString(entries);
    EXPECT_EQ(entries[0].rfind(",Error Reciving Information From Socket: a reply of ", 0), 0u) << entries[0];
    EXPECT_NE(entries[0].find("passes the longest record of 65536 bytes"), std::string::npos) << entries[0];
    ASSERT_EQ(recorder->seen.size(), 1u);
    const std::string& clk = recorder->seen[0];
    EXPECT_EQ(clk.rfind("CLKRecived:", 0), 0u);
    // TCP may deliver a piece in parts, so the rest of a dropped piece can stand in front of the
    // CLK record. The test therefore checks the limit and the last 7 characters, the length of the
    // CLK record, and not the whole text.
    EXPECT_LE(clk.size(), std::string("CLKRecived:").size() + 65536);
    EXPECT_EQ(clk.substr(clk.size() - 7), "CLK,1\r\n");
}

TEST_F(ChannelTest, AnAccountListRefreshesTheAccountTableOnlyWhenAskedTo) {
    // A line needs nine fields separated by semicolons, and the eight-field row shows a shorter
    // one being skipped while its neighbour is stored. The pound sign is the single byte A3, and
    // it must come back from the table unchanged.
    const std::string main = "Account;1;Main Store;123;Pounds Sterling;\xA3;.;;2\r\n";
    struct Row {
        const char* id;
        bool update;
        std::string list;
        std::vector<std::vector<std::string>> accounts;
    } rows[] = {
        {"two-lines", true, main + "Account;1;Cafe;456;Pounds Sterling;\xA3;.;;2\r\n",
         {{"Main Store", "123", "\xA3", "2"}, {"Cafe", "456", "\xA3", "2"}}},
        {"eight-fields", true, main + "Account;1;Cafe;456;Pounds Sterling;\xA3;.;\r\n",
         {{"Main Store", "123", "\xA3", "2"}}},
        {"setting-off", false, main, {{"Old", "999", "$", "2"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // Every row starts from one known account. It is gone after a refresh, because the list
        // replaces the table, and it is still there when the setting is off.
        Run("EFTInfo", "DELETE FROM TesselAccounts");
        Run("EFTInfo", "INSERT INTO TesselAccounts VALUES ('Old', '999', 'Dollars', '$', '.', '', '2')");
        StartHost(&pki.good, Reply::Silent);
        ConnectSsl();
        Let(channel, "UpdateDatabaseAccounts", row.update);
        Push(row.list);
        // The event carries the whole list whether or not the table is updated.
        EXPECT_EQ(recorder->seen, Events{"AccountListRecived:" + row.list});
        EXPECT_EQ(Rows("EFTInfo", "SELECT * FROM TesselAccounts",
                       {"AccountName", "AccountNumber", "PrecedingCharacters", "DecimalPlaces"}),
                  row.accounts);
        EXPECT_EQ(Entries(channel), Events{});
        recorder.reset();
        channel = vb::ObjectRef();
        server->Stop();
    }
}

TEST_F(ChannelTest, ServerCertificatesAreCheckedWithTheHostName) {
    struct Row {
        const char* id;
        // These point into the fixture's pki, which outlives the loop.
        const net::testing::TestCertificate* certificate;
        bool verdictFails;
    } rows[] = {
        {"expired", &pki.expired, true},
        {"untrusted", &pki.untrusted, true},
        {"bad-signature", &pki.badSignature, true},
        {"other-host", &pki.wrongHost, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        StartHost(row.certificate);
        ConnectSsl();
        // Connect has already answered 0 by now; a bad certificate is reported later, through an
        // event.
        PumpUntil([&] { return !recorder->seen.empty(); }, "the handshake's failure");
        EXPECT_EQ(State(), 0);
        const auto entries = Entries(channel);
        const std::string failed = std::string(",") + "10053" + ":";
        // A failed certificate check leaves its own entry in front of the connection failure. A
        // certificate for another host leaves only the connection failure, yet the connection is
        // refused all the same.
        ASSERT_EQ(entries.size(), row.verdictFails ? 2u : 1u);
        if (row.verdictFails) {
            EXPECT_EQ(entries[0], ",SSL Certificate Invalid");
        }
        EXPECT_EQ(entries.back().rfind(failed, 0), 0u) << entries.back();
        // The event text is the last entry without its leading comma, so an entry starting
        // ",10053:" is raised as "SSLError:10053:" and so on.
        EXPECT_EQ(recorder->seen, Events{"SSLError:" + entries.back().substr(1)});
        // The host counts the failed handshake on its own side, possibly after the channel has
        // reported it, hence the wait.
        EXPECT_TRUE(server->WaitFor([&] { return server->FailedHandshakes() == 1; }));
        EXPECT_EQ(server->Arrivals(), Events{});
        recorder.reset();
        channel = vb::ObjectRef();
        server->Stop();
    }
}

TEST_F(ChannelTest, SocketConnectFailures) {
    channel = Create("Socket");
    recorder = std::make_unique<EventRecorder>(channel);
    // The address given to Connect is not enough: LocalIPAddress has to be set too, or the call
    // only records an entry.
    Call(channel, "Connect", "127.0.0.1", static_cast<std::int16_t>(1));
    EXPECT_EQ(Entries(channel), Events{",Local Or Connect Method IP Address Not Set: Cannot Connect"});
    Call(Get(channel, "Errors").GetObject(), "Reset");
    Let(channel, "LocalIPAddress", "127.0.0.1");
    const RefusingPort refusing;
    const std::int16_t refused = refusing.Port();
    ASSERT_GT(refused, 0);
    Call(channel, "Connect", "127.0.0.1", refused);
    // Nothing serves the loop between Connect and this check, so the Socket channel raises the
    // failure before Connect returns. Unlike the SSL channel it records no entry for a refusal.
    EXPECT_EQ(recorder->seen, Events{"FailedToConnect:Failed To Connect To Server"});
    EXPECT_EQ(Entries(channel), Events{});
}

} // namespace
} // namespace vx::sendrix::testing
