// The tessel program run as the demo runs it: arguments it cannot use and a
// folder it cannot make end it with a message instead of serving the wrong
// till or polling a folder that is not there.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files/testing/FreshRootTest.h"
#include "platform/kernel/testing/ProgramProcess.h"

namespace vx::peers::tessel {
namespace {

namespace fs = std::filesystem;

// Runs the built program as a separate process and judges it by its exit status, its output and
// the files it leaves. One test goes through command lines that must be refused; the other plays
// the till for one complete request, deleting each answer so that the next can come. Each test
// works in a temporary folder of its own, removed afterwards.
class tesselTest : public ::testing::Test {
protected:
    void SetUp() override { scratch_ = files::testing::MakeTempFolder("tessel-program-"); }
    void TearDown() override { fs::remove_all(scratch_); }

    fs::path scratch_;
};

TEST_F(tesselTest, ArgumentsItCannotUseAndAFolderItCannotMakeAreRefused) {
    // A plain file stands where a folder is needed, once as the exchange folder itself and once as
    // its parent.
    const fs::path file = scratch_ / "plain-file";
    { std::ofstream(file) << "not a folder"; }
    const std::string folder = (scratch_ / "EDC").string();
    // Status 2 stands for arguments that cannot be used and status 1 for a folder that cannot be
    // made. Of the two clock rows, "2026-12-15" fails on its length, while "2026-13-15 09:30:00"
    // has the right shape and fails on month 13.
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
        {"clock-without-time", {"--folder", folder, "--clock", "2026-12-15"}, 2, "--clock takes a date and time"},
        {"clock-out-of-range", {"--folder", folder, "--clock", "2026-13-15 09:30:00"}, 2, "--clock takes a date and time"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        std::vector<std::string> argv{TESSEL_PROGRAM};
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        const auto r = kernel::testing::RunProgram(argv, scratch_);
        EXPECT_EQ(r.exitCode, row.status) << r.out << r.err;
        EXPECT_NE(r.err.find(row.shown), std::string::npos) << r.err;
        // The refusal has to come before the server starts, since starting creates the folder.
        EXPECT_FALSE(fs::exists(folder)) << "it went on to serve the folder";
    }
}

// The whole of `file` once it exists (at most 30 s); "" when it never came.
std::string WaitForFile(const fs::path& file) {
    for (int i = 0; i < 3000; ++i) {
        std::ifstream in(file, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A missing or unfinished file fails this check and is opened afresh on the next round;
        // only text that ends in CR LF counts as whole.
        if (bytes.size() >= 2 && bytes.compare(bytes.size() - 2, 2, "\r\n") == 0) return bytes;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

TEST_F(tesselTest, TheFinalRecordIsDatedByTheGivenClockAndEachFileIsShownMasked) {
    const fs::path folder = scratch_ / "EDC";
    // Without --till the program serves till 1, hence the "T0000001" files below. With --once and
    // the default code 0 it ends by itself after two answers, one progress record and one final.
    kernel::testing::ProgramProcess program(
        {TESSEL_PROGRAM, "--folder", folder.string(), "--clock", "2026-12-15 09:30:00", "--once"}, scratch_);
    // The program may be creating the same folder at this moment; create_directories accepts one
    // that already exists, so either may come first.
    fs::create_directories(folder);
    { std::ofstream(folder / "T0000001.in", std::ios::binary) << "T,,01,0000,,4111111111111111,,1228,,,50.00,.00,,,,,,,,,,,\r\n"; }
    const std::string progress = WaitForFile(folder / "T0000001.out");
    ASSERT_EQ(progress.rfind("0,0,", 0), 0u) << progress;
    // The final record is written only after the progress record has been deleted.
    fs::remove(folder / "T0000001.out");
    const std::string final = WaitForFile(folder / "T0000001.out");
    // Field 9 is the date and time of the authorisation.
    EXPECT_NE(final.find(",,,20261215093000,21234567,"), std::string::npos) << final;
    fs::remove(folder / "T0000001.out");
    // The output is examined after the program has ended, when it has all been written.
    EXPECT_EQ(program.Wait(), 0) << program.Errors();
    const std::string out = program.Output();
    // The 16-digit number is shown as twelve X and its last four digits; the check below makes
    // sure the full number appears nowhere else in the output.
    EXPECT_NE(out.find("tessel: read .in: T,,01,0000,,XXXXXXXXXXXX1111,,1228,"), std::string::npos) << out;
    EXPECT_NE(out.find("tessel: wrote .out: 0,0,"), std::string::npos) << out;
    EXPECT_EQ(out.find("4111111111111111"), std::string::npos) << out;
}

} // namespace
} // namespace vx::peers::tessel
