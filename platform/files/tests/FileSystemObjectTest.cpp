/*
 * Tests the file object twice: through typed calls on FileSystemObject, and through CallByName on
 * a Variant, where members are found by name and arguments are checked at run time. Both fixtures
 * start each test on a fresh root, where Put lays down raw bytes and Bytes reads them back, so
 * results are compared without going through the object under test. Failures are compared as
 * Visual Basic error numbers caught by VbErrorOf. Attributes and file versions are followed into
 * the sidecar beside the host file.
 */
#include "platform/files/FileSystemObject.h"

#include "platform/files/FileMeta.h"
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

class FileSystemObjectTest : public testing::FreshRootTest {
protected:
    // GoogleTest builds a new fixture for every test, so no test sees an object another one has
    // used.
    vx::vb::Ref<FileSystemObject> fso = vx::vb::MakeObject<FileSystemObject>();
};

TEST_F(FileSystemObjectTest, CreateTextFileRefusesAnExistingFileWithoutOverwrite) {
    Put("C:\\Data\\r.txt", "old");
    EXPECT_EQ(VbErrorOf([&] { fso->CreateTextFile("C:\\Data\\r.txt", false); }), 58);
    EXPECT_EQ(Bytes("C:\\Data\\r.txt"), "old");

    // The path differs in case from the file Put made; the text must land in that same r.txt and
    // not in a second file beside it.
    auto stream = fso->CreateTextFile("c:\\data\\R.TXT", true);
    stream->Write("\xE9t\xE9 ");   // 1252 bytes are written unchanged
    stream->WriteLine("x");
    stream->Close();
    EXPECT_EQ(Bytes("C:\\Data\\r.txt"), "\xE9t\xE9 x\r\n");
}

TEST_F(FileSystemObjectTest, OpenTextFileForAppendingAddsTheLineAtTheEnd) {
    Put("C:\\Data\\log.txt", "first\r\n");
    auto stream = fso->OpenTextFile("C:\\Data\\log.txt", ForAppending);
    stream->WriteLine("x");
    stream->Close();
    EXPECT_EQ(Bytes("C:\\Data\\log.txt"), "first\r\nx\r\n");

    // Nothing calls Close here: the returned reference goes at the end of the statement, and the
    // text has to be in the file by the next line.
    fso->OpenTextFile("C:\\Data\\new.txt", ForAppending, true)->WriteLine("y");
    EXPECT_EQ(Bytes("C:\\Data\\new.txt"), "y\r\n");
    // Opening for writing drops the old content: "first" and "x" are gone and only "z" is left.
    fso->OpenTextFile("C:\\Data\\log.txt", ForWriting)->Write("z");
    EXPECT_EQ(Bytes("C:\\Data\\log.txt"), "z");
}

TEST_F(FileSystemObjectTest, ReadsWhatWasWritten) {
    Put("C:\\in.txt", "A\r\nB\nC");
    auto stream = fso->OpenTextFile("C:\\in.txt");
    EXPECT_EQ(stream->ReadLine(), "A");
    // A bare line feed ends a line just as CR LF does, and neither ending is part of what ReadLine
    // returns.
    EXPECT_EQ(stream->ReadLine(), "B");
    EXPECT_FALSE(stream->AtEndOfStream());
    // ReadAll goes on from where ReadLine stopped, so it gives only "C". From a newly opened
    // stream, as in the last check, it gives the whole text with its line endings unchanged.
    EXPECT_EQ(stream->ReadAll(), "C");
    EXPECT_TRUE(stream->AtEndOfStream());
    EXPECT_EQ(VbErrorOf([&] { stream->ReadLine(); }), 62);
    EXPECT_EQ(fso->OpenTextFile("C:\\in.txt")->ReadAll(), "A\r\nB\nC");
}

