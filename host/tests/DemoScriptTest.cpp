// DemoScriptTest.cpp - the demo script (scripts/demo) run as a process:
// its list of roads, and the system root it renews, which it removes only
// when it is a root (or empty) and refuses to touch otherwise. No sale is
// played here: every case ends before the first road.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "host/testing/ProgramRun.h"
#include "platform/files/testing/FreshRootTest.h"

namespace vx::host {
namespace {

namespace fs = std::filesystem;

using testing::ProgramRun;
using testing::RunProgram;

// Runs the demo in `folder` with VX_ROOT `root` (unset when empty).
ProgramRun Demo(const fs::path& folder, const std::string& root, const std::string& arguments) {
    return RunProgram("cd '" + folder.string() + "' && " + (root.empty() ? "unset VX_ROOT; " : "VX_ROOT='" + root + "' ") +
                      "'" VX_DEMO_SCRIPT "' " + arguments);
}

class DemoScriptTest : public ::testing::Test {
protected:
    void SetUp() override { folder_ = files::testing::MakeTempFolder("vxdemo-"); }
    void TearDown() override { fs::remove_all(folder_); }
    fs::path folder_;
};

TEST_F(DemoScriptTest, ListsEachRoadOnOneLineAndRefusesAnUnknownOne) {
    const ProgramRun list = Demo(folder_, "", "--list");
    EXPECT_EQ(list.status, 0) << list.output;
    EXPECT_TRUE(list.Shows("cash ")) << list.output;
    EXPECT_TRUE(list.Shows("\nuk ")) << list.output;
    EXPECT_TRUE(list.Shows("\nspain ")) << list.output;

    const ProgramRun unknown = Demo(folder_, "", "cash spain-someday");
    EXPECT_EQ(unknown.status, 2) << unknown.output;
    EXPECT_TRUE(unknown.Shows("no road \"spain-someday\"; the roads are: cash uk")) << unknown.output;
}

TEST_F(DemoScriptTest, RemovesNoFolderThatIsNotASystemRoot) {
    // A home folder with a file in it, named absolutely and relatively, a
    // plain file, and a folder that only looks like a root's drive.
    fs::create_directories(folder_ / "home/documents");
    std::ofstream(folder_ / "home/documents/letter.txt") << "keep me";
    std::ofstream(folder_ / "notes.txt") << "keep me too";
    fs::create_directories(folder_ / "almost/drive_c/Windows/System32");
    struct Row {
        const char* id;
        std::string root;
        std::string named;  // the absolute path the refusal names
    } rows[] = {
        {"home-absolute", (folder_ / "home").string(), (folder_ / "home").string()},
        {"home-relative", "home", (folder_ / "home").string()},
        {"home-relative-dotted", "./home/documents/..", (folder_ / "home").string()},
        {"plain-file", "notes.txt", (folder_ / "notes.txt").string()},
        {"drive-without-add-in", "almost", (folder_ / "almost").string()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        const ProgramRun run = Demo(folder_, row.root, "cash");
        EXPECT_EQ(run.status, 2) << run.output;
        EXPECT_TRUE(run.Shows("demo: " + row.named + " is not a system root made by vxroot, nor an empty folder"))
            << run.output;
        EXPECT_FALSE(run.Shows("road cash")) << "nothing is played\n" << run.output;
    }
    EXPECT_TRUE(fs::exists(folder_ / "home/documents/letter.txt"));
    EXPECT_TRUE(fs::exists(folder_ / "notes.txt"));
    EXPECT_TRUE(fs::exists(folder_ / "almost/drive_c/Windows/System32"));
}

} // namespace
} // namespace vx::host
