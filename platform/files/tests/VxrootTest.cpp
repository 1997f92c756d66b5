#include "platform/files/testing/FreshRootTest.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/wait.h>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

struct ToolRun {
    int status = -1;
    std::string output;
};

ToolRun RunTool(const std::string& arguments) {
    ToolRun run;
    const std::string command = std::string(VXROOT_PROGRAM) + " " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[512];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(VxrootTest, CreateMakesAFreshRootAndSaysWhatItHolds) {
    const fs::path temp = vx::files::testing::MakeTempFolder();
    const fs::path root = temp / "root";
    const ToolRun run = RunTool("create '" + root.string() + "'");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(fs::is_directory(root / "drive_c/Windows/Temp"));
    EXPECT_TRUE(fs::exists(root / "drive_c/Program Files/Zarezuzedu/Vx Tender/EFT.dll"));
    EXPECT_NE(run.output.find("made a fresh system root"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("C:\\Windows\\Temp"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("8.6.0.19"), std::string::npos) << run.output;
    EXPECT_TRUE(fs::is_regular_file(root / ".vxroot")) << "the mark by which the demo knows a root it may renew";
    EXPECT_EQ(run.output.find(".vxroot"), std::string::npos) << "the mark is not listed\n" << run.output;

    // A second run removes nothing that is there.
    std::ofstream(root / "drive_c/keep.txt") << "k";
    const ToolRun again = RunTool("create '" + root.string() + "'");
    EXPECT_EQ(again.status, 0) << again.output;
    EXPECT_NE(again.output.find("existing"), std::string::npos) << again.output;
    EXPECT_TRUE(fs::exists(root / "drive_c/keep.txt"));
    fs::remove_all(temp);
}

TEST(VxrootTest, WrongArgumentsShowTheUsage) {
    const ToolRun run = RunTool("destroy x");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.output.find("usage: vxroot create <path>"), std::string::npos);
}

} // namespace
