// Tests of the vxreg program, run as the shell runs it.
#include "platform/files/SystemRoot.h"
#include "platform/files/testing/FreshRootTest.h"
#include "platform/registry/RegistryValues.h"
#include "platform/registry/tests/ChildProcess.h"
#include "platform/registry/tests/HookListFixture.h"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace vx::registry {
namespace {

namespace fs = std::filesystem;

// Makes a system root at `path` (as a fixture does) and closes it again.
void MakeRoot(const fs::path& path) {
    // Open and Close are static calls, so the open root belongs to the whole process; it is closed
    // before a child works on the same folder.
    files::SystemRoot::Open(path);
    files::SystemRoot::Close();
}

// vxreg works on a root of its own: this process only makes it.
class vxregTest : public ::testing::Test {
protected:
    // The root is a subfolder of the temporary folder, which leaves room beside it for .reg files,
    // a second root and working folders. TearDown then removes them all together.
    void SetUp() override {
        root_ = files::testing::MakeTempFolder("vxreg-");
        MakeRoot(root_ / "root");
    }
    void TearDown() override { fs::remove_all(root_); }

    // Puts the program and --root in front, so args starts with the command word. Tests that need
    // another root, or none, call RunProgram themselves.
    testing::ProgramResult Run(std::vector<std::string> args, const std::string& input = {}) {
        args.insert(args.begin(), {VXREG_PROGRAM, "--root", (root_ / "root").string()});
        return testing::RunProgram(args, root_, input);
    }

