// The programs as a user's shell meets them: the host's programs' usage, an
// unknown option, and a run with no system root, which is named and never
// made; and every program and peer of the build, and ./vx itself, read their
// command line one way: --help shows the usage on standard output and ends
// with 0, an unknown option and a missing value are named on standard error
// and end with 2.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files/testing/FreshRootTest.h"
#include "platform/kernel/testing/ProgramProcess.h"

namespace vx::host {
namespace {

namespace fs = std::filesystem;

struct Row {
    const char* id;
    std::vector<std::string> argv; // "@" stands for the run's working folder
    int status;
    const char* out; // a part of standard output ("" for any)
    const char* err; // a part of standard error ("" for any)
};

TEST(ProgramCommandLineTest, UsageUnknownOptionsAndNoRoot) {
    const fs::path scratch = files::testing::MakeTempFolder("programs-");
    const Row rows[] = {
        {"vxpos-help", {VX_VXPOS, "--help"}, 0, "usage: vxpos", ""},
        {"vxpos-unknown", {VX_VXPOS, "--bogus", "x"}, 2, "", "unknown option \"--bogus\""},
        {"vxpos-no-root", {VX_VXPOS}, 1, "",
         "no system root at ./vxroot (make one with vxroot create ./vxroot)"},
        {"vxpos-root-missing", {VX_VXPOS, "--root", "@/missing"}, 1, "", "no system root at @/missing"},
        {"vxpos-root-empty", {VX_VXPOS, "--root", "@"}, 1, "", "no system root at @"},
        {"vxmanager-help", {VX_VXMANAGER, "--help"}, 0, "usage: vxmanager", ""},
        {"vxmanager-unknown", {VX_VXMANAGER, "--bogus"}, 2, "", "unknown option \"--bogus\""},
        {"vxmanager-no-root", {VX_VXMANAGER}, 1, "", "no system root at ./vxroot"},
        {"vxmanager-root-missing", {VX_VXMANAGER, "--root", "@/missing"}, 1, "", "no system root at @/missing"},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // A fresh working folder, and no VX_ROOT: the default root is ./vxroot.
        const fs::path work = scratch / ("work" + std::to_string(++n));
        fs::create_directories(work);
        auto place = [&](std::string text) {
            if (const auto at = text.find('@'); at != std::string::npos) text.replace(at, 1, work.string());
            return text;
        };
        std::vector<std::string> argv{"/usr/bin/env", "-u", "VX_ROOT", "-u", "VX_OPERATOR", "-u", "DISPLAY", "-C",
                                      work.string()};
        for (const auto& arg : row.argv) argv.push_back(place(arg));
        const auto run = kernel::testing::RunProgram(argv, scratch);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, row.status) << run.out << run.err;
        EXPECT_NE(run.out.find(place(row.out)), std::string::npos) << run.out;
        EXPECT_NE(run.err.find(place(row.err)), std::string::npos) << run.err;
        EXPECT_TRUE(fs::is_empty(work)) << "the run left something in its working folder";
    }
    fs::remove_all(scratch);
}

// Every program of the build, by its file name in the build's program
// folder ("./vx" and the demo from the source folder), with an option that
// takes a value ("" where it has none).
struct Program {
    std::vector<std::string> argv; // the program and the words before its options
    const char* usage;             // how its usage starts
    const char* valueOption;
};

std::vector<Program> EveryProgram() {
    const std::string bin = VX_BIN_DIR;
    const std::string source = VX_SOURCE_DIR;
    return {
        {{bin + "/vxpos"}, "usage: vxpos", "--root"},
        {{bin + "/vxmanager"}, "usage: vxmanager", "--root"},
        {{bin + "/vxroot"}, "usage: vxroot", ""},
        {{bin + "/vxreg"}, "usage: vxreg", "--value"},
        {{bin + "/vxbus"}, "usage: vxbus", ""},
        {{bin + "/vxdna"}, "usage: vxdna", "--id"},
        {{bin + "/kestrel"}, "usage: kestrel", ""},
        {{bin + "/VeRovudaSettlement"}, "usage: VeRovudaSettlement", ""},
        {{bin + "/VxAUSSettlement"}, "usage: VxAUSSettlement", ""},
        {{bin + "/portway"}, "usage: portway", "--port"},
        {{bin + "/icverify"}, "usage: icverify", "--folder"},
        {{bin + "/marlock"}, "usage: marlock", "--root"},
        {{bin + "/sa_agent"}, "usage: sa_agent", "--answer"},
        {{bin + "/vivored"}, "usage: vivored", "--hosts"},
        {{bin + "/pccharge"}, "usage: pccharge", "--user"},
        {{bin + "/eftpos_engine"}, "usage: eftpos_engine", "--root"},
        {{bin + "/vxpellamweb"}, "usage: vxpellamweb", "--answer"},
        {{bin + "/vxpedsim"}, "usage: vxpedsim", "--port"},
        {{bin + "/kittock"}, "usage: kittock", "--cert"},
        {{bin + "/tessel"}, "usage: tessel", "--till"},
        {{bin + "/mpsb-terminal"}, "usage: mpsb-terminal", "--reply"},
        {{bin + "/pos_client"}, "usage: pos_client", ""},
        {{source + "/vx"}, "usage: ./vx", ""},
        {{source + "/vx", "demo"}, "usage: ./vx demo", ""},
    };
}

TEST(ProgramCommandLineTest, EveryProgramShowsItsHelpAndNamesAnUnknownOptionAndAMissingValue) {
    const fs::path scratch = files::testing::MakeTempFolder("every-program-");
    int n = 0;
    for (const Program& program : EveryProgram()) {
        struct Run {
            const char* id;
            std::vector<std::string> args;
            int status;
            std::string out; // a part of standard output, "" for none at all
            std::string err; // a part of standard error, "" for none at all
        };
        std::vector<Run> runs = {
            {"help", {"--help"}, 0, program.usage, ""},
            {"unknown", {"--bogus"}, 2, "", "unknown option \"--bogus\""},
        };
        if (*program.valueOption) {
            runs.push_back({"missing", {program.valueOption}, 2, "",
                            std::string("missing value of option \"") + program.valueOption + "\""});
        }
        for (const Run& run : runs) {
            SCOPED_TRACE(program.argv.back() + " " + run.id);
            // An empty working folder and no root: reading the command line
            // needs none and makes none.
            const fs::path work = scratch / ("work" + std::to_string(++n));
            fs::create_directories(work);
            std::vector<std::string> argv{"/usr/bin/env", "-u", "VX_ROOT", "-u", "VX_OPERATOR", "-u", "DISPLAY",
                                          "-C", work.string()};
            argv.insert(argv.end(), program.argv.begin(), program.argv.end());
            argv.insert(argv.end(), run.args.begin(), run.args.end());
            const auto result = kernel::testing::RunProgram(argv, scratch);
            EXPECT_FALSE(result.timedOut);
            EXPECT_EQ(result.exitCode, run.status) << result.out << result.err;
            if (run.out.empty()) {
                EXPECT_EQ(result.out, "");
            } else {
                EXPECT_EQ(result.out.rfind(run.out, 0), 0u) << result.out;
            }
            if (run.err.empty()) {
                EXPECT_EQ(result.err, "");
            } else {
                EXPECT_NE(result.err.find(run.err), std::string::npos) << result.err;
                // The usage follows the reason.
                EXPECT_NE(result.err.find(program.usage), std::string::npos) << result.err;
            }
            EXPECT_TRUE(fs::is_empty(work)) << "reading the command line left something in the working folder";
        }
    }
    fs::remove_all(scratch);
}

} // namespace
} // namespace vx::host
