/*
 * Checks the VB functions that reach outside the program: saved settings, Shell, ShellExecuteA and
 * command-line splitting. Settings go through an installed store, here one held in memory. Shell
 * requests are matched against registered programs, URL handlers and host executables, and are
 * recorded whether or not anything started. Each fixture undoes its registrations in TearDown,
 * because they are held outside the fixture object.
 */
#include "platform/vb/Interaction.h"
#include "platform/vb/SettingsStore.h"

#include "platform/files/testing/FreshRootTest.h"

#include "platform/vb/testing/VbTesting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace vx::vb {
namespace {

using testing::ExpectVbError;

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { InstallSettingsStore(&store_); }
    // The store is installed by pointer, so it has to be uninstalled before the fixture and its
    // member are destroyed.
    void TearDown() override { InstallSettingsStore(nullptr); }
    MemorySettingsStore store_;
};

TEST_F(SettingsTest, FreshStoreGivesTheDefaultThenTheSavedValue) {
    EXPECT_EQ(GetSetting("VxEFT_Australia", "Data", "TxnRef", "0"), "0");
    SaveSetting("VxEFT_Australia", "Data", "TxnRef", "5");
    EXPECT_EQ(GetSetting("vxeft_australia", "DATA", "txnref", "0"), "5");
    // Application and section become the last two levels of the registry path that VB itself uses.
    EXPECT_EQ(store_.ReadText("Software\\VB and VBA Program Settings\\VxEFT_Australia\\Data", "TxnRef"), "5");
    SaveSetting("VxEFT_Australia", "Data", "Other", "x");
    Variant all = GetAllSettings("VxEFT_Australia", "Data");
    ASSERT_TRUE(IsArray(all));
    // Rows are settings in the order saved, with the key in column 0 and the value in column 1. An
    // upper bound of 1 means two rows, TxnRef and Other.
    EXPECT_EQ(UBound(all, 1), 1);
    EXPECT_EQ(all.GetArray().At(0, 0).GetString(), "TxnRef");
    EXPECT_EQ(all.GetArray().At(1, 1).GetString(), "x");
    DeleteSetting("VxEFT_Australia", "Data", "TxnRef");
    EXPECT_EQ(GetSetting("VxEFT_Australia", "Data", "TxnRef", "0"), "0");
    DeleteSetting("VxEFT_Australia");
    // A section that no longer exists gives Empty, not an array without rows, so callers must test
    // for it before indexing.
    EXPECT_TRUE(IsEmpty(GetAllSettings("VxEFT_Australia", "Data")));
    ExpectVbError(5, [] { DeleteSetting("VxEFT_Australia"); });
    ExpectVbError(5, [] { SaveSetting("", "Data", "k", "v"); });
    ExpectVbError(5, [] { (void)GetSetting("App", "", "k"); });
}

TEST_F(SettingsTest, AnInstalledStoreReplacesTheDefault) {
    SaveSetting("App", "S", "K", "in-installed");
    InstallSettingsStore(nullptr);
    // Uninstalling only hides the saved value: the fixture's store keeps its contents and answers
    // again once reinstalled.
    EXPECT_EQ(GetSetting("App", "S", "K", "none"), "none");
    InstallSettingsStore(&store_);
    EXPECT_EQ(GetSetting("App", "S", "K", "none"), "in-installed");
}

class ShellTest : public files::testing::FreshRootTest {
protected:
    // The program callbacks capture locals of a test by reference, so they must be cleared before
    // another test could call them.
    void TearDown() override {
        ClearShellPrograms();
        ClearShellRequests();
        files::testing::FreshRootTest::TearDown();
    }
};

