/*
 * Runs the VB file statements against a fresh root and compares the bytes left on disk, the items
 * read and the error numbers raised. Files are known by number in a table that the statements
 * share, so a number stays taken until it is closed. Put and Bytes reach the files directly
 * through MapPath, apart from the statements under test.
 */
#include "platform/files/VbFileStatements.h"

#include "platform/files/FileMeta.h"
#include "platform/files/FileSystemObject.h"
#include "platform/files/SystemRoot.h"
#include "platform/files/WindowsPath.h"
#include "platform/files/testing/FreshRootTest.h"
#include "platform/files/tests/TestFiles.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vx::files {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::Put;
using testing::VbErrorOf;

class VbFileStatementsTest : public testing::FreshRootTest {
protected:
    // Some tests end with numbers still open. They are closed before the base teardown runs, so
    // that each test can count on finding number 1 free.
    void TearDown() override {
        CloseAll();
        FreshRootTest::TearDown();
    }
};

TEST_F(VbFileStatementsTest, RecordWrittenCopiedOverTheOldFileAndTemporaryKilled) {
    // The old text is longer than the new record, so a copy that failed to shorten the target
    // would leave a tail behind. The record is 14 characters, and Print's line end makes it 16
    // bytes.
    Put("C:\\T0000001.in", "an older and longer request\r\nsecond line\r\n");
    const int n = FreeFile();
    Open("C:\\T0000001.tin", OpenMode::Output, n);
    Print(n, "REQ|0001|12.50");
    Close(n);
    FileCopy("C:\\T0000001.tin", "C:\\T0000001.in");
    Kill("C:\\T0000001.tin");
    EXPECT_EQ(Bytes("C:\\T0000001.in"), "REQ|0001|12.50\r\n");
    EXPECT_EQ(Bytes("C:\\T0000001.tin"), "<missing>");
    EXPECT_EQ(VbErrorOf([] { Kill("C:\\T0000001.tin"); }), 53);
}

// Items end at a comma or a line end, and blanks before an item are dropped. In `"a b"  ,c` the
// blanks between the closing quote and the comma are dropped too, giving `a b` and `c`; in `a,,b`
// the two commas enclose an empty item.
TEST_F(VbFileStatementsTest, InputReadsCommaSeparatedItems) {
    struct Row {
        const char* id;
        const char* bytes;
        std::vector<std::string> items;
    };
    const Row rows[] = {
        {"lines-and-commas", "THANK YOU\r\nA, B\r\n", {"THANK YOU", "A", "B"}},
        {"quoted-keeps-comma", "\"x,y\",z\r\n", {"x,y", "z"}},
        {"quoted-then-blanks", "\"a b\"  ,c", {"a b", "c"}},
        {"leading-blanks", "   lead,\ttab", {"lead", "tab"}},
        {"empty-item", "a,,b", {"a", "", "b"}},
        {"lone-lf-ends-item", "a\nb", {"a", "b"}},
        {"lone-cr-ends-item", "a\rb", {"a", "b"}},
    };
    // The rows share number 1 and one file name, so each pass has to close the number before the
    // next can open it.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        Put("C:\\items.txt", row.bytes);
        Open("C:\\items.txt", OpenMode::Input, 1);
        std::vector<std::string> items;
        while (!Eof(1)) items.push_back(Input(1));
        EXPECT_EQ(items, row.items);
        // Eof turned true after the last item, so one more read must raise 62 rather than return
        // an empty text.
        EXPECT_EQ(VbErrorOf([] { Input(1); }), 62);
        Close(1);
    }
}

// CR LF ends A and the lone CR ends B, but the lone LF stays inside the third line, `C\nD`. Input
// differs here: it ends an item at a lone LF.
TEST_F(VbFileStatementsTest, LineInputEndsAtCrLfOrCrButNotAtALoneLf) {
    Put("C:\\lines.txt", "A\r\nB\rC\nD");
    Open("C:\\lines.txt", OpenMode::Input, 3);
    std::vector<std::string> lines;
    while (!Eof(3)) lines.push_back(LineInput(3));
    EXPECT_EQ(lines, (std::vector<std::string>{"A", "B", "C\nD"}));
    EXPECT_EQ(VbErrorOf([] { LineInput(3); }), 62);
}

TEST_F(VbFileStatementsTest, OutputTruncatesAndAppendAdds) {
    Put("C:\\f.txt", "old content");
    Open("C:\\f.txt", OpenMode::Output, 1);
    // The false argument leaves out the line end, so the next Print continues the same line: `a`
    // plus `b` and CR LF is 4 bytes, which LOF reports while the file is still open.
    Print(1, "a", false);
    Print(1, "b");
    EXPECT_EQ(LOF(1), 4);
    EXPECT_TRUE(Eof(1));
    Close(1);
    Open("C:\\f.txt", OpenMode::Append, 1);
    Print(1, "c");
    Close(1);
    // Append makes a missing file, and closing it unwritten leaves it with length 0.
    Open("C:\\new.txt", OpenMode::Append, 2);
    Close(2);
    EXPECT_EQ(Bytes("C:\\f.txt"), "ab\r\nc\r\n");
    // The 4 bytes from Output plus the 3 appended for `c` and its line end make 7. The path is
    // spelt in another case and still finds the file.
    EXPECT_EQ(FileLen("c:\\F.TXT"), 7);
    EXPECT_EQ(FileLen("C:\\new.txt"), 0);
}

