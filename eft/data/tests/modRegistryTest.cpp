// modRegistryTest.cpp - the low-level registry routines: root key numbers,
// the returned-length rule and the pair writer.
#include "eft/shared/modRegistry.h"

#include "eft/testing/EftTest.h"
#include "platform/forms/MsgBox.h"
#include "platform/registry/RegistryValues.h"

namespace vx::eft {
namespace {

using registry::HKEY_LOCAL_MACHINE;

class modRegistryTest : public testing::EftTest {};

TEST_F(modRegistryTest, MapRootKeyNumbersTheHives) {
    struct Row {
        std::int16_t number;
        registry::HKEY hive;
    };
    // Numbers 0 to 3 each have a hive; 4 and -1, just outside that range on either side, must give
    // 0 instead of a key.
    for (const Row& row : std::vector<Row>{{0, registry::HKEY_CLASSES_ROOT},
                                           {1, registry::HKEY_CURRENT_USER},
                                           {2, registry::HKEY_LOCAL_MACHINE},
                                           {3, registry::HKEY_CURRENT_CONFIG},
                                           {4, 0},
                                           {-1, 0}}) {
        SCOPED_TRACE(row.number);
        EXPECT_EQ(MapRootKey(row.number), row.hive);
    }
}

TEST_F(modRegistryTest, TrimToReturnedLengthDropsOneFinalNul) {
    struct Row {
        const char* id;
        std::string buffer;
        std::int32_t length;
        std::string text;
    };
    // Lengths are passed to std::string because construction from a bare literal would stop at the
    // first NUL. In "with-nul", length 4 selects "abc" plus a NUL, the NUL is dropped and "zz" is
    // ignored. In "two-nuls" just one of the two goes, so three characters remain.
    const std::vector<Row> rows = {
        {"zero", std::string("abc\0", 4), 0, ""},
        {"with-nul", std::string("abc\0zz", 6), 4, "abc"},
        {"without-nul", "abcdef", 3, "abc"},
        {"lone-nul", std::string("\0", 1), 1, ""},
        {"two-nuls", std::string("ab\0\0", 4), 4, std::string("ab\0", 3)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        std::int32_t length = row.length;
        EXPECT_EQ(TrimToReturnedLength(row.buffer, length), row.text);
    }
}

TEST_F(modRegistryTest, WriteValuePairsStopsAtTheFirstFailureAndClosesTheKey) {
    const std::string path = "SOFTWARE\\Zarezuzedu\\Vx Tender";
    registry::HKEY key = 0;
    registry::DWORD disposition = 0;
    ASSERT_EQ(CreateRegistryKey(HKEY_LOCAL_MACHINE, path, key, disposition), 0);
    // Holds only if the path is absent when the test starts. Closing the handle leaves the key in
    // place, so the second call reports it as existing.
    EXPECT_EQ(disposition, registry::REG_CREATED_NEW_KEY);
    registry::RegCloseKey(key);
    ASSERT_EQ(CreateRegistryKey(HKEY_LOCAL_MACHINE, path, key, disposition), 0);
    EXPECT_EQ(disposition, registry::REG_OPENED_EXISTING_KEY);
    registry::RegCloseKey(key);

    // Opened for reading only, every write is refused.
    ASSERT_EQ(registry::RegOpenKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), 0, registry::KEY_QUERY_VALUE, &key), 0);
    // Keeps the handle number for the close check below, whatever the call does to key.
    const registry::HKEY handle = key;
    // Two rows by two columns: column 0 holds the value name, column 1 its text.
    vb::VbArray rows({{0, 1}, {0, 1}});
    rows.At(0, 0) = vb::Variant("A");
    rows.At(0, 1) = vb::Variant("1");
    rows.At(1, 0) = vb::Variant("B");
    rows.At(1, 1) = vb::Variant("2");
    EXPECT_EQ(WriteValuePairs(key, vb::Variant(rows), 1), registry::ERROR_ACCESS_DENIED);
    // A second close can fail this way only if WriteValuePairs released the handle itself, even
    // though the write was refused.
    EXPECT_EQ(registry::RegCloseKey(handle), registry::ERROR_INVALID_HANDLE) << "already closed";

    // A new handle is needed because the last one is closed; the same rows now go through.
    ASSERT_EQ(OpenRegistryKey(HKEY_LOCAL_MACHINE, path, key), 0);
    EXPECT_EQ(WriteValuePairs(key, vb::Variant(rows), 1), 0);
    EXPECT_EQ(registry::ReadText(HKEY_LOCAL_MACHINE, path, "A"), "1");
    EXPECT_EQ(registry::ReadText(HKEY_LOCAL_MACHINE, path, "B"), "2");
}

TEST_F(modRegistryTest, WriteValuePairsReportsABadArrayWithTheErrorBox) {
    registry::HKEY key = 0;
    ASSERT_EQ(OpenRegistryKey(HKEY_LOCAL_MACHINE, "SOFTWARE", key), 0);
    // Answers are queued before the call that raises the boxes, in the order they appear.
    Script({forms::step::Answer(forms::vbOK, "Subscript out of range"), forms::step::Answer(forms::vbOK)});
    // With a single dimension, addressing a row and column raises error 9, yet the call still
    // returns 0.
    vb::VbArray oneColumn({{0, 1}});
    EXPECT_EQ(WriteValuePairs(key, vb::Variant(oneColumn), 1), 0);
    const auto boxes = forms::transcript::Boxes();
    ASSERT_EQ(boxes.size(), 2u) << "the error box, then Notification (no log object)";
    EXPECT_EQ(boxes[0].prompt, "Error No : 9\r\n\r\nSubscript out of range\r\nFunction Name \r\nError at Line 0");
}

} // namespace
} // namespace vx::eft
