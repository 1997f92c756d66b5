/*
 * Exercises the registry calls against a fresh system root, mostly through one handle on
 * "SOFTWARE\Test" that the fixture opens and closes. The first tests settle what single calls
 * answer: bytes and types, sizes, order, access rights and error codes. The later ones run helper
 * programs as other processes on the same root, to show that whatever this process has already
 * read gives way to a newer commit. The batch tests then fix when writes become visible to other
 * processes and threads. Tests that change the root set the fixture's handle to 0, because handles
 * end with their root.
 */
#include "platform/registry/Registry.h"

#include "platform/files/SystemRoot.h"
#include "platform/files/testing/FreshRootTest.h"
#include "platform/registry/RegistryValues.h"
#include "platform/registry/tests/ChildProcess.h"

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace vx::registry {
namespace {

namespace fs = std::filesystem;
using files::SystemRoot;
using files::testing::FreshRootTest;

// The calls take bytes, while the tests write their data as character literals.
const BYTE* Bytes(const char* s) { return reinterpret_cast<const BYTE*>(s); }

// A fixture with an open handle (all rights) on HKLM "SOFTWARE\Test".
class RegistryTest : public FreshRootTest {
protected:
    // The base class comes first, since the key can only be made in a root that is open.
    void SetUp() override {
        FreshRootTest::SetUp();
        ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_,
                                 nullptr),
                  ERROR_SUCCESS);
    }
    // The key is closed while its root is still open. A test that left 0 here gets an
    // invalid-handle answer, which is ignored.
    void TearDown() override {
        RegCloseKey(key_);
        FreshRootTest::TearDown();
    }

    // A failed open is reported with its path and gives 0, so the calls that follow answer an
    // invalid handle. The caller closes what it gets.
    HKEY Open(const char* path, DWORD access) {
        HKEY h = 0;
        EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, path, 0, access, &h), ERROR_SUCCESS) << path;
        return h;
    }

    HKEY key_ = 0;
};

TEST_F(RegistryTest, ValuesReadBackWithTheBytesAndTypeWritten) {
    struct Row {
        const char* id;
        DWORD type;
        std::string bytes;
    };
    // The lengths are explicit wherever a NUL is part of the data. Text with and without its NUL
    // must come back as written, 3 bytes and 2 bytes, so the registry neither adds one nor takes
    // one away.
    const Row rows[] = {
        {"text-with-nul", REG_SZ, std::string("ab\0", 3)},
        {"text-without-nul", REG_SZ, "ab"},
        {"empty-text", REG_SZ, ""},
        {"dword-256", REG_DWORD, std::string("\x00\x01\x00\x00", 4)},
        {"binary-with-nuls", REG_BINARY, std::string("\x00\xff\x00", 3)},
        {"text-1252", REG_SZ, std::string("\xa3\x80\xe9\0", 4)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        ASSERT_EQ(RegSetValueEx(key_, row.id, 0, row.type, Bytes(row.bytes.data()), static_cast<DWORD>(row.bytes.size())),
                  ERROR_SUCCESS);
        // 99 is none of the types written here, so a call that leaves the type alone is noticed.
        DWORD type = 99;
        DWORD size = 0;
        ASSERT_EQ(RegQueryValueEx(key_, row.id, nullptr, &type, nullptr, &size), ERROR_SUCCESS);  // the size probe
        EXPECT_EQ(size, row.bytes.size());
        EXPECT_EQ(type, row.type);
        // The filler 0xEE occurs in none of the rows, so the byte just past the value shows
        // whether the call wrote too far.
        std::vector<BYTE> buffer(1024, 0xEE);
        size = 1024;
        ASSERT_EQ(RegQueryValueEx(key_, row.id, nullptr, &type, buffer.data(), &size), ERROR_SUCCESS);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data()), size), row.bytes);
        EXPECT_EQ(buffer[size], 0xEE) << "nothing beyond the value's length is written";
    }
}