    fs::path root_;
};

// Reads in binary so that line ends and 1252 bytes compare exactly. A file that cannot be opened
// gives an empty string.
std::string Slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(vxregTest, RoundTripsAHookListFixture) {
    const fs::path in = root_ / "hooks.reg";
    const fs::path out = root_ / "export.reg";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the child reads the file.
    std::ofstream(in, std::ios::binary) << testing::kHookListFixture;
    auto r = Run({"import", in.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string key = std::string("HKLM\\") + testing::kHooksKey;
    r = Run({"export", key, out.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Import followed by export must give the same bytes, so the fixture has to be written in the
    // order and layout that export uses.
    EXPECT_EQ(Slurp(out), testing::kHookListFixture);
    EXPECT_EQ(fs::status(out).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
    r = Run({"export", key});
    EXPECT_EQ(r.out, testing::kHookListFixture);
    // From standard input, into a second root through VX_ROOT.
    const fs::path second = root_ / "second";
    MakeRoot(second);
    // Run is not used here because it would pass --root, and that takes precedence over VX_ROOT.
    r = testing::RunProgram({VXREG_PROGRAM, "import", "-"}, root_, testing::kHookListFixture,
                            {"VX_ROOT=" + second.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::exists(second / "registry.db"));
}

TEST_F(vxregTest, CommandLinesAndAFolderWithNoRoot) {
    // The work folder exists but holds no root, while the missing folder is never created; both
    // must be refused without a root being made.
    const fs::path work = root_ / "work";
    const fs::path missing = root_ / "missing";
    // The out and err texts are looked for as substrings, so a row gives only the part that
    // matters. The unknown-command row names a missing root and still expects 2, because the
    // command word is checked before the root is opened.
    struct Row {
        const char* id;
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    } rows[] = {
        {"help", {"--help"}, 0, "usage: vxreg [--root DIR] query", ""},
        {"unknown-option", {"--bogus", "query", "HKLM\\SOFTWARE"}, 2, "", "vxreg: unknown option \"--bogus\""},
        {"unknown-command", {"--root", missing.string(), "list"}, 2, "", "unknown command \"list\""},
        {"no-root", {"query", "HKLM\\SOFTWARE"}, 1, "",
         "no system root at ./vxroot (make one with vxroot create ./vxroot)"},
        {"root-missing", {"--root", missing.string(), "add", "HKLM\\SOFTWARE\\x"}, 1, "",
         "no system root at " + missing.string()},
        {"root-empty", {"--root", work.string(), "query", "HKLM\\SOFTWARE"}, 1, "", "no system root at " + work.string()},
        {"root-given", {"--root", (root_ / "root").string(), "add", "HKLM\\SOFTWARE\\x"}, 0, "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        fs::create_directories(work);
        // A fresh working folder and no VX_ROOT: the default root is ./vxroot.
        std::vector<std::string> argv{"/usr/bin/env", "-u", "VX_ROOT", "-C", work.string(), VXREG_PROGRAM};
        // env drops VX_ROOT and changes folder for the child alone, leaving the test process as it
        // was. The row's arguments must come after the program name, or env would read them as its
        // own.
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        const auto r = testing::RunProgram(argv, root_);
        EXPECT_EQ(r.exitCode, row.status) << r.out << r.err;
        EXPECT_NE(r.out.find(row.out), std::string::npos) << r.out;
        EXPECT_NE(r.err.find(row.err), std::string::npos) << r.err;
        // This holds for the root-given row too, as its key goes into the fixture's root and not
        // into the working folder.
        EXPECT_TRUE(fs::is_empty(work)) << "a root was made in the working folder";
        EXPECT_FALSE(fs::exists(missing)) << "a root was made where none was";
    }
}

TEST_F(vxregTest, AddQueryAndDeleteValuesAndKeys) {
    // The literal is split before the 1 because a hex escape takes in every hex digit that follows
    // it.
    ASSERT_EQ(Run({"add", "HKLM\\SOFTWARE\\Zarezuzedu\\Vx Tender", "--value", "DeviceType", "--data", "\xC2\xA3" "1"})
                  .exitCode,
              0);
    // The root name is written in full here and short above, yet both calls must reach the same
    // key. The data 0x10 is read as 16 and printed in hex again below.
    ASSERT_EQ(Run({"add", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Zarezuzedu\\Vx Tender", "--value", "PrepareLog", "--type",
                   "REG_DWORD", "--data", "0x10"})
                  .exitCode,
              0);
    ASSERT_EQ(Run({"add", "HKLM\\SOFTWARE\\Zarezuzedu\\Vx Tender\\Empty"}).exitCode, 0);
    // Key and value names are found whatever their case. With --value only the data is printed,
    // which is why the expected output is a single bare line.
    auto r = Run({"query", "hklm\\software\\zarezuzedu\\vx tender", "--value", "devicetype"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "\xC2\xA3" "1\n");  // printed as UTF-8, stored as 1252
    // The key is shown under its full root name although HKLM was typed. Its values come first,
    // then its subkeys as paths.
    r = Run({"query", "HKLM\\SOFTWARE\\Zarezuzedu\\Vx Tender"});
    EXPECT_EQ(r.out,
              "HKEY_LOCAL_MACHINE\\SOFTWARE\\Zarezuzedu\\Vx Tender\n"
              "    DeviceType    REG_SZ    \xC2\xA3" "1\n"
              "    PrepareLog    REG_DWORD    0x10\n"
              "HKEY_LOCAL_MACHINE\\SOFTWARE\\Zarezuzedu\\Vx Tender\\Empty\n");
    EXPECT_EQ(Run({"delete", "HKLM\\SOFTWARE\\Zarezuzedu\\Vx Tender", "--value", "DeviceType"}).exitCode, 0);
    EXPECT_EQ(Run({"query", "HKLM\\SOFTWARE\\Zarezuzedu\\Vx Tender", "--value", "DeviceType"}).exitCode, 1);
    // Deleting the parent must take Vx Tender and Empty with it, which the failing query below
    // confirms for Vx Tender.
    EXPECT_EQ(Run({"delete", "HKLM\\SOFTWARE\\Zarezuzedu"}).exitCode, 0);
    r = Run({"query", "HKLM\\SOFTWARE\\Zarezuzedu\\Vx Tender"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("registry status 2"), std::string::npos) << r.err;
}

TEST_F(vxregTest, BadUsageAndFailuresHaveTheirOwnExitStatus) {
    struct Row {
        const char* id;
        std::vector<std::string> args;
        int exitCode;
    };
    // Status 2 is for what the arguments alone show to be wrong, 1 for what the registry or a file
    // refuses. A bare HKLM is a valid key with an empty path, so the refusal to delete it comes
    // from DeleteKeyTree and counts as 1.
    const Row rows[] = {
        {"no-command", {}, 2},
        {"unknown-command", {"frob", "HKLM\\X"}, 2},
        {"no-root-name", {"query", "SOFTWARE\\X"}, 2},
        {"bad-type", {"add", "HKLM\\X", "--value", "a", "--type", "REG_BINARY", "--data", "1"}, 2},
        {"bad-dword", {"add", "HKLM\\X", "--value", "a", "--type", "REG_DWORD", "--data", "12x"}, 2},
        {"value-without-data", {"add", "HKLM\\X", "--value", "a"}, 2},
        {"missing-key", {"export", "HKLM\\SOFTWARE\\Nothing"}, 1},
        {"missing-file", {"import", "/nonexistent/file.reg"}, 1},
        {"delete-a-hive", {"delete", "HKLM"}, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        const auto r = Run(row.args);
        EXPECT_EQ(r.exitCode, row.exitCode) << r.err;
        EXPECT_FALSE(r.err.empty());
    }
    const auto r = Run({"import", "-"}, "REGEDIT4\n\"a\"=\"b\"\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("line 2"), std::string::npos) << r.err;
}

TEST_F(vxregTest, ExportOfAValueNameWithALineBreakFailsAndWritesNoFile) {
    // The registry accepts a line break in a value name, but REGEDIT4 text is built of lines, so
    // only the export refuses it.
    ASSERT_EQ(Run({"add", "HKLM\\SOFTWARE\\VxExport", "--value", "two\nlines", "--data", "x"}).exitCode, 0);
    const fs::path out = root_ / "export.reg";
    const auto r = Run({"export", "HKLM\\SOFTWARE\\VxExport", out.string()});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("holds a line break"), std::string::npos) << r.err;
    // Export builds the whole text before it opens the file, so this failure comes too early to
    // leave an empty or partial one.
    EXPECT_FALSE(fs::exists(out));
    // The key is still there to be exported once the name is mended.
    EXPECT_EQ(Run({"query", "HKLM\\SOFTWARE\\VxExport"}).exitCode, 0);
}

} // namespace
} // namespace vx::registry
