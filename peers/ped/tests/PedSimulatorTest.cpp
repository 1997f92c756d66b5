// PedSimulatorTest.cpp - the simulated PIN entry device over its loopback
// socket: each answer kind for the status request, no answer to anything
// else.
#include "peers/ped/PedSimulator.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

namespace vx::peers {
namespace {

using namespace std::chrono_literals;

// A plain TCP client of the device.
class Till {
public:
    explicit Till(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(port);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~Till() { ::close(fd_); }
    bool Connected() const { return connected_; }
    void Send(const std::string& text) { ASSERT_EQ(::send(fd_, text.data(), text.size(), 0), (ssize_t)text.size()); }
    // Everything that arrives until `bytes` are in or 5 s pass (a bound
    // for a broken device, never reached by a working one).
    std::string Receive(std::size_t bytes) {
        std::string got;
        while (got.size() < bytes) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0) break;
            char buf[256];
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) break;
            got.append(buf, static_cast<std::size_t>(n));
        }
        return got;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

int Commas(const std::string& s) {
    int n = 0;
    for (char c : s) n += c == ',';
    return n;
}

TEST(PedSimulatorTest, StatusRequestGetsTheAnswerTheTestAsksFor) {
    struct Row {
        const char* id;
        PedAnswer answer;
        std::string expected;
    } rows[] = {
        {"connected", {PedAnswer::Kind::Fields, "Connected"}, ""},
        {"empty-18th", {PedAnswer::Kind::Fields, ""}, ""},
        {"no-commas", {PedAnswer::Kind::NoCommas, ""}, "READY OK"},
        {"five", {PedAnswer::Kind::FiveChars, ""}, "READY"},
    };
    PedSimulator device;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        device.SetAnswer(row.answer);
        Till till(device.Port());
        ASSERT_TRUE(till.Connected());
        till.Send("REQINFO,5\r\n");
        const std::string text = row.answer.Text();
        const std::string got = till.Receive(text.size());
        EXPECT_EQ(got, text);
        if (row.answer.kind == PedAnswer::Kind::Fields) {
            EXPECT_EQ(Commas(got), 17);
            EXPECT_EQ(got.substr(got.rfind(',') + 1), row.answer.field18);
        } else {
            EXPECT_EQ(got, row.expected);
        }
    }
    EXPECT_EQ(device.Connections(), 4u);
}

TEST(PedSimulatorTest, SilentDeviceAndOtherRequestsSendNothing) {
    PedSimulator device({PedAnswer::Kind::Silent, ""});
    Till till(device.Port());
    ASSERT_TRUE(till.Connected());
    till.Send("REQINFO,5\r\nREQINFO,");
    till.Send("6\r\n");
    ASSERT_TRUE(device.WaitForRequests(2, 5s));
    EXPECT_EQ(device.Requests(), (std::vector<std::string>{"REQINFO,5", "REQINFO,6"}));
    // The device answers the next request, so nothing is in flight from the
    // silent ones before it.
    device.SetAnswer({PedAnswer::Kind::FiveChars, ""});
    till.Send("REQINFO,5\r\n");
    EXPECT_EQ(till.Receive(5), "READY");
}

TEST(PedSimulatorTest, TwoPieceAnswerSendsTheSecondOnlyWhenReleased) {
    PedAnswer answer{PedAnswer::Kind::TwoPieces, "PED Connected"};
    answer.field19 = "0";
    PedSimulator device(answer);
    Till till(device.Port());
    ASSERT_TRUE(till.Connected());
    till.Send("REQINFO,5\r\n");
    EXPECT_EQ(till.Receive(4), "OK12");
    device.ReleaseSecondPiece();
    const std::string second = till.Receive(answer.Text().size());
    EXPECT_EQ(second, answer.Text());
    EXPECT_EQ(Commas(second), 18) << "19 fields";
}

} // namespace
} // namespace vx::peers
