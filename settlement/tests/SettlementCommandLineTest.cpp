// SettlementCommandLineTest.cpp - the settlement programs started by hand
// from the shell: their usage, a wrong argument, a root that is not there,
// a settlement that cannot reach its database, and the root's bus, which a
// program stops again only when it started it. Every run ends within the
// test's own bound.
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/com/RootBus.h"
#include "platform/files/SystemRoot.h"
#include "platform/files/testing/FreshRootTest.h"
#include "platform/kernel/testing/ProgramProcess.h"

namespace vx {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class SettlementCommandLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        scratch_ = files::testing::MakeTempFolder("settlement-");
        // A root as a fixture makes it; this process does not keep it open.
        files::SystemRoot::Open(scratch_ / "root");
        files::SystemRoot::Close();
    }
    void TearDown() override {
        com::RootBus::Stop(Root());
        fs::remove_all(scratch_);
    }
    fs::path Root() const { return scratch_ / "root"; }

    // The program of `argv` run in the fresh folder `work` with no operator
    // and no display; VX_ROOT names the test's root when `withRoot`.
    std::vector<std::string> Command(const fs::path& work, bool withRoot, const std::vector<std::string>& args) const {
        std::vector<std::string> argv{"/usr/bin/env", "-u", "VX_ROOT", "-u", "VX_OPERATOR", "-u", "DISPLAY", "-C",
                                      work.string()};
        if (withRoot) argv.push_back("VX_ROOT=" + Root().string());
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }

    bool BusComesUp() const {
        for (int i = 0; i < 200 && !com::RootBus::Running(Root()); ++i) std::this_thread::sleep_for(50ms);
        return com::RootBus::Running(Root());
    }

    fs::path scratch_;
};

TEST_F(SettlementCommandLineTest, UsageWrongArgumentsAndNoRoot) {
    const struct {
        const char* id;
        std::vector<std::string> args;
        bool withRoot;
        int status;
        const char* out;
        const char* err;
    } rows[] = {
        {"verovuda-help", {VX_VEROVUDA_SETTLEMENT, "--help"}, true, 0, "usage: VeRovudaSettlement -Embedding", ""},
        {"verovuda-no-argument", {VX_VEROVUDA_SETTLEMENT}, true, 2, "",
         "usage: VeRovudaSettlement -Embedding"},
        {"verovuda-unknown-option", {VX_VEROVUDA_SETTLEMENT, "--bogus"}, true, 2, "",
         "VeRovudaSettlement: unknown option \"--bogus\""},
        {"verovuda-unknown-argument", {VX_VEROVUDA_SETTLEMENT, "settle"}, true, 2, "", "unexpected argument \"settle\""},
        {"verovuda-two-switches", {VX_VEROVUDA_SETTLEMENT, "-Embedding", "/RegServer"}, true, 2, "", "one switch only"},
        {"verovuda-no-root", {VX_VEROVUDA_SETTLEMENT, "-Embedding"}, false, 1, "",
         "no system root at ./vxroot (make one with vxroot create ./vxroot)"},
        {"verovuda-register-no-root", {VX_VEROVUDA_SETTLEMENT, "/RegServer"}, false, 1, "", "no system root at ./vxroot"},
        {"verovuda-register", {VX_VEROVUDA_SETTLEMENT, "/RegServer"}, true, 0, "", ""},
        {"aus-help", {VX_AUS_SETTLEMENT, "--help"}, true, 0, "usage: VxAUSSettlement", ""},
        {"aus-unknown-option", {VX_AUS_SETTLEMENT, "--bogus"}, true, 2, "", "VxAUSSettlement: unknown option \"--bogus\""},
        {"aus-unknown-argument", {VX_AUS_SETTLEMENT, "now"}, true, 2, "", "usage: VxAUSSettlement"},
        {"aus-no-root", {VX_AUS_SETTLEMENT}, false, 1, "", "no system root at ./vxroot"},
        // No database configured, and no one to show the box to: said, not aborted.
        {"aus-no-database", {VX_AUS_SETTLEMENT}, true, 1, "", "Failed to Connect to DataBase"},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        const fs::path work = scratch_ / ("work" + std::to_string(++n));
        fs::create_directories(work);
        const auto r = kernel::testing::RunProgram(Command(work, row.withRoot, row.args), scratch_);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, row.status) << r.out << r.err;
        EXPECT_NE(r.out.find(row.out), std::string::npos) << r.out;
        EXPECT_NE(r.err.find(row.err), std::string::npos) << r.err;
        EXPECT_TRUE(fs::is_empty(work)) << "the run left something in its working folder";
        EXPECT_FALSE(com::RootBus::Running(Root())) << "a bus was left running";
    }
}

TEST_F(SettlementCommandLineTest, ServerStoppedByHandStopsOnlyTheBusItStarted) {
    for (const bool busBefore : {false, true}) {
        SCOPED_TRACE(busBefore ? "bus running before" : "no bus before");
        if (busBefore) com::RootBus::Start(Root());
        const fs::path work = scratch_ / (busBefore ? "before" : "none");
        fs::create_directories(work);
        kernel::testing::ProgramProcess server(Command(work, true, {VX_VEROVUDA_SETTLEMENT, "-Embedding"}), scratch_);
        ASSERT_TRUE(BusComesUp()) << server.Errors();
        // Serving: the class object is registered once the program claimed its name.
        std::this_thread::sleep_for(200ms);
        ASSERT_EQ(::kill(server.pid(), SIGTERM), 0);
        EXPECT_EQ(server.Wait(10s), 128 + SIGTERM) << server.Errors();
        EXPECT_EQ(com::RootBus::Running(Root()), busBefore);
        com::RootBus::Stop(Root());
    }
}

} // namespace
} // namespace vx