TEST_F(ShellTest, RunsOnlyRegisteredStandInsAndRecordsEveryRequest) {
    std::vector<ShellRequest> ran;
    RegisterShellProgram("C:\\Program Files\\Common Files\\MSInfo\\msinfo32.exe",
                         [&](const ShellRequest& r) { ran.push_back(r); });
    RegisterShellProgram("notepad.exe", [&](const ShellRequest& r) { ran.push_back(r); });

    // The path is unquoted and contains blanks, so the split can't simply happen at the first one.
    // Matching ignores case, but the request keeps the caller's spelling.
    double task = Shell("c:\\program files\\common files\\msinfo\\MSINFO32.EXE /report x", vbNormalFocus);
    EXPECT_GT(task, 0);
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran[0].program, "c:\\program files\\common files\\msinfo\\MSINFO32.EXE");
    EXPECT_EQ(ran[0].arguments, "/report x");
    EXPECT_EQ(ran[0].windowStyle, vbNormalFocus);
    EXPECT_GT(Shell("\"C:\\Windows\\notepad\" C:\\a.txt"), task);  // by file name, ".exe" added
    EXPECT_EQ(ran.size(), 2u);
    // A program that isn't registered counts as not found, even with a full path.
    ExpectVbError(53, [] { Shell("C:\\Windows\\calc.exe"); });
    ExpectVbError(5, [] { Shell("  "); });
    ExpectVbError(5, [] { Shell("notepad.exe", 5); });

    auto requests = ShellRequests();
    // The two runs and the refused calc.exe are recorded; the blank command line and the invalid
    // window style raise before any record is made.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_TRUE(requests[0].started);
    EXPECT_FALSE(requests[2].started);
    EXPECT_EQ(requests[2].commandLine, "C:\\Windows\\calc.exe");
}

TEST_F(ShellTest, WebAddressesGoToTheirSchemesHandler) {
    // ShellExecuteA reports success by a value above 32. Here 31 means that no handler exists for
    // the scheme, and 2 below means that the file was not found.
    EXPECT_EQ(ShellExecuteA(nullptr, "open", "http://www.example.com/", nullptr, nullptr, vbNormalFocus), 31);
    std::string opened;
    RegisterUrlHandler("http", [&](const ShellRequest& r) { opened = r.commandLine; });
    EXPECT_GT(ShellExecuteA(nullptr, "open", "HTTP://www.example.com/", nullptr, nullptr, vbNormalFocus), 32);
    EXPECT_EQ(opened, "HTTP://www.example.com/");
    EXPECT_EQ(ShellExecuteA(nullptr, nullptr, "C:\\missing.exe", nullptr, nullptr, vbNormalFocus), 2);
    // Failed requests count too: the two addresses and the missing program make three.
    EXPECT_EQ(ShellRequests().size(), 3u);
}

TEST_F(ShellTest, HostExecutableStartsWithoutACommandInterpreter) {
    // The name holds a semicolon and blanks, so the exact file appears only if the quoted text
    // reaches the program as one argument.
    std::filesystem::path marker = root() / "touched; echo no-shell";
    RegisterShellExecutable("C:\\Tools\\touch.exe", "/usr/bin/touch");
    Shell("C:\\Tools\\touch.exe \"" + marker.string() + "\"");
    // The program runs on its own; wait for its effect, with a bound.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polling ends as soon as the file appears; the deadline keeps a failed start from hanging the
    // run.
    while (!std::filesystem::exists(marker) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(std::filesystem::exists(marker)) << "the stand-in never created " << marker;
}

TEST(CommandLineTest, SplitsAsWindowsDoes) {
    struct Row {
        const char* id;
        const char* line;
        std::vector<std::string> args;
    };
    const Row rows[] = {
        {"blanks", "a  b", {"a", "b"}},
        {"quotes-group", "\"a b\" c", {"a b", "c"}},
        {"escaped-quote", "a\\\"b", {"a\"b"}},
        {"backslashes-literal", "C:\\dir\\ x", {"C:\\dir\\", "x"}},
        {"double-backslash-quote", "\"a\\\\\" b", {"a\\", "b"}},
        {"empty-quoted", "\"\" x", {"", "x"}},
        {"semicolon-stays", "a;rm -rf", {"a;rm", "-rf"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(SplitCommandLine(row.line), row.args);
    }
}

} // namespace
} // namespace vx::vb
