// ProcessUtilitiesTest.cpp - command parameters, switches, directory
// listings and structures in the root's current directory, the socket error
// texts and stime, through the library's exports.
#include "utility/ProcessUtilities.h"

#include "utility/tests/LogTest.h"

#include "platform/files/WindowsPath.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vx::utility::testing {
namespace {

class ProcessUtilitiesTest : public LogTest {
protected:
    // A failed ASSERT returns from this helper only; the calling test is marked failed but goes
    // on.
    void Init(const std::string& extra = {}) { ASSERT_EQ(Start({{"logging.show_level_4", 1}, {"logging.show_debugging", 1}}, extra), 0u); }

    static std::filesystem::path Host(const std::string& windowsPath) { return files::MapPath(windowsPath).host; }
    bool Reported(const std::string& text) { return ErrSoFar().find(text) != std::string::npos; }

    static std::string Param(int index) {
        const char* text = get_param(index);
        return text == nullptr ? "<none>" : text;
    }
};

struct CommandRow {
    const char* id;
    std::vector<std::string> argv;
    std::vector<std::string> params; // get_param(0), (1), ...
};

TEST_F(ProcessUtilitiesTest, TheCommandLineSplitsIntoSlashParameters) {
    std::vector<std::string> many{"prog"};
    // One digit per argument keeps them simple: i = 10 gives "/0=0". With the program name there
    // are 30 arguments, more than are kept.
    for (int i = 1; i < 30; ++i) many.push_back("/" + std::to_string(i % 10) + "=" + std::to_string(i % 10));
    std::vector<std::string> manyParams{"prog"};
    // The program name and 23 values fill positions 0 to 23, which makes the 24 that are kept.
    for (int i = 1; i < 24; ++i) manyParams.push_back(std::to_string(i % 10));
    manyParams.push_back("<none>"); // parameter 24 is not kept
    // "/b" has no equals sign and so no value. "x/y" splits at the slash into "x" and a flag "y".
    // Only the first equals sign divides, so "/k=a=b" gives "a=b", and "plain=3" gives "3" without
    // any slash.
    const std::vector<CommandRow> rows = {
        {"value and flag", {"prog", "/a=1", "/b"}, {"prog", "1", "<none>", "<none>"}},
        {"slash inside an argument", {"x/y"}, {"x", "<none>", "<none>"}},
        {"value after the first equals", {"prog", "/k=a=b", "plain=3"}, {"prog", "a=b", "3"}},
        {"at most 24 parameters", many, manyParams},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        std::vector<char*> argv;
        // cmd_init takes pointers to writable text, so the row is copied; the copy must stay alive
        // while the parameters are read. Each call starts afresh: the "1" of the first row is gone
        // in the second.
        std::vector<std::string> texts = row.argv;
        for (auto& text : texts) argv.push_back(text.data());
        ASSERT_EQ(cmd_init(static_cast<int>(argv.size()), argv.data()), 1);
        for (std::size_t index = 0; index < row.params.size(); ++index) {
            EXPECT_EQ(Param(static_cast<int>(index)), row.params[index]) << "parameter " << index;
        }
    }
    EXPECT_EQ(cmd_init(0, nullptr), 0);
}

TEST_F(ProcessUtilitiesTest, ASwitchIsReadUnderItsTag) {
    // The number is written with two digits, so switch 7 is looked up as "tag.switch_07". A switch
    // that is not configured gives an empty string, not null.
    Init("tag.switch_07 string length 20 = seventh\ntag.switch_12 string length 20 = twelfth\n");
    EXPECT_STREQ(do_switch("tag", 7), "seventh");
    EXPECT_STREQ(do_switch("tag", 12), "twelfth");
    EXPECT_STREQ(do_switch("tag", 8), "");
}

TEST_F(ProcessUtilitiesTest, MakingAStructureMakesEveryLevel) {
    Init();
    EXPECT_EQ(mapped_dir_check("a\\b\\c", 1), 0);
    EXPECT_TRUE(std::filesystem::is_directory(Host("a")));
    EXPECT_TRUE(std::filesystem::is_directory(Host("a\\b")));
    EXPECT_TRUE(std::filesystem::is_directory(Host("a\\b\\c")));
    // A leading ".\" and both kinds of slash are accepted. Only "d" is new; finding "a" and "a\b"
    // already there is no error.
    EXPECT_EQ(mapped_dir_check(".\\a/b\\d", 1), 0); // existing levels are passed over
    EXPECT_TRUE(std::filesystem::is_directory(Host("a\\b\\d")));
    // Option 0 only checks, and an existing structure passes.
    EXPECT_EQ(mapped_dir_check("a\\b\\c", 0), 0);
}

struct CheckRow {
    const char* id;
    const char* path;
    int option;
    int rc;
    const char* report;
};

TEST_F(ProcessUtilitiesTest, CheckingAStructureFailsClearly) {
    Init();
    // A plain file stands where a directory would be needed, for the "through a file" row.
    std::ofstream(Host("file.txt")) << "x";
    // A path that names nothing to make returns -1; the other failures here return 65001. The text
    // sought in each row differs from the earlier ones, so a report left from a previous row
    // cannot satisfy it.
    const std::vector<CheckRow> rows = {
        {"missing", "missing", 0, 65001, "invalid directory path missing"},
        {"missing parent", "missing\\dir", 0, 65001,
         "unable to create directory missing\\dir in structure missing\\dir"},
        {"current directory", ".", 1, -1, "no directory structure to create : '.'"},
        {"empty", "", 1, -1, "invalid directory structure specified : ''"},
        {"through a file", "file.txt\\sub", 1, 65001, "unable to create directory file.txt\\sub in structure"},
        {"unknown option", "a", 2, 65001, "unknown option [ 2 ] in mapped_dir_check"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(mapped_dir_check(row.path, row.option), row.rc);
        EXPECT_TRUE(Reported(row.report)) << ErrSoFar();
    }
    // Neither the check with option 0 nor the call with an unknown option may create anything.
    EXPECT_FALSE(std::filesystem::exists(Host("missing")));
    EXPECT_FALSE(std::filesystem::exists(Host("a")));
}

TEST_F(ProcessUtilitiesTest, AListingNamesTheMatchesOneALine) {
    Init();
    ASSERT_EQ(mapped_dir_check("logs", 1), 0);
    for (const char* name : {"b.log", "a.log", "c.txt"}) std::ofstream(Host(std::string("logs\\") + name)) << "x";

    // No match is a success, but the output file is not created, so a caller must be ready for it
    // to be absent.
    EXPECT_EQ(dir_listing("logs", "*.none", "none.lst"), 0u);
    EXPECT_FALSE(std::filesystem::exists(Host("none.lst")));

    EXPECT_EQ(dir_listing("logs", "*.log", "list.lst"), 0u);
    std::stringstream listed;
    listed << std::ifstream(Host("list.lst")).rdbuf();
    // The names come sorted although b.log was made first, without their directory, and c.txt is
    // left out by the pattern. Each line ends with a carriage return and a line feed.
    EXPECT_EQ(listed.str(), "a.log\r\nb.log\r\n"); // a text file of the root

    // The directory in the pattern is not added a second time, and the listed name is again
    // without it.
    EXPECT_EQ(dir_listing("logs", "logs\\c.*", "one.lst"), 0u); // the pattern holds the directory
    std::stringstream one;
    one << std::ifstream(Host("one.lst")).rdbuf();
    EXPECT_EQ(one.str(), "c.txt\r\n");

    // The directory for the output file does not exist and is not made; the call fails and reports
    // the listed directory.
    EXPECT_EQ(dir_listing("logs", "*.log", "nowhere\\list.lst"), 65001u);
    EXPECT_TRUE(Reported("error creating directory output file in logs")) << ErrSoFar();
}

TEST_F(ProcessUtilitiesTest, SocketErrorTextsAndStime) {
    // Codes without a text of their own, such as 1 and 10066, share one fallback, so the result
    // can be printed for any of these codes.
    const std::vector<std::pair<int, std::string>> rows = {
        {0, "No Error"},
        {10054, "Connection reset by peer."},
        {10061, "Connection refused."},
        {11004, "Valid name. This error indicates that the key (name, address, and so on) was not found."},
        {1, "Unknown Error"},
        {10066, "Unknown Error"},
    };
    for (const auto& [code, text] : rows) EXPECT_EQ(GetSocErrText(code), text) << code;
    const time_t now = 12345;
    EXPECT_EQ(stime(&now), 0);
}

} // namespace
} // namespace vx::utility::testing
