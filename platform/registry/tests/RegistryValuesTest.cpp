/*
 * Checks the registry helpers by writing values and reading them back, by key path and through an
 * open key handle. The tests on RegistryValuesTest use the files module's fresh-root fixture, so
 * each writes the keys it needs before it reads them. Reads return an optional: nullopt stands for
 * a missing key, a missing value or a value of the other type, while writes and deletes return a
 * Windows status code. The last test only maps root names and paths to handles and back, and uses
 * no fixture.
 */
#include "platform/registry/RegistryValues.h"

#include "platform/files/testing/FreshRootTest.h"

#include <gtest/gtest.h>

namespace vx::registry {
namespace {

using RegistryValuesTest = files::testing::FreshRootTest;

// RegSetValueEx takes bytes and a separate length, so literals passed through here may hold
// embedded NULs or lack a final one.
const BYTE* Bytes(const char* s) { return reinterpret_cast<const BYTE*>(s); }

TEST_F(RegistryValuesTest, TextAndDwordRoundTripAndKeepTheirTypes) {
    const char* key = "SOFTWARE\\Corvane\\Veltra\\Properties";
    ASSERT_EQ(WriteText(HKEY_LOCAL_MACHINE, key, "Name", "\xA3 ok"), ERROR_SUCCESS);
    // The four bytes all differ, so a swapped byte order would read back as 0x04030201 and fail.
    ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, key, "Indentifier", 0x01020304), ERROR_SUCCESS);
    // The lookup uses another case than the write: value names match without regard to case.
    EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, key, "name"), "\xA3 ok");
    EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, key, "INDENTIFIER"), 0x01020304u);
    // A number stored as text is no DWORD, and a DWORD is no text.
    ASSERT_EQ(WriteText(HKEY_LOCAL_MACHINE, key, "Number", "12"), ERROR_SUCCESS);
    EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, key, "Number"), std::nullopt);
    EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, key, "Indentifier"), std::nullopt);
    EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, key, "Missing"), std::nullopt);
    EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Missing", "Name"), std::nullopt);
    const auto values = KeyValues(HKEY_LOCAL_MACHINE, key);
    // Name, Indentifier and Number; the failed reads above must not have created anything.
    ASSERT_EQ(values.size(), 3u);
    // KeyValues gives the stored bytes, so the four characters come with their final NUL, five in
    // all. Name comes first as it was written first, though Indentifier sorts before it.
    EXPECT_EQ(values[0].bytes, std::string("\xA3 ok\0", 5));
}

TEST_F(RegistryValuesTest, TextReadDropsOnlyOneFinalNul) {
    HKEY h = 0;
    ASSERT_EQ(RegCreateKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\T", &h), ERROR_SUCCESS);
    // Three bytes are stored, 'a' and two NULs; the read drops one and must return two bytes.
    ASSERT_EQ(RegSetValueEx(h, "two", 0, REG_SZ, Bytes("a\0\0"), 3), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(h, "none", 0, REG_SZ, Bytes("ab"), 2), ERROR_SUCCESS);
    // A value with no data is still present, so it reads as empty text and not as nullopt.
    ASSERT_EQ(RegSetValueEx(h, "empty", 0, REG_SZ, nullptr, 0), ERROR_SUCCESS);
    RegCloseKey(h);
    EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, "SOFTWARE\\T", "two"), std::string("a\0", 2));
    EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, "SOFTWARE\\T", "none"), "ab");
    EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, "SOFTWARE\\T", "empty"), "");
}

// An open key reads each value as the path's read does, long ones whole,
// and sees a value written after it was opened.
TEST_F(RegistryValuesTest, AnOpenKeyReadsItsValuesLiveAndWhole) {
    const char* key = "SOFTWARE\\T";
    const std::string longText(5000, 'x');
    ASSERT_EQ(WriteText(HKEY_LOCAL_MACHINE, key, "long", longText), ERROR_SUCCESS);
    ASSERT_EQ(WriteDword(HKEY_LOCAL_MACHINE, key, "number", 7), ERROR_SUCCESS);
    HKEY h = 0;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &h), ERROR_SUCCESS);
    EXPECT_EQ(ReadText(h, "LONG"), longText);
    EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, key, "long"), longText);
    EXPECT_EQ(ReadText(h, "number"), std::nullopt);
    // This miss comes before the write on purpose: the same handle must find the value afterwards,
    // so a miss may not be remembered.
    EXPECT_EQ(ReadText(h, "later"), std::nullopt);
    ASSERT_EQ(WriteText(HKEY_LOCAL_MACHINE, key, "later", "now"), ERROR_SUCCESS);
    EXPECT_EQ(ReadText(h, "later"), "now");
    RegCloseKey(h);
}

TEST_F(RegistryValuesTest, DeleteValueAndTree) {
    ASSERT_EQ(WriteText(HKEY_CURRENT_USER, "Software\\A\\B", "x", "1"), ERROR_SUCCESS);
    EXPECT_EQ(DeleteValue(HKEY_CURRENT_USER, "Software\\A\\B", "x"), ERROR_SUCCESS);
    // The key is still there, but its value is gone, so a second delete reports that.
    EXPECT_EQ(DeleteValue(HKEY_CURRENT_USER, "Software\\A\\B", "x"), ERROR_FILE_NOT_FOUND);
    // A still holds the subkey B, and both go in one call; the parent Software must stay.
    EXPECT_EQ(DeleteKeyTree(HKEY_CURRENT_USER, "Software\\A"), ERROR_SUCCESS);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Software\\A"));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, "Software"));
    // An empty path means the root itself, which must be refused.
    EXPECT_EQ(DeleteKeyTree(HKEY_CURRENT_USER, ""), ERROR_ACCESS_DENIED);
}

TEST(RegistryRootNamesTest, FullNamesAnyCaseShortOnlyWhenAllowed) {
    struct Row {
        const char* name;
        HKEY full;
        // Expected when short names are allowed; 0 in either column means no root was recognised.
        HKEY withShort;
    };
    const Row rows[] = {
        {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE, HKEY_LOCAL_MACHINE},
        {"hkey_classes_root", HKEY_CLASSES_ROOT, HKEY_CLASSES_ROOT},
        {"Hkey_Current_User", HKEY_CURRENT_USER, HKEY_CURRENT_USER},
        {"HKEY_USERS", HKEY_USERS, HKEY_USERS},
        {"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG, HKEY_CURRENT_CONFIG},
        {"HKLM", 0, HKEY_LOCAL_MACHINE},
        {"hkcu", 0, HKEY_CURRENT_USER},
        {"LOCAL_MACHINE", 0, 0},
        {"", 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(RootFromName(row.name), row.full);
        EXPECT_EQ(RootFromName(row.name, true), row.withShort);
    }
    EXPECT_EQ(RootName(HKEY_CLASSES_ROOT), "HKEY_CLASSES_ROOT");
    EXPECT_EQ(RootName(0), "");
    const auto [root, path] = SplitKeyPath("HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane\\Veltra\\Log");
    EXPECT_EQ(root, HKEY_LOCAL_MACHINE);
    EXPECT_EQ(path, "SOFTWARE\\Corvane\\Veltra\\Log");
    // SplitKeyPath takes full root names only, so HKLM gives no root here.
    EXPECT_EQ(SplitKeyPath("HKLM\\SOFTWARE").first, 0u);
    EXPECT_EQ(SplitKeyPath("HKEY_USERS").second, "");
}

} // namespace
} // namespace vx::registry
