// LogSinksTest.cpp - display_txt and transfer_txt: standard error, the
// logger buffer, "system.log" and "system.upl" with their headings and
// prefix, scrambling, and the release of the log file through the
// numbering library.
#include "utility/LogSinks.h"

#include "utility/LookupAccessors.h"
#include "utility/Reports.h"
#include "utility/tests/LogTest.h"

#include "platform/kernel/Threads.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vx::utility {
namespace {

// The files are written in text mode, as the Windows C runtime writes them:
// each line ends in a carriage return and a line feed.
class LogSinksTest : public testing::LogTest {
protected:
    // display_txt takes a writable char pointer, so it gets a private copy and the caller's text
    // stays intact for the comparisons that follow.
    static void Display(const std::string& text) {
        std::string copy = text;
        display_txt(copy.data());
    }
    static void Transfer(const std::string& text) {
        std::string copy = text;
        transfer_txt(copy.data());
    }
    // Gives the local date as the headings write it, for example 2024/03/09; ten characters and
    // the terminator fit the 16 bytes.
    static std::string Today() {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        ::localtime_r(&now, &local);
        char date[16];
        std::strftime(date, sizeof date, "%Y/%m/%d", &local);
        return date;
    }
    // The numbering library in the root's module folder, its next number
    // `next`; its state file is the test's.
    void InstallSequence(long next, const std::string& failing = {}) {
        // copy_file without an overwrite option throws when the target exists, so this can run
        // once per root; the looping test calls it again only after TearDown and SetUp.
        std::filesystem::create_directories(root() / "modules");
        std::filesystem::copy_file(SEQUENCE_MODULE, root() / "modules" / "libsequence.so");
        sequenceFile_ = root() / "sequence.txt";
        // The stream is a temporary that closes at the end of the statement, so the state is on
        // disk before the variable names the file. `failing` adds a further line, such as "fail
        // reserve".
        std::ofstream(sequenceFile_) << "next " << next << "\n" << failing;
        ::setenv("VX_SEQUENCE_FILE", sequenceFile_.c_str(), 1);
    }
    // The library's calls are read from a file beside its state file, so InstallSequence must have
    // run first.
    std::string SequenceCalls() const { return FileBytes(sequenceFile_.string() + ".calls"); }

