// LogLinesTest.cpp - the lines `event`, `logit`, `debug` and `hello` write
// through the sinks, and the records of event recording in "\EVENT\BUFFER".
#include "utility/Reports.h"

#include "utility/tests/LogTest.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vx::utility {
namespace {

// Writes events, log lines, debug lines and traces under different switches and compares what
// reaches standard error or the shared buffers. Start applies the switches, the call under test
// follows, and HasLine looks for a complete line while Buffer fetches the recorded text. The card
// number test at the end needs no started library and therefore has no fixture.
class LogLinesTest : public testing::LogTest {
protected:
    // Whether standard error holds `line` as a whole line.
    bool HasLine(const std::string& line) { return ("\n" + Err()).find("\n" + line + "\n") != std::string::npos; }
};

TEST_F(LogLinesTest, LineFormsFollowTheClassTheCodeAndTheLevelKeys) {
    // shown may be false, in which case the line must be absent; such a row proves that a level
    // key does not let the class through.
    struct Row {
        const char* id;
        Switches switches;
        std::function<void()> call;
        std::string line;
        bool shown;
    };
    // The class character is one above the digit in the line: '4' is written as [ 3 ]. The code
    // 30007 appears by its name, and the source is reduced from path and extension to Sockets.
    const auto port = [] { event('4', "src/port/Sockets.c", "rx", 88, 30007, "M"); };
    // The source name fits a cut at the first dot followed by taking the last path part:
    // lib\Win32.x\mapping.c gives Win32, and .c leaves nothing and gives ?file?. The escape text
    // is split before its c because \x1bc would be read as one character.
    const std::vector<Row> rows{
        {"level 3 shows class 3", {{"logging.show_level_3", 1}}, port, "[ 3 ] M PORT_CLOSED rx in Sockets at 88",
         true},
        {"level 4 alone shows class 3",
         {{"logging.show_level_3", -1}, {"logging.show_level_4", 1}},
         port,
         "[ 3 ] M PORT_CLOSED rx in Sockets at 88",
         true},
        {"level 2 does not show class 3",
         {{"logging.show_level_2", 1}},
         port,
         "[ 3 ] M PORT_CLOSED rx in Sockets at 88",
         false},
        {"empty function and unnamed code",
         {{"logging.show_level_1", 1}},
         [] { event('2', "lib\\Win32.x\\mapping.c", "", 7, 32069, "m"); },
         "[ 1 ] m rc = 32069 ?fcn? in Win32 at 7",
         true},
        {"code 0 gives the short form",
         {{"logging.show_level_1", 1}},
         [] { event('2', "src/Async.c", "f", 120, 0, "plain %d", 5); },
         "[ 1 ] plain 5",
         true},
        {"control characters escaped",
         {{"logging.show_level_1", 1}},
         [] { event('2', "src/Async.c", "f", 120, 0, "a\tb\x1b" "c"); },
         "[ 1 ] a\\tb.c",
         true},
        {"class 0 unchanged", {}, [] { logit(0, "x/Src.cpp", "f", 3, 0, "a\tb"); }, "[ L ] a\tb FT_OK f in Src at 3",
         true},
        {"an empty source name", {}, [] { logit(0, ".c", "f", 3, 0, "m"); }, "[ L ] m FT_OK f in ?file? at 3", true},
        {"debug line", {}, [] { debug(0, "x"); }, "DEBUG : [FT_OK] <- x", true},
        {"debug form of class 5",
         {{"logging.show_debugging", 1}},
         [] { event('6', "src/Async.c", "f", 9, 0, "d"); },
         "[ D ] d f in Async at 9",
         true},
        {"class 7 always shown", {}, [] { event('8', "src/Async.c", "f", 9, 0, "o"); }, "[ O ] o", true},
        {"a per-cent sign is not read again",
         {{"logging.show_level_1", 1}},
         [] { event('2', "s.c", "f", 1, 0, "%s", "100%d"); },
         "[ 1 ] 100%d",
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        ASSERT_EQ(Start(row.switches), 0u) << Out();
        row.call();
        EXPECT_EQ(HasLine(row.line), row.shown) << Err();
        // Restarts the fixture by hand so that the next row begins with its own switches and
        // without earlier lines. Ending with SetUp leaves a state that the framework's own
        // TearDown can close.
        TearDown();
        SetUp();
    }
}

TEST_F(LogLinesTest, AMessageOf3000CharactersIsCutTo1023InItsLine) {
    ASSERT_EQ(Start({{"logging.show_level_1", 1}}), 0u);
    event('2', "s.c", "f", 1, 0, "%s", std::string(3000, 'x').c_str());
    // The limit covers the whole line: the prefix "[ 1 ] " takes 6 of the 1023 characters, leaving
    // 1017 of the message.
    EXPECT_TRUE(HasLine("[ 1 ] " + std::string(1023 - 6, 'x'))) << Err().size();
}

TEST_F(LogLinesTest, TracingFollowsBothPrefixesInAnyLetterCase) {
    ASSERT_EQ(Start({{"general.trace_enabled", 1}},
                    "general.trace_function_prefix string length 10 = \n"
                    "general.trace_source_prefix string length 10 = src/PO\n"),
              0u);
    // Both calls use the same function name, so the source decides: src/PO matches SRC/port when
    // case is ignored, and lib/Other.c does not match.
    hello("SRC/port/Sockets.c", "open_port");
    hello("lib/Other.c", "open_port");
    EXPECT_TRUE(HasLine("trace into : open_port in SRC/port/Sockets.c"));
    EXPECT_EQ(Err().find("in lib/Other.c"), std::string::npos);
}

TEST_F(LogLinesTest, RecordingWritesRecordsInsteadOfLines) {
    ASSERT_EQ(Start({{"event.activate", 1}, {"logging.show_level_4", 1}}), 0u);
    // Fetching the buffer also empties it, so that the records read later begin with the first
    // event below.
    Buffer("\\EVENT\\BUFFER"); // the initialisation's own records
    event('5', "src/Lookup.c", "", 42, 60004, "k");
    event('8', "src/Lookup.c", "f", 43, 0, "M");
    // Three texts and 18 reaching 2048 characters: dropped.
    const std::string src = "src/Lookup.c";
    // 12 characters of source, 1 of function and 2017 of message make 2048 with the 18, which is
    // one too many. The next call has one character less and passes.
    event('5', src.c_str(), "f", 44, 0, "%s", std::string(2048 - 18 - src.size() - 1, 'y').c_str());
    event('5', src.c_str(), "f", 45, 0, "%s", std::string(2048 - 18 - src.size() - 2, 'z').c_str());
    const std::string records = Buffer("\\EVENT\\BUFFER");
    // The 53 is the character code of class '5'. The fields take 7, 13, 1, 7, 7 and 1 characters,
    // 36 in total.
    EXPECT_EQ(records.substr(0, 36), "000053,src/Lookup.c,,000042,060004,k");
    EXPECT_EQ(records.find('y'), std::string::npos);
    // The one that fits the check is formatted into 2047 characters at most.
    EXPECT_EQ(records.size(), 36u + 2047u);
    // Class '8' still appears as a line while recording is on, and the buffer size above shows
    // that it was not recorded.
    EXPECT_TRUE(HasLine("[ O ] M"));
    EXPECT_EQ(Err().find("k\n"), std::string::npos);
}

TEST_F(LogLinesTest, ReleaseAndCloseRequestsAreLeftOnTheProcessEntryWithTheirLine) {
    ASSERT_EQ(Start({{"logging.log_to_buffer", 1}}), 0u);
    // display_txt takes writable text, hence the temporary string, which lives until the call has
    // returned.
    display_txt(std::string("before").data());
    // Class 10 ends the writing to the buffer: its own line and what follows still reach standard
    // error, but the buffer keeps just what came before.
    logit(10, "s.c", "f", 1, 0, "closing");
    display_txt(std::string("after").data());
    EXPECT_TRUE(HasLine("[ ! ] closing"));
    EXPECT_TRUE(HasLine("after"));
    const std::string buffer = Buffer("\\LOGGER\\BUFFER");
    EXPECT_NE(buffer.find("before\n"), std::string::npos);
    EXPECT_EQ(buffer.find("closing"), std::string::npos);
    EXPECT_EQ(buffer.find("after"), std::string::npos);
}

TEST(CardDataMaskTest, LuhnValidRunsOf13To19DigitsKeepTheirFirst6AndLast4) {
    struct Row {
        const char* id;
        std::string text;
        std::string masked;
    };
    // 16 digits keep 6 and 4 and get 6 stars; 13 get 3 and 19 get 9. The digits of
    // 4111111111111111 add up to 30 in the check, and a last digit of 2 makes 31, which fails. The
    // run of 20 digits passes the check with 40 but stays unchanged for its length, and no shorter
    // part of it is masked.
    const std::vector<Row> rows{
        {"16 digits", "pan=4111111111111111;", "pan=411111******1111;"},
        {"13 digits", "4222222222222", "422222***2222"},
        {"19 digits", "6011000990139424124", "601100*********4124"},
        {"failing the check", "4111111111111112", "4111111111111112"},
        {"12 digits", "411111111116", "411111111116"},
        {"20 digits", "41111111111111111115", "41111111111111111115"},
        {"two cards", "a 5500000000000004 b 340000000000009 c", "a 550000******0004 b 340000*****0009 c"},
        {"no digits", "ref:abc", "ref:abc"},
        {"empty", "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(MaskCardData(row.text), row.masked);
    }
}

} // namespace
} // namespace vx::utility
