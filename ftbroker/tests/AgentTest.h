// AgentTest.h - the fixture of the agent proxy's tests: a fresh root with
// "system.dna" compiled into its current directory (the agent tag "agent"
// on loopback, the instance and time-out keys), the utility library, the
// TCP driver and the proxy attached, and a simulated payment agent
// listening on a port of its own that the tag is pointed at. Calls made on
// the test's own thread give their port and entry back at the end.
#pragma once

#include "ftbroker/Ftbroker.h"
#include "peers/sa_agent/SaAgent.h"
#include "ports/sockets/Sockets.h"
#include "utility/LookupAccessors.h"
#include "utility/tests/LogTest.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace vx::ftbroker::testing {

using peers::sa_agent::Reaction;
using peers::sa_agent::SaAgent;
using peers::sa_agent::Step;

class AgentTest : public utility::testing::LogTest {
protected:
    void TearDown() override {
        if (attached_) {
            ftbroker_dll_entry(FTBROKER_PROCESS_DETACH);
            specific_cleanup_all("sockets");
            general_cleanup_all("sockets");
            attached_ = false;
        }
        agent_.reset();
        LogTest::TearDown();
    }

    struct Settings {
        int maxInstances = 4;          // -1 leaves the key out
        unsigned timeoutMs = 30000;    // ftbroker.receive_ms_timeout
        bool delack = false;
        bool showDllUsage = false;     // the libraries' version lines
        bool showAllLevels = false;    // log classes '4' and '5' shown too
        std::string extra;
    };

    // The shipped listing (ftbroker/ftbroker.listing) with the values the
    // test sets, and the brief text of FT_DECLINED.
    static std::string Listing(const Settings& settings) {
        std::ifstream file(FTBROKER_LISTING);
        std::string listing, line;
        while (std::getline(file, line)) {
            const std::string key = line.substr(0, line.find(' '));
            if (key == "ftbroker.max_instances") {
                if (settings.maxInstances < 0) continue;
                line = key + " unsigned = " + std::to_string(settings.maxInstances);
            } else if (key == "ftbroker.receive_ms_timeout") {
                line = key + " unsigned = " + std::to_string(settings.timeoutMs);
            } else if (key == "agent.delivery_confirmation") {
                line = key + " byte = " + (settings.delack ? "1" : "0");
            }
            listing += line + "\n";
        }
        EXPECT_NE(listing.find("agent.host_address"), std::string::npos) << "no listing at " << FTBROKER_LISTING;
        return listing + "rc_translation.brief.FT_DECLINED string length 40 = Declined by the bank\n" + settings.extra;
    }

    // Compiles the configuration, initialises the libraries and starts the
    // agent; fails the test when any step fails.
    void Attach() { Attach(Settings()); }
    void Attach(const Settings& settings, peers::sa_agent::Options options = {}) {
        options.delack = settings.delack;
        ASSERT_EQ(Start({{"logging.show_level_1", 1},
                         {"logging.show_level_2", 1},
                         {"logging.show_level_3", settings.showAllLevels ? 1 : 0},
                         {"logging.show_level_4", settings.showAllLevels ? 1 : 0},
                         {"logging.show_dll_usage", settings.showDllUsage ? 1 : 0}},
                        Listing(settings)),
                  0u);
        ASSERT_EQ(sockets_initialise(""), 0u);
        ASSERT_TRUE(ftbroker_dll_entry(FTBROKER_PROCESS_ATTACH)) << ErrSoFar();
        attached_ = true;
        agent_ = std::make_unique<SaAgent>(options);
        lookup_tagged_set_unsigned("agent", "port_number", agent_->Port());
    }

    bool Logged(const std::string& text) { return ErrSoFar().find(text) != std::string::npos; }

    // The payloads the agent has received, in order.
    std::vector<std::string> Payloads() const {
        std::vector<std::string> payloads;
        for (const auto& received : agent_->Lines()) payloads.push_back(received.line);
        return payloads;
    }

    std::unique_ptr<SaAgent> agent_;
    bool attached_ = false;
};

// A thread that runs the calls given to it, one at a time, until it is
// told to end; each call's result comes back through a future.
class CallingThread {
public:
    CallingThread() : thread_([this] { Loop(); }) {}
    ~CallingThread() { End(); }
    CallingThread(const CallingThread&) = delete;
    CallingThread& operator=(const CallingThread&) = delete;

    std::future<APIRET> Run(std::function<APIRET()> call) {
        std::packaged_task<APIRET()> task(std::move(call));
        auto result = task.get_future();
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        wake_.notify_all();
        return result;
    }
    // The thread ends once the calls given so far have run (its exit
    // procedures with it).
    void End() {
        {
            std::lock_guard lock(mutex_);
            ending_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

private:
    void Loop() {
        for (;;) {
            std::packaged_task<APIRET()> task;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return ending_ || !tasks_.empty(); });
                if (tasks_.empty()) return;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::packaged_task<APIRET()>> tasks_;
    bool ending_ = false;
    std::thread thread_;
};

// The result of a call made on a calling thread, waited for at most 60 s.
inline APIRET Result(std::future<APIRET>&& result) {
    if (result.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "the call did not end";
        return 0xFFFFFFFF;
    }
    return result.get();
}

} // namespace vx::ftbroker::testing
