// The link service's result record, and its file face working a folder:
// the request read, answers one at a time, the confirmation of a code 6.
#include "peers/portway/LinkRecord.h"

#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace vx::peers::portway {
namespace {

// The two expected lines differ by one "0.00", the gratuity in fifth place; the empty issue, start
// and referral phone show as neighbouring commas.
TEST(LinkRecordTest, BothLayouts) {
    const LinkRecord record;
    EXPECT_EQ(record.Line(), "0,1,25.40,0.00,0.00,4111111111111111,1228,,,20240501140309,M1,T1,VISA,0,0007,A1B2,,Approved");
    EXPECT_EQ(record.Line(true), "0,1,25.40,0.00,4111111111111111,1228,,,20240501140309,M1,T1,VISA,0,0007,A1B2,,Approved");
}

// Amounts come back as text, so ".50" stays ".50". The last rows cover a field ended by the line
// end, a field that is absent, and a text without commas.
TEST(LinkRecordTest, TheAmountAndCashBackARequestAsks) {
    const struct {
        const char* id;
        const char* request;
        const char* amount;
        const char* cashBack;
    } rows[] = {
        {"link-T", "T,555,01,0000,,,,,,,25.40,0.00,,,,,,,,,,,", "25.40", "0.00"},
        {"terminal-T", "T,555,01,0000,,,,,,,8.00,2.50,,,,,,,,,,,1234,42,0,,0,19,\r\n", "8.00", "2.50"},
        {"keyed-D", "D,555,01,0000,4111111111111111,,1228,,,,.50,,,,,,,,,,,,", ".50", ""},
        {"amount-last", "T,555,01,0000,,,,,,,12.00\r\n", "12.00", ""},
        {"cash-back-last", "T,555,05,0000,,,,,,,12.00,3.00\r\n", "12.00", "3.00"},
        {"too-short", "T,555,01", "", ""},
        {"not-a-request", "CANCELBILL", "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(RequestAmount(row.request), row.amount);
        EXPECT_EQ(RequestCashBack(row.request), row.cashBack);
    }
}

// A file that is not there reads as "", so a missing answer fails the comparison instead of
// throwing.
std::string Slurp(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST(LinkRecordTest, TheFileFaceAnswersAndTakesTheConfirmation) {
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "portway-files";
    // A folder left by an earlier run could hold an old answer or request, which would upset the
    // order checked below.
    std::filesystem::remove_all(folder);
    tessel::TesselServer server(tessel::Options{folder, 7, "", std::chrono::milliseconds(5)});
    LinkRecord progress;
    progress.code = "6";
    progress.terminate = "0";
    LinkRecord authorised;
    authorised.code = "6";
    // One request is scripted with two answers, progress and then final, and one confirmation with
    // a default record, which is an approval with code "0".
    server.SetScript(tessel::Script::Of("", {{FileAnswer(progress), FileAnswer(authorised)}}, {FileAnswer({})}));
    server.Poll();
    // The stream is a temporary, closed at the end of the statement, so the whole line is in the
    // file before the next poll.
    std::ofstream(server.FileOf(".in")) << "T,555,01,0000,,,,,,,25.40,0.00,,,,,,,,,,,\r\n";
    server.Poll();
    EXPECT_EQ(server.Requests(), (std::vector<std::string>{"T,555,01,0000,,,,,,,25.40,0.00,,,,,,,,,,,"}));
    EXPECT_EQ(Slurp(server.FileOf(".out")), progress.Line() + "\r\n");
    struct stat st{};
    ASSERT_EQ(::stat(server.FileOf(".out").c_str(), &st), 0);
    // The answer carries a card number, and its file is expected to be readable and writable by
    // its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    server.Poll();
    EXPECT_EQ(server.AnswersWritten().size(), 1u) << "the next answer waits for the till to take this one";
    // Deleting the file plays the till's part: it says this answer was taken and lets the next one
    // be written.
    std::filesystem::remove(server.FileOf(".out"));
    server.Poll();
    EXPECT_EQ(Slurp(server.FileOf(".out")), authorised.Line() + "\r\n");
    std::filesystem::remove(server.FileOf(".out"));
    // The confirmation names the authorisation code and sequence of the default record, "A1B2" and
    // "0007".
    std::ofstream(server.FileOf(".cnf")) << "1,A1B2,0007,.00\r\n";
    server.Poll();
    EXPECT_EQ(server.Confirmations(), (std::vector<std::string>{"1,A1B2,0007,.00"}));
    // The confirmation's answer is looked for after one more poll, not in the one that read the
    // confirmation.
    server.Poll();
    EXPECT_EQ(Slurp(server.FileOf(".out")), LinkRecord().Line() + "\r\n");
}

} // namespace
} // namespace vx::peers::portway
