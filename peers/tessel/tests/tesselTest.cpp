// The tessel program run as the demo runs it: arguments it cannot use and a
// folder it cannot make end it with a message instead of serving the wrong
// till or polling a folder that is not there.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files/testing/FreshRootTest.h"
#include "platform/kernel/testing/ProgramProcess.h"

namespace vx::peers::tessel {
namespace {

namespace fs = std::filesystem;

class tesselTest : public ::testing::Test {
protected:
    void SetUp() override { scratch_ = files::testing::MakeTempFolder("tessel-program-"); }
    void TearDown() override { fs::remove_all(scratch_); }

    fs::path scratch_;
};

TEST_F(tesselTest, ArgumentsItCannotUseAndAFolderItCannotMakeAreRefused) {
    const fs::path file = scratch_ / "plain-file";
    { std::ofstream(file) << "not a folder"; }
    const std::string folder = (scratch_ / "EDC").string();
    struct Row {
        const char* id;
        std::vector<std::string> args;
        int status;
        const char* shown;
    } rows[] = {
        {"till-in-words", {"--folder", folder, "--till", "one"}, 2, "--till takes a number from 0 to 9999, not \"one\""},
        {"till-with-trailing-text", {"--folder", folder, "--till", "7x"}, 2, "--till takes a number"},
        {"till-beyond-four-digits", {"--folder", folder, "--till", "12345"}, 2, "--till takes a number"},
        {"negative-till", {"--folder", folder, "--till", "-1"}, 2, "--till takes a number"},
        {"till-without-value", {"--folder", folder, "--till"}, 2, "missing value of option \"--till\""},
        {"no-folder", {"--till", "7"}, 2, "--folder is needed"},
        {"unknown-argument", {"--folder", folder, "--tills", "7"}, 2, "unknown option \"--tills\""},
        {"folder-below-a-file", {"--folder", (file / "EDC").string()}, 1, "cannot create the exchange folder"},
        {"folder-is-a-file", {"--folder", file.string()}, 1, "is not a folder"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        std::vector<std::string> argv{TESSEL_PROGRAM};
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        const auto r = kernel::testing::RunProgram(argv, scratch_);
        EXPECT_EQ(r.exitCode, row.status) << r.out << r.err;
        EXPECT_NE(r.err.find(row.shown), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(folder)) << "it went on to serve the folder";
    }
}

} // namespace
} // namespace vx::peers::tessel
