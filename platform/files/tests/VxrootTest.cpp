/*
 * Runs the vxroot program as a child process and judges it by its exit status, its printed text
 * and what it leaves on disk. RunTool does the running for all the tests, which work in temporary
 * folders of their own and remove them at the end.
 */
#include "platform/files/testing/FreshRootTest.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/wait.h>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

struct ToolRun {
    // Stays -1 when the program could not be started or did not exit normally; an exit status is 0
    // to 255, so the two cannot be confused.
    int status = -1;
    std::string output;
};

ToolRun RunTool(const std::string& arguments) {
    ToolRun run;
    // The text goes through the shell, so callers put paths in single quotes to keep blanks within
    // one argument. Error output is joined to standard output because refusals are printed there
    // and the tests search a single text.
    const std::string command = std::string(VXROOT_PROGRAM) + " " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[512];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
    // The pipe is read to its end before it is closed, so the child can finish writing.
    // WEXITSTATUS has a meaning only when WIFEXITED holds, hence the check.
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
    // This time drive_c is there, so the tool reports that it completed the existing root, and
    // still exits with 0.
    const ToolRun again = RunTool("create '" + root.string() + "'");
    EXPECT_EQ(again.status, 0) << again.output;
    EXPECT_NE(again.output.find("existing"), std::string::npos) << again.output;
    EXPECT_TRUE(fs::exists(root / "drive_c/keep.txt"));
    fs::remove_all(temp);
}

// Every entry under `folder`, with its size for a file.
std::vector<std::string> Listing(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        // Comparing two listings shows entries added, removed or resized, but not a change that
        // keeps a file's size.
        out.push_back(e.path().string() + (e.is_regular_file() ? " " + std::to_string(e.file_size()) : ""));
    }
    // Directory iteration has no set order, so without sorting two listings of the same folder
    // could differ.
    std::sort(out.begin(), out.end());
    return out;
}

// Status 2 means the command line was wrong and 1 that the folder was refused. The rows share one
// temporary folder holding an empty folder, a folder with foreign files and a plain file, one for
// each kind of target.
TEST(VxrootTest, CommandLines) {
    const fs::path temp = vx::files::testing::MakeTempFolder();
    fs::create_directories(temp / "empty");
    fs::create_directories(temp / "other/sub");
    std::ofstream(temp / "other/notes.txt") << "mine";
    std::ofstream(temp / "plain.txt") << "a file";
    struct Row {
        const char* id;
        std::string args;
        int status;
        std::string shown;
    } rows[] = {
        {"help", "--help", 0, "usage: vxroot create <path>"},
        {"unknown-option", "--bogus", 2, "vxroot: unknown option \"--bogus\""},
        {"unknown-option-after", "create '" + (temp / "x").string() + "' --force", 2, "unknown option \"--force\""},
        {"no-command", "", 2, "usage: vxroot create <path>"},
        {"no-folder", "create", 2, "usage: vxroot create <path>"},
        {"empty-folder", "create '" + (temp / "empty").string() + "'", 0, "made a fresh system root"},
        {"over-other-files", "create '" + (temp / "other").string() + "'", 1,
         (temp / "other").string() + " is refused as a system root"},
        {"over-a-file", "create '" + (temp / "plain.txt").string() + "'", 1, "it is not a folder"},
    };
    // Taken before the rows run, so that the refused create can be shown to have changed nothing
    // in this folder.
    const auto otherBefore = Listing(temp / "other");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        const ToolRun run = RunTool(row.args);
        EXPECT_EQ(run.status, row.status) << run.output;
        EXPECT_NE(run.output.find(row.shown), std::string::npos) << run.output;
    }
    EXPECT_TRUE(fs::is_regular_file(temp / "empty/.vxroot"));
    EXPECT_EQ(Listing(temp / "other"), otherBefore) << "a refused folder is left as it was";
    // Here the create command comes first and is complete; the bad option after it must still stop
    // the run before the folder is made.
    EXPECT_FALSE(fs::exists(temp / "x")) << "a bad command line makes nothing";
    // The plain file was named as a root and refused, so its text must have survived.
    std::ifstream plain(temp / "plain.txt");
    std::string text;
    std::getline(plain, text);
    EXPECT_EQ(text, "a file");
    fs::remove_all(temp);
}

// An unknown command ends like a bad option: status 2 with the usage shown. No folder is needed,
// because the command word is checked before its argument is used.
TEST(VxrootTest, WrongArgumentsShowTheUsage) {
    const ToolRun run = RunTool("destroy x");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.output.find("usage: vxroot create <path>"), std::string::npos);
}

} // namespace