TEST_F(FileSystemObjectTest, FailuresRaiseTheOriginalsErrors) {
    Put("C:\\Data\\ro.txt", "keep");
    Put("C:\\Data\\empty.txt", "");
    Put("C:\\Data\\plain.txt", "p");
    // The rows share these three files, and their order should not matter: each action has to fail
    // without changing a file or creating none.txt, on whose absence several rows depend.
    fso->GetFile("C:\\Data\\ro.txt")->Attributes(ReadOnly);
    struct Row {
        const char* id;
        std::function<void()> action;
        int error;
    };
    const std::vector<Row> rows = {
        {"write-missing-no-create", [&] { fso->OpenTextFile("C:\\Data\\none.txt", ForWriting); }, 53},
        {"append-missing-no-create", [&] { fso->OpenTextFile("C:\\Data\\none.txt", ForAppending); }, 53},
        {"read-missing", [&] { fso->OpenTextFile("C:\\Data\\none.txt"); }, 53},
        {"missing-folder", [&] { fso->OpenTextFile("C:\\Nope\\x.txt", ForWriting, true); }, 76},
        {"create-missing-folder", [&] { fso->CreateTextFile("C:\\Nope\\x.txt"); }, 76},
        {"bad-mode", [&] { fso->OpenTextFile("C:\\Data\\plain.txt", 3); }, 5},
        {"write-read-only", [&] { fso->OpenTextFile("C:\\Data\\ro.txt", ForAppending); }, 70},
        {"create-over-read-only", [&] { fso->CreateTextFile("C:\\Data\\ro.txt"); }, 70},
        {"copy-over-read-only", [&] { fso->CopyFile("C:\\Data\\plain.txt", "C:\\Data\\ro.txt"); }, 70},
        {"copy-missing", [&] { fso->CopyFile("C:\\Data\\none.txt", "C:\\Data\\x.txt"); }, 53},
        {"copy-no-overwrite", [&] { fso->CopyFile("C:\\Data\\plain.txt", "C:\\Data\\empty.txt", false); }, 58},
        {"delete-missing", [&] { fso->DeleteFile("C:\\Data\\none.txt"); }, 53},
        {"delete-wildcard-none", [&] { fso->DeleteFile("C:\\Data\\*.none"); }, 53},
        {"get-missing", [&] { fso->GetFile("C:\\Data\\none.txt"); }, 53},
        {"empty-read-all", [&] { fso->OpenTextFile("C:\\Data\\empty.txt")->ReadAll(); }, 62},
        {"write-on-reader", [&] { fso->OpenTextFile("C:\\Data\\plain.txt")->Write("x"); }, 54},
        {"read-on-writer", [&] { fso->OpenTextFile("C:\\Data\\empty.txt", ForAppending)->ReadAll(); }, 54},
        {"refused-path", [&] { fso->OpenTextFile("C:\\..\\..\\etc\\passwd"); }, 75},
        {"special-folder-3", [&] { fso->GetSpecialFolder(3); }, 5},
    };
    // Some rows open their stream without error and fail on the call after it: "write-on-reader"
    // and "read-on-writer" give 54 for the wrong direction, and "empty-read-all" gives 62, the
    // same number as reading past the end.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(VbErrorOf(row.action), row.error);
    }
    // A refused overwrite must not empty its target first. Three rows aim at ro.txt, and
    // "copy-no-overwrite" aims at empty.txt, which would hold "p" if the copy had gone through.
    EXPECT_EQ(Bytes("C:\\Data\\ro.txt"), "keep");
    EXPECT_EQ(Bytes("C:\\Data\\empty.txt"), "");
    EXPECT_FALSE(fso->FileExists("C:\\Data\\none.txt"));
}

