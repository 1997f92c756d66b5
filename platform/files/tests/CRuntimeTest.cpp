/*
 * Exercises the C runtime's file functions on Windows paths: streams, low-level descriptors,
 * renaming, removal, folders and the current directory. The fixture opens a new root for each
 * test, so files never carry over and relative paths start at "C:\". Tests mostly prepare files
 * with Put and check the stored content with Bytes, apart from the stream under test, so that
 * line-end translation and buffering become visible. Failure cases check errno along with the
 * return value, often in tables whose row id names the failing case.
 */
#include "platform/files/CRuntime.h"

#include "platform/files/FileMeta.h"
#include "platform/files/FileSystemObject.h"
#include "platform/files/WindowsPath.h"
#include "platform/files/testing/FreshRootTest.h"
#include "platform/files/tests/TestFiles.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace vx::files {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::Put;

class CRuntimeTest : public testing::FreshRootTest {};

// Reads from the stream's current position, not from its start, and leaves the stream open. A read
// of 0 ends the loop, so an error looks like the end of the file.
std::string ReadAll(CrtFile* f) {
    std::string all;
    char buffer[256];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) all.append(buffer, n);
    return all;
}

TEST_F(CRuntimeTest, FopenFailsWithTheRuntimesErrno) {
    Put("C:\\Data\\ro.dat", "r");
    Put("C:\\Data\\ok.dat", "o");
    // Attribute 1 is the read-only bit, which the two read-only rows below depend on.
    vx::vb::MakeObject<FileSystemObject>()->GetFile("C:\\Data\\ro.dat")->Attributes(1);
    // The lock is used up by one attempt, so the "locked" row has to be the first to open ok.dat.
    // The later rows on that file expect EINVAL for their mode.
    LockNextOpen("C:\\Data\\ok.dat");
    struct Row {
        const char* id;
        const char* path;
        const char* mode;
        int error;
    };
    // The "refused" path goes up from Data to the drive's root and then above it, which gives
    // EACCES and not ENOENT. A missing file and a missing folder both give ENOENT, and a character
    // not allowed in a name gives EINVAL.
    const Row rows[] = {
        {"locked", "C:\\Data\\ok.dat", "rb", EACCES},
        {"read-missing", "C:\\Data\\none.dat", "rb", ENOENT},
        {"update-missing", "C:\\Data\\none.dat", "rb+", ENOENT},
        {"write-missing-folder", "C:\\None\\x.dat", "wb", ENOENT},
        {"append-read-only", "C:\\Data\\ro.dat", "ab+", EACCES},
        {"update-read-only", "C:\\Data\\ro.dat", "rbc+", EACCES},
        {"a-folder", "C:\\Data", "rb", EACCES},
        {"refused", "C:\\Data\\..\\..\\..\\etc\\passwd", "rb", EACCES},
        {"unc", "\\\\host\\share\\x", "wb", EACCES},
        {"bad-name", "C:\\Data\\a>b", "wb", EINVAL},
        {"bad-mode", "C:\\Data\\ok.dat", "x", EINVAL},
        {"bad-mode-flag", "C:\\Data\\ok.dat", "rq", EINVAL},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // Cleared in every round, so a value left by the previous row cannot satisfy the check.
        errno = 0;
        CrtFile* f = fopen(row.path, row.mode);
        EXPECT_EQ(f, nullptr);
        EXPECT_EQ(errno, row.error);
        if (f) fclose(f);
    }
    // Reading a read-only file is allowed.
    CrtFile* f = fopen("C:\\Data\\ro.dat", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ReadAll(f), "r");
    EXPECT_EQ(fclose(f), 0);
}

TEST_F(CRuntimeTest, TextModeWritesCrLfAndReadsItBackAsLf) {
    CrtFile* f = fopen("C:\\hits.txt", "w");
    ASSERT_NE(f, nullptr);
    fprintf(f, "%s,%d\n", "tag.switch_07", 3);
    fputs("second\n", f);
    // The first line is 15 characters and the second 6; with two bytes of line end each, that
    // makes 17 + 8 = 25.
    EXPECT_EQ(ftell(f), 25);   // the file's position counts the CRs
    ASSERT_EQ(fclose(f), 0);
    EXPECT_EQ(Bytes("C:\\hits.txt"), "tag.switch_07,3\r\nsecond\r\n");

    f = fopen("C:\\hits.txt", "r");
    ASSERT_NE(f, nullptr);
    char line[64];
    ASSERT_NE(fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "tag.switch_07,3\n");
    // The caller received 16 characters, but the position counts the 17 bytes stored in the file.
    EXPECT_EQ(ftell(f), 17);
    EXPECT_EQ(ReadAll(f), "second\n");
    EXPECT_EQ(feof(f), 1);
    fclose(f);

    Put("C:\\lone.txt", "a\rb\r");
    f = fopen("C:\\lone.txt", "rt");
    EXPECT_EQ(ReadAll(f), "a\rb\r");   // a CR without LF stays
    fclose(f);

    // The escape ends at "t", which is no hex digit; a tail starting with a to f would be read as
    // part of it.
    Put("C:\\eof.txt", "text\x1Atail");
    f = fopen("C:\\eof.txt", "r");
    EXPECT_EQ(ReadAll(f), "text");   // CTRL+Z ends a text file
    fclose(f);
    f = fopen("C:\\eof.txt", "rb");
    EXPECT_EQ(ReadAll(f), "text\x1Atail");
    fclose(f);
}

