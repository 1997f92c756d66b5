// The simulated transaction server, driven through its exchange folder as a
// till drives it: card prompt, request, answers one at a time, confirmation,
// garbage, silence and the permissions of what it writes.
#include "peers/tessel/TesselServer.h"

#include <fstream>
#include <grp.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/files/testing/FreshRootTest.h"

namespace vx::peers::tessel {
namespace {

// Drives a TesselServer from the till's side: each test scripts the answers, writes the files a
// till would write, and checks both the files that appear and what the server recorded. Tests that
// call Start use the watching thread and wait on the server's state; the others leave it stopped
// and call Poll, so the work of each pass can be counted exactly. SetUp gives each test its own
// folder path and a server for till 7, and a test that needs other options replaces server_.
class TesselServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Only the path is formed here: "EDC" is left uncreated, so that the server or TillWrites
        // makes it.
        folder_ = files::testing::MakeTempFolder("tessel-") / "EDC";
        server_ = std::make_unique<TesselServer>(Options{folder_, 7, "", std::chrono::milliseconds(2)});
    }
    void TearDown() override {
        // The server goes first: its destructor stops the watching thread, which could otherwise
        // still be working in the folder while it is removed.
        server_.reset();
        std::filesystem::remove_all(folder_.parent_path());
    }