    // Released files are expected under the data path, in C:\data\logs.
    static constexpr const char* kPaths = "general.datapath string length 40 = C:\\data\n"
                                          "general.libpath string length 40 = C:\\lib\n";
    std::filesystem::path sequenceFile_;
};

// Both file switches and standard error are on in the listing, so the silence comes from the child
// never getting an "init" command, not from its configuration.
TEST_F(LogSinksTest, AProcessWithoutASystemControlEntryWritesNothing) {
    Compile(Listing({{"logging.log_to_file", 1}, {"logging.log_to_upload_file", 1}}));
    const auto result = RunChild("C:\\", {"display:unseen"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_FALSE(Exists(".\\system.log"));
    EXPECT_FALSE(Exists(".\\system.upl"));
}

// The ids are switched on and still do not show on standard error. The line feed put before the
// captured text lets a line at its very start match as well.
TEST_F(LogSinksTest, StandardErrorGetsTheBareTextWithoutAHeadingSwitch) {
    ASSERT_EQ(Start({{"logging.show_pid_tid", 1}}), 0u);
    Display("bare");
    EXPECT_NE(("\n" + Err()).find("\nbare\n"), std::string::npos) << Err();
}

TEST_F(LogSinksTest, TheFilePrefixHoldsProcessAndThreadIds) {
    ASSERT_EQ(Start({{"logging.show_pid_tid", 1}, {"logging.log_to_file", 1}}), 0u);
    Display("with ids");
    char ids[40];
    // Each id has at least four upper-case hexadecimal digits: process 0x1A2 and thread 0x7 give
    // "01A2:0007".
    std::snprintf(ids, sizeof ids, "%04X:%04X", static_cast<unsigned>(kernel::GetCurrentProcessId()),
                  static_cast<unsigned>(kernel::GetCurrentThreadId()));
    EXPECT_NE(File(".\\system.log").find(std::string("\r\n[ ") + ids + " ] with ids\r\n"), std::string::npos)
        << File(".\\system.log");
}

TEST_F(LogSinksTest, TheLoggerBufferGetsATextCutTo2047Characters) {
    ASSERT_EQ(Start({{"logging.log_to_buffer", 1}}), 0u);
    Buffer("\\LOGGER\\BUFFER"); // what the initialisation wrote
    Display(std::string(3000, 'x'));
    // The cut counts the text alone and the line feed comes after it: 3000 characters become 2047
    // plus one, 2048 bytes in all.
    EXPECT_EQ(Buffer("\\LOGGER\\BUFFER"), std::string(2047, 'x') + "\n");
}

TEST_F(LogSinksTest, NewFilesStartWithTheirCreationLine) {
    ASSERT_EQ(Start({{"logging.log_to_file", 1}, {"logging.log_to_upload_file", 1}}), 0u);
    Display("shown");
    Transfer("uploaded");
    const std::string log = File(".\\system.log");
    const std::string upload = File(".\\system.upl");
    // rfind with position 0 can match only at the start. The log also holds lines of the
    // initialisation, so "shown" is searched for, while the upload file is compared whole: its
    // heading and the one transferred line.
    EXPECT_EQ(log.rfind("Log File Created   : " + Today() + "\r\n", 0), 0u) << log;
    EXPECT_NE(log.find("\r\nshown\r\n"), std::string::npos);
    EXPECT_EQ(upload, "Upload File Created   : " + Today() + "\r\nuploaded\r\n");
    // The mode must be exactly 0600; a bit for group or others fails the test.
    EXPECT_EQ(std::filesystem::status(files::MapPath(".\\system.log").host).permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(LogSinksTest, AWorkingDirectoryTooLongForItsEntrySwitchesToUploading) {
    // The path has 3 + 120 + 1 + 120 + 1 + 30 = 275 characters, while each folder name is short
    // enough for the host's file system.
    const std::string deep = "C:\\" + std::string(120, 'a') + "\\" + std::string(120, 'b') + "\\" +
                             std::string(30, 'c');
    std::filesystem::create_directories(files::MapPath(deep).host);
    // The change comes before Start, so that the configuration is compiled into this directory and
    // the library initialises from it.
    ASSERT_TRUE(files::SetCurrentDirectory(deep));
    // The initialisation's own first line finds no entry for the directory.
    ASSERT_EQ(Start({{"logging.log_to_file", 1}, {"logging.log_to_upload_file", 0}}), 0u);
    Display("nowhere to go");
    // This key and the four upload levels were compiled as 0, so a 1 here was set while the
    // library ran.
    EXPECT_EQ(lookup_get_byte("logging.log_to_upload_file"), 1);
    for (const char* key : {"logging.upload_level_1", "logging.upload_level_2", "logging.upload_level_3",
                            "logging.upload_level_4"}) {
        EXPECT_EQ(lookup_get_byte(key), 1) << key;
    }
    // Switching to uploading does not help this line: neither file is made.
    EXPECT_FALSE(Exists(".\\system.log"));
    EXPECT_FALSE(Exists(".\\system.upl"));
}

TEST_F(LogSinksTest, ClassesReachTheUploadFileByTheirUploadKeys) {
    // Class '2' goes by upload_level_1 and is tagged "[ 1 ]"; class '3' stays out because the
    // other upload levels are left at 0.
    ASSERT_EQ(Start({{"logging.log_to_upload_file", 1}, {"logging.upload_level_1", 1}}), 0u);
    event('2', "s.c", "f", 1, 0, "up");
    event('3', "s.c", "f", 1, 0, "not up");
    const std::string upload = File(".\\system.upl");
    EXPECT_EQ(upload.rfind("Upload File Created   : " + Today() + "\r\n", 0), 0u) << upload;
    EXPECT_NE(upload.find("\r\n[ 1 ] up\r\n"), std::string::npos) << upload;
    EXPECT_EQ(upload.find("not up"), std::string::npos) << upload;
}

TEST_F(LogSinksTest, ScramblingShiftsTheLogFileTextByTheKeyDigits) {
    struct Row {
        const char* id;
        // 1 shifts what follows the string, 0 what comes before it.
        int option;
        std::string text;
        std::string logged;
    };
    // Each letter moves up by the key digit at its place: "abc" with 1, 2, 3 gives "bdf". In
    // "ab/c" the slash stays but uses up the 3, so c moves by 4 to g. The tenth digit is 0 and
    // leaves its a alone, then the key starts over with 1.
    const std::vector<Row> rows{
        {"after the string", 1, "ref:abc", "ref:bdf"},
        {"before the string", 0, "ab/c ref:x", "bd/g ref:x"},
        {"past the key's ten digits", 1, "ref:aaaaaaaaaaaa", "ref:bcdefghijabc"},
        {"without the string", 1, "plain abc", "plain abc"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        ASSERT_EQ(Start({{"logging.log_to_file", 1}, {"logging.log_to_buffer", 1}, {"logging.encrypt", 1}},
                        "log_encrypt.key string length 11 = 1234567890\n"
                        "log_encrypt.countof_strings unsigned = 1\n"
                        "log_encrypt.string_000 string length 10 = ref:\n"
                        "log_encrypt.string_000_option unsigned = " +
                            std::to_string(row.option) + "\n"),
                  0u);
        // Reading drains the buffer, so the later comparison sees the displayed line alone.
        Buffer("\\LOGGER\\BUFFER");
        Display(row.text);
        EXPECT_NE(File(".\\system.log").find("\r\n" + row.logged + "\r\n"), std::string::npos) << File(".\\system.log");
        // Only the log file is scrambled here; the buffer and standard error keep the plain text.
        EXPECT_EQ(Buffer("\\LOGGER\\BUFFER"), row.text + "\n");
        EXPECT_NE(("\n" + Err()).find("\n" + row.text + "\n"), std::string::npos);
        // Each row needs a fresh library and root. The closing SetUp leaves the fixture ready for
        // the TearDown that the framework runs after the test.
        TearDown();
        SetUp();
    }
}

TEST_F(LogSinksTest, ALineForBothFilesIsScrambledTwiceOnItsWayToTheUploadFile) {
    ASSERT_EQ(Start({{"logging.log_to_file", 1}, {"logging.log_to_upload_file", 1}, {"logging.encrypt", 1}},
                    "log_encrypt.key string length 11 = 1234567890\n"
                    "log_encrypt.countof_strings unsigned = 1\n"
                    "log_encrypt.string_000 string length 10 = ref:\n"
                    "log_encrypt.string_000_option unsigned = 1\n"),
              0u);
    event('7', "s.c", "f", 1, 0, "ref:abc");
    EXPECT_NE(File(".\\system.log").find("\r\n[ T ] ref:bdf\r\n"), std::string::npos) << File(".\\system.log");
    // The upload file gets the already shifted text shifted again: b+1, d+2 and f+3 turn "bdf"
    // into "cfi".
    EXPECT_NE(File(".\\system.upl").find("\r\n[ T ] ref:cfi\r\n"), std::string::npos) << File(".\\system.upl");
    // The upload file finds the string in any letter case, where it also occurs as written.
    Transfer("REF:ab ref:");
    // Transferred text is shifted once. After "REF:" a and b move by 1 and 2, the space stays but
    // uses up 3, and the second "ref:" is itself shifted by 4, 5, 6 and 7: v, j, l and, from the
    // colon, A.
    EXPECT_NE(File(".\\system.upl").find("\r\nREF:bd vjlA\r\n"), std::string::npos) << File(".\\system.upl");
}

TEST_F(LogSinksTest, AReleaseMovesTheLogFileToItsNumberedName) {
    struct Row {
        const char* id;
        long next;
        const char* existing; // a released file already there
        const char* released;
        bool reset;
    };
    // When the file of number 5 exists, 100 is added, giving 105, and the numbering library is
    // reset to that number. A free number is used as it is, without a reset.
    const std::vector<Row> rows{
        {"a free number", 12, nullptr, "C:\\data\\logs\\00000012.log", false},
        {"a number taken", 5, "C:\\data\\logs\\00000005.log", "C:\\data\\logs\\00000105.log", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        InstallSequence(row.next);
        if (row.existing) {
            // The test makes the folder only for the row that needs an old file in it; in the
            // other row the release has to make it.
            std::filesystem::create_directories(files::MapPath("C:\\data\\logs").host);
            std::ofstream(files::MapPath(row.existing).host) << "old\n";
        }
        ASSERT_EQ(Start({{"logging.log_to_file", 1}}, kPaths), 0u);
        Display("first");
        logit(9, "s.c", "f", 1, 0, "release");
        ASSERT_TRUE(Exists(row.released)) << Out();
        const std::string released = File(row.released);
        EXPECT_NE(released.find("\r\nfirst\r\n"), std::string::npos);
        // The line that asks for the release is in the released file, so it is written before the
        // move.
        EXPECT_NE(released.find("\r\n[ ! ] release\r\n"), std::string::npos);
        EXPECT_FALSE(Exists(".\\system.log"));
        Display("next");
        // The next line opens a new log with its own heading, and nothing of the old one is left
        // in it.
        EXPECT_EQ(File(".\\system.log"), "Log File Created   : " + Today() + "\r\nnext\r\n");
        EXPECT_EQ(SequenceCalls().find("reset 105") != std::string::npos, row.reset) << SequenceCalls();
        TearDown();
        SetUp();
    }
}

TEST_F(LogSinksTest, WithoutTheNumberingLibraryTheLogFileStays) {
    ASSERT_EQ(Start({{"logging.log_to_file", 1}}, kPaths), 0u);
    // InstallSequence was not called, so there is no library to load. The class 9 line is still
    // logged, and the log keeps its name.
    logit(9, "s.c", "f", 1, 0, "release");
    EXPECT_NE(Out().find("error in loading sequence server functions\n"), std::string::npos) << Out();
    EXPECT_NE(File(".\\system.log").find("\r\n[ ! ] release\r\n"), std::string::npos);
    EXPECT_FALSE(Exists("C:\\data\\logs"));
}

TEST_F(LogSinksTest, AFailedReservationLeavesTheLogFile) {
    // The library loads here, but its state file makes the reservation fail. Class 11 asks for a
    // release just as class 9 does.
    InstallSequence(3, "fail reserve\n");
    ASSERT_EQ(Start({{"logging.log_to_file", 1}}, kPaths), 0u);
    logit(11, "s.c", "f", 1, 0, "release");
    EXPECT_NE(Out().find("error in seq_reserve_number\n"), std::string::npos) << Out();
    EXPECT_TRUE(Exists(".\\system.log"));
}

TEST_F(LogSinksTest, ProcessesOfOneDirectoryShareItsLogFile) {
    ASSERT_EQ(Start({{"logging.log_to_file", 1}}), 0u);
    Display("from the test");
    const auto child = RunChild("C:\\", {"init", "display:from the child"});
    EXPECT_EQ(child.out.find("init=0"), 0u) << child.out << child.err;
    Display("from the test again");
    const std::string log = File(".\\system.log");
    EXPECT_EQ(log.rfind("Log File Created   : ", 0), 0u);
    // Searching from position 1 skips the first heading; a second one would mean the child had
    // started the file anew instead of joining it.
    EXPECT_EQ(log.find("Log File Created", 1), std::string::npos);
    const auto first = log.find("\r\nfrom the test\r\n");
    const auto second = log.find("\r\nfrom the child\r\n");
    const auto third = log.find("\r\nfrom the test again\r\n");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    ASSERT_NE(third, std::string::npos);
    // The order shows that each process appends after the other's lines, also when the test writes
    // again after the child has ended.
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
}

} // namespace
} // namespace vx::utility
