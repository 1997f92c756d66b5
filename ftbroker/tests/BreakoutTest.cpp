// BreakoutTest.cpp - the breakout virtual port over the serial driver, on a
// pseudo-terminal pair linked as COM3 of the test's root.
#include "ftbroker/tests/BreakoutDevice.h"

#include "utility/LookupAccessors.h"
#include "utility/tests/LogTest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vx::ftbroker {
namespace {

// The reader tag "reader" on COM3, named by this_reader.service_config_tag.
class BreakoutTest : public utility::testing::LogTest {
protected:
    void SetUp() override {
        LogTest::SetUp();
        device_ = std::make_unique<testing::BreakoutDevice>();
        ASSERT_EQ(Start({{"logging.show_level_4", 1}, {"logging.show_debugging", 1}}, testing::BreakoutDevice::Keys()),
                  0u);
        // Borrowed from device_, and valid only until Stop destroys the pseudo-terminal.
        pty_ = &device_->Pty();
        device_->Start();
    }

    void TearDown() override {
        device_->Stop();
        LogTest::TearDown();
    }

    // Counts the port blocks taken from the driver's pool, whereas Open counts those that hold a
    // device.
    int InUse() { return device_->InUse(); }
    int Open() { return device_->InUse(296); }

    bool Reported(const std::string& text) { return ErrSoFar().find(text) != std::string::npos; }

    std::unique_ptr<testing::BreakoutDevice> device_;
    serial::testing::PtyPort* pty_ = nullptr;
};

TEST_F(BreakoutTest, TheCombinedCallNeedsAnOpenPort) {
    char buffer[8];
    // The 77 is a marker: the call returns 0 without an open port, so only the unchanged count
    // shows that it did nothing.
    ULONG received = 77;
    EXPECT_EQ(breakout_virtual_port("x", 1, buffer, sizeof buffer, &received, 100), 0u);
    EXPECT_EQ(received, 77u);
    EXPECT_EQ(InUse(), 0);
    EXPECT_EQ(pty_->ReadPending(), "");
    EXPECT_EQ(breakout_virtual_close(0, 0), 0u); // on a free port
}

TEST_F(BreakoutTest, TransmitMakesThePortReadyAndItStaysOpenUntilClosed) {
    ASSERT_EQ(breakout_virtual_transmit("ping", 4), 0u);
    EXPECT_EQ(pty_->ReadExactly(4), "ping");
    EXPECT_EQ(InUse(), 1);
    EXPECT_EQ(Open(), 1);
    EXPECT_EQ(breakout_virtual_open(0, 0), 0u); // changes nothing
    EXPECT_EQ(InUse(), 1);

    pty_->Write("ans");
    char buffer[3];
    // The buffer is exactly as long as the waiting answer, so the receive is complete at once and
    // does not run into its 30 second limit.
    ULONG received = 0;
    ASSERT_EQ(breakout_virtual_port("q", 1, buffer, sizeof buffer, &received, 30000), 0u);
    EXPECT_EQ(pty_->ReadExactly(1), "q");
    EXPECT_EQ(std::string(buffer, received), "ans");

    pty_->Write("more");
    char more[4];
    ASSERT_EQ(breakout_virtual_receive(more, sizeof more, &received, 30000), 0u);
    EXPECT_EQ(std::string(more, received), "more");

    EXPECT_EQ(breakout_virtual_close(0, 0), 0u);
    EXPECT_EQ(InUse(), 0);
    EXPECT_EQ(breakout_virtual_close(0, 0), 0u);
}

TEST_F(BreakoutTest, AReceiveTimeOutResetsThePortOutsideTheCombinedCall) {
    char buffer[8];
    ULONG received = 0;
    ASSERT_EQ(breakout_virtual_open(0, 0), 0u);
    // The device sends nothing and reader.return_any_length is 0, so the receive gives up after
    // 200 ms. The transmit came first, which is why the device still hears "q".
    EXPECT_EQ(breakout_virtual_port("q", 1, buffer, sizeof buffer, &received, 200), 30006u);
    EXPECT_TRUE(Reported("port_receive failed ")) << ErrSoFar();
    EXPECT_EQ(pty_->ReadExactly(1), "q");
    EXPECT_EQ(Open(), 1); // left open

    // The same time-out in the plain receive also gives the block back to the pool, unlike in the
    // combined call above.
    EXPECT_EQ(breakout_virtual_receive(buffer, sizeof buffer, &received, 200), 30006u);
    EXPECT_EQ(InUse(), 0); // closed and released
    ASSERT_EQ(breakout_virtual_transmit("again", 5), 0u); // and made ready anew
    EXPECT_EQ(pty_->ReadExactly(5), "again");
}

TEST_F(BreakoutTest, AFailedOpenIsLoggedAndLeavesThePortFree) {
    // The pseudo-terminal is linked as COM3 only, so the open finds no device under COM8; the
    // block taken for the attempt must be free again afterwards.
    lookup_tagged_set_string("reader", "name", "COM8");
    EXPECT_EQ(breakout_virtual_open(0, 0), 30001u);
    EXPECT_TRUE(Reported("port_open failed ")) << ErrSoFar();
    EXPECT_EQ(InUse(), 0);
}

// Threads driving the port at once share one port. The threads end only
// when all have sent: a thread's end closes the ports it acquired.
TEST_F(BreakoutTest, ThreadsAtOnceShareOnePort) {
    constexpr int kThreads = 4, kSends = 5;
    std::latch sent(kThreads);
    std::vector<std::thread> threads;
    // Starts at 1, so a thread that never stores its result counts as failed.
    std::vector<APIRET> results(kThreads, 1);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            APIRET rc = 0;
            for (int i = 0; i < kSends && rc == 0; ++i) rc = breakout_virtual_transmit("ab", 2);
            results[t] = rc;
            // Checked before the latch, while no thread can have ended and closed the port; a port
            // for each thread would show as more than 1.
            EXPECT_EQ(InUse(), 1);
            sent.arrive_and_wait();
        });
    }
    // Reads all 2 * 4 * 5 = 40 bytes.
    const std::string heard = pty_->ReadExactly(2 * kThreads * kSends);
    for (auto& thread : threads) thread.join();
    for (const APIRET rc : results) EXPECT_EQ(rc, 0u);
    // Each send must arrive whole: two sends mixed on the line could give "aabb", which differs
    // from "abab".
    std::string expected;
    for (int i = 0; i < kThreads * kSends; ++i) expected += "ab";
    EXPECT_EQ(heard, expected);
}

} // namespace
} // namespace vx::ftbroker
