// frmPellam_PEDCheckTest.cpp - the PIN entry device check window, made by
// its ProgID as the start-of-POS hook makes it, against the simulated device
// on loopback: the answer it keeps, the short answers it drops, a device
// that is not running, the hook's verdict with the real window, and how the
// start of the POS waits for a device that is not there.
#include "eft/uk_screen/frmPellam_PEDCheck.h"
#include "eft/uk_screen/clsPellamExch.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "eft/data/modSessionStartup.h"
#include "eft/session/clsStartPOS.h"
#include "eft/session/modSessionHooks.h"
#include "eft/session/tests/HookTest.h"
#include "eft/shared/ProviderPopup.h"
#include "peers/ped/PedSimulator.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/Clock.h"
#include "platform/forms/MessageQueue.h"
#include "platform/forms/Transcript.h"
#include "platform/net/testing/TestServer.h"

namespace vx::eft::testing {
namespace {

using peers::PedAnswer;
using peers::PedSimulator;

// Watches a thread from beside it: the longest time-out of the epoll waits
// the thread is seen asleep in (/proc/self/task/TID/syscall names the call
// a sleeping thread is in, with its arguments), -1 when none was seen.
class EpollWaitWatcher {
public:
    explicit EpollWaitWatcher(long tid) : thread_([this, tid] { Watch(tid); }) {}
    ~EpollWaitWatcher() { Stop(); }
    std::int64_t Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        return longest_;
    }

private:
    void Watch(long tid) {
        const std::string path = "/proc/self/task/" + std::to_string(tid) + "/syscall";
        std::vector<std::string> waits{std::to_string(SYS_epoll_pwait)};
#ifdef SYS_epoll_wait
        waits.push_back(std::to_string(SYS_epoll_wait));
#endif
        while (!stop_) {
            std::ifstream in(path);
            std::string number, fd, events, count, timeout;
            if (in >> number >> fd >> events >> count >> timeout &&
                std::find(waits.begin(), waits.end(), number) != waits.end()) {
                const auto ms = static_cast<std::int32_t>(std::stoull(timeout, nullptr, 16));
                longest_ = std::max<std::int64_t>(longest_, ms);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    std::atomic<bool> stop_{false};
    std::int64_t longest_ = -1;
    std::thread thread_;
};

// A listener on loopback that accepts nobody, its queue filled: a further
// connect to `port` stays in progress.
struct UnacceptingListener {
    UnacceptingListener() {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 0) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            throw std::runtime_error("no listener on loopback");
        }
        port = ntohs(addr.sin_port);
        for (int i = 0; i < 2; ++i) {
            const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            (void)::connect(filler, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
            fillers.push_back(filler);
        }
    }
    ~UnacceptingListener() {
        for (int filler : fillers) ::close(filler);
        ::close(fd);
    }
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    std::uint16_t port = 0;
    std::vector<int> fillers;
};

class frmPellam_PEDCheckTest : public HookTest {
protected:
    void SetUp() override {
        HookTest::SetUp();
        Neighbours({}, {"frmPellam_PEDCheck", "clsPellamExch"});
        Set("ProgramActivate", "12");
        Set("DeviceTimeOut", "");
        gstrPEDResponse.clear();
    }
    void PointAt(std::uint16_t port) {
        Set("PellamForPCIPAddress", "127.0.0.1");
        Set("PellamForPCPortNo", std::to_string(port));
        gLocalSettings.gstrPellamForPCIPAddress = "127.0.0.1";
        gLocalSettings.gstrPellamForPCPortNo = std::to_string(port);
    }
    // A new check window by ProgID, and its request sent.
    frmPellam_PEDCheck& Send() {
        window_ = com::CreateObject(kPellamPEDCheckProgId);
        com::Call(window_, "SendPEDRq");
        return *dynamic_cast<frmPellam_PEDCheck*>(window_.Get());
    }
    static void PumpUntil(const std::function<bool()>& done, const std::string& what) {
        forms::ThreadQueue& queue = forms::ThreadQueue::Current();
        forms::ThreadQueue::InputHold hold(queue);
        queue.PumpUntil(done, what);
    }

    vb::ObjectRef window_;
};

TEST_F(frmPellam_PEDCheckTest, AnswerInTwoPiecesKeepsOnlyTheLongSecondOneAndCloses) {
    PedAnswer answer{PedAnswer::Kind::TwoPieces, "PED Connected"};
    answer.field19 = "0";
    PedSimulator device(answer);
    PointAt(device.Port());
    frmPellam_PEDCheck& window = Send();
    EXPECT_EQ(window.Caption(), "Form1");
    EXPECT_FALSE(window.Visible());
    PumpUntil([&] { return device.Requests().size() >= 1; }, "the request at the device");
    EXPECT_EQ(device.Requests(), std::vector<std::string>{"REQINFO,5"}) << "sent once, one CR LF";
    PumpUntil([&] { return window.TCPClient->ArrivalCount() >= 1; }, "the first piece");
    EXPECT_EQ(gstrPEDResponse, "") << "four characters are dropped";
    EXPECT_EQ(window.TCPClient->State(), net::sckConnected);
    device.ReleaseSecondPiece();
    PumpUntil([&] { return !gstrPEDResponse.empty(); }, "the second piece");
    EXPECT_EQ(gstrPEDResponse, answer.Text());
    EXPECT_EQ(window.TCPClient->State(), net::sckClosed);
    // The start of the POS reads the answer held from this check.
    window_ = nullptr;
    gflagPEDConnected = false;
    EXPECT_TRUE(Hook(kStartPOSProgId, 7)) << forms::transcript::Text();
    EXPECT_TRUE(gflagPEDConnected);
}

TEST_F(frmPellam_PEDCheckTest, FiveCharacterAnswerIsDroppedAndTheConnectionStays) {
    PedSimulator device({PedAnswer::Kind::FiveChars, ""});
    PointAt(device.Port());
    gstrPEDResponse = "earlier";
    frmPellam_PEDCheck& window = Send();
    PumpUntil([&] { return window.TCPClient->ArrivalCount() >= 1; }, "the device's answer");
    EXPECT_EQ(gstrPEDResponse, "earlier");
    EXPECT_EQ(window.TCPClient->State(), net::sckConnected);
}

TEST_F(frmPellam_PEDCheckTest, DeviceNotRunningEndsTheSendWithoutARequest) {
    PointAt(net::testing::RefusedPort());
    frmPellam_PEDCheck& window = Send();
    EXPECT_TRUE(window.mblnTCPError);
    EXPECT_NE(window.TCPClient->State(), net::sckConnected);
    EXPECT_EQ(gstrPEDResponse, "");
}

TEST_F(frmPellam_PEDCheckTest, ConnectionThatNeverCompletesEndsAtTheDeviceCheckBound) {
    const UnacceptingListener listener;
    PointAt(listener.port);
    gLocalSettings.gstrDeviceTimeOut = "2";
    Script({forms::step::Wait(2000)});
    frmPellam_PEDCheck& window = Send();
    EXPECT_FALSE(window.mblnTCPError);
    EXPECT_NE(window.TCPClient->State(), net::sckConnected) << "returned without a connection";
}

TEST_F(frmPellam_PEDCheckTest, StartOfPosJudgesTheRealWindowsAnswerAndMakesTheRealExchange) {
    struct Row {
        const char* id;
        const char* field18;
        bool connected;
    } const rows[] = {{"connected", "PED Connected", true}, {"disconnected", "PED Disconnected", false}};
    PedSimulator device;
    PointAt(device.Port());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        device.SetAnswer({PedAnswer::Kind::Fields, row.field18});
        gstrPEDResponse.clear();
        EXPECT_TRUE(Hook(kStartPOSProgId, 7)) << forms::transcript::Text();
        EXPECT_EQ(gflagPEDConnected, row.connected);
        EXPECT_TRUE(dynamic_cast<clsPellamExch*>(gobjPellamExch.Get())) << "the start-up makes the real exchange";
    }
}

// The start of the POS with no device to answer (nothing listens on its port,
// or its connection never completes): the check sleeps in one wait until its
// bound ("DeviceTimeOut", 1 s here, on the real clock), never polling, and
// the device counts as not connected.
TEST_F(frmPellam_PEDCheckTest, StartOfPosWithNoDeviceSleepsInOneWaitUntilTheBound) {
    const UnacceptingListener listener;
    struct Row {
        const char* id;
        std::uint16_t port;
    } const rows[] = {{"nobody-listens", net::testing::RefusedPort()}, {"never-accepted", listener.port}};
    Set("DeviceTimeOut", "1");
    forms::clock::SetVirtual(false);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        PointAt(row.port);
        gstrPEDResponse.clear();
        gflagPEDConnected = true;
        const std::int64_t start = forms::clock::NowMs();
        EpollWaitWatcher watcher(::syscall(SYS_gettid));
        EXPECT_TRUE(Hook(kStartPOSProgId, 7)) << forms::transcript::Text();
        const std::int64_t longest = watcher.Stop();
        EXPECT_GE(forms::clock::NowMs() - start, 1000) << "the check ended before its bound";
        EXPECT_FALSE(gflagPEDConnected);
        // Asleep for most of the bound in one wait; a polling loop waits a
        // few milliseconds at a time, or not at all.
        EXPECT_GE(longest, 500) << "the longest wait the check slept in, in ms";
    }
}

} // namespace
} // namespace vx::eft::testing