TEST_F(CRuntimeTest, AppendWithCommitWritesAtTheEndAndReadsFromAnywhere) {
    Put("C:\\REENVIOS.DAT", "0123456789");
    CrtFile* f = fopen("C:\\REENVIOS.DAT", "abc+");
    ASSERT_NE(f, nullptr);
    // In append mode the seek moves the reading position; the write below still goes to the end,
    // so the position becomes 10 + 3 = 13.
    ASSERT_EQ(fseek(f, 0, SEEK_SET), 0);
    char head[4] = {};
    ASSERT_EQ(fread(head, 1, 3, f), 3u);
    EXPECT_EQ(std::string(head, 3), "012");
    ASSERT_EQ(fwrite("ABC", 1, 3, f), 3u);   // appended, whatever the position
    EXPECT_EQ(ftell(f), 13);
    ASSERT_EQ(fflush(f), 0);
    EXPECT_EQ(Bytes("C:\\REENVIOS.DAT"), "0123456789ABC");
    // Four bytes before the end of 13 is offset 9, the last old digit, so the read spans old and
    // appended data.
    ASSERT_EQ(fseek(f, -4, SEEK_END), 0);
    EXPECT_EQ(ReadAll(f), "9ABC");
    fclose(f);
}

TEST_F(CRuntimeTest, UpdateModeOverwritesInPlace) {
    Put("C:\\log.dat", "record-one\nrecord-two\n");
    CrtFile* f = fopen("C:\\log.dat", "rbc+");
    ASSERT_NE(f, nullptr);
    // Offset 11 is the start of the second record: ten characters and one LF, with no CR because
    // the mode is binary.
    ASSERT_EQ(fseek(f, 11, SEEK_SET), 0);
    ASSERT_EQ(fwrite("RECORD", 1, 6, f), 6u);
    char rest[8] = {};
    ASSERT_EQ(fread(rest, 1, 4, f), 4u);   // reading right after writing, no fseek between
    EXPECT_EQ(std::string(rest, 4), "-two");
    // Writing 6 bytes from 11 and reading 4 leaves the position at 21, so two back is 19.
    ASSERT_EQ(fseek(f, -2, SEEK_CUR), 0);
    EXPECT_EQ(ftell(f), 19);
    fclose(f);
    EXPECT_EQ(Bytes("C:\\log.dat"), "record-one\nRECORD-two\n");

    f = fopen("C:\\log.dat", "rb");
    EXPECT_EQ(fwrite("x", 1, 1, f), 0u);   // not open for writing
    EXPECT_EQ(ferror(f), 1);
    EXPECT_EQ(fseek(f, -1, SEEK_SET), -1);
    EXPECT_EQ(errno, EINVAL);
    fclose(f);
}

TEST_F(CRuntimeTest, AnUnbufferedStreamWritesAtOnceABufferedOneOnFlush) {
    CrtFile* buffered = fopen(".\\system.upl", "a");
    CrtFile* unbuffered = fopen(".\\system.log", "a");
    ASSERT_NE(buffered, nullptr);
    ASSERT_NE(unbuffered, nullptr);
    // Buffering is switched off before the first output, so the line below reaches the file
    // without a flush.
    ASSERT_EQ(setvbuf(unbuffered, nullptr, _IONBF, 0), 0);
    fputs("line\n", buffered);
    fputs("line\n", unbuffered);
    EXPECT_EQ(Bytes("C:\\system.log"), "line\r\n");
    // The file exists already, since opening created it, but the line is still in the stream's
    // buffer.
    EXPECT_EQ(Bytes("C:\\system.upl"), "");
    fflush(buffered);
    EXPECT_EQ(Bytes("C:\\system.upl"), "line\r\n");
    fclose(buffered);
    fclose(unbuffered);
}