TEST_F(FileSystemObjectTest, DeleteFileOfAReadOnlyFileNeedsForce) {
    Put("C:\\sig.bmp", "BM");
    fso->GetFile("C:\\sig.bmp")->Attributes(ReadOnly | Hidden);
    // Taken while the file still exists, so that the sidecar check after the delete uses the host
    // name the file really had.
    const fs::path host = MapPath("C:\\sig.bmp").host;
    EXPECT_EQ(VbErrorOf([&] { fso->DeleteFile("C:\\sig.bmp"); }), 70);
    EXPECT_TRUE(fso->FileExists("C:\\sig.bmp"));
    fso->DeleteFile("C:\\sig.bmp", true);
    EXPECT_FALSE(fso->FileExists("C:\\sig.bmp"));
    EXPECT_FALSE(testing::HostExists(SidecarPath(host)));
}

TEST_F(FileSystemObjectTest, AttributesAreKeptBesideTheFile) {
    Put("C:\\a.txt", "12345");
    auto file = fso->GetFile("c:\\A.TXT");
    // The file was asked for as c:\A.TXT, but Path and Name give the spelling it has on disk.
    EXPECT_EQ(file->Path(), "C:\\a.txt");
    EXPECT_EQ(file->Name(), "a.txt");
    EXPECT_EQ(file->Size(), 5);
    EXPECT_EQ(file->Attributes(), Normal);
    file->Attributes(file->Attributes() | Hidden | Archive);
    // Archive was set together with Hidden and does not come back: only Hidden is reported.
    EXPECT_EQ(fso->GetFile("C:\\a.txt")->Attributes(), Hidden);
    file->Attributes(ReadOnly);
    EXPECT_EQ(file->Attributes(), ReadOnly);
    // Read-only reaches the host file as well: the owner's write permission is taken away, beyond
    // what the sidecar records.
    const auto perms = fs::status(MapPath("C:\\a.txt").host).permissions();
    EXPECT_EQ(perms & fs::perms::owner_write, fs::perms::none);
    // Has to come before the write below, since opening a read-only file for writing raises error
    // 70.
    file->Attributes(Normal);
    fso->OpenTextFile("C:\\a.txt", ForWriting)->Write("w");
    EXPECT_EQ(Bytes("C:\\a.txt"), "w");
    // Once no attribute is left to record, the sidecar is gone altogether, not kept with default
    // values.
    EXPECT_FALSE(testing::HostExists(SidecarPath(MapPath("C:\\a.txt").host)));
}

TEST_F(FileSystemObjectTest, CopyFileCarriesTheSidecarAndReplacesTheTarget) {
    Put("C:\\QSRules.dll", "new");
    FileMeta meta;
    // The file's content is just "new", so the version can come only from this metadata; reading
    // it from the copy proves that the sidecar was copied too.
    meta.fileVersion = "2.0.1234.0";
    ASSERT_TRUE(WriteFileMeta(MapPath("C:\\QSRules.dll").host, meta));
    // The old target is 16 bytes and the new content 3, so a copy that wrote over it without
    // cutting it short would leave a tail behind.
    Put("C:\\Backup\\QSRules.dll", "older and longer");
    fso->CopyFile("C:\\QSRules.dll", "C:\\Backup\\");
    EXPECT_EQ(Bytes("C:\\Backup\\QSRules.dll"), "new");
    EXPECT_EQ(fso->GetFileVersion("C:\\Backup\\QSRules.dll"), "2.0.1234.0");

    Put("C:\\In\\a.in", "a");
    Put("C:\\In\\b.in", "b");
    Put("C:\\In\\c.out", "c");
    // The target folder has no trailing backslash this time, unlike the copy above, and the
    // matching files still go into it.
    fso->CopyFile("C:\\In\\*.in", "C:\\Backup");
    EXPECT_EQ(Bytes("C:\\Backup\\a.in"), "a");
    EXPECT_EQ(Bytes("C:\\Backup\\b.in"), "b");
    EXPECT_FALSE(fso->FileExists("C:\\Backup\\c.out"));
    // The pattern must take both .in files and spare QSRules.dll in the same folder.
    fso->DeleteFile("C:\\Backup\\*.in");
    EXPECT_FALSE(fso->FileExists("C:\\Backup\\a.in"));
    EXPECT_TRUE(fso->FileExists("C:\\Backup\\QSRules.dll"));
}