TEST_F(RegistryTest, ShortBufferAnswersMoreDataWithTheNeededSizeAndLeavesTheBuffer) {
    // 1100 bytes do not fit the buffer of 1024. The call must give the needed size and the type,
    // but not a part of the data.
    const std::string big(1100, 'x');
    ASSERT_EQ(RegSetValueEx(key_, "Big", 0, REG_SZ, Bytes(big.data()), 1100), ERROR_SUCCESS);
    std::vector<BYTE> buffer(1024, 0xEE);
    DWORD size = 1024;
    DWORD type = 0;
    EXPECT_EQ(RegQueryValueEx(key_, "Big", nullptr, &type, buffer.data(), &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 1100u);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(buffer[0], 0xEE);
    // A buffer without a size is refused, because the call cannot know how much room there is.
    EXPECT_EQ(RegQueryValueEx(key_, "Big", nullptr, &type, buffer.data(), nullptr), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryTest, SubkeysEnumerateByUpperCasedNameAndNamesIgnoreCase) {
    // The names are made out of order, so the sorted list below cannot be the order of creation.
    for (const char* name : {"005", "001", "000", "b", "A", "c"}) {
        HKEY h = 0;
        ASSERT_EQ(RegCreateKeyEx(key_, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr), ERROR_SUCCESS);
        RegCloseKey(h);
    }
    std::vector<std::string> seen;
    char name[16];
    DWORD index = 0;
    LSTATUS status;
    while ((status = RegEnumKey(key_, index++, name, sizeof name)) == ERROR_SUCCESS) seen.emplace_back(name);
    EXPECT_EQ(status, ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(seen, (std::vector<std::string>{"000", "001", "005", "A", "b", "c"}));

    char small[3];
    // Three bytes hold two characters and a NUL, while the first name, "000", needs four.
    EXPECT_EQ(RegEnumKey(key_, 0, small, sizeof small), ERROR_MORE_DATA);
    DWORD size = sizeof name;
    // Index 4 is "b". The size goes in as the room in the buffer, 16, and comes out as the length
    // without the NUL, 1.
    ASSERT_EQ(RegEnumKeyEx(key_, 4, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(size, 1u);

    // "hooks" finds "Hooks", which keeps the case it was made with.
    HKEY hooks = 0;
    ASSERT_EQ(RegCreateKeyEx(key_, "Hooks", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hooks, nullptr), ERROR_SUCCESS);
    RegCloseKey(hooks);
    DWORD disposition = 0;
    // Every name of the path is spelled in another case than it was made with, so the match has to
    // ignore case at each level.
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "software\\TEST\\hooks", 0, nullptr, 0, KEY_READ, nullptr, &hooks,
                             &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    RegCloseKey(hooks);
    // "HOOKS" sorts after "C", which puts it behind the six names above, at index 6.
    EXPECT_EQ(SubkeyNames(HKEY_LOCAL_MACHINE, "SOFTWARE\\test")[6], "Hooks");
}

TEST_F(RegistryTest, ValueNamesIgnoreCaseKeepTheirFirstCaseAndTheirPlace) {
    const char one[] = "1";
    const char two[] = "2";
    // The size 2 is the digit and its NUL.
    ASSERT_EQ(RegSetValueEx(key_, "Zeta", 0, REG_SZ, Bytes(one), 2), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(key_, "Alpha", 0, REG_SZ, Bytes(one), 2), ERROR_SUCCESS);
    // Matches "Zeta" and replaces its type and data, but neither its spelling nor its place; hence
    // three values below and not four.
    ASSERT_EQ(RegSetValueEx(key_, "ZETA", 0, REG_DWORD, Bytes("\x07\0\0\0"), 4), ERROR_SUCCESS);
    // A null name and an empty name mean the same value: it is written with one and read back with
    // the other.
    ASSERT_EQ(RegSetValueEx(key_, nullptr, 0, REG_SZ, Bytes(two), 2), ERROR_SUCCESS);  // the default value
    const auto values = KeyValues(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test");
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0].name, "Zeta");
    EXPECT_EQ(values[0].type, REG_DWORD);
    EXPECT_EQ(values[1].name, "Alpha");
    EXPECT_EQ(values[2].name, "");
    EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", ""), "2");

    char name[4];
    DWORD nameSize = sizeof name;
    // "Alpha" needs six bytes with its NUL and the buffer has four.
    EXPECT_EQ(RegEnumValue(key_, 1, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    // Set again because the size is also an output, and the call before may have changed it.
    nameSize = sizeof name;
    // The three values have the indexes 0 to 2, so 3 is the first one past the end.
    EXPECT_EQ(RegEnumValue(key_, 3, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
}

TEST_F(RegistryTest, MissingKeysAndValuesAnswerNotFoundAndCreateNothing) {
    HKEY h = 0;
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Missing", 0, KEY_QUERY_VALUE, &h), ERROR_FILE_NOT_FOUND);
    // Setting a value under a missing key: the open for set-value fails.
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Missing", 0, KEY_SET_VALUE, &h), ERROR_FILE_NOT_FOUND);
    // The failed opens above must not have made the key on the way.
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Missing"));
    DWORD size = 0;
    // The key itself exists here, so the same answer now speaks of the value.
    EXPECT_EQ(RegQueryValueEx(key_, "Nope", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValue(key_, "Nope"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKey(key_, "Nope"), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, CreateReportsCreatedThenOpenedAndMakesTheWholePath) {
    HKEY h = 0;
    DWORD disposition = 0;
    // None of the three keys exists yet. One call makes them all, and the disposition speaks of
    // the last one.
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\A\\B\\C", 0, nullptr, 0, 0, nullptr, &h, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    // Opened with no rights: it exists, but nothing may be done through it.
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueEx(h, "x", nullptr, nullptr, nullptr, &size), ERROR_ACCESS_DENIED);
    RegCloseKey(h);
    // The same path with other rights: the key was not lost when its first handle closed, and the
    // new handle does not take over the old one's lack of rights.
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\A\\B\\C", 0, nullptr, 0, 0x2003F, nullptr, &h, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    RegCloseKey(h);
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\A\\B"));
}

TEST_F(RegistryTest, EachHandleKeepsItsAccess) {
    const char data[] = "v";
    ASSERT_EQ(RegSetValueEx(key_, "V", 0, REG_SZ, Bytes(data), 2), ERROR_SUCCESS);
    struct Row {
        const char* id;
        DWORD access;
        // The statuses expected of each call: 0 is success and 5 is ERROR_ACCESS_DENIED. Removing
        // a value needs the right to set values, so the two columns agree in every row.
        LSTATUS query, set, remove, enumerate, create;
    };
    const Row rows[] = {
        {"query-1", KEY_QUERY_VALUE, 0, 5, 5, 5, 5},
        {"set-2", KEY_SET_VALUE, 5, 0, 0, 5, 5},
        {"read", KEY_READ, 0, 5, 5, 0, 5},
        {"0x2003F", 0x2003F, 0, 0, 0, 0, 0},
        {"none", 0, 5, 5, 5, 5, 5},
        {"generic-read", GENERIC_READ, 0, 5, 5, 0, 5},
        {"maximum", MAXIMUM_ALLOWED, 0, 0, 0, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // Written again through the fixture's handle for each row, as a row that may delete takes
        // the value away.
        ASSERT_EQ(RegSetValueEx(key_, "V", 0, REG_SZ, Bytes(data), 2), ERROR_SUCCESS);
        HKEY h = Open("SOFTWARE\\Test", row.access);
        DWORD size = 0;
        EXPECT_EQ(RegQueryValueEx(h, "V", nullptr, nullptr, nullptr, &size), row.query);
        EXPECT_EQ(RegSetValueEx(h, "W", 0, REG_SZ, Bytes(data), 2), row.set);
        EXPECT_EQ(RegDeleteValue(h, "V"), row.remove);
        char name[32];
        // The key has no subkeys at this point, so a handle that may enumerate gets the end of the
        // list instead of success.
        EXPECT_EQ(RegEnumKey(h, 0, name, sizeof name), row.enumerate == 0 ? ERROR_NO_MORE_ITEMS : row.enumerate);
        HKEY child = 0;
        EXPECT_EQ(RegCreateKeyEx(h, "Child", 0, nullptr, 0, KEY_READ, nullptr, &child, nullptr), row.create);
        if (row.create == 0) {
            RegCloseKey(child);
            // Removes the child again, because the next row expects to enumerate an empty key.
            EXPECT_EQ(RegDeleteKey(h, "Child"), ERROR_SUCCESS);
        }
        EXPECT_EQ(RegCloseKey(h), ERROR_SUCCESS);
    }
}

TEST_F(RegistryTest, ReadOnlyKeyRefusesWritesInEveryProcessView) {
    HKEY h = 0;
    ASSERT_EQ(RegCreateKeyEx(key_, "Locked", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr), ERROR_SUCCESS);
    RegCloseKey(h);
    ASSERT_EQ(SetKeyReadOnly(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test\\Locked", true), ERROR_SUCCESS);
    // On a read-only key the open itself fails when it asks for a right to write, before any write
    // is tried.
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test\\Locked", 0, 0x2003F, &h), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test\\Locked", 0, KEY_SET_VALUE, &h), ERROR_ACCESS_DENIED);
    // The new key would lie below the locked one; the flag also refuses that, though key_ itself
    // has all rights.
    EXPECT_EQ(RegCreateKeyEx(key_, "Locked\\Sub", 0, nullptr, 0, KEY_READ, nullptr, &h, nullptr), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKey(key_, "Locked"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteTree(key_, "Locked"), ERROR_ACCESS_DENIED);
    // This request asks for whatever the key allows, so it succeeds with the right to read, and
    // the write through the handle is refused below.
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test\\Locked", 0, MAXIMUM_ALLOWED, &h), ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueEx(h, "x", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);  // reading is allowed
    EXPECT_EQ(RegSetValueEx(h, "x", 0, REG_SZ, nullptr, 0), ERROR_ACCESS_DENIED);
    RegCloseKey(h);

    ASSERT_EQ(SetKeyReadOnly(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test\\Locked", false), ERROR_SUCCESS);
    // With the flag gone the same deletion succeeds, so nothing but the flag had refused it.
    EXPECT_EQ(RegDeleteKey(key_, "Locked"), ERROR_SUCCESS);
}

TEST_F(RegistryTest, EveryCallOnAHandleThatIsNotOpenAnswersInvalidHandle) {
    // A handle that was once valid joins the list below, to show that its number is not honoured
    // after the close.
    HKEY closed = 0;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, &closed), ERROR_SUCCESS);
    ASSERT_EQ(RegCloseKey(closed), ERROR_SUCCESS);
    // 0 is what the add-in's root number 4 maps to; 0x80000004 is a
    // predefined key the registry does not keep.
    for (HKEY bad : {HKEY(0), closed, HKEY(0x80000004u), HKEY(0x12345678u)}) {
        SCOPED_TRACE(bad);
        HKEY h = 0;
        // The other arguments are sound, so that the handle is the only reason for a call to fail.
        DWORD size = 4;
        DWORD disposition = 0;
        BYTE buffer[4];
        char name[8];
        EXPECT_EQ(RegOpenKeyEx(bad, "SOFTWARE", 0, KEY_READ, &h), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegCreateKeyEx(bad, "SOFTWARE", 0, nullptr, 0, 0x2003F, nullptr, &h, &disposition),
                  ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegQueryValueEx(bad, "x", nullptr, nullptr, buffer, &size), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegSetValueEx(bad, "x", 0, REG_SZ, buffer, 1), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegDeleteValue(bad, "x"), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegDeleteKey(bad, "SOFTWARE"), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegDeleteTree(bad, "SOFTWARE"), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegEnumKey(bad, 0, name, sizeof name), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegFlushKey(bad), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegCloseKey(bad), ERROR_INVALID_HANDLE);
    }
    EXPECT_EQ(RegFlushKey(key_), ERROR_SUCCESS);
    // Closing a predefined key succeeds, unlike a second close of an ordinary handle above.
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
}

TEST_F(RegistryTest, BadPathsAndArgumentsAreRefused) {
    HKEY h = 0;
    // Key names may have 255 characters, so this is one too many.
    const std::string longName(256, 'n');
    struct Row {
        const char* id;
        std::string path;
        LSTATUS status;
    };
    // A backslash at the end is ignored, while one at the start or two together leave an empty
    // name and make the path bad. A name that is too long has its own error.
    const Row rows[] = {
        {"leading-backslash", "\\SOFTWARE", ERROR_BAD_PATHNAME},
        {"empty-name", "SOFTWARE\\\\Test", ERROR_BAD_PATHNAME},
        {"name-too-long", "SOFTWARE\\" + longName, ERROR_INVALID_PARAMETER},
        {"trailing-backslash", "SOFTWARE\\Test\\", ERROR_SUCCESS},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, row.path.c_str(), 0, nullptr, 0, KEY_READ, nullptr, &h, nullptr),
                  row.status);
        if (row.status == ERROR_SUCCESS) RegCloseKey(h);
    }
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
    // A REG_DWORD must have four bytes, and two are given.
    EXPECT_EQ(RegSetValueEx(key_, "d", 0, REG_DWORD, Bytes("ab"), 2), ERROR_INVALID_PARAMETER);
    // Null data is refused here because the length says that there are three bytes to read.
    EXPECT_EQ(RegSetValueEx(key_, "n", 0, REG_SZ, nullptr, 3), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryTest, DeletingAKeyNeedsItToHaveNoSubkeysAndInvalidatesItsHandles) {
    HKEY parent = 0;
    HKEY child = 0;
    // One call makes both P and C, and the handle belongs to C.
    ASSERT_EQ(RegCreateKeyEx(key_, "P\\C", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr), ERROR_SUCCESS);
    parent = Open("SOFTWARE\\Test\\P", KEY_ALL_ACCESS);
    // Refused because C is still below it; the keys have to go from the bottom up.
    EXPECT_EQ(RegDeleteKey(key_, "P"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKey(key_, "P\\C"), ERROR_SUCCESS);
    const char data[] = "x";
    // The handle is still open, so the answer is that its key was deleted and not that the handle
    // is invalid.
    EXPECT_EQ(RegSetValueEx(child, "v", 0, REG_SZ, Bytes(data), 2), ERROR_KEY_DELETED);
    // The key of a handle itself, given an empty path.
    EXPECT_EQ(RegDeleteKey(parent, ""), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKey(key_, "P"), ERROR_FILE_NOT_FOUND);
    // A new key of the same name is not reached through the old handle.
    HKEY again = 0;
    ASSERT_EQ(RegCreateKeyEx(key_, "P\\C", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &again, nullptr), ERROR_SUCCESS);
    DWORD size = 0;
    // The handle belongs to the key that was deleted and not to its path, so making "P\C" again
    // does not revive it.
    EXPECT_EQ(RegQueryValueEx(child, "v", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    // Handles of deleted keys still have to be closed, and closing them succeeds.
    for (HKEY h : {parent, child, again}) EXPECT_EQ(RegCloseKey(h), ERROR_SUCCESS);
}

TEST_F(RegistryTest, TreeDeletionRemovesEverythingBelowAndCanKeepTheTop) {
    ASSERT_EQ(WriteText(HKEY_CLASSES_ROOT, "CLSID\\{X}\\InprocServer32", "", "C:\\x.dll"), ERROR_SUCCESS);
    ASSERT_EQ(WriteText(HKEY_CLASSES_ROOT, "AppID\\{X}", "Name", "x"), ERROR_SUCCESS);
    ASSERT_EQ(WriteText(HKEY_CLASSES_ROOT, "CLSID\\{X}", "", "X class"), ERROR_SUCCESS);
    // Takes the named key, its default value and the subkey below it, but not the parent "CLSID"
    // or its neighbours.
    EXPECT_EQ(RegDeleteTree(HKEY_CLASSES_ROOT, "CLSID\\{X}"), ERROR_SUCCESS);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "CLSID\\{X}"));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "CLSID"));
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, "AppID\\{X}", "Name"), "x");  // unregistration keeps the AppID key

    ASSERT_EQ(WriteText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test\\Sub", "a", "1"), ERROR_SUCCESS);
    ASSERT_EQ(WriteText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", "b", "2"), ERROR_SUCCESS);
    // Without a subkey name the call empties the key of the handle, values and subkeys alike, and
    // leaves the key standing.
    EXPECT_EQ(RegDeleteTree(key_, nullptr), ERROR_SUCCESS);
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test"));
    EXPECT_TRUE(SubkeyNames(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test").empty());
    EXPECT_TRUE(KeyValues(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test").empty());
    EXPECT_EQ(RegDeleteTree(key_, "Gone"), ERROR_FILE_NOT_FOUND);
}

// Each of these paths leads to a key that a predefined key stands for, or to one that holds such a
// key below it. "SOFTWARE" is refused for what it contains, since "SOFTWARE\Classes" is the
// classes root.
TEST_F(RegistryTest, TheKeysBehindPredefinedKeysCannotBeDeleted) {
    EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteTree(HKEY_LOCAL_MACHINE, "SOFTWARE"), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test")) << "a refused tree deletion deletes nothing";
    EXPECT_EQ(RegDeleteKey(HKEY_USERS, kUserHiveName), ERROR_ACCESS_DENIED);
    // An empty path means the key of the handle itself, here a predefined one.
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, ""), ERROR_ACCESS_DENIED);
}

TEST_F(RegistryTest, ClassesAndCurrentUserAreViewsOfMachineAndUsers) {
    // Written through one root and read through the other, then the reverse, so both names must
    // lead to one stored key and not to copies.
    ASSERT_EQ(WriteText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\EFT.clsSort", "", "clsSort"), ERROR_SUCCESS);
    EXPECT_EQ(ReadText(HKEY_CLASSES_ROOT, "EFT.clsSort", ""), "clsSort");
    ASSERT_EQ(WriteText(HKEY_CLASSES_ROOT, "EFT.clsSort\\CLSID", "", "{1}"), ERROR_SUCCESS);
    EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\EFT.clsSort\\CLSID", ""), "{1}");

    ASSERT_EQ(WriteText(HKEY_CURRENT_USER, "Software\\X", "v", "u"), ERROR_SUCCESS);
    EXPECT_EQ(ReadText(HKEY_USERS, std::string(kUserHiveName) + "\\Software\\X", "v"), "u");
    // The current user's hive is the only key below the users root.
    EXPECT_EQ(SubkeyNames(HKEY_USERS, ""), std::vector<std::string>{kUserHiveName});

    HKEY config = 0;
    // A null path opens the key of the handle itself, and this root starts out empty.
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_CONFIG, nullptr, 0, KEY_READ, &config), ERROR_SUCCESS);
    char name[8];
    EXPECT_EQ(RegEnumKey(config, 0, name, sizeof name), ERROR_NO_MORE_ITEMS);
}

TEST_F(RegistryTest, RegistryLivesInTheRootOwnerOnlyAndOutlivesTheProcessView) {
    ASSERT_EQ(WriteText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", "Kept", "yes"), ERROR_SUCCESS);
    struct stat st {};
    ASSERT_EQ(::stat((root() / "registry.db").c_str(), &st), 0);
    // The mask keeps the permission bits: the owner may read and write, and nobody else may do
    // either.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Handles die with the root; another root sees none of this one's keys.
    const fs::path other = files::testing::MakeTempFolder();
    SystemRoot::Open(other);
    DWORD size = 0;
    // key_ was opened under the first root, so its number must mean nothing while the other root
    // is open.
    EXPECT_EQ(RegQueryValueEx(key_, "Kept", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test"));
    SystemRoot::Open(root());
    fs::remove_all(other);
    EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", "Kept"), "yes");
    // The handle ended with its root and reopening the root does not bring it back, so TearDown is
    // given none.
    key_ = 0;
}

TEST_F(RegistryTest, TwoProcessesWritingAtOnceSeeEachOthersValues) {
    constexpr int kCount = 1000;
    const std::string count = std::to_string(kCount);
    // Each writer gets its own prefix, the number of values to write and the prefix of the other
    // one, whose values it waits for. The two are given crossed, so each can finish only when the
    // other's commits reach it.
    testing::ChildProcess a({REGISTRY_WRITER_PROGRAM, root().string(), "a", count, "b"}, root());
    testing::ChildProcess b({REGISTRY_WRITER_PROGRAM, root().string(), "b", count, "a"}, root());
    // Both programs are running before either is told to start, so that their writes overlap.
    a.Write("go\n");
    b.Write("go\n");
    EXPECT_EQ(a.Wait(), 0) << a.Errors();
    EXPECT_EQ(b.Wait(), 0) << b.Errors();
    // This process, open all along, reads every value too.
    const auto values = KeyValues(HKEY_LOCAL_MACHINE, "SOFTWARE\\Concurrent");
    // 1000 values from each writer; a lost write would make the number smaller.
    ASSERT_EQ(values.size(), 2u * kCount);
    int wellFormed = 0;
    for (const auto& v : values) {
        // The value "a17" must hold "a-17" and a NUL, so the name alone says what its data has to
        // be.
        const std::string expected = v.name.substr(0, 1) + "-" + v.name.substr(1) + '\0';
        wellFormed += v.type == REG_SZ && v.bytes == expected;
    }
    EXPECT_EQ(wellFormed, 2 * kCount);
}

// This process reads (and so keeps) the key, its values, a missing value and
// its subkeys first; the next read after the other process's commit must
// show every change it made.
TEST_F(RegistryTest, ReadsAfterAnotherProcessCommitsSeeItsWritesThoughTheyWereReadBefore) {
    ASSERT_EQ(WriteText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Concurrent", "w0", "old"), ERROR_SUCCESS);
    ASSERT_EQ(WriteText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Concurrent\\Child", "x", "1"), ERROR_SUCCESS);
    // These four reads fill whatever this process keeps: a value, a missing value, the list of
    // values and the list of subkeys. The test means nothing if they come after the writer.
    EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Concurrent", "w0"), "old");
    EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Concurrent", "w1"), std::nullopt);
    EXPECT_EQ(KeyValues(HKEY_LOCAL_MACHINE, "SOFTWARE\\Concurrent").size(), 1u);
    EXPECT_EQ(SubkeyNames(HKEY_LOCAL_MACHINE, "SOFTWARE\\Concurrent"), std::vector<std::string>{"Child"});

    // The writer writes w0 and w1, then waits for p0 and p1, which this
    // process writes after the writer started: its exit means both of its
    // own were committed.
    testing::ChildProcess writer({REGISTRY_WRITER_PROGRAM, root().string(), "w", "2", "p"}, root());
    writer.Write("go\n");
    // The writer expects the data in its own form, the prefix, a dash and the number. Without
    // these two writes it would not end.
    ASSERT_EQ(WriteText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Concurrent", "p0", "p-0"), ERROR_SUCCESS);
    ASSERT_EQ(WriteText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Concurrent", "p1", "p-1"), ERROR_SUCCESS);
    ASSERT_EQ(writer.Wait(), 0) << writer.Errors();

    EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Concurrent", "w0"), "w-0");
    EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Concurrent", "w1"), "w-1");
    // The four are w0, w1, p0 and p1; w0 was replaced and not added.
    EXPECT_EQ(KeyValues(HKEY_LOCAL_MACHINE, "SOFTWARE\\Concurrent").size(), 4u);
    EXPECT_EQ(SubkeyNames(HKEY_LOCAL_MACHINE, "SOFTWARE\\Concurrent"), std::vector<std::string>{"Child"});
}

// Names read one after another from one key (from the second on, the key
// is read whole) answer as each read alone does, also after this process's
// own writes and deletes in the key.
TEST_F(RegistryTest, ManyNamesOfOneKeyReadAsEachReadAlone) {
    ASSERT_EQ(WriteText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", "A", "1"), ERROR_SUCCESS);
    ASSERT_EQ(WriteText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", "Bee", "2"), ERROR_SUCCESS);
    struct Row {
        const char* id;
        const char* name;
        std::optional<std::string> expected;
    };
    // Every row reads by name from the same key, so a list of rows is also a run of reads in that
    // order.
    auto check = [](const std::vector<Row>& rows) {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.id);
            EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", row.name), row.expected);
        }
    };
    check({{"first", "A", "1"},
           {"second-other-case", "BEE", "2"},
           {"missing", "C", std::nullopt},
           {"first-again-other-case", "a", "1"}});
    // "C" was read as missing just before, so a kept "missing" would hide this value.
    ASSERT_EQ(WriteText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", "c", "3"), ERROR_SUCCESS);
    // Deletes "A" by its other spelling, after it was read under both.
    ASSERT_EQ(RegDeleteValue(key_, "a"), ERROR_SUCCESS);
    check({{"written-after", "C", "3"}, {"deleted-after", "A", std::nullopt}, {"kept", "bee", "2"}});
    // "Bee" and "c" are left.
    EXPECT_EQ(KeyValues(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test").size(), 2u);
}

// A write this process rolls back (the key is read-only) leaves no trace in
// what it reads next, and its own committed writes read back at once.
TEST_F(RegistryTest, OwnWritesReadBackAndRefusedOnesLeaveNothingBehind) {
    ASSERT_EQ(WriteText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", "A", "1"), ERROR_SUCCESS);
    EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", "A"), "1");
    ASSERT_EQ(WriteText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", "A", "2"), ERROR_SUCCESS);
    EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", "A"), "2");
    HKEY sub = 0;
    ASSERT_EQ(RegCreateKeyEx(key_, "Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_SUCCESS);
    // Reads the list of subkeys after the creation, which must already be in it.
    EXPECT_EQ(SubkeyNames(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test"), std::vector<std::string>{"Sub"});
    ASSERT_EQ(SetKeyReadOnly(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test\\Sub", true), ERROR_SUCCESS);
    HKEY denied = 0;
    // The handle has all rights from before the flag was set, yet the creation is refused: the
    // flag is checked at the call and not only at the open.
    EXPECT_EQ(RegCreateKeyEx(sub, "Deeper", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &denied, nullptr),
              ERROR_ACCESS_DENIED);
    // "Deeper" must not show up, neither as a stored key nor as something this process kept from
    // the refused call.
    EXPECT_EQ(SubkeyNames(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test\\Sub"), std::vector<std::string>{});
    ASSERT_EQ(RegDeleteValue(key_, "A"), ERROR_SUCCESS);
    EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", "A"), std::nullopt);
    RegCloseKey(sub);
}

// The stamp a reader keeps its derived copies under: unchanged by reads,
// new after a write of this process (kept or refused) and after a commit
// of another process.
TEST_F(RegistryTest, ChangeStampMovesOnlyWhenTheRegistryMayHaveChanged) {
    ASSERT_EQ(WriteText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", "A", "1"), ERROR_SUCCESS);
    // The steps run in order and build on one another: each one starts from the registry and the
    // stamp that the step before it left.
    struct Step {
        const char* id;
        std::function<void()> act;
        bool moves;
    };
    const std::vector<Step> steps = {
        {"nothing", [] {}, false},
        {"reads", [] { EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", "A"), "1");
                       EXPECT_EQ(SubkeyNames(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test"), std::vector<std::string>{}); },
         false},
        {"own write", [] { ASSERT_EQ(WriteText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", "A", "2"), ERROR_SUCCESS); }, true},
        {"own refused write",
         [] {
             // This step has a write that is kept, the flag, and one that is refused below it. The
             // next step then reads "2", the value from before both.
             ASSERT_EQ(SetKeyReadOnly(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", true), ERROR_SUCCESS);
             HKEY denied = 0;
             EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test\\Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                      &denied, nullptr),
                       ERROR_ACCESS_DENIED);
         },
         true},
        {"read after them", [] { EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", "A"), "2"); }, false},
        {"another process's commit",
         [this] {
             // The program adds its value under another key; the stamp covers the whole registry,
             // so it must move all the same.
             const auto r = testing::RunProgram({VXREG_PROGRAM, "--root", root().string(), "add", "HKLM\\SOFTWARE\\Other",
                                                 "--value", "B", "--data", "3"},
                                                root());
             ASSERT_EQ(r.exitCode, 0) << r.err;
         },
         true},
        {"read of its write", [] { EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Other", "B"), "3"); }, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.id);
        // Taken anew for each step, so a move in one step does not count for the next.
        const std::uint64_t before = ChangeStamp();
        EXPECT_NE(before, 0u);
        step.act();
        EXPECT_EQ(ChangeStamp() != before, step.moves);
    }
}

// A batch's writes are one commit: another process sees none of them until
// the outermost batch ends, then all; a call inside that fails undoes only
// its own writes; this process reads its own writes at once.
TEST_F(RegistryTest, AWriteBatchIsOneCommitThatKeepsEachCallWhole) {
    // Asks through the command-line program, which sees only what is committed. A failed query
    // gives no value; a successful one gives the whole output, so the checks look for the text
    // inside it.
    auto otherReads = [this](const char* key, const char* name) -> std::optional<std::string> {
        const auto r = testing::RunProgram({VXREG_PROGRAM, "--root", root().string(), "query", key, "--value", name},
                                           root());
        if (r.exitCode != 0) return std::nullopt;
        return r.out;
    };
    WriteBatch batch;
    ASSERT_EQ(WriteText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", "A", "first"), ERROR_SUCCESS);
    ASSERT_EQ(WriteText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test\\Sub", "B", "second"), ERROR_SUCCESS);
    // Refused after its write lock was taken: the key has a subkey.
    EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test"), ERROR_ACCESS_DENIED);
    {
        WriteBatch inner;
        ASSERT_EQ(WriteText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", "C", "third"), ERROR_SUCCESS);
        // Ending the inner batch succeeds but commits nothing yet: the other process still finds
        // no "C" below.
        EXPECT_EQ(inner.End(), ERROR_SUCCESS);
    }
    EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", "A"), "first");
    EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", "C"), "third");
    // The key was committed by the fixture before the batch began, so it is the value that is
    // missing here.
    EXPECT_EQ(otherReads("HKLM\\SOFTWARE\\Test", "A"), std::nullopt);
    EXPECT_EQ(otherReads("HKLM\\SOFTWARE\\Test", "C"), std::nullopt);

    EXPECT_EQ(batch.End(), ERROR_SUCCESS);
    EXPECT_NE(otherReads("HKLM\\SOFTWARE\\Test", "A").value_or("").find("first"), std::string::npos);
    EXPECT_NE(otherReads("HKLM\\SOFTWARE\\Test\\Sub", "B").value_or("").find("second"), std::string::npos);
    EXPECT_NE(otherReads("HKLM\\SOFTWARE\\Test", "C").value_or("").find("third"), std::string::npos);
    // After the batch each call commits alone again.
    ASSERT_EQ(WriteText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", "D", "fourth"), ERROR_SUCCESS);
    EXPECT_NE(otherReads("HKLM\\SOFTWARE\\Test", "D").value_or("").find("fourth"), std::string::npos);
}

// Another thread's call waits for the batch to end instead of joining it;
// a root closed under an open batch keeps what the batch wrote.
TEST_F(RegistryTest, AWriteBatchIsItsThreadsAndOutlivesNoWriteOfIt) {
    {
        WriteBatch batch;
        ASSERT_EQ(WriteText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", "Mine", "1"), ERROR_SUCCESS);
        std::atomic<bool> done{false};
        // Starts as a value that no success gives, so the check after the join shows that the
        // thread's write did run.
        LSTATUS status = -1;
        std::thread other([&] {
            status = WriteText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", "Other", "2");
            done = true;
        });
        // Gives the other thread time to reach its write. If it joined the batch or ignored it, it
        // would be done by now.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_FALSE(done);
        // The batch has to end before the join: the other thread is waiting for it, and joining
        // first would leave both waiting for good.
        EXPECT_EQ(batch.End(), ERROR_SUCCESS);
        other.join();
        EXPECT_EQ(status, ERROR_SUCCESS);
    }
    EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", "Other"), "2");

    WriteBatch batch;
    ASSERT_EQ(WriteText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", "BeforeClose", "3"), ERROR_SUCCESS);
    const fs::path other = files::testing::MakeTempFolder();
    // Opening another root closes the first one while the batch is still open. The end of the
    // batch then still answers success, and its value must be found when the first root is opened
    // again.
    SystemRoot::Open(other);
    EXPECT_EQ(batch.End(), ERROR_SUCCESS);
    SystemRoot::Open(root());
    fs::remove_all(other);
    EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", "BeforeClose"), "3");
    // The fixture's handle ended when the root was changed.
    key_ = 0;
}

// An open of a path opened before reaches the key the path names now:
// after this process or another one removed it, made it again or made it
// read-only, and under another spelling of its names.
TEST_F(RegistryTest, AnOpenOfAPathOpenedBeforeReachesTheKeyItNamesNow) {
    const char* path = "SOFTWARE\\Test\\Kept";
    auto vxreg = [this](std::vector<std::string> args) {
        // Puts the program and its root in front, so each step names only the command and its
        // arguments.
        args.insert(args.begin(), {VXREG_PROGRAM, "--root", root().string()});
        const auto r = testing::RunProgram(args, root());
        ASSERT_EQ(r.exitCode, 0) << r.err;
    };
    // Gives only the status and closes the handle at once, so no open handle from an earlier step
    // can influence a later open.
    auto openStatus = [](const char* subKey, DWORD access) {
        HKEY key = 0;
        const LSTATUS status = RegOpenKeyEx(HKEY_LOCAL_MACHINE, subKey, 0, access, &key);
        if (status == ERROR_SUCCESS) RegCloseKey(key);
        return status;
    };
    struct Step {
        const char* id;
        std::function<void()> act;
        // No value here also means that the key is gone, which decides the status expected of the
        // open.
        std::optional<std::string> value;  // "A" read through the path afterwards
    };
    const std::vector<Step> steps = {
        {"made", [&] { ASSERT_EQ(WriteText(HKEY_LOCAL_MACHINE, path, "A", "1"), ERROR_SUCCESS); }, "1"},
        {"read again", [] {}, "1"},
        {"removed here", [&] { ASSERT_EQ(DeleteKeyTree(HKEY_LOCAL_MACHINE, path), ERROR_SUCCESS); }, std::nullopt},
        {"made again here", [&] { ASSERT_EQ(WriteText(HKEY_LOCAL_MACHINE, path, "A", "2"), ERROR_SUCCESS); }, "2"},
        {"removed and made again by another process",
         [&] {
             vxreg({"delete", "HKLM\\SOFTWARE\\Test\\Kept"});
             vxreg({"add", "HKLM\\SOFTWARE\\Test\\Kept", "--value", "A", "--data", "3"});
         },
         "3"},
        {"removed by another process", [&] { vxreg({"delete", "HKLM\\SOFTWARE\\Test\\Kept"}); }, std::nullopt},
        {"made again by another process",
         [&] { vxreg({"add", "HKLM\\SOFTWARE\\Test\\Kept", "--value", "A", "--data", "4"}); }, "4"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.id);
        step.act();
        // Three questions after every step: the value by the usual path, the value by another
        // spelling, and a plain open. An outdated answer kept for any of them would show.
        EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, path, "A"), step.value);
        EXPECT_EQ(ReadText(HKEY_LOCAL_MACHINE, "software\\TEST\\kept", "A"), step.value);
        EXPECT_EQ(openStatus(path, KEY_READ), step.value ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
    }

    // A key made read-only after an open for writing refuses the next one.
    ASSERT_EQ(openStatus(path, KEY_ALL_ACCESS), ERROR_SUCCESS);
    ASSERT_EQ(SetKeyReadOnly(HKEY_LOCAL_MACHINE, path, true), ERROR_SUCCESS);
    EXPECT_EQ(openStatus(path, KEY_ALL_ACCESS), ERROR_ACCESS_DENIED);
    EXPECT_EQ(openStatus(path, KEY_READ), ERROR_SUCCESS);

    // A bad path stays refused however often it is asked for.
    for (int i = 0; i < 2; ++i) {
        // The second round asks for paths that were refused a moment ago, so a kept result must
        // not turn into another answer.
        EXPECT_EQ(openStatus("\\SOFTWARE", KEY_READ), ERROR_BAD_PATHNAME);
        EXPECT_EQ(openStatus("SOFTWARE\\\\Test", KEY_READ), ERROR_BAD_PATHNAME);
    }
    // Opening a predefined key itself still answers the predefined handle.
    HKEY machine = 0;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "", 0, KEY_READ, &machine), ERROR_SUCCESS);
    // No new handle is made for an empty path on a predefined key, so there is nothing to close.
    EXPECT_EQ(machine, HKEY_LOCAL_MACHINE);
}

} // namespace
} // namespace vx::registry
