// clsLogTest.cpp - the trace log through its public class "EFT.clsLog".
#include "eft/shared/clsLog.h"

#include "eft/session/tests/SessionTest.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/files/FileMeta.h"
#include "platform/files/Versions.h"
#include "platform/forms/MsgBox.h"
#include "platform/vb/testing/VbTesting.h"

namespace vx::eft {
namespace {

using testing::SessionTest;
using vb::Variant;

// Drives the log object by late binding and compares the exact bytes in the file with the text
// left in the caller's variable. The order the code needs is Enabled, then CreateLogFile, then
// AppendNL. With logging off the calls answer True and write nothing; with it on but no file,
// AppendNL answers False. The clock stands still unless a test advances it, so the time in front
// of a line is predictable.
const std::string kFolder = std::string(files::kAddInFolder);
const std::string kDefaultLog = kFolder + "\\VxOutput.log";

class clsLogTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        log = com::CreateObject("EFT.clsLog");
    }
    void TearDown() override {
        log.Reset();
        SessionTest::TearDown();
    }

    // A new object starts with logging off, so a test that expects output has to call this before
    // Create.
    void Enable(bool on) { com::Let(log, "Enabled", on); }
    // The extension comes first and the name second: "log" and "POS2009AUSSettle" select
    // POS2009AUSSettle.log, while two empty texts select VxOutput.log. Both go in by reference, so
    // they need local Variants that live through the call.
    bool Create(std::string ext, std::string name) {
        Variant e(std::move(ext)), n(std::move(name));
        return vb::CBool(com::Call(log, "CreateLogFile", Variant::ByRef(e), Variant::ByRef(n)));
    }
    // Appends `line` from a caller's variable; returns the answer and leaves
    // the variable's final text in `line`.
    bool Append(std::string& line) {
        Variant v(line);
        const bool answer = vb::CBool(com::Call(log, "AppendNL", Variant::ByRef(v)));
        line = vb::CStr(v);
        return answer;
    }

    vb::ObjectRef log;
    // As a member it holds the time for the whole test. A line written at this moment starts with
    // "14:05:09" and two blanks.
    vb::testing::ClockScope clock{vb::MakeDate(2026, 3, 2, 14, 5, 9)};
};

TEST_F(clsLogTest, LoggingOffWritesNothingAndLeavesTheCallersText) {
    // True means no failure here, not that a file was made.
    EXPECT_TRUE(Create("", ""));
    EXPECT_FALSE(RootFileExists(kDefaultLog));
    std::string line = "hello";
    EXPECT_TRUE(Append(line));
    EXPECT_EQ(line, "hello");
    EXPECT_FALSE(RootFileExists(kDefaultLog));
}

TEST_F(clsLogTest, CreateLogFileMakesTheDefaultFileOnceAndKeepsAnExistingOne) {
    Enable(true);
    EXPECT_TRUE(Create("", ""));
    ASSERT_TRUE(RootFileExists(kDefaultLog));
    EXPECT_EQ(ReadRootFile(kDefaultLog), "");

    // Text put there beforehand shows that a second CreateLogFile neither empties nor replaces the
    // file.
    WriteRootFile(kDefaultLog, "earlier run\r\n");
    EXPECT_TRUE(Create("", ""));
    EXPECT_EQ(ReadRootFile(kDefaultLog), "earlier run\r\n");
}

TEST_F(clsLogTest, LinesCarryTheTimeUnlessBlank) {
    struct Row {
        const char* id;
        std::string text;
        std::string written;     // what reaches the file, CR LF included
        std::string variable;    // what the caller's variable holds afterwards
    };
    // Text made up of blanks, or empty, gets no time. " ***** In x" does get one, and its own
    // blank follows the two of the prefix, which makes three. Text with a line break inside is
    // stamped once, at its start. The caller's variable receives the time but not the closing CR
    // LF.
    const std::vector<Row> rows = {
        {"plain", "hello", "14:05:09  hello\r\n", "14:05:09  hello"},
        {"blanks", std::string(88, ' '), std::string(88, ' ') + "\r\n", std::string(88, ' ')},
        {"empty", "", "\r\n", ""},
        {"line-breaks", "a\r\nb", "14:05:09  a\r\nb\r\n", "14:05:09  a\r\nb"},
        {"leading-blank", " ***** In x", "14:05:09   ***** In x\r\n", "14:05:09   ***** In x"},
    };
    Enable(true);
    ASSERT_TRUE(Create("", ""));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // Empties the file so that the comparison sees just this row. The file has to stay in
        // place, because AppendNL does not make one.
        WriteRootFile(kDefaultLog, "");
        std::string line = row.text;
        EXPECT_TRUE(Append(line));
        EXPECT_EQ(ReadRootFile(kDefaultLog), row.written);
        EXPECT_EQ(line, row.variable);
    }
}

TEST_F(clsLogTest, LinesAppendInOrderAndFollowTheClock) {
    Enable(true);
    ASSERT_TRUE(Create("", ""));
    std::string first = "one";
    Append(first);
    // 3661 seconds are 1 hour, 1 minute and 1 second, which takes 14:05:09 to 15:06:10.
    vb::AdvanceClock(3661);
    std::string second = "two";
    Append(second);
    EXPECT_EQ(ReadRootFile(kDefaultLog), "14:05:09  one\r\n15:06:10  two\r\n");
}