    // What a till does: a whole file under its watched name.
    void TillWrites(const std::string& ext, const std::string& bytes) {
        std::filesystem::create_directories(folder_);
        // The temporary name is for example "T0000007.in.till", which is not one the server
        // watches. It lies in the same folder, so the rename puts the complete file in place in
        // one step.
        const auto temp = server_->FileOf(ext + ".till");
        {
            std::ofstream out(temp, std::ios::binary);
            out << bytes;
        }
        std::filesystem::rename(temp, server_->FileOf(ext));
    }
    std::string Read(const std::string& ext) {
        std::ifstream in(server_->FileOf(ext), std::ios::binary);
        // A text of its own for a missing file keeps "no answer" apart from an empty answer file,
        // which reads as "".
        if (!in) return "<missing>";
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    // Waits for ".out", takes its text and deletes it, as the wait loop does.
    std::string TakeAnswer() {
        std::string text;
        const bool came = server_->WaitFor([&] { return std::filesystem::exists(server_->FileOf(".out")); });
        if (!came) return "<no answer>";
        text = Read(".out");
        // Deleting the file is what lets the server write its next answer, so successive calls
        // return successive records.
        std::filesystem::remove(server_->FileOf(".out"));
        return text;
    }
    // The permission bits without the file type. A file that cannot be examined gives 0, which
    // matches none of the expected modes.
    unsigned Mode(const std::string& ext) {
        struct stat st{};
        if (::stat(server_->FileOf(ext).c_str(), &st) != 0) return 0;
        return st.st_mode & 07777;
    }

    // A final record, since terminate keeps its default "1". Final("0") becomes
    // "0,1,,,,,,,,M1,T1,,,42,AUTH1,,MSG," because the unset fields stay as empty places between
    // the commas.
    static ResultRecord Final(std::string code, std::string auth = "AUTH1") {
        ResultRecord r;
        r.code = std::move(code);
        r.merchant = "M1";
        r.terminalId = "T1";
        r.sequence = "42";
        r.authCode = std::move(auth);
        r.message = "MSG";
        return r;
    }
    // Terminate "0" makes this a progress record; the result code stays at its default "0", so the
    // line starts "0,0,".
    static ResultRecord Progress(std::string message) {
        ResultRecord r;
        r.terminate = "0";
        r.message = std::move(message);
        return r;
    }

    std::filesystem::path folder_;
    std::unique_ptr<TesselServer> server_;
};

// Held without a line end, because Requests() gives lines back that way; each test adds CR LF when
// it writes the file.
const std::string kRequest = "T,ACC,01,0000,,4111111111111111,,1227,,,12.50,.00,,,,,,,,,,,";

// The folder must exist as soon as Start returns, so the mode is checked without waiting.
TEST_F(TesselServerTest, MakesItsFolderOwnerOnly) {
    server_->Start();
    struct stat st{};
    ASSERT_EQ(::stat(folder_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST_F(TesselServerTest, ACardPromptIsAnsweredWithTheTrack) {
    server_->SetScript(Script::Of(";4111111111111111=27121010000?", {}));
    server_->Start();
    TillWrites(".ccv", "9,\r\n");
    ASSERT_TRUE(server_->WaitFor([&] { return std::filesystem::exists(server_->FileOf(".ccr")); }));
    EXPECT_EQ(Read(".ccr"), ";4111111111111111=27121010000?\r\n");
    EXPECT_EQ(Mode(".ccr"), 0600u);
    // The prompt must already be gone when the track appears, or the next pass would read it a
    // second time.
    EXPECT_FALSE(std::filesystem::exists(server_->FileOf(".ccv")));
    EXPECT_EQ(server_->CardPrompts(), (std::vector<std::string>{"9,"}));
}

TEST_F(TesselServerTest, AnswersOneRecordPerFileOnceTheTillTookThePreviousOne) {
    server_->SetScript(Script::Of("", {{Answer::Record(Progress("DIALLING")), Answer::Record(Progress("SENDING")),
                                        Answer::Record(Final("0"))}}));
    server_->Start();
    TillWrites(".in", kRequest + "\r\n");
    ASSERT_TRUE(server_->WaitForRequests(1));
    EXPECT_EQ(server_->Requests(), (std::vector<std::string>{kRequest}));
    // Each TakeAnswer deletes the file it read, which releases the next of the three scripted
    // records.
    EXPECT_EQ(TakeAnswer(), "0,0,,,,,,,,,,,,,,,DIALLING,\r\n");
    EXPECT_EQ(TakeAnswer(), "0,0,,,,,,,,,,,,,,,SENDING,\r\n");
    EXPECT_EQ(TakeAnswer(), "0,1,,,,,,,,M1,T1,,,42,AUTH1,,MSG,\r\n");
    EXPECT_EQ(server_->AnswersWritten().size(), 3u);
}

TEST_F(TesselServerTest, TheNextAnswerWaitsWhileTheTillHasNotTakenTheLast) {
    server_->SetScript(Script::Of("", {{Answer::Record(Progress("ONE")), Answer::Record(Final("0"))}}));
    // The request is in place before the first pass and no thread runs, so the three passes below
    // cannot race with the deletion of ".out".
    TillWrites(".in", kRequest + "\r\n");
    server_->Poll();
    server_->Poll();
    server_->Poll();
    EXPECT_EQ(server_->AnswersWritten().size(), 1u);  // ".out" is still there
    std::filesystem::remove(server_->FileOf(".out"));
    server_->Poll();
    EXPECT_EQ(server_->AnswersWritten().size(), 2u);
}

TEST_F(TesselServerTest, AfterCodeSixTheConfirmationIsReadOnceWholeAndAnswered) {
    ResultRecord approved = Final("0");
    approved.message = "CONFIRMED";
    server_->SetScript(Script::Of("", {{Answer::Record(Final("6"))}}, {Answer::Record(approved)}));
    TillWrites(".in", kRequest + "\r\n");
    server_->Poll();
    // Clears the way for the answer to the confirmation, which goes into the same ".out" file.
    std::filesystem::remove(server_->FileOf(".out"));
    {
        // Written straight under the watched name instead of through TillWrites, so that the
        // server meets a line without its end. It has to leave the file alone until the rest has
        // come.
        std::ofstream out(server_->FileOf(".cnf"), std::ios::binary);
        out << "1,AUTH1,42";  // the till has not finished the line yet
    }
    server_->Poll();
    EXPECT_TRUE(server_->Confirmations().empty());
    {
        // Append mode keeps the first half, so the finished line is "1,AUTH1,42,0.00".
        std::ofstream out(server_->FileOf(".cnf"), std::ios::binary | std::ios::app);
        out << ",0.00\r\n";
    }
    server_->Poll();
    EXPECT_EQ(server_->Confirmations(), (std::vector<std::string>{"1,AUTH1,42,0.00"}));
    EXPECT_FALSE(std::filesystem::exists(server_->FileOf(".cnf")));
    EXPECT_EQ(Read(".out"), "0,1,,,,,,,,M1,T1,,,42,AUTH1,,CONFIRMED,\r\n");
}

// Code 0 needs no confirmation, so a line starting "1," is neither read nor deleted.
TEST_F(TesselServerTest, AConfirmationIsOnlyReadAfterAResultThatAsksForOne) {
    server_->SetScript(Script::Of("", {{Answer::Record(Final("0"))}}));
    TillWrites(".in", kRequest + "\r\n");
    server_->Poll();
    TillWrites(".cnf", "1,AUTH1,42,0.00\r\n");
    server_->Poll();
    EXPECT_TRUE(server_->Confirmations().empty());
    EXPECT_TRUE(std::filesystem::exists(server_->FileOf(".cnf")));
}

// The same final code 0 as in the test before, but the line starts with "2,": a reversal is
// accepted where a confirmation is not, and gets the scripted answer.
TEST_F(TesselServerTest, AReversalIsReadAfterAnyFinalResult) {
    ResultRecord reversed = Final("0");
    reversed.message = "REVERSED";
    server_->SetScript(Script::Of("", {{Answer::Record(Final("0"))}}, {Answer::Record(reversed)}));
    TillWrites(".in", kRequest + "\r\n");
    server_->Poll();
    std::filesystem::remove(server_->FileOf(".out"));
    TillWrites(".cnf", "2,AUTH1,42,.00\r\n");
    server_->Poll();
    EXPECT_EQ(server_->Confirmations(), (std::vector<std::string>{"2,AUTH1,42,.00"}));
    EXPECT_FALSE(std::filesystem::exists(server_->FileOf(".cnf")));
    EXPECT_EQ(Read(".out"), "0,1,,,,,,,,M1,T1,,,42,AUTH1,,REVERSED,\r\n");
}

TEST_F(TesselServerTest, AReversalIsTakenAtAnyTimeAndNotAnswered) {
    // No third argument, so the script holds no answers to a confirmation or reversal. The
    // reversal is still read and deleted, but no ".out" follows.
    server_->SetScript(Script::Of("", {{Answer::Record(Final("0"))}}));
    TillWrites(".in", kRequest + "\r\n");
    server_->Poll();
    std::filesystem::remove(server_->FileOf(".out"));
    TillWrites(".cnf", "2,AUTH1,42,.00\r\n");
    server_->Poll();
    EXPECT_EQ(server_->Confirmations(), (std::vector<std::string>{"2,AUTH1,42,.00"}));
    EXPECT_FALSE(std::filesystem::exists(server_->FileOf(".cnf")));
    EXPECT_FALSE(std::filesystem::exists(server_->FileOf(".out"))) << "a reversal gets no answer";
}

// Each row gets a new server that dies at one step, and its last two events must be the work of
// that step and then "died". Events hold the text unmasked, with the line end of a written file
// spelled out as \r\n.
TEST_F(TesselServerTest, ADyingServerStopsAtItsStep) {
    struct Row {
        const char* id;
        DieAt at;
        std::vector<std::string> lastEvents;  // the events that end its life
    } rows[] = {
        {"card", DieAt::CardPrompt, {"read .ccv: 9,", "died"}},
        {"request", DieAt::Request, {"read .in: " + kRequest, "died"}},
        {"answer", DieAt::FinalAnswer, {"wrote .out: 0,1,,,,,,,,M1,T1,,,42,AUTH1,,MSG,\\r\\n", "died"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // Removes the files of the row before, such as its unread ".cnf", which the new server
        // would otherwise find.
        std::filesystem::remove_all(folder_);
        server_ = std::make_unique<TesselServer>(Options{folder_, 7, "", std::chrono::milliseconds(2), row.at});
        server_->SetScript(Script::Of(";4111111111111111=2712?", {{Answer::Record(Final("0"))}}));
        // Each row sees the same prompt and request. The "card" server dies on the prompt and
        // never reads the request; the other two answer the prompt first and die later.
        TillWrites(".ccv", "9,\r\n");
        server_->Poll();
        TillWrites(".in", kRequest + "\r\n");
        server_->Poll();
        server_->Poll();
        const std::vector<std::string> events = server_->Events();
        // Guards the step back of two events from the end below.
        ASSERT_GE(events.size(), 2u);
        EXPECT_EQ(std::vector<std::string>(events.end() - 2, events.end()), row.lastEvents);
        EXPECT_TRUE(server_->Dead());
        // Dead: what the till writes next stays unread.
        TillWrites(".cnf", "2,AUTH1,42,.00\r\n");
        // A living server would take this reversal at any time, so the file left in place and the
        // unchanged events show that it does nothing more.
        server_->Poll();
        EXPECT_TRUE(std::filesystem::exists(server_->FileOf(".cnf")));
        EXPECT_EQ(server_->Events(), events);
    }
}

TEST_F(TesselServerTest, ScriptedGarbageAndSilence) {
    struct Row {
        const char* id;
        std::vector<Answer> answers;
        std::string out;
    } rows[] = {
        {"not-a-number", {Answer::Line("ERR,1,,,,,,,,,,,,,,,BROKEN,")}, "ERR,1,,,,,,,,,,,,,,,BROKEN,\r\n"},
        {"empty-file", {Answer::Raw("")}, ""},
        {"silent", {}, "<missing>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // Without this the "silent" row would find the empty file of the row before and read ""
        // instead of "<missing>".
        std::filesystem::remove(server_->FileOf(".out"));
        // Each script lists answers for one request only, so a new script has to start again at
        // its first request; otherwise the second row would be met with silence.
        server_->SetScript(Script::Of("", {row.answers}));
        TillWrites(".in", kRequest + "\r\n");
        server_->Poll();
        EXPECT_EQ(Read(".out"), row.out);
        // The request is consumed even when the script has no answer to it.
        EXPECT_FALSE(std::filesystem::exists(server_->FileOf(".in")));
    }
}

TEST_F(TesselServerTest, FilesGoToTheSharingGroup) {
    // The process's own group is used because it may give its files to that group without special
    // rights.
    const group* g = getgrgid(getegid());
    ASSERT_NE(g, nullptr);
    server_ = std::make_unique<TesselServer>(Options{folder_, 7, g->gr_name, std::chrono::milliseconds(2)});
    server_->SetScript(Script::Of(";4111=2712?", {{Answer::Record(Final("0"))}}));
    // This pass comes before any TillWrites, so that the server makes the folder and sets its
    // mode; TillWrites would create it with the default permissions.
    server_->Poll();
    struct stat st{};
    ASSERT_EQ(::stat(folder_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0770u);
    TillWrites(".ccv", "9,\r\n");
    TillWrites(".in", kRequest + "\r\n");
    // One pass serves both the card prompt and the request.
    server_->Poll();
    EXPECT_EQ(Mode(".ccr"), 0660u);
    EXPECT_EQ(Mode(".out"), 0660u);
}

// Four digits are a minimum, not a limit: 7 is padded to "0007", while 23456 keeps all five digits
// after "T000".
TEST_F(TesselServerTest, TillNumbersKeepTheirDigits) {
    EXPECT_EQ(server_->BaseName(), "T0000007");
    TesselServer wide(Options{folder_, 23456, "", std::chrono::milliseconds(5)});
    EXPECT_EQ(wide.BaseName(), "T00023456");
}

} // namespace
} // namespace vx::peers::tessel

namespace vx::peers::tessel {
namespace {

// The expected messages are built with Line(), which has no CR LF, while the bytes of
// Answer::Record end with one; the socket form has to drop it. "ZZ" must follow the whole track,
// including the "5" after the "?".
TEST(TesselSocketScriptTest, TheSocketFaceSpeaksTheScriptWithoutLineEnds) {
    ResultRecord progress;
    progress.terminate = "0";
    ResultRecord final;
    const Script script = Script::Of(";4111111111111111=2812101?5", {{Answer::Record(progress), Answer::Record(final)}},
                                     {Answer::Record(final)});
    const RecordScript face = SocketScript(script, "ZZ");
    EXPECT_EQ(face.cardAnswer, ";4111111111111111=2812101?5ZZ");
    EXPECT_EQ(face.requests, (std::vector<std::vector<std::string>>{{progress.Line(), final.Line()}}));
    EXPECT_EQ(face.afterConfirmation, std::vector<std::string>{final.Line()});
    EXPECT_EQ(SocketScript(Script::Of("", {})).cardAnswer, "") << "no track, no answer to the prompt";
}

} // namespace
} // namespace vx::peers::tessel
