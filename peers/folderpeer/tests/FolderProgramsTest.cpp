// The simulated PC Charge and ICVerify programs run as the demo runs them:
// arguments they cannot use and a folder they cannot make end them with a
// message instead of serving the wrong folder.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files/testing/FreshRootTest.h"
#include "platform/kernel/testing/ProgramProcess.h"

namespace vx::peers {
namespace {

namespace fs = std::filesystem;

// Runs the simulated programs with arguments or folders they must refuse, and checks how they end.
// SetUp makes a temporary folder for the test and TearDown removes it with all its contents. The
// test walks a table in which each row names a program, its arguments, the expected exit status
// and a piece of the expected error text.
class FolderProgramsTest : public ::testing::Test {
protected:
    void SetUp() override { scratch_ = files::testing::MakeTempFolder("folder-programs-"); }
    void TearDown() override { fs::remove_all(scratch_); }

    fs::path scratch_;
};

TEST_F(FolderProgramsTest, ArgumentsTheyCannotUseAndAFolderTheyCannotMakeAreRefused) {
    // A plain file blocks the folder in two ways: as its parent, where mkdir fails, and as the
    // folder path itself, where the final directory check fails.
    const fs::path file = scratch_ / "plain-file";
    { std::ofstream(file) << "not a folder"; }
    // This path is not created here, so finding it after a run means the program went past its
    // argument checks.
    const std::string folder = (scratch_ / "XCHG").string();
    struct Row {
        const char* id;
        const char* program;
        std::vector<std::string> args;
        // Status 2 stands for refused arguments, 1 for a folder that could not be made or used.
        int status;
        const char* shown;
    } rows[] = {
        {"pcc-no-folder", PCCHARGE_PROGRAM, {"--user", "till7"}, 2, "--folder is required"},
        {"pcc-unknown", PCCHARGE_PROGRAM, {"--folder", folder, "--users", "x"}, 2, "unknown option \"--users\""},
        {"pcc-no-value", PCCHARGE_PROGRAM, {"--folder", folder, "--auth"}, 2, "missing value of option \"--auth\""},
        {"pcc-below-a-file", PCCHARGE_PROGRAM, {"--folder", (file / "X").string()}, 1, "cannot make"},
        {"pcc-is-a-file", PCCHARGE_PROGRAM, {"--folder", file.string()}, 1, "is no folder"},
        {"icv-till-in-words", ICVERIFY_PROGRAM, {"--folder", folder, "--till", "one"}, 2, "--till takes a number from 0 to 9999, not \"one\""},
        {"icv-till-too-long", ICVERIFY_PROGRAM, {"--folder", folder, "--till", "12345"}, 2, "--till takes a number from 0 to 9999"},
        {"icv-negative-till", ICVERIFY_PROGRAM, {"--folder", folder, "--till", "-1"}, 2, "--till takes a number from 0 to 9999"},
        {"icv-no-folder", ICVERIFY_PROGRAM, {"--till", "7"}, 2, "--folder is required"},
        {"icv-is-a-file", ICVERIFY_PROGRAM, {"--folder", file.string()}, 1, "is no folder"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        std::vector<std::string> argv{row.program};
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        const auto r = kernel::testing::RunProgram(argv, scratch_);
        EXPECT_EQ(r.exitCode, row.status) << r.out << r.err;
        // The text is searched for within the error output, so a row may give just part of the
        // message.
        EXPECT_NE(r.err.find(row.shown), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(folder)) << "it went on to serve the folder";
    }
}

} // namespace
} // namespace vx::peers
