#include "platform/files/WindowsPath.h"

#include "platform/files/FileMeta.h"
#include "platform/files/SystemRoot.h"
#include "platform/files/testing/FreshRootTest.h"
#include "platform/files/tests/TestFiles.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vx::files {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::FreshRootTest;
using testing::Put;

class WindowsPathTest : public FreshRootTest {};

TEST_F(WindowsPathTest, MapsPathsIntoTheRootAndRefusesThoseLeavingIt) {
    fs::create_directories(root() / "drive_c/POS");
    ASSERT_TRUE(SetCurrentDirectory("C:\\POS"));
    struct Row {
        const char* id;
        const char* path;
        PathStatus status;
        const char* host;      // relative to the root
        const char* windows;
    };
    const Row rows[] = {
        {"drive-letter", "C:\\T0000001.in", PathStatus::Ok, "drive_c/T0000001.in", "C:\\T0000001.in"},
        {"lower-drive-slashes", "c:/a//b/c.txt", PathStatus::Ok, "drive_c/a/b/c.txt", "C:\\a\\b\\c.txt"},
        {"drive-root", "C:\\", PathStatus::Ok, "drive_c", "C:\\"},
        {"dot-dot-inside", "C:\\a\\.\\b\\..\\c", PathStatus::Ok, "drive_c/a/c", "C:\\a\\c"},
        {"leaves-root", "C:\\a\\..\\..\\..\\etc\\passwd", PathStatus::Refused, "", ""},
        {"leaves-root-at-once", "C:\\..", PathStatus::Refused, "", ""},
        {"relative-leaves-root", "..\\..\\x", PathStatus::Refused, "", ""},
        {"unc", "\\\\host\\share\\x", PathStatus::Refused, "", ""},
        {"unc-slashes", "//host/share/x", PathStatus::Refused, "", ""},
        {"device-path", "\\\\.\\COM1", PathStatus::Refused, "", ""},
        {"long-path-prefix", "\\\\?\\C:\\x", PathStatus::Refused, "", ""},
        {"device-name", "C:\\x\\nul.txt", PathStatus::Refused, "", ""},
        {"device-name-relative", "COM3", PathStatus::Refused, "", ""},
        {"not-a-device", "C:\\CONSOLE.txt", PathStatus::Ok, "drive_c/CONSOLE.txt", "C:\\CONSOLE.txt"},
        {"sidecar", "C:\\x.dll.vxmeta", PathStatus::Refused, "", ""},
        {"dot-relative", ".\\system.dna", PathStatus::Ok, "drive_c/POS/system.dna", "C:\\POS\\system.dna"},
        {"plain-relative", "system.log", PathStatus::Ok, "drive_c/POS/system.log", "C:\\POS\\system.log"},
        {"mixed-separators", "data/logs/00000001.log", PathStatus::Ok, "drive_c/POS/data/logs/00000001.log",
         "C:\\POS\\data\\logs\\00000001.log"},
        {"parent-relative", "..\\x", PathStatus::Ok, "drive_c/x", "C:\\x"},
        {"root-relative", "\\x", PathStatus::Ok, "drive_c/x", "C:\\x"},
        {"drive-relative", "C:x", PathStatus::Ok, "drive_c/POS/x", "C:\\POS\\x"},
        {"other-drive-relative", "D:x", PathStatus::Ok, "drive_d/x", "D:\\x"},
        {"other-drive", "d:\\y", PathStatus::Ok, "drive_d/y", "D:\\y"},
        {"empty", "", PathStatus::BadName, "", ""},
        {"bad-char", "C:\\a|b", PathStatus::BadName, "", ""},
        {"wildcard", "C:\\a*", PathStatus::BadName, "", ""},
        {"colon-inside", "C:\\a:b", PathStatus::BadName, "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        MappedPath mapped;
        ASSERT_EQ(ResolveWindowsPath(row.path, mapped), row.status);
        if (row.status != PathStatus::Ok) continue;
        EXPECT_EQ(mapped.host, root() / row.host);
        EXPECT_EQ(mapped.windows, row.windows);
    }
}

TEST_F(WindowsPathTest, MapPathRaisesTheVbErrorsOfARefusedOrBadPath) {
    EXPECT_EQ(testing::VbErrorOf([] { MapPath("C:\\a\\..\\..\\..\\etc\\passwd"); }), 75);
    EXPECT_EQ(testing::VbErrorOf([] { MapPath("\\\\host\\share\\x"); }), 75);
    EXPECT_EQ(testing::VbErrorOf([] { MapPath("C:\\a?b"); }), 52);
    EXPECT_EQ(testing::VbErrorOf([] { MapPath("C:\\ok"); }), 0);
}

TEST_F(WindowsPathTest, FindsExistingComponentsWithoutCaseAndKeepsTheCaseOfNewOnes) {
    const fs::path ini = root() / "drive_c/Program Files/Zarezuzedu/Vx Tender/VeRovuda.ini";
    std::ofstream(ini) << "[Default]\r\n";
    MappedPath mapped;
    ASSERT_EQ(ResolveWindowsPath("c:/program files/zarezuzedu/vx tender/VeRovuda.ini", mapped), PathStatus::Ok);
    EXPECT_EQ(mapped.host, ini);
    EXPECT_EQ(mapped.windows, "C:\\Program Files\\Zarezuzedu\\Vx Tender\\VeRovuda.ini");

    ASSERT_EQ(ResolveWindowsPath("C:\\PROGRAM FILES\\NewDir\\sub\\New.TXT", mapped), PathStatus::Ok);
    EXPECT_EQ(mapped.host, root() / "drive_c/Program Files/NewDir/sub/New.TXT");

    // An exact name wins over one that differs only in case.
    fs::create_directories(root() / "drive_c/ab");
    fs::create_directories(root() / "drive_c/AB");
    ASSERT_EQ(ResolveWindowsPath("C:\\AB", mapped), PathStatus::Ok);
    EXPECT_EQ(mapped.host, root() / "drive_c/AB");
    ASSERT_EQ(ResolveWindowsPath("C:\\ab", mapped), PathStatus::Ok);
    EXPECT_EQ(mapped.host, root() / "drive_c/ab");
}

TEST_F(WindowsPathTest, NamesAre1252TextsStoredAsUtf8OnTheHost) {
    Put("C:\\A\xF1o.txt", "x");   // "Año.txt" in Windows-1252
    EXPECT_TRUE(fs::exists(root() / "drive_c" / "A\xC3\xB1o.txt"));
    MappedPath mapped;
    ASSERT_EQ(ResolveWindowsPath("c:\\A\xD1O.TXT", mapped), PathStatus::Ok);   // "AÑO.TXT"
    EXPECT_EQ(mapped.windows, "C:\\A\xF1o.txt");
    std::vector<FoundEntry> found;
    ASSERT_EQ(FindFiles("C:\\a*", found), PathStatus::Ok);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "A\xF1o.txt");
}

