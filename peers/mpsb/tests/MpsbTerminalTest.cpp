// MpsbTerminalTest.cpp - the simulated MPSB terminal over a real client
// socket: a request taken whole by its quiet time, and each scripted reply.
#include "peers/mpsb/MpsbTerminal.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace vx::peers::mpsb {
namespace {

// A port goes in as a host-order number and is swapped for the socket address. The connect check
// is EXPECT, not ASSERT, because ASSERT only works in functions returning void. The caller owns
// the descriptor and closes it.
int Connect(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    return fd;
}

// What is readable now: the text, "" for a closed connection, "(nothing)"
// while the connection is open and quiet.
std::string ReadNow(int fd) {
    // MSG_DONTWAIT makes an empty but open connection return -1 at once, so a caller must first
    // wait until the reply is due.
    char buf[256];
    const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) return std::string(buf, static_cast<std::size_t>(n));
    return n == 0 ? std::string() : std::string("(nothing)");
}

// Two sends of 12 and 8 bytes must come back as one 20-byte request, since a stream keeps no
// message borders.
TEST(MpsbTerminalTest, RequestInPiecesIsOneRequest) {
    MpsbTerminal terminal;
    terminal.SetScript({Reply::Answer("A")});
    const int fd = Connect(terminal.Port());
    ASSERT_EQ(::send(fd, "BRANDEL-POS;", 12, 0), 12);
    ASSERT_EQ(::send(fd, "0200;100", 8, 0), 8);
    ASSERT_TRUE(terminal.WaitForRequests(1));
    EXPECT_EQ(terminal.Requests(), std::vector<std::string>{"BRANDEL-POS;0200;100"});
    ::close(fd);
}

TEST(MpsbTerminalTest, EachReplyAsScripted) {
    struct Row {
        const char* id;
        Reply reply;
        std::string first;   // what the till reads after the request
        std::string second;  // and after that
    };
    // At end of stream every further read gives "" again, hence the two empty texts for the close
    // without data.
    const Row rows[] = {
        {"answer", Reply::Answer("HDR;0210"), "HDR;0210", "(nothing)"},
        {"answer then close", Reply::AnswerThenClose("HDR;0210"), "HDR;0210", ""},
        {"close without data", Reply::CloseWithoutData(), "", ""},
        {"silent", Reply::Silent(), "(nothing)", "(nothing)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // A fresh terminal per row starts the request count at zero, so waiting for 1 means this
        // row's request.
        MpsbTerminal terminal;
        terminal.SetScript({row.reply});
        const int fd = Connect(terminal.Port());
        ASSERT_EQ(::send(fd, "BRANDEL-POS;0500;191", 20, 0), 20);
        ASSERT_TRUE(terminal.WaitForRequests(1));
        // ReadNow does not wait, so both checks need the reply, and the hang-up if scripted, in
        // place when WaitForRequests returns.
        EXPECT_EQ(ReadNow(fd), row.first);
        EXPECT_EQ(ReadNow(fd), row.second);
        ::close(fd);
    }
}

TEST(MpsbTerminalTest, LaterRequestsGetTheLastReply) {
    MpsbTerminal terminal;
    terminal.SetScript({Reply::Answer("one"), Reply::AnswerThenClose("two")});
    for (const char* expected : {"one", "two", "two"}) {
        // The count runs 0, 1, 2 over the passes, so each waits for its own request; the third
        // finds the script used up and gets "two" again.
        const std::size_t before = terminal.Requests().size();
        const int fd = Connect(terminal.Port());
        ASSERT_EQ(::send(fd, "R", 1, 0), 1);
        ASSERT_TRUE(terminal.WaitForRequests(before + 1));
        EXPECT_EQ(ReadNow(fd), expected);
        ::close(fd);
    }
    EXPECT_EQ(terminal.Connections(), 3u);
}

} // namespace
} // namespace vx::peers::mpsb
