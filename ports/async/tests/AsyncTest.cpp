// AsyncTest.cpp - the serial port driver over pseudo-terminal pairs linked as
// COM3 of the test's root: device set-up, congestion (also across
// processes), the receive modes, listening, the modem exchanges against a
// simulated modem, the closing at a thread's end and the generic dispatch.
#include "ports/async/Async.h"

#include "peers/modem/ModemSimulator.h"
#include "platform/kernel/testing/ChildProcess.h"
#include "platform/kernel/testing/ProgramProcess.h"
#include "platform/serial/CommApi.h"
#include "platform/serial/testing/PtyPort.h"
#include "utility/LookupAccessors.h"
#include "utility/Pools.h"
#include "utility/tests/LogTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vx::ports {
namespace {

using kernel::testing::WaitUntil;
using peers::modem::ModemSimulator;
using peers::modem::ModemStep;
using serial::testing::PtyPort;

// Exercises the port driver from outside: a pseudo-terminal pair serves as COM3, and results are
// checked both at the far end of the line and in the raw port blocks. The fixture maps the
// driver's shared pool a second time, so a test can watch a block change while another thread or
// process is still inside an open. Settings come from a compiled listing and are altered between
// calls with the lookup setters. Init has to run before a test touches a port or a block, since it
// starts the driver and makes that mapping.
constexpr ULONG kInstances = 4;
// Must equal the block size the driver uses, because blocks are located by multiplication: handle
// 2 starts at byte 728, and the whole pool takes 4 * 364 = 1456 bytes.
constexpr ULONG kBlock = 364;

// The port tag "line" on COM3 and the modem tag "modem" on the same
// device, compiled into the root; the pool viewed as other processes see it.
class AsyncTest : public utility::testing::LogTest {
protected:
    void SetUp() override {
        LogTest::SetUp();
        pty_ = std::make_unique<PtyPort>(3);
    }

    void TearDown() override {
        // The pointer is still null when Init was not reached or failed early, and then there is
        // no mapping and no mutex handle to give back.
        if (pool_ != nullptr) {
            mem_pool_free(pool_, kInstances * kBlock, mutex_, 0);
            sem_close(mutex_);
        }
        // The driver is cleaned up while the pseudo-terminal still exists, because some tests end
        // with ports not yet released; only then does the device go.
        if (initialised_) general_cleanup_all("async");
        pty_.reset();
        LogTest::TearDown();
    }

    void Init(const std::string& extra = {}) {
        // The settling pause is 1 and not 0, since 0 would select the driver's default of a full
        // second for each close. The text passed in extra goes last, which lets a test add further
        // tags to the same root.
        const std::string listing = "async.max_instances unsigned = " + std::to_string(kInstances) + "\n" +
                                    "async.listen_ms_poll_delay unsigned = 10\n"
                                    "async.receive_ms_timeout unsigned = 5000\n"
                                    "async.open_ms_timeout unsigned = 5000\n"
                                    "async.connect_ms_timeout unsigned = 5000\n"
                                    "async.close_ms_timeout unsigned = 5000\n"
                                    "async.close_ms_settle unsigned = 1\n"
                                    "async.transmit_ms_timeout unsigned = 5000\n"
                                    "exit_order.async byte = 0\n" +
                                    Tag("line", 0) + Tag("modem", 1) +
                                    "modem.modem_guard_ms_time unsigned = 100\n"
                                    "modem.modem_attention_string string length 20 = AT\n"
                                    "modem.modem_setup_string string length 20 = ATE0V1\n"
                                    "modem.modem_confirmation_string string length 20 = OK\n"
                                    "modem.modem_dial_string string length 20 = ATDT5551234\n"
                                    "modem.call_connect_confirm_string lstring length 20 = CONNECT\n"
                                    "modem.call_break_string string length 20 = +++\n"
                                    "modem.modem_disconnect_string string length 20 = NO CARRIER\n"
                                    "modem.call_hangup_string string length 20 = ATH0\n" +
                                    extra;
        ASSERT_EQ(Start({{"logging.show_level_4", 1}}, listing), 0u);
        ASSERT_EQ(async_initialise(""), 0u);
        int created = 0;
        // Mapped after the driver has started, under the same name and size, so this is a second
        // view of the driver's pool and not a separate one.
        ASSERT_EQ(mem_pool_allocate("\\COMMS\\ASYNCP", &pool_, kInstances * kBlock, &mutex_, 0, &created), 0u);
    }

