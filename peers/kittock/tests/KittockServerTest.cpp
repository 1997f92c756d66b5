// KittockServerTest.cpp - the simulated provider host over its real socket:
// the port it takes, its answer to each kind of arrival and its scripted
// replies, read by a plain client on loopback.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "peers/kittock/KittockServer.h"

namespace vx::peers::kittock {
namespace {

// A blocking loopback client; reads wait at most 30 s.
class Client {
public:
    // Connects in the constructor and keeps the outcome instead of throwing, so each test asserts
    // Connected() before it writes.
    explicit Client(int port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~Client() { ::close(fd_); }
    bool Connected() const { return connected_; }
    // MSG_NOSIGNAL makes a send to a server that has already closed fail with an error; without it
    // SIGPIPE would end the whole test program.
    void Write(const std::string& bytes) { ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // One read: what one write of the server gave ("" at the end).
    std::string Read() {
        pollfd p{fd_, POLLIN, 0};
        // A time-out gives a text of its own, so a server that stays silent cannot pass for one
        // that closed, which reads as "".
        if (::poll(&p, 1, 30000) <= 0) return "<nothing>";
        char buffer[4096];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
    }

private:
    int fd_;
    bool connected_ = false;
};

// Written out in full rather than taken from Result::Approval().Line(), so a field that moves or
// goes missing in Line() shows up as a difference.
const std::string kApproved = "6,1,,,4111111111111111,1228,,,20240501140309,M1,T1,VISA,0,0042,A7Q,,Auth Code: A7Q";
const std::string kRequest = "T,777,05, 8,,4111111111111111,,1228,,,7.25,5.00,,,,,,,,,,,\r\n";

TEST(KittockServerTest, ListensOnAPortAChannelCanNameAndTakesTheNextWhenItIsTaken) {
    KittockServer first(Options{});
    first.Start();
    Options next;
    // The second server is told to begin at the very port the first still holds, so it can only
    // start by moving on to a later one.
    next.firstPort = first.Port();
    KittockServer second(next);
    second.Start();
    EXPECT_LE(first.Port(), 32767);
    // The port after it may be another test's by now: the second takes the
    // first free one after the taken port, still one a channel can name.
    EXPECT_GT(second.Port(), first.Port());
    EXPECT_LE(second.Port(), 32767);
}

// Each row has a server and a client of its own, scripted before Start, so no reply setting or
// arrival carries over from the row before. The confirm and abort rows expect the scripted
// approval again with two fields changed: the code becomes 1 or 7, and the closing text
// "Confirmed" or "Reversal Accepted".
TEST(KittockServerTest, AnswersEachArrivalAsTheScriptSays) {
    struct Row {
        const char* id;
        Reply reply;
        std::string arrival;
        std::string answer;
    } rows[] = {
        {"guid-reopen", Reply::Result, "GUID={A1B2}", "GUID,1,OK\r\n"},
        {"guid-check", Reply::Result, "GUID,{A1B2}", "GUID,1,OK\r\n"},
        {"result", Reply::Result, kRequest, kApproved + "\r\n"},
        {"invoice", Reply::Result, kRequest + "I,1\r\nL,2\r\n", kApproved + "\r\n"},
        {"no-line-end", Reply::NoLineEnd, kRequest, kApproved},
        {"two-in-one", Reply::TwoInOne, kRequest,
         "5,1,,,4111111111111111,1228,,,20240501140309,M1,T1,VISA,0,0042,A7Q,,Declined\r\n" + kApproved + "\r\n"},
        {"garbage", Reply::Garbage, kRequest, "\x01\x02garbage\xff\r\n"},
        {"one-field", Reply::OneField, kRequest, "6\r\n"},
        {"confirm", Reply::Result, "1,A7Q,0042,",
         "1,1,,,4111111111111111,1228,,,20240501140309,M1,T1,VISA,0,0042,A7Q,,Confirmed\r\n"},
        {"abort", Reply::Result, "2,A7Q,0042,3.50",
         "7,1,,,4111111111111111,1228,,,20240501140309,M1,T1,VISA,0,0042,A7Q,,Reversal Accepted\r\n"},
        {"close", Reply::Close, kRequest, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        KittockServer server(Options{});
        server.SetResult(Result::Approval());
        server.SetReply(row.reply);
        server.Start();
        Client client(server.Port());
        ASSERT_TRUE(client.Connected());
        client.Write(row.arrival);
        // Read blocks until the server has answered or closed, so it has to come before the look
        // at Arrivals: by then the server has read the request. In the two-in-one row both records
        // must come out of this single read.
        EXPECT_EQ(client.Read(), row.answer);
        EXPECT_EQ(server.Arrivals(), std::vector<std::string>{row.arrival});
    }
}

TEST(KittockServerTest, SilentServerKeepsArrivalsAndSendsOnlyWhatTheTestPushes) {
    KittockServer server(Options{});
    server.SetReply(Reply::Silent);
    server.Start();
    Client client(server.Port());
    ASSERT_TRUE(client.Connected());
    client.Write("GUID={A1B2}");
    client.Write(kRequest);
    // TCP keeps no boundary between the two writes, so the server may read them as one arrival or
    // as two. Joining the arrivals and comparing the whole text holds either way, where a wait for
    // two arrivals could time out.
    ASSERT_TRUE(server.WaitFor([&] {
        std::string all;
        for (const auto& a : server.Arrivals()) all += a;
        return all == "GUID={A1B2}" + kRequest;
    }));
    EXPECT_EQ(server.Writes(), 0u);
    server.Send("100,0,,,,,,,,,,,,,,,Dialling\r\n");
    EXPECT_EQ(client.Read(), "100,0,,,,,,,,,,,,,,,Dialling\r\n");
    server.Send("CLK,1,20240501140309\r\n");
    EXPECT_EQ(client.Read(), "CLK,1,20240501140309\r\n");
    server.CloseConnection();
    // An empty read here means the end of the stream, as a time-out would give "<nothing>".
    EXPECT_EQ(client.Read(), "");
}

TEST(KittockServerTest, HostThatAnswersNoFinalsStillAnswersTheRequest) {
    KittockServer server(Options{});
    server.SetResult(Result::Approval());
    server.SetAnswerFinals(false);
    server.Start();
    Client client(server.Port());
    ASSERT_TRUE(client.Connected());
    client.Write(kRequest);
    EXPECT_EQ(client.Read(), kApproved + "\r\n");
    client.Write("2,A7Q,0042,");
    // The client read the first answer before it sent the reversal, so the two cannot merge into
    // one arrival and a count of 2 is reliable.
    ASSERT_TRUE(server.WaitForArrivals(2));
    EXPECT_EQ(server.Writes(), 1u) << "the reversal is not answered";
    server.Send("7,1,,,,,,,,,,,,,,,Reversed\r\n");
    EXPECT_EQ(client.Read(), "7,1,,,,,,,,,,,,,,,Reversed\r\n");
}

} // namespace
} // namespace vx::peers::kittock