TEST_F(CRuntimeTest, SignatureFileCreatedAnewOverAnOldOne) {
    // The old content is longer than the new, so any bytes left untruncated would show in the
    // comparison.
    Put("C:\\sig.bmp", "an old and longer signature");
    CrtFile* f = fopen("C:\\sig.bmp", "wb");
    ASSERT_NE(f, nullptr);
    fwrite("BM\n", 1, 3, f);
    fclose(f);
    EXPECT_EQ(Bytes("C:\\sig.bmp"), "BM\n");   // binary: no CR added
}

TEST_F(CRuntimeTest, RenameRefusesAnExistingDestinationAndLeavesBothFiles) {
    Put("C:\\AUXREEPE.TMP", "new");
    Put("C:\\REENVIOS.DAT", "old");
    errno = 0;
    EXPECT_EQ(rename("C:\\AUXREEPE.TMP", "C:\\REENVIOS.DAT"), -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(Bytes("C:\\AUXREEPE.TMP"), "new");
    EXPECT_EQ(Bytes("C:\\REENVIOS.DAT"), "old");

    // Unlike POSIX rename, this one does not replace a file, so the destination has to be removed
    // first.
    ASSERT_EQ(remove("C:\\REENVIOS.DAT"), 0);
    FileMeta meta;
    meta.hidden = true;
    ASSERT_TRUE(WriteFileMeta(MapPath("C:\\AUXREEPE.TMP").host, meta));
    // The source is spelt in another case than on disk, so this also covers the lookup without
    // regard to case.
    ASSERT_EQ(rename("c:\\auxreepe.tmp", "C:\\REENVIOS.DAT"), 0);
    EXPECT_EQ(Bytes("C:\\REENVIOS.DAT"), "new");
    EXPECT_TRUE(ReadFileMeta(MapPath("C:\\REENVIOS.DAT").host).hidden);   // the sidecar moved along
    EXPECT_FALSE(testing::HostExists(SidecarPath(MapPath("C:\\AUXREEPE.TMP").host)));

    errno = 0;
    EXPECT_EQ(rename("C:\\AUXREEPE.TMP", "C:\\x"), -1);
    EXPECT_EQ(errno, ENOENT);
    fs::create_directories(root() / "drive_c/POS");
    ASSERT_EQ(chdir("C:\\POS"), 0);
    Put("C:\\POS\\system.log", "log");
    // The target folder is made beforehand, directly on the host. The new name is relative to
    // "C:\POS" and uses "/" as separator.
    fs::create_directories(root() / "drive_c/POS/data/logs");
    char released[64];
    std::snprintf(released, sizeof released, "%s/logs/%08ld.log", "data", 1L);
    ASSERT_EQ(rename("system.log", released), 0);
    EXPECT_EQ(Bytes("C:\\POS\\data\\logs\\00000001.log"), "log");
}

TEST_F(CRuntimeTest, RemoveFailsForMissingReadOnlyAndLockedFiles) {
    Put("C:\\ro.txt", "r");
    Put("C:\\busy.txt", "b");
    vx::vb::MakeObject<FileSystemObject>()->GetFile("C:\\ro.txt")->Attributes(1);
    LockNextOpen("C:\\busy.txt");
    struct Row {
        const char* id;
        const char* path;
        int error;
    };
    const Row rows[] = {
        {"missing", "C:\\none.txt", ENOENT},
        {"read-only", "C:\\ro.txt", EACCES},
        {"locked", "C:\\busy.txt", EACCES},
        {"folder", "C:\\Windows", EACCES},
        {"refused", "C:\\..\\x", EACCES},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        errno = 0;
        EXPECT_EQ(remove(row.path), -1);
        EXPECT_EQ(errno, row.error);
    }
    // The lock was spent on the failed attempt in the table, so the same call now succeeds.
    EXPECT_EQ(remove("C:\\busy.txt"), 0);
    EXPECT_EQ(Bytes("C:\\ro.txt"), "r");
}

TEST_F(CRuntimeTest, FoldersAreMadeRemovedAndToldApart) {
    EXPECT_EQ(mkdir("C:\\data"), 0);
    // The folder is open to its owner alone: read, write and search, with no group or other bits.
    EXPECT_EQ(fs::status(root() / "drive_c/data").permissions() & fs::perms::all, fs::perms::owner_all);
    errno = 0;
    EXPECT_EQ(mkdir("C:\\DATA"), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(mkdir("C:\\none\\sub"), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(mkdir("C:\\data\\logs"), 0);
    Put("C:\\data\\logs\\a.log", "a");
    struct Row {
        const char* id;
        const char* path;
        int error;
    };
    // No row may change anything, since the steps after the table still need a.log and its folder.
    // A file given to rmdir reports ENOTEMPTY, the same as a folder with content.
    const Row rows[] = {
        {"not-empty", "C:\\data\\logs", ENOTEMPTY},
        {"a-file", "C:\\data\\logs\\a.log", ENOTEMPTY},
        {"missing", "C:\\data\\none", ENOENT},
        {"drive-root", "C:\\", ENOTEMPTY},
        {"refused", "C:\\..", EACCES},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        errno = 0;
        EXPECT_EQ(rmdir(row.path), -1);
        EXPECT_EQ(errno, row.error);
    }
    ASSERT_EQ(remove("C:\\data\\logs\\a.log"), 0);
    EXPECT_EQ(rmdir("c:\\Data\\Logs"), 0);
    EXPECT_FALSE(fs::exists(root() / "drive_c/data/logs"));
}

TEST_F(CRuntimeTest, GetcwdGivesTheWindowsCurrentDirectory) {
    fs::create_directories(root() / "drive_c/POS");
    ASSERT_EQ(chdir("c:\\pos"), 0);
    char buffer[16];
    ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
    EXPECT_STREQ(buffer, "C:\\POS");
    errno = 0;
    // "C:\POS" is six characters and needs a seventh byte for the terminator, so a size of 6 is
    // one short.
    EXPECT_EQ(getcwd(buffer, 6), nullptr);
    EXPECT_EQ(errno, ERANGE);
    // With a null buffer the function allocates the text itself, and the caller has to free it.
    char* allocated = getcwd(nullptr, 0);
    ASSERT_NE(allocated, nullptr);
    EXPECT_STREQ(allocated, "C:\\POS");
    std::free(allocated);
    EXPECT_EQ(chdir("C:\\none"), -1);
    EXPECT_EQ(errno, ENOENT);
    // The failed chdir left the current directory alone, so the relative name still lands in
    // "C:\POS".
    EXPECT_EQ(mkdir("system"), 0);
    EXPECT_TRUE(fs::is_directory(root() / "drive_c/POS/system"));
}

TEST_F(CRuntimeTest, LowLevelAppendWithCommit) {
    const int flags = LowOpen::WriteOnly | LowOpen::Append | LowOpen::Create | LowOpen::Binary;
    // The file is opened anew for each record, so the second open must keep what the first one
    // wrote.
    for (const char* record : {"first\n", "second\n"}) {
        const int fd = _open("C:\\trace.log", flags);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(_write(fd, record, static_cast<unsigned>(std::strlen(record))), static_cast<int>(std::strlen(record)));
        EXPECT_EQ(_commit(fd), 0);
        EXPECT_EQ(_close(fd), 0);
    }
    EXPECT_EQ(Bytes("C:\\trace.log"), "first\nsecond\n");

    // Text mode translates both ways.
    const int fd = _open("C:\\text.log", LowOpen::ReadWrite | LowOpen::Create | LowOpen::Truncate);
    ASSERT_GE(fd, 0);
    // The return value counts the caller's 4 bytes, although 6 are stored once each LF has become
    // CR LF.
    EXPECT_EQ(_write(fd, "a\nb\n", 4), 4);
    EXPECT_EQ(_lseek(fd, 0, SEEK_SET), 0);
    char back[8] = {};
    EXPECT_EQ(_read(fd, back, sizeof back), 4);
    EXPECT_EQ(std::string(back, 4), "a\nb\n");
    EXPECT_EQ(_write(fd, "\x1Az", 2), 2);
    // Offset 6 is just past the two stored lines, exactly where the CTRL+Z was written.
    EXPECT_EQ(_lseek(fd, 6, SEEK_SET), 6);
    EXPECT_EQ(_read(fd, back, sizeof back), 0);   // CTRL+Z ends a text file
    EXPECT_EQ(_close(fd), 0);
    EXPECT_EQ(Bytes("C:\\text.log"), "a\r\nb\r\n\x1Az");

    errno = 0;
    // The descriptor was closed above, so its old number must no longer be accepted.
    EXPECT_EQ(_write(fd, "x", 1), -1);   // closed
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(_commit(12345), -1);
    // Exclusive together with Create demands a new file, and trace.log exists from the loop above.
    EXPECT_EQ(_open("C:\\trace.log", flags | LowOpen::Exclusive), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(_open("C:\\..\\x", flags), -1);
    EXPECT_EQ(errno, EACCES);

    // Created without write permission: read-only from then on.
    const int ro = _open("C:\\ro.log", flags, LowOpen::PermRead);
    ASSERT_GE(ro, 0);
    _close(ro);
    EXPECT_EQ(fopen("C:\\ro.log", "ab"), nullptr);
    EXPECT_EQ(errno, EACCES);
}

} // namespace
} // namespace vx::files
