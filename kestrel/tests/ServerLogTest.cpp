// Tests of the server's daily logs: the line layouts, the depth of the nested
// log, the purge of old files when the nested log opens, and the move to the
// next day's files at midnight. The wall clock is fixed for every case.
#include "kestrel/ServerLog.h"

#include "platform/files/CRuntime.h"
#include "platform/files/WindowsPath.h"
#include "platform/files/testing/FreshRootTest.h"
#include "platform/vb/Clock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace vx::kestrel {
namespace {

using namespace std::string_literals;

// A prefix for file names, not a folder: the kind and the date follow it directly, as in
// EFT-Log_2004-03-19.txt.
constexpr const char* kBase = "C:\\Logs\\EFT-";

class ServerLogTest : public vx::files::testing::FreshRootTest {
protected:
    void SetUp() override {
        // The base comes first because the log folder is made inside its fresh root. The log does
        // not create a missing folder itself.
        FreshRootTest::SetUp();
        ASSERT_EQ(files::mkdir("C:\\Logs"), 0);
    }
    void TearDown() override {
        // The fixed clock is shared by the process, so it is given back before the next test runs.
        vb::UseRealClock();
        FreshRootTest::TearDown();
    }
    static void SetClock(int year, int month, int day, int hour, int minute, int second, int ms = 0) {
        // A date serial counts days, so milliseconds are added as a fraction of the 86400000 in a
        // day.
        vb::FixClock(vb::Date(vb::MakeDate(year, month, day, hour, minute, second).Serial() + ms / 86400000.0));
    }
    // A log made as the entry point makes it, with the given lifetime.
    static void Configure(ServerLog& log, int lifetime) {
        // The log is left without output until it is enabled, so base and lifetime are in place
        // before the first line can open a file.
        log.SetBase(kBase);
        log.SetLifetime(lifetime);
        log.SetEnabled(true);
    }
    static std::string Read(const std::string& windowsPath) {
        // Binary mode keeps the CR LF pairs for the exact comparison. A file that does not exist
        // reads as an empty string.
        std::ifstream in(files::MapPath(windowsPath).host, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The lines of a log without their CR LF.
    static std::vector<std::string> Lines(const std::string& windowsPath) {
        std::vector<std::string> lines;
        std::istringstream in(Read(windowsPath));
        // An empty line stays in the result as an empty string, which the nested log tests rely
        // on; the line end that closes the file adds no further entry.
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }
    // A sorted set, because the order in which a directory is listed is not fixed.
    static std::set<std::string> Folder() {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(files::MapPath("C:\\Logs").host)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }
    // Makes an empty file, so a log that later opens it starts with its own first line.
    static void Plant(const std::string& name) {
        files::CrtFile* f = files::fopen(std::string("C:\\Logs\\") + name, "w");
        ASSERT_NE(f, nullptr) << name;
        files::fclose(f);
    }
};

TEST_F(ServerLogTest, OpeningTheNestedLogPurgesEveryKindOfFileDatedBeforeTheCutoff) {
    // Around the dated files of the three kinds stand names that must survive: no date, the wrong
    // extension for a log, another prefix, and a date after the clock's.
    const std::set<std::string> planted = {
        "EFT-Log_2004-03-17.txt",  "EFT-Log_2004-03-18.txt",    "EFT-Report_2004-02-29.csv",
        "EFT-Report_2004-03-18.csv", "EFT-Mlog_2004-03-16.txt", "EFT-Mlog_2004-03-19.txt",
        "EFT-Log_old.txt",         "EFT-Log_2004-03-01.csv",    "OTHER-Log_2004-01-01.txt",
        "EFT-Mlog_2004-03-20.txt",
    };
    struct Row {
        const char* id;
        int lifetime;
        std::set<std::string> deleted;
    };
    // The cutoff is the clock's date less the lifetime, and a file dated on it stays. From 19
    // March, one day gives 18 March, so the 17th goes and the 18th stays. Eighteen days give 1
    // March, which removes 29 February, and thirty give 18 February, which removes nothing. The
    // largest int must not wrap round to a cutoff in the future.
    const Row rows[] = {
        {"one-day", 1, {"EFT-Log_2004-03-17.txt", "EFT-Report_2004-02-29.csv", "EFT-Mlog_2004-03-16.txt"}},
        {"none", 0,
         {"EFT-Log_2004-03-17.txt", "EFT-Log_2004-03-18.txt", "EFT-Report_2004-02-29.csv", "EFT-Report_2004-03-18.csv",
          "EFT-Mlog_2004-03-16.txt"}},
        {"negative-counts-as-none", -1,
         {"EFT-Log_2004-03-17.txt", "EFT-Log_2004-03-18.txt", "EFT-Report_2004-02-29.csv", "EFT-Report_2004-03-18.csv",
          "EFT-Mlog_2004-03-16.txt"}},
        {"over-the-month-end", 18, {"EFT-Report_2004-02-29.csv"}},
        {"a-month", 30, {}},
        {"longest-lifetime-deletes-nothing", 2147483647, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // Also removes the log written by the row before, whose line would otherwise be counted
        // again.
        for (const auto& name : Folder()) files::remove(std::string("C:\\Logs\\") + name);
        for (const auto& name : planted) Plant(name);
        // The last millisecond of the day: rounding it up would move both the file name and the
        // cutoff to the 20th.
        SetClock(2004, 3, 19, 23, 59, 59, 999);
        {
            ServerLog log;
            Configure(log, row.lifetime);
            // The purge comes with the opening of the nested log, so this one Enter is enough. Its
            // file is among the planted ones, so no new name appears in the folder.
            log.Enter("EFT-WinMain");
        }
        std::set<std::string> expected;
        for (const auto& name : planted) {
            if (!row.deleted.count(name)) expected.insert(name);
        }
        EXPECT_EQ(Folder(), expected);
        const auto lines = Lines("C:\\Logs\\EFT-Mlog_2004-03-19.txt");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], "2004-03-19\t23:59:59.999\t+EFT-WinMain");
    }
}

TEST_F(ServerLogTest, LinesCarryTheTimePrefixAndTheNestedLogIndentsByDepth) {
    // Single digits and 7 milliseconds show that each part of the time is padded with zeros.
    SetClock(2004, 3, 19, 8, 5, 9, 7);
    ServerLog log;
    Configure(log, 1);
    log.Line("EFT-WinMain\tlog started");
    // A Leave without an Enter must not take the depth below zero, or the next Enter would lose
    // its place at the margin.
    log.Leave("at depth 0");
    log.Enter("EFT-WinMain");
    log.Enter("Inner");
    log.Leave("Inner");
    log.Leave("EFT-WinMain");
    // The s suffix keeps the zero byte in the string; a plain literal would end at the A.
    log.Line("A\0B"s);

    EXPECT_EQ(Read("C:\\Logs\\EFT-Log_2004-03-19.txt"),
              "2004-03-19\t08:05:09.007\tEFT-WinMain\tlog started\r\n"
              "2004-03-19\t08:05:09.007\tA\0B\r\n"s);
    const std::string p = "2004-03-19\t08:05:09.007\t";
    // Enter writes at the current depth and then goes deeper, Leave comes back first and then
    // writes, so the pairs line up. A Leave that ends at depth 0 is followed by an empty line,
    // which here happens twice.
    EXPECT_EQ(Lines("C:\\Logs\\EFT-Mlog_2004-03-19.txt"),
              (std::vector<std::string>{p + "-at depth 0", "", p + "+EFT-WinMain", p + "  +Inner", p + "  -Inner",
                                        p + "-EFT-WinMain", ""}));
    const auto mode = std::filesystem::status(files::MapPath("C:\\Logs\\EFT-Mlog_2004-03-19.txt").host).permissions();
    // Both files may be read and written by their owner and by nobody else.
    EXPECT_EQ(mode, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(std::filesystem::status(files::MapPath("C:\\Logs\\EFT-Log_2004-03-19.txt").host).permissions(), mode);
}

TEST_F(ServerLogTest, IndentationStopsAt128Levels) {
    SetClock(2004, 3, 19, 8, 5, 9, 7);
    ServerLog log;
    Configure(log, 1);
    // Runs 201 times, so line i was written at depth i, from 0 to 200.
    for (int i = 0; i <= 200; ++i) log.Enter("x");
    const auto lines = Lines("C:\\Logs\\EFT-Mlog_2004-03-19.txt");
    ASSERT_EQ(lines.size(), 201u);
    // Ten characters of date, twelve of time and a tab after each.
    const std::size_t prefix = 24;
    // Two spaces a level: 127 levels give 254 and 128 give 256, where the width stays for the
    // deeper lines.
    EXPECT_EQ(lines[127].substr(prefix), std::string(254, ' ') + "+x");
    EXPECT_EQ(lines[128].substr(prefix), std::string(256, ' ') + "+x");
    EXPECT_EQ(lines[200].substr(prefix), std::string(256, ' ') + "+x");
}

TEST_F(ServerLogTest, AfterMidnightTheLeaveLineGoesToTheNewDaysFileAfterAPurge) {
    // With a lifetime of one day the cutoff is the 17th on 18 March and the 18th a day later, so
    // only the move to the new day removes this file.
    Plant("EFT-Log_2004-03-17.txt");
    SetClock(2004, 3, 18, 23, 59, 0);
    ServerLog log;
    Configure(log, 1);
    log.Enter("EFT-WinMain");
    log.Enter("Run");
    log.Line("before midnight");
    EXPECT_TRUE(Folder().count("EFT-Log_2004-03-17.txt")) << "still within the lifetime on the 18th";

    // The same log object goes on, with one open file of each kind from the 18th and a depth of
    // two.
    SetClock(2004, 3, 19, 0, 0, 1, 250);
    log.Leave("Run");
    log.Line("after midnight");
    EXPECT_FALSE(Folder().count("EFT-Log_2004-03-17.txt")) << "purged when the nested log moved on";

    const std::string p18 = "2004-03-18\t23:59:00.000\t";
    const std::string p19 = "2004-03-19\t00:00:01.250\t";
    EXPECT_EQ(Lines("C:\\Logs\\EFT-Mlog_2004-03-18.txt"), (std::vector<std::string>{p18 + "+EFT-WinMain", p18 + "  +Run"}));
    // The depth survives the change of file: the line keeps its two spaces although its Enter
    // stands in the older file. No empty line follows, since one level is still open.
    EXPECT_EQ(Lines("C:\\Logs\\EFT-Mlog_2004-03-19.txt"), (std::vector<std::string>{p19 + "  -Run"}));
    EXPECT_EQ(Lines("C:\\Logs\\EFT-Log_2004-03-18.txt"), (std::vector<std::string>{p18 + "before midnight"}));
    EXPECT_EQ(Lines("C:\\Logs\\EFT-Log_2004-03-19.txt"), (std::vector<std::string>{p19 + "after midnight"}));
}

TEST_F(ServerLogTest, NothingIsWrittenWhileOffAfterCloseOrWhereTheFolderIsMissing) {
    SetClock(2004, 3, 19, 8, 0, 0);
    {
        // Everything is set except the enabling, so no file may appear.
        ServerLog off;
        off.SetBase(kBase);
        off.SetLifetime(1);
        off.Line("x");
        off.Enter("x");
        off.Leave("x");
    }
    EXPECT_TRUE(Folder().empty());

    {
        ServerLog closed;
        Configure(closed, 1);
        closed.Line("EFT-WinMain\tlog stopped");
        // Close is final for both logs: Line adds nothing to the file already there, and Enter
        // does not create a nested one.
        closed.Close();
        closed.Line("lost");
        closed.Enter("lost");
    }
    EXPECT_EQ(Lines("C:\\Logs\\EFT-Log_2004-03-19.txt").size(), 1u);
    EXPECT_EQ(Folder(), (std::set<std::string>{"EFT-Log_2004-03-19.txt"}));

    ServerLog missing;
    missing.SetBase("C:\\Nowhere\\EFT-");
    missing.SetLifetime(1);
    missing.SetEnabled(true);
    // The calls must come back quietly when no file can be opened, and they must not create the
    // folder.
    missing.Enter("EFT-WinMain");
    missing.Line("lost");
    missing.Leave("EFT-WinMain");
    EXPECT_FALSE(std::filesystem::exists(files::MapPath("C:\\Nowhere").host));
}

} // namespace
} // namespace vx::kestrel
