// MSCommTest.cpp - the serial control over a pseudo-terminal pair, driven on
// the UI loop as the VB code drives it.
#include "platform/serial/MSComm.h"

#include "platform/files/testing/FreshRootTest.h"
#include "platform/forms/MessageQueue.h"
#include "platform/kernel/testing/ChildProcess.h"
#include "platform/serial/CommApi.h"
#include "platform/serial/testing/PtyPort.h"
#include "platform/vb/VbError.h"

#include <gtest/gtest.h>

#include <functional>

namespace vx::serial {
namespace {

using files::testing::FreshRootTest;
using kernel::testing::ChildChannel;
using kernel::testing::ChildProcess;
using testing::PtyPort;

// Drives an MSComm control against the far end of a pseudo-terminal that stands in for serial port
// 3. The fixture creates the terminal in SetUp, and Opened() gives a test a control already open
// on it at 9600,n,8,1; the table tests and the lock test build their own local controls instead.
// Bytes and line settings are checked from the peer's side through pty_, errors through RaisedBy,
// which turns a thrown VbError into its number. Incoming bytes are counted only after the thread's
// message queue has been pumped.
class MSCommTest : public FreshRootTest {
protected:
    void SetUp() override {
        FreshRootTest::SetUp();
        // The 3 has to agree with SetCommPort(3) and "COM3" in the tests below.
        pty_ = std::make_unique<PtyPort>(3);
    }
    void TearDown() override {
        // Teardown reverses SetUp: the control goes while its terminal still exists, and the root
        // goes last.
        comm_.reset();
        pty_.reset();
        FreshRootTest::TearDown();
    }
    // The fixture owns the control, so the reference holds until TearDown or the next call, which
    // replaces it.
    MSComm& Opened() {
        comm_ = std::make_unique<MSComm>();
        // The port number is set before opening, since changing it on an open port raises 8005
        // (see the error table).
        comm_->SetCommPort(3);
        comm_->SetSettings("9600,n,8,1");
        comm_->SetPortOpen(true);
        return *comm_;
    }
    std::unique_ptr<PtyPort> pty_;
    std::unique_ptr<MSComm> comm_;
};

// The error number `call` raised, 0 when it raised none.
int RaisedBy(const std::function<void()>& call) {
    // Only VbError becomes a number; any other exception passes through and fails the test.
    try {
        call();
    } catch (const vb::VbError& error) {
        return error.Number();
    }
    return 0;
}

TEST_F(MSCommTest, OutputAndInputReachThePeerByteForByte) {
    MSComm& comm = Opened();
    // The trailing zero byte shows that the output is not cut at a NUL.
    comm.Output(std::vector<std::uint8_t>{27, 64, 0});
    // The length 3 is explicit because a plain literal would end at its NUL and compare as two
    // characters.
    EXPECT_EQ(pty_->ReadExactly(3), std::string("\x1b@\0", 3));
    // An empty remainder shows that nothing was added after the three bytes, such as a line
    // ending.
    EXPECT_EQ(pty_->ReadPending(), "");
    comm.Output("AB");
    EXPECT_EQ(pty_->ReadExactly(2), "AB");
    EXPECT_EQ(pty_->ReadPending(), "");

    // What the peer sends is buffered from the UI loop.
    pty_->Write("xyz");
    forms::ThreadQueue::Current().PumpUntil([&] { return comm.InBufferCount() == 3; }, "three bytes from the peer");
    EXPECT_EQ(comm.Input(), "xyz");
    // Input() took all three bytes, so the count falls back to zero.
    EXPECT_EQ(comm.InBufferCount(), 0);

    // Every byte value crosses unchanged, both ways.
    std::string all;
    // The range includes NUL and the XON and XOFF characters (17 and 19), which a line set up for
    // text or software flow control would swallow or act on.
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    comm.Output(all);
    EXPECT_EQ(pty_->ReadExactly(256), all);
    pty_->Write(all);
    std::string back;
    // The bytes may arrive in several pieces, so the condition itself drains the control and
    // appends to `back`. Testing for at least 256 lets a surplus end the wait and then fail the
    // comparison.
    forms::ThreadQueue::Current().PumpUntil(
        [&] {
            back += comm.Input();
            return back.size() >= 256;
        },
        "every byte value from the peer");
    EXPECT_EQ(back, all);
    comm.SetPortOpen(false);
    EXPECT_FALSE(comm.PortOpen());
}

TEST_F(MSCommTest, SettingsAndHandshakingReachTheLine) {
    struct Row {
        const char* id;
        const char* settings;
        std::int32_t handshaking;
        LineSettings expected;
    };
    // One `xon` flag sets both directions, as a handshaking mode switches them together.
    auto line = [](std::uint32_t baud, int data, Parity parity, int stop, bool xon, bool rts) {
        LineSettings s;
        s.baud = baud;
        s.dataBits = data;
        s.parity = parity;
        s.stopBits = stop;
        s.xonXoffInput = s.xonXoffOutput = xon;
        s.ctsFlow = rts;
        return s;
    };
    // The parity letter is accepted in either case: "E" in the second row and "o" in the fourth.
    const Row rows[] = {
        {"9600-8n1-none", "9600,n,8,1", MSComm::comNone, line(9600, 8, Parity::None, 1, false, false)},
        {"19200-7e1-xon", "19200,E,7,1", MSComm::comXOnXoff, line(19200, 7, Parity::Even, 1, true, false)},
        {"115200-8n2-rts", "115200,n,8,2", MSComm::comRTS, line(115200, 8, Parity::None, 2, false, true)},
        {"2400-7o1-both", "2400,o,7,1", MSComm::comRTSXOnXOff, line(2400, 7, Parity::Odd, 1, true, true)},
        {"14400-8m1", "14400,m,8,1", MSComm::comNone, line(14400, 8, Parity::Mark, 1, false, false)},
        {"256000-8s1", "256000,s,8,1", MSComm::comNone, line(256000, 8, Parity::Space, 1, false, false)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // A new control for each row keeps one row's settings and handshaking out of the next.
        MSComm comm;
        comm.SetCommPort(3);
        comm.SetSettings(row.settings);
        comm.SetHandshaking(row.handshaking);
        comm.SetPortOpen(true);
        // A pseudo-terminal keeps speed, stop bits and flow control; it
        // forgets data size and parity, which the device API's tests read back.
        const LineSettings got = pty_->Line();
        EXPECT_EQ(got.baud, row.expected.baud);
        EXPECT_EQ(got.stopBits, row.expected.stopBits);
        EXPECT_EQ(got.xonXoffOutput, row.expected.xonXoffOutput);
        EXPECT_EQ(got.ctsFlow, row.expected.ctsFlow);
        // The text comes back as it was given, so "19200,E,7,1" keeps its capital letter.
        EXPECT_EQ(comm.Settings(), row.settings);
    }
}

TEST_F(MSCommTest, ErrorsAreTheControlsOwn) {
    struct Row {
        const char* id;
        std::function<void(MSComm&)> call;
        // Tells both whether the port is opened before the call and whether it must be open
        // afterwards.
        bool open;
        int error;
    };
    // An expected error of 0 means that the call succeeds quietly, as closing a closed port does.
    const Row rows[] = {
        {"open-while-open", [](MSComm& c) { c.SetPortOpen(true); }, true, 8005},
        {"commport-change-while-open", [](MSComm& c) { c.SetCommPort(4); }, true, 8005},
        {"output-while-closed", [](MSComm& c) { c.Output("x"); }, false, 8018},
        {"input-while-closed", [](MSComm& c) { c.Input(); }, false, 8018},
        {"count-while-closed", [](MSComm& c) { c.InBufferCount(); }, false, 8018},
        {"settings-fast", [](MSComm& c) { c.SetSettings("fast"); }, false, 380},
        {"settings-bad-parity", [](MSComm& c) { c.SetSettings("9600,x,8,1"); }, false, 380},
        {"settings-bad-rate", [](MSComm& c) { c.SetSettings("9601,n,8,1"); }, true, 380},
        {"handshaking-4", [](MSComm& c) { c.SetHandshaking(4); }, false, 380},
        {"port-17",
         [](MSComm& c) {
             // The row passes whichever of the two calls raises the error.
             c.SetCommPort(17);
             c.SetPortOpen(true);
         },
         false, 8002},
        {"port-without-device",
         [](MSComm& c) {
             // The fixture provides a terminal for port 3 alone, so port 5 has no device.
             c.SetCommPort(5);
             c.SetPortOpen(true);
         },
         false, 8002},
        {"close-while-closed", [](MSComm& c) { c.SetPortOpen(false); }, false, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        MSComm comm;
        comm.SetCommPort(3);
        if (row.open) comm.SetPortOpen(true);
        EXPECT_EQ(RaisedBy([&] { row.call(comm); }), row.error);
        // A failed change leaves the open port as it was.
        EXPECT_EQ(comm.PortOpen(), row.open);
        // No row sets valid settings first, so "9600,n,8,1" is the control's default, and it must
        // survive the rejected "9601,n,8,1".
        if (row.open) {
            EXPECT_EQ(comm.CommPort(), 3);
            EXPECT_EQ(comm.Settings(), "9600,n,8,1");
        }
    }
}

TEST_F(MSCommTest, PortHeldByAnotherProcessCannotBeOpened) {
    ChildProcess holder([](ChildChannel& channel) {
        // The share mode 0 asks for exclusive use of the port.
        HANDLE port = CreateFile("COM3", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        channel.Send(port == kernel::INVALID_HANDLE_VALUE ? 'n' : 'y');
        // Waiting here keeps the handle open until the parent kills the process.
        channel.Receive();
        return 0;
    });
    // Without this wait the parent could try the port before the child holds it.
    ASSERT_EQ(holder.Receive("the port held"), 'y');
    MSComm comm;
    comm.SetCommPort(3);
    EXPECT_EQ(RaisedBy([&] { comm.SetPortOpen(true); }), 8005);
    // Killing the child ends it without a CloseHandle call, so the port must be released by the
    // death of the process.
    holder.Kill();
    EXPECT_EQ(RaisedBy([&] { comm.SetPortOpen(true); }), 0); // the holder's lock died with it
}

} // namespace
} // namespace vx::serial
