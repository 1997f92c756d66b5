// frmPellam_PEDCheckTest.cpp - the PIN entry device check window, made by
// its ProgID as the start-of-POS hook makes it, against the simulated device
// on loopback: the answer it keeps, the short answers it drops, a device
// that is not running, and the hook's verdict with the real window.
#include "eft/uk_screen/frmPellam_PEDCheck.h"
#include "eft/uk_screen/clsPellamExch.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "eft/data/modSessionStartup.h"
#include "eft/session/clsStartPOS.h"
#include "eft/session/modSessionHooks.h"
#include "eft/session/tests/HookTest.h"
#include "eft/shared/ProviderPopup.h"
#include "peers/ped/PedSimulator.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/MessageQueue.h"
#include "platform/forms/Transcript.h"
#include "platform/net/testing/TestServer.h"

namespace vx::eft::testing {
namespace {

using peers::PedAnswer;
using peers::PedSimulator;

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
    // A listener that accepts nobody, its queue filled: a further connect
    // stays in progress.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    std::vector<int> fillers;
    for (int i = 0; i < 2; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        (void)::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        fillers.push_back(fd);
    }
    PointAt(ntohs(addr.sin_port));
    gLocalSettings.gstrDeviceTimeOut = "2";
    Script({forms::step::Wait(2000)});
    frmPellam_PEDCheck& window = Send();
    EXPECT_FALSE(window.mblnTCPError);
    EXPECT_NE(window.TCPClient->State(), net::sckConnected) << "returned without a connection";
    for (int fd : fillers) ::close(fd);
    ::close(listener);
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

} // namespace
} // namespace vx::eft::testing
