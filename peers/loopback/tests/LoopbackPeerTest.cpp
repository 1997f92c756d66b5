// The scripted loopback peer over a real client socket: messages recorded,
// the first answer at once and the others one per SendNext, a close from the
// peer's side, and a second connection.
#include "peers/loopback/LoopbackPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

namespace vx::peers {
namespace {

int Connect(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    return fd;
}

std::string Read(int fd) {
    char buf[256];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

TEST(LoopbackPeerTest, AnswersOneMessageAtATime) {
    LoopbackPeer peer;
    peer.SetReplies([](const std::string& message) {
        return message == "REQ" ? std::vector<std::string>{"first", "", "second"} : std::vector<std::string>{};
    });
    const int fd = Connect(peer.Port());
    ASSERT_TRUE(peer.WaitForConnections(1));
    ASSERT_EQ(::send(fd, "REQ", 3, 0), 3);
    EXPECT_EQ(Read(fd), "first");
    EXPECT_EQ(peer.Queued(), 1u);
    EXPECT_TRUE(peer.SendNext());
    EXPECT_EQ(Read(fd), "second");
    EXPECT_FALSE(peer.SendNext());
    ASSERT_EQ(::send(fd, "other", 5, 0), 5);
    ASSERT_TRUE(peer.WaitForReceived(2));
    EXPECT_EQ(peer.Received(), (std::vector<std::string>{"REQ", "other"}));
    EXPECT_TRUE(peer.Send("plain"));
    EXPECT_EQ(Read(fd), "plain");
    EXPECT_EQ(peer.Sent(), (std::vector<std::string>{"first", "second", "plain"}));

    peer.CloseConnection();
    EXPECT_EQ(Read(fd), "") << "the till sees the peer close";
    ASSERT_TRUE(peer.WaitFor([&] { return peer.Ended() == 1; }));
    EXPECT_FALSE(peer.Send("nobody"));
    ::close(fd);

    const int again = Connect(peer.Port());
    ASSERT_TRUE(peer.WaitForConnections(2));
    EXPECT_TRUE(peer.Send("welcome back"));
    EXPECT_EQ(Read(again), "welcome back");
    ::close(again);
}

} // namespace
} // namespace vx::peers

namespace vx::peers {
namespace {

TEST(LoopbackPeerTest, ARecordScriptAnswersByKind) {
    LoopbackPeer peer;
    peer.SetScript({";4111=2812?", {{"0,0,progress", "0,1,final"}, {"6,1,second"}}, {"0,1,confirmed"}});
    const int fd = Connect(peer.Port());
    struct Row {
        const char* sent;
        const char* answer;   // "" none
    } rows[] = {
        {"9,", ";4111=2812?"}, {"T,555,01,", "0,0,progress"}, {"D,555,01,", "6,1,second"},
        {"1,A1,0007,.00", "0,1,confirmed"}, {"T,555,01,", ""},
    };
    std::size_t count = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sent);
        ASSERT_GT(::send(fd, row.sent, std::strlen(row.sent), 0), 0);
        ASSERT_TRUE(peer.WaitForReceived(++count));
        if (*row.answer) {
            EXPECT_EQ(Read(fd), row.answer);
        }
    }
    ASSERT_GT(::send(fd, "CANCELBILL", 10, 0), 0);
    ASSERT_TRUE(peer.WaitForReceived(++count));
    EXPECT_EQ(MessagesOfKind(peer.Received(), {"1,", "2,"}), (std::vector<std::string>{"1,A1,0007,.00"}));
    EXPECT_EQ(MessagesOfKind(peer.Received(), {"CANCELBILL"}).size(), 1u);
    EXPECT_EQ(peer.Sent().size(), 4u);
    ::close(fd);
}

// An event that comes after the waiter looked and before it sleeps again is
// seen, not waited out to the bound: here the event and its notification
// come inside the look itself, which then still answers "not yet".
TEST(LoopbackPeerTest, AWaitSeesAnEventThatCameBetweenItsLookAndItsSleep) {
    std::mutex mutex;
    std::condition_variable changed;
    bool happened = false;
    int looks = 0;
    const auto look = [&] {
        std::lock_guard lock(mutex);
        return happened;
    };
    const auto done = [&] {
        const bool seen = look();
        if (++looks == 1) {
            std::thread peer([&] {
                std::lock_guard lock(mutex);
                happened = true;
                changed.notify_all();
            });
            peer.join();
        }
        return seen;
    };
    // Waited out to its bound, the wait would answer after 40 s.
    auto waited = std::async(std::launch::async, [&] {
        return WaitOnPeerEvents(mutex, changed, done, std::chrono::seconds(40));
    });
    ASSERT_EQ(waited.wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "the event that came between the look and the sleep was not seen";
    EXPECT_TRUE(waited.get());
    EXPECT_EQ(looks, 2);
}

// What the peer wrote is taken once the program at the other end has read
// all of it, not when its system has it.
TEST(LoopbackPeerTest, AnAnswerIsTakenOnceTheOtherEndHasReadIt) {
    LoopbackPeer peer;
    EXPECT_TRUE(peer.Taken()) << "no connection: nothing waits";
    const int fd = Connect(peer.Port());
    ASSERT_TRUE(peer.WaitForConnections(1));
    EXPECT_TRUE(peer.Taken()) << "nothing written yet";
    ASSERT_TRUE(peer.Send("first"));
    ASSERT_TRUE(peer.Send("second"));
    EXPECT_FALSE(peer.Taken()) << "the client has read nothing";
    char part[3];
    ASSERT_EQ(::recv(fd, part, sizeof part, MSG_WAITALL), 3);
    EXPECT_FALSE(peer.Taken()) << "read in part";
    char rest[16];
    ASSERT_EQ(::recv(fd, rest, 8, MSG_WAITALL), 8);
    // Read in full: the client's system acknowledges it on its own time.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!peer.Taken() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(peer.Taken());
    ::close(fd);
}

} // namespace
} // namespace vx::peers