TEST_F(FileSystemObjectTest, ExistsTellsFilesFromFoldersAndNeverLeavesTheRoot) {
    Put("C:\\Data\\f.txt", "");
    EXPECT_TRUE(fso->FileExists("c:\\data\\F.TXT"));
    EXPECT_FALSE(fso->FileExists("C:\\Data"));
    EXPECT_TRUE(fso->FolderExists("C:\\Data\\"));
    EXPECT_FALSE(fso->FolderExists("C:\\Data\\f.txt"));
    EXPECT_FALSE(fso->FileExists("C:\\..\\..\\..\\..\\etc\\passwd"));
    EXPECT_FALSE(fso->FolderExists("\\\\host\\share"));
}

TEST_F(FileSystemObjectTest, TheTemporaryFolderIsWindowsTempAndExists) {
    EXPECT_EQ(fso->GetSpecialFolder(TemporaryFolder), "C:\\Windows\\Temp");
    EXPECT_TRUE(fso->FolderExists(fso->GetSpecialFolder(TemporaryFolder)));
    EXPECT_EQ(fso->GetSpecialFolder(WindowsFolder), "C:\\Windows");
    EXPECT_EQ(fso->GetSpecialFolder(SystemFolder), "C:\\Windows\\System32");
}

TEST_F(FileSystemObjectTest, ALockedFileFailsItsNextOpenOnly) {
    Put("C:\\shared.txt", "s");
    // The lock is spent by one open: the first attempt raises 70, and the second reads the file
    // normally.
    LockNextOpen("C:\\shared.txt");
    EXPECT_EQ(VbErrorOf([&] { fso->OpenTextFile("C:\\shared.txt"); }), 70);
    EXPECT_EQ(fso->OpenTextFile("C:\\shared.txt")->ReadAll(), "s");
}

} // namespace
} // namespace vx::files

