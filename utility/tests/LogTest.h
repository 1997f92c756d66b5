// LogTest.h - the fixture of the tests of log lines, sinks and the life
// cycle: a configuration compiled into the root's current directory, the
// library initialised on it, standard error and output captured, and the
// files and ring buffers read back. The library is detached after each test.
#pragma once

#include "utility/LifeCycle.h"
#include "utility/LogSinks.h"
#include "utility/RingBuffer.h"
#include "utility/testing/ConfigurationTest.h"

#include "platform/files/WindowsPath.h"
#include "platform/kernel/testing/ProgramProcess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vx::utility::testing {

class LogTest : public ConfigurationTest {
protected:
    void TearDown() override {
        StopCapture();
        if (initialised_) {
            general_cleanup_all("utility");
            ExitListProc();
        }
        ConfigurationTest::TearDown();
    }

    using Switches = std::map<std::string, int>;

    // The listing: every key the initialisation and the level checks read,
    // 0 unless `switches` say otherwise, standard error on, and `extra`.
    static std::string Listing(const Switches& switches, const std::string& extra = {}) {
        Switches keys{{"event.activate", 0},         {"general.synchronise", 0},
                      {"general.trace_enabled", 0},  {"exit_order.utility", 0},
                      {"logging.show_dll_usage", 0}, {"logging.log_to_stderr", 1},
                      {"logging.show_debugging", 0}, {"logging.upload_debugging", 0},
                      {"logging.retry_ms_interval", 0}};
        for (int level = 1; level <= 4; ++level) {
            keys["logging.show_level_" + std::to_string(level)] = 0;
            keys["logging.upload_level_" + std::to_string(level)] = 0;
        }
        for (const auto& [key, value] : switches) keys[key] = value;
        std::string listing = "general.system_control_max_users unsigned = 0\n"
                              "general.log_control_max_users unsigned = 0\n";
        if (extra.find("dna_version ") == std::string::npos) listing += "dna_version string length 10 = 6.0.1.01\n";
        for (const auto& [key, value] : keys) {
            if (value >= 0) listing += key + (key == "logging.retry_ms_interval" ? " unsigned = " : " byte = ") +
                                       std::to_string(value) + "\n";
        }
        return listing + extra;
    }

    // Compiles the listing, captures standard error and output and
    // initialises the library; answers utility_initialise's code. A switch
    // given as -1 is left out of the file.
    APIRET Start(const Switches& switches, const std::string& extra = {}) {
        Compile(Listing(switches, extra));
        err_.clear();
        out_.clear();
        ::testing::internal::CaptureStderr();
        ::testing::internal::CaptureStdout();
        capturing_ = true;
        const APIRET rc = utility_initialise("");
        initialised_ = true;
        return rc;
    }

    // What reached standard error and output since Start (capture ends).
    void StopCapture() {
        if (!capturing_) return;
        capturing_ = false;
        err_ += ::testing::internal::GetCapturedStderr();
        out_ += ::testing::internal::GetCapturedStdout();
        // Failures reported while standard output was captured are shown.
        if (HasFailure()) std::fwrite(out_.data(), 1, out_.size(), stdout);
    }
    const std::string& Err() {
        StopCapture();
        return err_;
    }
    // Standard error so far, capture going on.
    const std::string& ErrSoFar() {
        if (capturing_) {
            err_ += ::testing::internal::GetCapturedStderr();
            ::testing::internal::CaptureStderr();
        }
        return err_;
    }
    const std::string& Out() {
        StopCapture();
        return out_;
    }

    static std::string File(const std::string& windowsPath) {
        return FileBytes(files::MapPath(windowsPath).host);
    }
    static bool Exists(const std::string& windowsPath) {
        return std::filesystem::exists(files::MapPath(windowsPath).host);
    }

    // The unread bytes of a ring buffer; empty when it does not exist.
    static std::string Buffer(const char* name) {
        void* buffer = nullptr;
        HMTX mutex = nullptr;
        if (open_buffer(name, &buffer, &mutex) != 0) return {};
        std::string bytes(32768, '\0');
        ULONG count = 0;
        read_buffer(buffer, mutex, bytes.data(), static_cast<ULONG>(bytes.size()), &count, 750);
        free_buffer(buffer, mutex);
        sem_close(mutex);
        bytes.resize(count);
        return bytes;
    }

    // The test child in Windows folder `directory` (made, with a copy of
    // this root's compiled configuration) running `commands`.
    std::vector<std::string> ChildArgv(const std::string& directory, const std::vector<std::string>& commands) {
        const auto host = files::MapPath(directory).host;
        std::filesystem::create_directories(host);
        if (!std::filesystem::exists(host / "system.dna")) std::filesystem::copy_file(CompiledFile(), host / "system.dna");
        std::vector<std::string> argv{UTILITY_CHILD, directory};
        argv.insert(argv.end(), commands.begin(), commands.end());
        return argv;
    }
    std::vector<std::string> ChildEnv() const { return {"VX_ROOT=" + root().string()}; }
    kernel::testing::ProgramResult RunChild(const std::string& directory, const std::vector<std::string>& commands) {
        return kernel::testing::RunProgram(ChildArgv(directory, commands), root(), {}, ChildEnv());
    }

    bool initialised_ = false;
    bool capturing_ = false;
    std::string err_;
    std::string out_;
};

} // namespace vx::utility::testing