    // Builds the full set of settings for one tag on COM3. Tags made here differ only in name,
    // modem flag and congestion time, so two of them compete for the same device.
    static std::string Tag(const std::string& tag, int modem, ULONG congestionMs = 1000) {
        return tag + ".name string length 10 = COM3\n" + tag + ".baud unsigned = 19200\n" + tag +
               ".data_bits unsigned = 8\n" + tag + ".stop_bits byte = 1\n" + tag + ".parity byte = 0\n" + tag +
               ".flow_control byte = 0\n" + tag + ".handshake byte = 0\n" + tag +
               ".congestion_ms_timeout unsigned = " + std::to_string(congestionMs) + "\n" + tag + ".congestion_limit unsigned = 5\n" + tag +
               ".ownership byte = 0\n" + tag + ".return_any_length byte = 0\n" + tag +
               ".receive_onebyte_ms_timeout unsigned = 250\n" + tag + ".use_buffer_terminator byte = 0\n" + tag +
               ".buffer_terminator byte = 13\n" + tag + ".modem_present byte = " + std::to_string(modem) + "\n" +
               tag + ".monitor_enabled byte = 0\n" + tag + ".monitor_mode byte = 4\n";
    }

    bool Reported(const std::string& text) { return ErrSoFar().find(text) != std::string::npos; }

    // The offset counts bytes, whereas the driver framework's own helper of this name counts
    // 4-byte words. The tests use 0 for the in-use flag, 16 for the open count, 20 for the number
    // of listen children, 24 for a child's owner, 28 for the congestion start, 32 for the child
    // flag and 296 for the device handle.
    std::uint32_t Field(ULONG handle, ULONG offset) {
        std::uint32_t value = 0;
        std::memcpy(&value, static_cast<unsigned char*>(pool_) + handle * kBlock + offset, 4);
        return value;
    }
    // The block keeps the device handle in 32 bits, so it is widened to pointer size before the
    // cast. The result is usable only for a port that this process opened.
    serial::HANDLE Device(ULONG handle) {
        return reinterpret_cast<serial::HANDLE>(std::uintptr_t{Field(handle, 296)});
    }

    ULONG Acquire(const char* tag = "line") {
        // 99 lies outside the valid handles 0 to 3, so an acquire that stores nothing cannot pass
        // for port 0.
        ULONG handle = 99;
        EXPECT_EQ(port_async_acquire(&handle, tag), 0u);
        return handle;
    }

    ULONG Opened(const char* tag = "line") {
        const ULONG handle = Acquire(tag);
        // A non-fatal check, because GoogleTest's ASSERT macros need a function that returns void.
        EXPECT_EQ(port_async_open(handle), 0u);
        return handle;
    }