namespace vx::files {
namespace {

using vx::vb::CallByName;
using vx::vb::InvokeKind;
using vx::vb::Variant;

// Belongs to the same unnamed namespace as the tests above, so their Put, Bytes and VbErrorOf are
// still in reach here.
class FileSystemObjectLateBindingTest : public testing::FreshRootTest {
protected:
    // Held as a Variant, so each call must go through CallByName and the object's own lookup of
    // names and arguments.
    Variant fso = Variant(vx::vb::MakeObject<FileSystemObject>());
};

TEST_F(FileSystemObjectLateBindingTest, MembersAnswerByNameAsTheOriginalsDo) {
    // The member name is in lower case, and the overwrite argument is left out.
    Variant stream = CallByName(fso, "createtextfile", InvokeKind::Method, {"C:\\late.txt"});
    EXPECT_EQ(vx::vb::TypeName(stream), "TextStream");
    CallByName(stream, "WriteLine", InvokeKind::Method, {"one"});
    // A Missing argument writes an empty line, not an error, which gives the second CR LF in the
    // result. The number in the next call is written as its text, "12.5".
    CallByName(stream, "WriteLine", InvokeKind::Method, {Variant::Missing()});
    CallByName(stream, "Write", InvokeKind::Method, {12.5});
    CallByName(stream, "Close", InvokeKind::Method);
    EXPECT_EQ(Bytes("C:\\late.txt"), "one\r\n\r\n12.5");
    // FileExists is asked for as a property here and as a method further down; both kinds of call
    // must reach it.
    EXPECT_TRUE(vx::vb::CBool(CallByName(fso, "FileExists", InvokeKind::PropertyGet, {"c:\\LATE.TXT"})));

    // Optional arguments omitted or Missing take the original's defaults.
    Variant reader = CallByName(fso, "OpenTextFile", InvokeKind::Method, {"C:\\late.txt", Variant::Missing(), false, -2});
    EXPECT_EQ(vx::vb::CStr(CallByName(reader, "ReadLine", InvokeKind::Method)), "one");
    EXPECT_FALSE(vx::vb::CBool(CallByName(reader, "AtEndOfStream", InvokeKind::PropertyGet)));

    Variant file = CallByName(fso, "GetFile", InvokeKind::Method, {"C:\\late.txt"});
    EXPECT_EQ(vx::vb::CStr(file), "C:\\late.txt");   // Path is the default member
    CallByName(file, "Attributes", InvokeKind::PropertyPut, {2});
    EXPECT_EQ(vx::vb::CLng(CallByName(file, "Attributes", InvokeKind::PropertyGet)), 2);
    // The length is 5 for "one" and its line end, 2 for the empty line and 4 for "12.5", which
    // makes 11. Hiding the file does not change it.
    EXPECT_EQ(vx::vb::CLng(CallByName(file, "Size", InvokeKind::PropertyGet)), 11);
    EXPECT_EQ(vx::vb::CStr(CallByName(fso, "GetSpecialFolder", InvokeKind::Method, {2})), "C:\\Windows\\Temp");
    // A file with no recorded version gives an empty text, not an error.
    EXPECT_EQ(vx::vb::CStr(CallByName(fso, "GetFileVersion", InvokeKind::Method, {"C:\\late.txt"})), "");

    CallByName(fso, "CopyFile", InvokeKind::Method, {"C:\\late.txt", "C:\\copy.txt"});
    CallByName(fso, "DeleteFile", InvokeKind::Method, {"C:\\late.txt", true});
    EXPECT_FALSE(vx::vb::CBool(CallByName(fso, "FileExists", InvokeKind::Method, {"C:\\late.txt"})));
    EXPECT_TRUE(vx::vb::CBool(CallByName(fso, "FolderExists", InvokeKind::Method, {"C:\\Windows"})));
}

TEST_F(FileSystemObjectLateBindingTest, WrongCallsRaiseTheAutomationErrors) {
    Put("C:\\x.txt", "x");
    Variant file = CallByName(fso, "GetFile", InvokeKind::Method, {"C:\\x.txt"});
    struct Row {
        const char* id;
        std::function<void()> action;
        int error;
    };
    // A required argument passed as Missing counts as left out (449), while one too many gives
    // 450. In "raised-by-member" the arguments are fine, so the member's own error 53 must come
    // through unchanged. The -1 refused by "unicode-open" stands where the test above passes -2
    // with success.
    const std::vector<Row> rows = {
        {"unknown-member", [&] { CallByName(fso, "MoveFolder", InvokeKind::Method, {"a"}); }, 438},
        {"required-left-out", [&] { CallByName(fso, "FileExists", InvokeKind::Method); }, 449},
        {"required-missing", [&] { CallByName(fso, "CopyFile", InvokeKind::Method, {"a", Variant::Missing()}); }, 449},
        {"too-many", [&] { CallByName(fso, "GetFile", InvokeKind::Method, {"a", "b"}); }, 450},
        {"unicode-file", [&] { CallByName(fso, "CreateTextFile", InvokeKind::Method, {"C:\\u.txt", true, true}); }, 5},
        {"unicode-open", [&] { CallByName(fso, "OpenTextFile", InvokeKind::Method, {"C:\\x.txt", 1, false, -1}); }, 5},
        {"put-read-only-property", [&] { CallByName(file, "Size", InvokeKind::PropertyPut, {1}); }, 438},
        {"raised-by-member", [&] { CallByName(fso, "GetFile", InvokeKind::Method, {"C:\\none.txt"}); }, 53},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(VbErrorOf(row.action), row.error);
    }
    // The refused Unicode request must not leave an empty u.txt behind, so the argument has to be
    // rejected before the file is made.
    EXPECT_FALSE(vx::vb::CBool(CallByName(fso, "FileExists", InvokeKind::Method, {"C:\\u.txt"})));
}

} // namespace
} // namespace vx::files
