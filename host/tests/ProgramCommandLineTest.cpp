// The host's programs as a user's shell meets them: their usage, an unknown
// option, and a run with no system root, which is named and never made.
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
        {"vxpos-unknown", {VX_VXPOS, "--bogus", "x"}, 2, "", "unknown argument --bogus"},
        {"vxpos-no-root", {VX_VXPOS}, 1, "",
         "no system root at ./vxroot (make one with vxroot create ./vxroot)"},
        {"vxpos-root-missing", {VX_VXPOS, "--root", "@/missing"}, 1, "", "no system root at @/missing"},
        {"vxpos-root-empty", {VX_VXPOS, "--root", "@"}, 1, "", "no system root at @"},
        {"vxmanager-help", {VX_VXMANAGER, "--help"}, 0, "usage: vxmanager", ""},
        {"vxmanager-unknown", {VX_VXMANAGER, "--bogus"}, 2, "", "unknown argument --bogus"},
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

} // namespace
} // namespace vx::host