TEST_F(clsLogTest, CreateLogFileSwitchesLaterLinesToTheNamedFile) {
    Enable(true);
    ASSERT_TRUE(Create("", ""));
    // The latest CreateLogFile decides where lines go; the default file made before it stays
    // empty.
    ASSERT_TRUE(Create("log", "POS2009AUSSettle"));
    std::string line = "settle";
    EXPECT_TRUE(Append(line));
    EXPECT_EQ(ReadRootFile(kFolder + "\\POS2009AUSSettle.log"), "14:05:09  settle\r\n");
    EXPECT_EQ(ReadRootFile(kDefaultLog), "");
}

TEST_F(clsLogTest, MissingFileDropsLinesAndAnswersFalse) {
    Enable(true);
    std::string line = "before any file";
    // When nothing is written the variable stays as it was, without the time.
    EXPECT_FALSE(Append(line)) << "no file name yet";
    EXPECT_EQ(line, "before any file");

    ASSERT_TRUE(Create("", ""));
    std::string path = kDefaultLog;
    Variant force(false);
    Variant p(path);
    com::Call(log, "DeleteFile", Variant::ByRef(p), Variant::ByRef(force));
    ASSERT_FALSE(RootFileExists(kDefaultLog));
    // The object still has its file name from CreateLogFile, yet AppendNL does not bring the
    // deleted file back.
    line = "after deletion";
    EXPECT_FALSE(Append(line));
    EXPECT_EQ(line, "after deletion");
    EXPECT_FALSE(RootFileExists(kDefaultLog));

    // The next entry's CreateLogFile makes it again.
    ASSERT_TRUE(Create("", ""));
    // The failed call left `line` without a time, so the file now shows one time and not two.
    EXPECT_TRUE(Append(line));
    EXPECT_EQ(ReadRootFile(kDefaultLog), "14:05:09  after deletion\r\n");
}

TEST_F(clsLogTest, OpenAndCloseFollowTheSwitchAndTheStream) {
    // With logging off CloseFile answers True although nothing is open. With it on, the answer
    // tells whether there was a stream to close, so a second close in a row gives False.
    EXPECT_TRUE(vb::CBool(com::Call(log, "CloseFile"))) << "logging off";
    Enable(true);
    EXPECT_FALSE(vb::CBool(com::Call(log, "CloseFile"))) << "no stream open";
    ASSERT_TRUE(Create("", ""));
    EXPECT_TRUE(vb::CBool(com::Call(log, "OpenFile")));
    EXPECT_TRUE(vb::CBool(com::Call(log, "CloseFile")));
    EXPECT_FALSE(vb::CBool(com::Call(log, "CloseFile")));
}

TEST_F(clsLogTest, AWriteFailureIsRaisedToTheCaller) {
    Enable(true);
    ASSERT_TRUE(Create("", ""));
    // The lock comes after Create, so it is the open inside AppendNL that fails. Error 70 is VB's
    // "Permission denied", and it reaches the caller instead of becoming a False answer.
    files::LockNextOpen(kDefaultLog);
    vb::testing::ExpectVbError(70, [&] {
        std::string line = "locked";
        Append(line);
    });
}

TEST_F(clsLogTest, CreateLogFileReportsItsOwnFailureAndAnswersTrue) {
    Enable(true);
    // Here the lock comes before Create and hits the making of the file. That failure is handled
    // inside: the user sees boxes and the caller still gets True.
    files::LockNextOpen(kDefaultLog);
    Script({forms::step::Answer(forms::vbOK, "Error No : 70"), forms::step::Answer(forms::vbOK, "Error No : 70")});
    EXPECT_TRUE(Create("", ""));
    const auto boxes = forms::transcript::Boxes();
    ASSERT_EQ(boxes.size(), 2u) << "error box, then Notification (there is no shared log object)";
    // No procedure name follows "Function Name " in this prompt, and the line is given as 0.
    EXPECT_NE(boxes[0].prompt.find("Function Name \r\nError at Line 0"), std::string::npos) << boxes[0].prompt;
    EXPECT_EQ(boxes[1].title, "Notification");
}

TEST_F(clsLogTest, FileUtilitiesWorkOnTheRootsFiles) {
    Variant name("marker.txt");
    EXPECT_TRUE(vb::CBool(com::Call(log, "WriteToTempFolder", Variant::ByRef(name))));
    const std::string temp = vb::CStr(com::Get(log, "TempFolderPath"));
    EXPECT_EQ(temp, "C:\\Windows\\Temp");
    EXPECT_EQ(vb::CStr(com::Call(log, "GetTempFolderPath")), temp);

    Variant marker(temp + "\\marker.txt");
    EXPECT_TRUE(vb::CBool(com::Call(log, "FileExists", Variant::ByRef(marker))));
    const vb::ObjectRef file = com::Call(log, "GetFile", Variant::ByRef(marker)).GetObject();
    EXPECT_EQ(vb::CStr(com::Get(file, "Name")), "marker.txt");

    Variant force(false);
    // DeleteFile answers False both when it removed the file and when there was none, so
    // FileExists is what shows the outcome.
    EXPECT_FALSE(vb::CBool(com::Call(log, "DeleteFile", Variant::ByRef(marker), Variant::ByRef(force))));
    EXPECT_FALSE(vb::CBool(com::Call(log, "FileExists", Variant::ByRef(marker))));
    EXPECT_FALSE(vb::CBool(com::Call(log, "DeleteFile", Variant::ByRef(marker), Variant::ByRef(force))))
        << "a missing file is no error";
    // Unlike DeleteFile, GetFile raises on a missing file: 53 is VB's "File not found".
    vb::testing::ExpectVbError(53, [&] { com::Call(log, "GetFile", Variant::ByRef(marker)); });
}

} // namespace
} // namespace vx::eft
