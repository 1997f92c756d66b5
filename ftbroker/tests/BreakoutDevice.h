// BreakoutDevice.h - the breakout port's device for the tests: a
// pseudo-terminal pair linked as COM3 of the test's root, configured under
// the tag "reader" that this_reader.service_config_tag names, and the serial
// driver's shared pool of port blocks.
#pragma once

#include "ftbroker/Breakout.h"

#include "platform/serial/testing/PtyPort.h"
#include "ports/async/Async.h"
#include "utility/LifeCycle.h"
#include "utility/Pools.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace vx::ftbroker::testing {

class BreakoutDevice {
public:
    static constexpr ULONG kInstances = 4;
    static constexpr ULONG kBlock = 364;

    // The pseudo-terminal; made before the configuration is started.
    BreakoutDevice() : pty_(std::make_unique<serial::testing::PtyPort>(3)) {}

    // The configuration keys of the driver and of the device.
    static std::string Keys() {
        return "async.max_instances unsigned = " + std::to_string(kInstances) + "\n" +
               "async.transmit_ms_timeout unsigned = 5000\n"
               "async.close_ms_settle unsigned = 1\n"
               "exit_order.async byte = 0\n"
               "this_reader.service_config_tag string length 20 = reader\n"
               "reader.name string length 10 = COM3\n"
               "reader.baud unsigned = 9600\n"
               "reader.data_bits unsigned = 8\n"
               "reader.congestion_ms_timeout unsigned = 1000\n"
               "reader.congestion_limit unsigned = 5\n"
               "reader.monitor_enabled byte = 0\n"
               "reader.return_any_length byte = 0\n"
               "reader.receive_onebyte_ms_timeout unsigned = 50\n";
    }

    // Once the configuration is started: the driver and its pool.
    void Start() {
        ASSERT_EQ(async_initialise(""), 0u);
        int created = 0;
        ASSERT_EQ(mem_pool_allocate("\\COMMS\\ASYNCP", &pool_, kInstances * kBlock, &mutex_, 0, &created), 0u);
    }

    // The port closed, the pool and the driver given up, the device gone.
    void Stop() {
        breakout_virtual_close(0, 0);
        if (pool_ != nullptr) {
            mem_pool_free(pool_, kInstances * kBlock, mutex_, 0);
            sem_close(mutex_);
            pool_ = nullptr;
        }
        general_cleanup_all("async");
        pty_.reset();
    }

    // The driver's ports whose word at `offset` of the block is set: in
    // use at 0, holding a device at 296.
    int InUse(ULONG offset = 0) const {
        int count = 0;
        for (ULONG index = 0; index < kInstances; ++index) {
            std::uint32_t value = 0;
            std::memcpy(&value, static_cast<unsigned char*>(pool_) + index * kBlock + offset, 4);
            count += value != 0 ? 1 : 0;
        }
        return count;
    }

    serial::testing::PtyPort& Pty() { return *pty_; }

private:
    std::unique_ptr<serial::testing::PtyPort> pty_;
    void* pool_ = nullptr;
    HMTX mutex_ = nullptr;
};

} // namespace vx::ftbroker::testing