TEST_F(WindowsPathTest, CurrentDirectoryIsAWindowsPathOfItsOwnRoot) {
    EXPECT_EQ(CurrentDirectory(), "C:\\");
    EXPECT_FALSE(SetCurrentDirectory("C:\\Missing"));
    EXPECT_FALSE(SetCurrentDirectory("\\\\host\\share"));
    fs::create_directories(root() / "drive_c/POS/Data");
    ASSERT_TRUE(SetCurrentDirectory("c:\\pos"));
    EXPECT_EQ(CurrentDirectory(), "C:\\POS");
    ASSERT_TRUE(SetCurrentDirectory("data"));
    EXPECT_EQ(CurrentDirectory(), "C:\\POS\\Data");
    EXPECT_EQ(MapPath("x").host, root() / "drive_c/POS/Data/x");

    // Another root starts again at C:\, whatever the last one had.
    const fs::path other = testing::MakeTempFolder();
    SystemRoot::Open(other);
    EXPECT_EQ(CurrentDirectory(), "C:\\");
    SystemRoot::Open(root());
    fs::remove_all(other);
}

TEST_F(WindowsPathTest, WindowsPathOfGivesTheWindowsFormOfHostPaths) {
    EXPECT_EQ(WindowsPathOf(root() / "drive_c/Windows/Temp"), "C:\\Windows\\Temp");
    EXPECT_EQ(WindowsPathOf(root() / "drive_c"), "C:\\");
    EXPECT_EQ(WindowsPathOf(root() / "printers"), "");
    EXPECT_EQ(WindowsPathOf(root().parent_path()), "");
}

TEST(WildcardMatchTest, MatchesAsWindowsDoes) {
    struct Row {
        const char* id;
        const char* pattern;
        const char* name;
        bool match;
    };
    const Row rows[] = {
        {"question-marks", R"(EFT-Log_????-??-??.txt)", "eft-log_2004-03-17.txt", true},
        {"too-short", R"(EFT-Log_????-??-??.txt)", "EFT-Log_2004-03.txt", false},
        {"too-long", R"(EFT-Log_????-??-??.txt)", "EFT-Log_2004-03-171.txt", false},
        {"star", "*.in", "T0000001.IN", true},
        {"star-middle", "T*1.in", "T0000001.in", true},
        {"star-none", "T*.in", "T.in", true},
        {"star-no-match", "*.in", "T0000001.tin", false},
        {"star-dot-star", "*.*", "README", true},
        {"ext-star-no-ext", "abc.*", "abc", true},
        {"ext-star", "abc.*", "abc.def", true},
        {"plain-case", "VeRovuda.ini", "VEROVUDA.INI", true},
        {"latin-case", "a\xF1o", "A\xD1O", true},
        {"plain-differs", "a.txt", "b.txt", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(WildcardMatch(row.pattern, row.name), row.match);
    }
}

TEST_F(WindowsPathTest, ListingFindsMatchesButNeverSidecars) {
    Put("C:\\Logs\\eft-log_2004-03-17.txt", "a");
    Put("C:\\Logs\\EFT-Log_2004-03.txt", "bb");
    Put("C:\\Logs\\EFT-Mlog_2004-03-18.txt", "ccc");
    fs::create_directories(root() / "drive_c/Logs/Old");
    FileMeta meta;
    meta.hidden = true;
    ASSERT_TRUE(WriteFileMeta(MapPath("C:\\Logs\\eft-log_2004-03-17.txt").host, meta));

    std::vector<FoundEntry> found;
    ASSERT_EQ(FindFiles(R"(C:\Logs\EFT-Log_????-??-??.txt)", found), PathStatus::Ok);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "eft-log_2004-03-17.txt");
    EXPECT_EQ(found[0].size, 1u);

    ASSERT_EQ(FindFiles("c:/logs/*.*", found), PathStatus::Ok);
    std::vector<std::string> names;
    for (const auto& f : found) names.push_back(f.name + (f.folder ? "/" : ""));
    EXPECT_EQ(names, (std::vector<std::string>{"eft-log_2004-03-17.txt", "EFT-Log_2004-03.txt",
                                               "EFT-Mlog_2004-03-18.txt", "Old/"}));

    ASSERT_EQ(FindFiles("C:\\Missing\\*", found), PathStatus::Ok);
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(FindFiles("C:\\..\\..\\*", found), PathStatus::Refused);
}

} // namespace
} // namespace vx::files
