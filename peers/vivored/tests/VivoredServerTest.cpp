// The simulated host over its real sockets: when a request is whole, the
// reply's layout, the records, and the scripted behaviours a till meets.
#include "peers/vivored/VivoredServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

namespace vx::peers::vivored {
namespace {

// A client of one exchange: connects, writes what it is given, then reads
// until the host closes or 30 s pass.
struct Client {
    int fd = -1;
    explicit Client(std::uint16_t port) {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~Client() { ::close(fd); }
    void Write(const std::string& bytes) { ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // Returns what came before the close. The marker added on a timeout makes a comparison fail
    // visibly instead of passing a partial reply off as complete.
    std::string ReadToEnd() {
        std::string out;
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 30000) <= 0) return out + "<timeout>";
            char buffer[4096];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) return out;
            out.append(buffer, static_cast<std::size_t>(n));
        }
    }
    bool connected = false;
};

// The head is 28 bytes, which the reply echoes, padded with blanks to 341 and followed by the
// four-digit tag length. "0104A-77" gives "0008" and 353 bytes in all; no tags give "0000" and
// 345.
std::string Transaction(const std::string& tags) {
    std::string r = "PE0113" "1234567800420007000318";
    r.resize(341, ' ');
    char length[8];
    std::snprintf(length, sizeof length, "%04zu", tags.size());
    return r + length + tags;
}

TEST(VivoredServerTest, AnswersAWholeRequestWithItsFixedPartAndTags) {
    VivoredServer server(1);
    Step step;
    step.reply.code = "000";
    step.reply.tags = {{"02", "98765"}, {"05", "GBP"}};
    server.Script('A', {step});
    const std::string request = Transaction("0104A-77");
    Client client(server.Port('A'));
    ASSERT_TRUE(client.connected);
    // The first 200 bytes end before the tag length, so the host must keep reading instead of
    // answering early.
    client.Write(request.substr(0, 200));   // a request in two writes
    client.Write(request.substr(200));
    const std::string reply = client.ReadToEnd();
    // The two tags take 2 + 2 + 5 = 9 and 2 + 2 + 3 = 7 bytes, hence the "0016" expected at byte
    // 170.
    ASSERT_EQ(reply.size(), 174u + 9 + 7);
    EXPECT_EQ(reply.substr(0, 28), request.substr(0, 28));
    EXPECT_EQ(reply.substr(28, 3), "000");
    EXPECT_EQ(reply.substr(111, 16), "0000000000A1B2C3");
    EXPECT_EQ(reply.substr(170, 4), "0016");
    EXPECT_EQ(reply.substr(174), "020598765" "0503GBP");
    const auto arrivals = server.Arrivals();
    ASSERT_EQ(arrivals.size(), 1u);
    EXPECT_EQ(arrivals[0].host, 'A');
    EXPECT_EQ(arrivals[0].bytes, request);
}

TEST(VivoredServerTest, AdministrativeRepliesCarryTheTotalsOfAClose) {
    struct Row {
        const char* id;
        const char* code;
        std::size_t length;
    };
    // Both rows set the totals, so the 11 bytes of "open" show that they are left out for a code
    // other than "030", while "close" adds 84 to reach 95.
    const Row rows[] = {{"open", "000", 11}, {"close", "030", 95}};
    VivoredServer server(1);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        Step step;
        step.reply.code = row.code;
        step.reply.totals = std::string(84, '1');
        server.Script('A', {step});
        Client client(server.Port('A'));
        // 4 + 21 = 25 bytes, the length at which an "AD" request is whole.
        client.Write("AD02" + std::string(21, ' '));
        const std::string reply = client.ReadToEnd();
        ASSERT_EQ(reply.size(), row.length);
        EXPECT_EQ(reply.substr(0, 7), std::string("AD02") + row.code);
    }
}

TEST(VivoredServerTest, ScriptedBehavioursPerExchange) {
    struct Row {
        const char* id;
        Step step;
        std::string reply;   // what the client reads
    };
    const std::string request = Transaction("");
    Step base;
    // The default reply has no tags, so this is the bare 174-byte fixed part.
    const std::string whole = base.reply.Bytes(request);
    Step split = Doing(Behaviour::Split);
    split.cut = 100;
    Step cut = Doing(Behaviour::Short);
    cut.cut = 50;
    Step garbled = Doing(Behaviour::Garbled);
    garbled.raw = "\x01garbage";
    const Row rows[] = {
        {"accept-and-close", Doing(Behaviour::AcceptClose), ""},
        {"two-writes", split, whole},
        {"short", cut, whole.substr(0, 50)},
        {"garbled", garbled, "\x01garbage"},
    };
    // Two hosts, with only B used, so the arrivals also show that requests are recorded under the
    // right letter.
    VivoredServer server(2);
    // The server's count is never reset, so the expected value is a running sum: 0, 174, 224 and
    // then 232 after the four rows.
    std::size_t sent = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        server.Script('B', {row.step});
        Client client(server.Port('B'));
        client.Write(request);
        EXPECT_EQ(client.ReadToEnd(), row.reply);
        // The bytes written are counted, for tests that wait on a part.
        sent += row.reply.size();
        EXPECT_TRUE(server.WaitSent(sent));
        // A bound of zero checks the count at once, proving that not one byte more was written.
        EXPECT_FALSE(server.WaitSent(sent + 1, std::chrono::milliseconds(0)));
    }
    server.Refuse('B');
    EXPECT_FALSE(Client(server.Port('B')).connected);
    server.Reopen('B');
    // This client leaves without sending anything, so it can add an empty arrival but takes no
    // step.
    EXPECT_TRUE(Client(server.Port('B')).connected);
    for (const auto& arrival : server.Arrivals()) EXPECT_EQ(arrival.host, 'B');
}

TEST(VivoredServerTest, HeldAndSilentExchangesWaitForTheTestOrTheClient) {
    VivoredServer server(1);
    // Steps are taken in order: the first connection is held, the second gets silence.
    server.Script('A', {Doing(Behaviour::Held), Doing(Behaviour::Silent)});
    const std::string request = Transaction("");
    {
        Client client(server.Port('A'));
        client.Write(request);
        // Shows that the request was read in full while the reply was still withheld.
        ASSERT_TRUE(server.WaitArrivals(1));
        server.Release();
        EXPECT_EQ(client.ReadToEnd().substr(28, 3), "000");
    }
    {
        Client client(server.Port('A'));
        client.Write(request);
        // Arrivals are counted over the server's whole life, so the second request is awaited as
        // 2.
        ASSERT_TRUE(server.WaitArrivals(2));
        ::shutdown(client.fd, SHUT_WR);   // the client gives up
        // The half-close ends the host's silent wait, and it closes without writing. The client's
        // reading side is still open, so it sees a plain end instead of the timeout marker.
        EXPECT_EQ(client.ReadToEnd(), "");
    }
    // The client may see the close just before the host counts the connection as done, hence a
    // wait and not a direct check.
    EXPECT_TRUE(server.WaitIdle());
}

} // namespace
} // namespace vx::peers::vivored
