// The till program vxpos, run as a process on a seeded root with the test
// add-in: transcript and exit status.
#include <sys/wait.h>

#include <cstdio>
#include <fstream>

#include <gtest/gtest.h>

#include "host/tests/HostStoreTest.h"

namespace vx::host {
namespace {

using testing::HostStoreTest;

class VxposTest : public HostStoreTest {
protected:
    struct Run {
        int status = -1;
        std::string output;
    };
    Run Vxpos(const std::string& script, const std::string& extra = {}) {
        const auto file = root() / "sale.txt";
        { std::ofstream(file) << script; }
        const std::string command = std::string(VX_VXPOS) + " --root '" + root().string() + "' --script '" +
                                    file.string() + "' --clock '2026-12-15 09:30:00' " + extra + " 2>&1";
        Run run;
        FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe) return run;
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) run.output.append(buf, n);
        const int raw = ::pclose(pipe);
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        return run;
    }
};

TEST_F(VxposTest, ExitStatusAndTranscriptOfScriptedSales) {
    InstallHooks();
    Behave("EFT.clsShowTender", "box");
    struct Row {
        const char* id;
        const char* script;
        int status;
        const char* shown;  // must appear in the output
    } rows[] = {
        {"answered", "sale\n item 1001\n tender Cash 20\n answer OK\nend\n", 0,
         "box: [EFT] style 1: Insert or swipe card"},
        {"answered-posts", "sale\n item 1001\n tender Cash 20\n answer OK\nend\n", 0, "posted: 2"},
        {"last-answer-never-asked", "sale\n item 1001\n tender Cash 20\n answer OK\n answer Yes\nend\n", 1,
         "step never asked for: answer yes"},
        {"unexpected-box", "sale\n item 1001\n tender Cash 20\nend\n", 1, "FAILED line 1: operator"},
        {"unknown-item", "sale\n item 9999\nend\n", 1, "no item \"9999\""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        const Run run = Vxpos(row.script);
        EXPECT_EQ(run.status, row.status) << run.output;
        EXPECT_NE(run.output.find(row.shown), std::string::npos) << run.output;
    }
}

TEST_F(VxposTest, HookErrorFailsTheRunAndBadScriptNamesItsLine) {
    InstallHooks();
    Behave("EFT.clsStartPOS", "raise");
    Run run = Vxpos("sale\n item 1001\n tender Cash 20\nend\n");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("hook: type 7 EFT.clsStartPOS -> False (error 5 test add-in raised)"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("posted: 1"), std::string::npos) << run.output;

    run = Vxpos("sale\n item 1001\n payment by cheque\nend\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("line 3: unknown word \"payment\""), std::string::npos) << run.output;
    run = Vxpos("sale\n item 1001\n", "--card-mode sideways");
    EXPECT_EQ(run.status, 2);
}

TEST_F(VxposTest, StartBlockAnswersTheBoxesOfThePosStart) {
    InstallHooks();
    Behave("EFT.clsStartPOS", "box");
    struct Row {
        const char* id;
        const char* script;
        int status;
        const char* shown;
    } rows[] = {
        {"answered-at-start", "start\n answer OK\nend\nsale\n item 1001\n tender Cash 20\nend\n", 0,
         "hook: type 7 EFT.clsStartPOS -> True"},
        {"no-start-block", "sale\n item 1001\n tender Cash 20\nend\n", 1, "unexpected message box"},
        {"start-not-first", "sale\n item 1001\nend\nstart\nend\n", 1, "line 4: \"start\" comes before everything"},
        {"start-with-items", "start\n item 1001\nend\n", 1, "line 2: only operator steps go into \"start\""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        const Run run = Vxpos(row.script);
        EXPECT_EQ(run.status, row.status) << run.output;
        EXPECT_NE(run.output.find(row.shown), std::string::npos) << run.output;
    }
}

} // namespace
} // namespace vx::host
