/*
 * Runs MoveFileEx on files under a fresh root, first as a table of single moves, then for the
 * sidecar that holds a file's attributes. Put and Bytes take Windows paths, while the metadata
 * functions take the host path that MapPath gives. A row's arrange step sets up its obstacle after
 * the files exist and before the move.
 */
#include "platform/files/FileApi.h"

#include "platform/files/FileMeta.h"
#include "platform/files/WindowsPath.h"
#include "platform/files/testing/FreshRootTest.h"
#include "platform/files/tests/TestFiles.h"

#include <cerrno>
#include <functional>

#include <gtest/gtest.h>

namespace vx::files {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::Put;

class FileApiTest : public testing::FreshRootTest {};

TEST_F(FileApiTest, MoveFileExReplacesOnlyWhenAskedAndChangesNothingWhenItFails) {
    struct Row {
        const char* id;
        const char* from;
        const char* to;
        unsigned flags;
        std::function<void()> arrange;
        int error;   // 0: the move succeeds
    };
    // Carried by the row as a function because it needs TABLE.DAT in place, and the folder is
    // wiped at the start of each pass.
    const auto readOnly = [] {
        FileMeta meta;
        meta.readOnly = true;
        WriteFileMeta(MapPath("C:\\Data\\TABLE.DAT").host, meta);
    };
    const Row rows[] = {
        {"replace", "C:\\Data\\TABLE.TMP", "C:\\Data\\TABLE.DAT", MOVEFILE_REPLACE_EXISTING, {}, 0},
        {"replace-write-through", "C:\\Data\\TABLE.TMP", "C:\\Data\\TABLE.DAT",
         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH, {}, 0},
        {"new-name", "C:\\Data\\TABLE.TMP", "C:\\Data\\OTHER.DAT", 0, {}, 0},
        {"existing-without-flag", "C:\\Data\\TABLE.TMP", "C:\\Data\\TABLE.DAT", 0, {}, EEXIST},
        {"missing-source", "C:\\Data\\NONE.TMP", "C:\\Data\\TABLE.DAT", MOVEFILE_REPLACE_EXISTING, {}, ENOENT},
        {"missing-folder", "C:\\Data\\TABLE.TMP", "C:\\None\\TABLE.DAT", MOVEFILE_REPLACE_EXISTING, {}, ENOENT},
        {"read-only-destination", "C:\\Data\\TABLE.TMP", "C:\\Data\\TABLE.DAT", MOVEFILE_REPLACE_EXISTING,
         readOnly, EACCES},
        {"destination-in-use", "C:\\Data\\TABLE.TMP", "C:\\Data\\TABLE.DAT", MOVEFILE_REPLACE_EXISTING,
         [] { LockNextMove("C:\\Data\\TABLE.DAT"); }, EACCES},
        {"source-in-use", "C:\\Data\\TABLE.TMP", "C:\\Data\\TABLE.DAT", MOVEFILE_REPLACE_EXISTING,
         [] { LockNextMove("C:\\Data\\TABLE.TMP"); }, EACCES},
        {"folder-destination", "C:\\Data\\TABLE.TMP", "C:\\Data\\Sub", MOVEFILE_REPLACE_EXISTING, {}, EACCES},
        {"refused", "C:\\Data\\TABLE.TMP", "C:\\..\\..\\TABLE.DAT", MOVEFILE_REPLACE_EXISTING, {}, EACCES},
        {"bad-name", "C:\\Data\\TABLE.TMP", "C:\\Data\\a>b", MOVEFILE_REPLACE_EXISTING, {}, EINVAL},
        {"unknown-flag", "C:\\Data\\TABLE.TMP", "C:\\Data\\TABLE.DAT", 0x100, {}, EINVAL},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // A successful row uses up TABLE.TMP and may leave OTHER.DAT, so every row starts from a
        // rebuilt folder.
        fs::remove_all(root() / "drive_c" / "Data");
        Put("C:\\Data\\TABLE.TMP", "copy");
        Put("C:\\Data\\TABLE.DAT", "old");
        fs::create_directories(root() / "drive_c" / "Data" / "Sub");
        // Rows with {} hold an empty std::function; calling one would throw
        // std::bad_function_call.
        if (row.arrange) row.arrange();
        // Cleared so that the value checked below can't be left over from the set-up or an earlier
        // row.
        errno = 0;
        const int moved = MoveFileEx(row.from, row.to, row.flags);
        if (row.error == 0) {
            EXPECT_NE(moved, 0);
            EXPECT_EQ(Bytes(row.to), "copy");
            EXPECT_EQ(Bytes(row.from), "<missing>");
        } else {
            EXPECT_EQ(moved, 0);
            EXPECT_EQ(errno, row.error);
            // Fixed names, not row.from and row.to: in "missing-source" the row names NONE.TMP,
            // yet TABLE.TMP must be untouched too.
            EXPECT_EQ(Bytes("C:\\Data\\TABLE.TMP"), "copy");
            EXPECT_EQ(Bytes("C:\\Data\\TABLE.DAT"), "old");
        }
    }
}

TEST_F(FileApiTest, MoveFileExTakesTheCopysSidecarAndDropsTheReplacedOne) {
    Put("C:\\TABLE.TMP", "copy");
    Put("C:\\TABLE.DAT", "old");
    // Only the replaced file is hidden here, so a hidden result would mean that old metadata had
    // stuck to the new content.
    FileMeta hidden;
    hidden.hidden = true;
    ASSERT_TRUE(WriteFileMeta(MapPath("C:\\TABLE.DAT").host, hidden));
    ASSERT_NE(MoveFileEx("C:\\TABLE.TMP", "C:\\TABLE.DAT", MOVEFILE_REPLACE_EXISTING), 0);
    EXPECT_FALSE(ReadFileMeta(MapPath("C:\\TABLE.DAT").host).hidden);

    // The reverse case: the mark is on the copy and has to arrive at TABLE.DAT with it, leaving no
    // sidecar under the old name.
    Put("C:\\TABLE.TMP", "copy 2");
    ASSERT_TRUE(WriteFileMeta(MapPath("C:\\TABLE.TMP").host, hidden));
    ASSERT_NE(MoveFileEx("C:\\TABLE.TMP", "C:\\TABLE.DAT", MOVEFILE_REPLACE_EXISTING), 0);
    EXPECT_TRUE(ReadFileMeta(MapPath("C:\\TABLE.DAT").host).hidden);
    EXPECT_FALSE(testing::HostExists(SidecarPath(MapPath("C:\\TABLE.TMP").host)));
}

} // namespace
} // namespace vx::files