    std::unique_ptr<PtyPort> pty_;
    void* pool_ = nullptr;
    HMTX mutex_ = nullptr;
};

// One set of port settings and the line state expected from it. The two differ where the driver
// substitutes a value: a rate of 9601 becomes 9600, 4 data bits become 5, 9 become 8, and an
// unknown parity becomes none.
struct LineRow {
    const char* id;
    ULONG baud, dataBits;
    unsigned char stopBits, parity, flow;
    std::uint32_t wantBaud;
    int wantDataBits, wantStopBits;
    std::uint8_t wantParity;
    bool wantXon;
};

TEST_F(AsyncTest, DeviceSetUpFollowsThePortSettings) {
    Init();
    const std::vector<LineRow> rows = {
        {"unlisted rate", 9601, 8, 1, 0, 0, 9600, 8, 1, serial::NOPARITY, false},
        {"listed rate", 19200, 8, 1, 0, 0, 19200, 8, 1, serial::NOPARITY, false},
        {"few data bits", 9600, 4, 1, 0, 0, 9600, 5, 1, serial::NOPARITY, false},
        {"many data bits", 9600, 9, 1, 0, 0, 9600, 8, 1, serial::NOPARITY, false},
        {"seven bits, two stops, even", 57600, 7, 2, 2, 0, 57600, 7, 2, serial::EVENPARITY, false},
        {"odd parity, xon/xoff out", 14400, 6, 1, 1, 1, 14400, 6, 1, serial::ODDPARITY, true},
        {"unknown parity", 2400, 8, 3 /* not 2 */, 7, 0, 2400, 8, 1, serial::NOPARITY, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // The settings are changed before the open, and each row opens a fresh port, so no row
        // depends on a port configured by an earlier one.
        lookup_tagged_set_unsigned("line", "baud", row.baud);
        lookup_tagged_set_unsigned("line", "data_bits", row.dataBits);
        lookup_tagged_set_byte("line", "stop_bits", row.stopBits);
        lookup_tagged_set_byte("line", "parity", row.parity);
        lookup_tagged_set_byte("line", "flow_control", row.flow);
        const ULONG handle = Opened();
        const serial::LineSettings line = pty_->Line();
        EXPECT_EQ(line.baud, row.wantBaud);
        EXPECT_EQ(line.stopBits, row.wantStopBits);
        EXPECT_EQ(line.xonXoffOutput, row.wantXon);
        // Flow control 1 turns on XON/XOFF for output only; the input side has to stay off in
        // every row.
        EXPECT_FALSE(line.xonXoffInput);
        serial::DCB dcb;
        // Data bits and parity are checked in the device control block, read through the driver's
        // own handle, which also proves that the handle in the port block is live.
        ASSERT_EQ(serial::GetCommState(Device(handle), &dcb), kernel::TRUE);
        EXPECT_EQ(dcb.ByteSize, row.wantDataBits);
        EXPECT_EQ(dcb.Parity, row.wantParity);
        EXPECT_EQ(dcb.fBinary, 1u);
        EXPECT_EQ(port_async_close(handle), 0u);
        EXPECT_EQ(Field(handle, 296), 0u);
        EXPECT_EQ(port_async_release(handle), 0u);
    }
}

// A close pauses for the device to settle, as long as the configuration
// says ("async.close_ms_settle"; the tests' listing keeps it at 1 ms).
TEST_F(AsyncTest, ACloseWaitsTheSettlingPauseOfTheConfiguration) {
    Init();
    lookup_set_unsigned("async.close_ms_settle", 300);
    const ULONG handle = Opened();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port_async_close(handle), 0u);
    // Only the lower bound is checked, since a loaded machine may take longer than 300 ms but a
    // correct pause cannot take less.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    EXPECT_EQ(Field(handle, 296), 0u);
    EXPECT_EQ(port_async_release(handle), 0u);
}

TEST_F(AsyncTest, AnOpenOfAMissingDeviceFailsAndLeavesThePortClosed) {
    Init();
    // No pseudo-terminal is linked as COM7, so the open fails with Windows error 2, file not
    // found. This is not congestion, and the code is 30001 without any waiting.
    lookup_tagged_set_string("line", "name", "COM7");
    const ULONG handle = Acquire();
    EXPECT_EQ(port_async_open(handle), 30001u);
    EXPECT_TRUE(Reported("CreateFile failed, error was 2")) << ErrSoFar();
    EXPECT_TRUE(Reported("error on port COM7"));
    EXPECT_EQ(Field(handle, 16), 0u); // open count
    // A start time left behind would make the port look like one that is still waiting for the
    // device.
    EXPECT_EQ(Field(handle, 28), 0u); // congestion start
    EXPECT_EQ(Field(handle, 296), 0u);
}

// The outcome of one open under given limits. With the device held, 1000 ms and a limit of 5 end
// in 30009 after waiting, while a limit of 0 gives 30004. A waiting time of 0 gives 30009 even
// when the device is free.
struct CongestionRow {
    const char* id;
    bool held;
    ULONG timeoutMs, limit;
    APIRET rc;
    const char* report;
};

TEST_F(AsyncTest, AnOpenOnABusyDeviceWaitsWithinItsLimits) {
    Init();
    const std::vector<CongestionRow> rows = {
        {"waits, then times out", true, 1000, 5, 30009,
         "congestion timeout exceeded at port COM3 - call rejected"},
        {"too deep", true, 1000, 0, 30004, "congestion at port COM3 too deep- call rejected"},
        {"no waiting time, busy", true, 0, 5, 30009, "congestion timeout exceeded at port COM3 - call rejected"},
        {"no waiting time, free", false, 0, 5, 30009, "congestion timeout exceeded at port COM3 - call rejected"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // Restored before the holder opens, because a 0 left by the preceding row would reject the
        // holder as well. The limit needs no such reset: the third row's holder opens a free
        // device with the limit of 0 left by the second.
        lookup_tagged_set_unsigned("line", "congestion_ms_timeout", 1000);
        ULONG holder = 99;
        if (row.held) holder = Opened();
        lookup_tagged_set_unsigned("line", "congestion_ms_timeout", row.timeoutMs);
        lookup_tagged_set_unsigned("line", "congestion_limit", row.limit);
        const ULONG waiter = Acquire();
        EXPECT_EQ(port_async_open(waiter), row.rc);
        EXPECT_TRUE(Reported(row.report)) << ErrSoFar();
        if (row.rc == 30009 && row.held && row.timeoutMs > 0) {
            EXPECT_TRUE(Reported("congestion at port COM3 - waiting for port to free"));
        }
        EXPECT_EQ(Field(waiter, 16), 0u);
        EXPECT_EQ(Field(waiter, 28), 0u);
        EXPECT_EQ(Field(waiter, 296), 0u);
        EXPECT_EQ(port_async_release(waiter), 0u);
        if (row.held) {
            EXPECT_EQ(port_async_close(holder), 0u);
            EXPECT_EQ(port_async_release(holder), 0u);
        }
    }
}

// An idle port of the tag earlier in the table keeps no one from the device.
TEST_F(AsyncTest, AnIdlePortOfTheTagDoesNotHoldUpAnOpen) {
    Init();
    // Acquired first, so it takes the lower block, as the search for a vacant port runs upwards
    // from 0. Its congestion start is 0, which must keep it from counting as an earlier waiter.
    const ULONG idle = Acquire();
    const ULONG opener = Opened();
    EXPECT_NE(idle, opener);
    EXPECT_EQ(port_async_close(opener), 0u);
}

// The device goes to the waiter that began first, whichever process it is
// in: a waiter of this process that began before one of a younger process.
TEST_F(AsyncTest, TheFirstWaiterGetsTheFreedDeviceAcrossProcesses) {
    // Two minutes of congestion time keep both waiters in the queue while the child process starts
    // and loads the driver.
    Init(Tag("queue", 0, 120000));
    const ULONG holder = Opened("queue");
    const ULONG first = Acquire("queue");

    APIRET firstRc = 1;
    // The open blocks in its own thread until the holder closes. The result is written there and
    // read only after the join, so it needs no lock.
    std::thread waiter([&] { firstRc = port_async_open(first); });
    // The child may be started only after the first waiter's start time is in the shared block;
    // otherwise the order of the two waiters would be left to chance.
    const bool firstWaits = WaitUntil([&] { return Field(first, 28) != 0; }, "the first waiter");

    std::vector<std::string> argv = ChildArgv("\\second", {});
    argv[0] = ASYNC_CHILD;
    argv.push_back("queue");
    kernel::testing::ProgramProcess other(argv, root(), ChildEnv());
    // Equal to the number of ports, which means that the child's handle is not known yet.
    ULONG second = kInstances;
    WaitUntil(
        [&] {
            const std::string out = other.Output();
            const auto at = out.find("acquired=");
            // The number is parsed only once its line is complete, so a partly delivered handle is
            // never used. The 9 skips the text "acquired=", and "acquired=2" followed by a line
            // end yields 2, which indexes the same shared pool from this process.
            if (at != std::string::npos && out.find('\n', at) != std::string::npos) {
                second = static_cast<ULONG>(std::stoul(out.substr(at + 9)));
            }
            return second < kInstances && Field(second, 28) != 0;
        },
        "the second waiter");

    EXPECT_EQ(port_async_close(holder), 0u);
    waiter.join();
    // Fatal checks come only after the join: returning from the test with a joinable std::thread
    // would terminate the whole program.
    ASSERT_TRUE(firstWaits);
    EXPECT_EQ(firstRc, 0u);
    EXPECT_NE(Field(first, 296), 0u);
    ASSERT_LT(second, kInstances);
    EXPECT_NE(Field(second, 28), 0u) << "the second waiter is still waiting";
    EXPECT_EQ(other.Output().find("open="), std::string::npos);

    EXPECT_EQ(port_async_close(first), 0u);
    EXPECT_TRUE(WaitUntil([&] { return other.Output().find("open=0") != std::string::npos; },
                          "the second waiter's open"));
    // An exit code of 0 covers the child's close and release too, as it returns 5 or 6 when one of
    // them fails.
    EXPECT_EQ(other.Wait(), 0) << other.Errors();
}

TEST_F(AsyncTest, TheThreeReceiveModes) {
    Init();
    const ULONG handle = Opened();
    char buffer[16];
    ULONG received = 99;

    // Up to a terminator, which is stored but not counted.
    lookup_tagged_set_byte("line", "use_buffer_terminator", 1);
    pty_->Write("AB\rrest");
    // Filled with a known letter, so the carriage return found in the third place must have been
    // stored by the receive.
    std::memset(buffer, 'x', sizeof buffer);
    ASSERT_EQ(port_async_receive(handle, buffer, sizeof buffer, &received, 5000), 0u);
    EXPECT_EQ(received, 2u);
    EXPECT_EQ(std::string(buffer, 3), "AB\r");
    // Ends at the size too; a silent line returns the count before it.
    ASSERT_EQ(port_async_receive(handle, buffer, 2, &received, 5000), 0u);
    EXPECT_EQ(std::string(buffer, 2), "re");
    // Only "st" is left of "rest". The call ends with a time-out, yet still reports the two bytes
    // it stored.
    EXPECT_EQ(port_async_receive(handle, buffer, sizeof buffer, &received, 300), 30006u);
    EXPECT_EQ(received, 2u); // "st"
    EXPECT_EQ(std::string(buffer, 2), "st");
    lookup_tagged_set_byte("line", "use_buffer_terminator", 0);

    // Any length, in slices: a silent line succeeds with nothing.
    lookup_tagged_set_byte("line", "return_any_length", 1);
    // A value the call has to overwrite, which shows that an empty success really stores 0.
    received = 99;
    EXPECT_EQ(port_async_receive(handle, buffer, sizeof buffer, &received, 1000), 0u);
    EXPECT_EQ(received, 0u);
    pty_->Write("xyz");
    ASSERT_EQ(port_async_receive(handle, buffer, 3, &received, 30000), 0u);
    EXPECT_EQ(std::string(buffer, received), "xyz");
    lookup_tagged_set_byte("line", "return_any_length", 0);

    // One read: nothing on the line is a time-out.
    EXPECT_EQ(port_async_receive(handle, buffer, sizeof buffer, &received, 300), 30006u);
    pty_->Write("1234");
    ASSERT_EQ(port_async_receive(handle, buffer, 4, &received, 30000), 0u);
    EXPECT_EQ(std::string(buffer, received), "1234");

    ASSERT_EQ(port_async_transmit(handle, "out", 3), 0u);
    EXPECT_EQ(pty_->ReadExactly(3), "out");

    PORT_STATISTICS statistics{};
    ASSERT_EQ(port_async_statistics(handle, &statistics), 0u);
    EXPECT_EQ(statistics.receive_count, 5u); // AB, re, nothing, xyz, 1234
    // 2 + 2 + 0 + 3 + 4 = 11. The terminator is left out, and so are the two calls that timed out,
    // including the "st" that one of them delivered.
    EXPECT_EQ(statistics.bytes_received, 11u);
    EXPECT_EQ(statistics.transmit_count, 1u);
    EXPECT_EQ(statistics.bytes_transmitted, 3u);
    EXPECT_EQ(port_async_close(handle), 0u);
}

TEST_F(AsyncTest, AListenChildSharesItsOwnersDevice) {
    Init("client.name string length 10 = COM3\nclient.ownership byte = 1\n");
    ULONG child = 99;
    const ULONG client = Acquire("client");
    EXPECT_EQ(port_async_listen(client, &child, 1000), 30001u);
    EXPECT_TRUE(Reported("listen function only allowed for port owners"));
    // The first handle past the table, refused before any block is looked at.
    EXPECT_EQ(port_async_listen(kInstances, &child, 1000), 30001u);
    EXPECT_TRUE(Reported("invalid port handle"));
    EXPECT_EQ(port_async_release(client), 0u);

    const ULONG owner = Opened();
    EXPECT_EQ(port_async_listen(owner, &child, 0), 30006u);
    // Succeeds although nothing has been sent on the line: the child is handed out on the owner's
    // open device without waiting for data. A waiting time of 0 was refused just before.
    ASSERT_EQ(port_async_listen(owner, &child, 1000), 0u);
    ASSERT_LT(child, kInstances);
    EXPECT_NE(child, owner);
    EXPECT_EQ(Field(child, 24), owner);
    EXPECT_EQ(Field(child, 32), 1u);
    EXPECT_EQ(Field(owner, 20), 1u);
    ULONG another = 99;
    EXPECT_EQ(port_async_listen(owner, &another, 100), 30006u); // one child at a time

    ASSERT_EQ(port_async_transmit(child, "hi", 2), 0u);
    EXPECT_EQ(pty_->ReadExactly(2), "hi");
    pty_->Write("yo");
    char buffer[2];
    ULONG received = 0;
    ASSERT_EQ(port_async_receive(child, buffer, 2, &received, 30000), 0u);
    EXPECT_EQ(std::string(buffer, received), "yo");

    EXPECT_EQ(port_async_close(child), 0u);
    // The child's close takes it off the owner's count, but must not close the device, which the
    // transmit below relies on.
    EXPECT_EQ(Field(owner, 20), 0u);
    EXPECT_EQ(port_async_release(child), 0u);
    ASSERT_EQ(port_async_transmit(owner, "still", 5), 0u); // the device stays with the owner
    EXPECT_EQ(pty_->ReadExactly(5), "still");
    EXPECT_EQ(port_async_close(owner), 0u);
}

TEST_F(AsyncTest, AModemCallIsMadeAtOpenAndBrokenAtClose) {
    Init();
    // The simulator answers in script order: the first three steps belong to the open and the last
    // two to the close, which is why the count of answers is checked after each call.
    ModemSimulator modem(pty_->master(), {{"AT", "OK"},
                                          {"ATE0V1", "OK"},
                                          {"ATDT5551234", "CONNECT"},
                                          {"+++", "NO CARRIER"},
                                          {"ATH0", "OK"}});
    const ULONG handle = Acquire("modem");
    ASSERT_EQ(port_async_open(handle), 0u) << ErrSoFar();
    EXPECT_EQ(modem.Answered(), 3u);
    EXPECT_EQ(port_async_close(handle), 0u);
    EXPECT_EQ(modem.Answered(), 5u);
    EXPECT_EQ(modem.Heard(), "ATATE0V1ATDT5551234+++ATH0");
    EXPECT_FALSE(Reported("could not")) << ErrSoFar();
}

struct ModemRow {
    const char* id;
    std::vector<ModemStep> script;
    const char* report;
};

TEST_F(AsyncTest, AFailedModemExchangeFailsTheOpenAndClosesTheDevice) {
    Init();
    // Lowered from 5000 ms, since these scripts hold no reply to the hang-up and each failed open
    // would otherwise wait that long for one.
    lookup_set_unsigned("async.close_ms_timeout", 200); // the hang-up is not answered
    // "BUSY!!!" has seven characters, the same as "CONNECT", so that row fails on the content of
    // the answer, whereas "CONN" fails for being too short.
    const std::vector<ModemRow> rows = {
        {"short dial answer", {{"AT", "OK"}, {"ATE0V1", "OK"}, {"ATDT", "CONN"}},
         "could not establish call - expecting CONNECT"},
        {"wrong dial answer", {{"AT", "OK"}, {"ATE0V1", "OK"}, {"ATDT", "BUSY!!!"}},
         "could not establish call - expecting CONNECT"},
        {"set-up not confirmed", {{"AT", "OK"}, {"ATE0V1", "ERROR"}}, "could not setup modem - expecting OK"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        ModemSimulator modem(pty_->master(), row.script);
        const ULONG handle = Acquire("modem");
        EXPECT_EQ(port_async_open(handle), 30012u);
        EXPECT_TRUE(Reported(row.report)) << ErrSoFar();
        EXPECT_EQ(Field(handle, 296), 0u);
        EXPECT_EQ(Field(handle, 16), 0u);
        EXPECT_EQ(port_async_release(handle), 0u);
        EXPECT_TRUE(modem.WaitHeard("+++")) << modem.Heard(); // the call was broken off
    }
    // The device is free again.
    EXPECT_EQ(port_async_close(Opened()), 0u);
}

TEST_F(AsyncTest, AThreadsPortsAreClosedAndReleasedAtItsEnd) {
    Init();
    ULONG handle = 99;
    std::thread user([&] {
        ASSERT_EQ(port_async_acquire(&handle, "line"), 0u);
        ASSERT_EQ(port_async_open(handle), 0u);
    });
    user.join();
    // Stops the test before 99 could be used as an index into the pool, should the acquire in the
    // thread have failed.
    ASSERT_LT(handle, kInstances);
    EXPECT_EQ(Field(handle, 0), 0u);
    EXPECT_EQ(Field(handle, 296), 0u);
    EXPECT_EQ(port_async_close(Opened()), 0u); // the device was let go
}

TEST_F(AsyncTest, GenericTransmitCallsTheGivenFunction) {
    Init();
    const ULONG handle = Opened();
    EXPECT_EQ(generic_transmit(&port_async_transmit, handle, "go", 2), 0u);
    EXPECT_EQ(pty_->ReadExactly(2), "go");
    // An invalid handle passes through the dispatcher and is refused by the driver with 30001; a
    // null function is refused by the dispatcher itself with 65001. Neither may put bytes on the
    // line.
    EXPECT_EQ(generic_transmit(&port_async_transmit, kInstances, "go", 2), 30001u);
    EXPECT_EQ(generic_transmit(nullptr, handle, "go", 2), 65001u);
    EXPECT_EQ(pty_->ReadPending(), "");
    EXPECT_EQ(port_async_close(handle), 0u);
}

} // namespace
} // namespace vx::ports