TEST_F(VbFileStatementsTest, FailuresRaiseTheRuntimesErrors) {
    Put("C:\\Data\\a.txt", "a");
    Put("C:\\Data\\ro.txt", "r");
    // Attribute 1 marks the file read-only, which the three read-only rows below rely on for their
    // error 75.
    vx::vb::MakeObject<FileSystemObject>()->GetFile("C:\\Data\\ro.txt")->Attributes(1);
    // Number 1 stays open on a.txt throughout the table: the rows for a number in use, for a
    // second open to write and for printing to an input file all need it.
    Open("C:\\Data\\a.txt", OpenMode::Input, 1);
    struct Row {
        const char* id;
        std::function<void()> action;
        int error;
    };
    // Most failing opens use number 2, so a failed Open must not keep its number; otherwise later
    // rows would get 55 instead of their own error.
    const std::vector<Row> rows = {
        {"number-zero", [] { Open("C:\\Data\\b.txt", OpenMode::Output, 0); }, 52},
        {"number-too-big", [] { Open("C:\\Data\\b.txt", OpenMode::Output, 512); }, 52},
        {"number-in-use", [] { Open("C:\\Data\\b.txt", OpenMode::Output, 1); }, 55},
        {"open-for-writing-while-open", [] { Open("C:\\Data\\a.txt", OpenMode::Append, 2); }, 55},
        {"input-missing", [] { Open("C:\\Data\\none.txt", OpenMode::Input, 2); }, 53},
        {"folder-missing", [] { Open("C:\\None\\x.txt", OpenMode::Output, 2); }, 76},
        {"a-folder", [] { Open("C:\\Data", OpenMode::Input, 2); }, 75},
        {"refused", [] { Open("C:\\..\\..\\etc\\passwd", OpenMode::Input, 2); }, 75},
        {"read-only", [] { Open("C:\\Data\\ro.txt", OpenMode::Output, 2); }, 75},
        {"print-to-input", [] { Print(1, "x"); }, 54},
        {"not-open", [] { LineInput(9); }, 52},
        {"lof-not-open", [] { LOF(9); }, 52},
        {"file-len-missing", [] { FileLen("C:\\Data\\none.txt"); }, 53},
        {"kill-missing", [] { Kill("C:\\Data\\none.txt"); }, 53},
        {"kill-read-only", [] { Kill("C:\\Data\\ro.txt"); }, 75},
        {"kill-wildcard-none", [] { Kill("C:\\Data\\*.none"); }, 53},
        {"copy-missing", [] { FileCopy("C:\\Data\\none.txt", "C:\\Data\\c.txt"); }, 53},
        {"copy-to-missing-folder", [] { FileCopy("C:\\Data\\a.txt", "C:\\None\\c.txt"); }, 76},
        {"copy-over-read-only", [] { FileCopy("C:\\Data\\a.txt", "C:\\Data\\ro.txt"); }, 75},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(VbErrorOf(row.action), row.error);
    }
    // Output, Kill and FileCopy were each refused on this file, so the refusal must come before
    // anything is truncated or removed.
    EXPECT_EQ(Bytes("C:\\Data\\ro.txt"), "r");
    // A second reader of the same file is allowed.
    EXPECT_EQ(VbErrorOf([] { Open("C:\\Data\\a.txt", OpenMode::Input, 2); }), 0);
}

// The lock is spent by the first attempt. That attempt also leaves number 1 free, or the second
// Open would raise 55 instead of succeeding.
TEST_F(VbFileStatementsTest, ALockedFileFailsItsNextOpenWith70) {
    Put("C:\\busy.txt", "b");
    LockNextOpen("C:\\busy.txt");
    EXPECT_EQ(VbErrorOf([] { Open("C:\\busy.txt", OpenMode::Append, 1); }), 70);
    EXPECT_EQ(VbErrorOf([] { Open("C:\\busy.txt", OpenMode::Append, 1); }), 0);
}

TEST_F(VbFileStatementsTest, FreeFileGivesTheLowestUnusedNumber) {
    EXPECT_EQ(FreeFile(), 1);
    Open("C:\\a.txt", OpenMode::Output, 1);
    Open("C:\\b.txt", OpenMode::Output, 2);
    EXPECT_EQ(FreeFile(), 3);
    // Closing 1 opens a gap below 2, and the gap is filled first: the answer is 1, not 3.
    Close(1);
    EXPECT_EQ(FreeFile(), 1);
    Close(7);   // not open: passed over
}

TEST_F(VbFileStatementsTest, ClosingTheRootClosesItsFiles) {
    Open("C:\\a.txt", OpenMode::Output, 1);
    Print(1, "kept");
    SystemRoot::Open(root());   // reopening closes the root first
    // Had the file stayed open through the reopening, the lowest free number would be 2.
    EXPECT_EQ(FreeFile(), 1);
    EXPECT_EQ(Bytes("C:\\a.txt"), "kept\r\n");
}

// The pattern matches without regard to case, so `*.tmp` takes 2.TMP as well. 1.tmp is marked
// hidden to give it a sidecar, which must go with it; being hidden does not keep it from being
// matched.
TEST_F(VbFileStatementsTest, KillWithWildcardsRemovesTheMatchesAndTheirSidecars) {
    Put("C:\\Out\\1.tmp", "1");
    Put("C:\\Out\\2.TMP", "2");
    Put("C:\\Out\\keep.txt", "k");
    FileMeta meta;
    meta.hidden = true;
    const fs::path host = MapPath("C:\\Out\\1.tmp").host;
    ASSERT_TRUE(WriteFileMeta(host, meta));
    Kill("C:\\Out\\*.tmp");
    EXPECT_FALSE(testing::HostExists(host));
    EXPECT_FALSE(testing::HostExists(SidecarPath(host)));
    EXPECT_EQ(Bytes("C:\\Out\\2.TMP"), "<missing>");
    EXPECT_EQ(Bytes("C:\\Out\\keep.txt"), "k");
}

} // namespace
} // namespace vx::files
