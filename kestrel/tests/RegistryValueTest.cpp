// Tests of the server's registry access: keys named by full path texts, the
// three kinds of value with their type rules and default write-back, and the
// write-through that skips unchanged values.
#include "kestrel/RegistryKey.h"
#include "kestrel/RegistryValue.h"

#include "platform/files/testing/FreshRootTest.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryValues.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace vx::kestrel {
namespace {

using namespace vx::registry;

// The same key in two forms: the platform calls take the hive and this path apart, while
// RegistryKey takes one text that begins with the root name.
constexpr const char* kSubKey = "SOFTWARE\\Corvane\\Veltra\\Properties";
constexpr const char* kKeyPath = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane\\Veltra\\Properties";

class RegistryValueTest : public vx::files::testing::FreshRootTest {
protected:
    // Lays the number out low byte first, as a REG_DWORD is stored: Dword(257) gives the bytes 01
    // 01 00 00.
    static std::string Dword(std::uint32_t v) {
        return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF), static_cast<char>((v >> 16) & 0xFF),
                static_cast<char>(v >> 24)};
    }
    // Stores a value with any type and bytes, as another program might have.
    static void Seed(const std::string& name, DWORD type, const std::string& bytes) {
        // RegCreateKey also opens a key that exists already, so several values can be seeded one
        // after another. A failed ASSERT leaves only this helper, not the calling test.
        HKEY key = 0;
        ASSERT_EQ(RegCreateKey(HKEY_LOCAL_MACHINE, kSubKey, &key), ERROR_SUCCESS);
        // The length is that of the string object, so a closing zero is stored only when the
        // caller put one into the bytes.
        ASSERT_EQ(RegSetValueEx(key, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                                static_cast<DWORD>(bytes.size())),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    // Finds the value by listing the whole key, which gives its raw type and bytes whatever they
    // are. An absent value or key content without that name gives nullopt.
    static std::optional<StoredValue> Stored(const std::string& name) {
        for (auto& v : KeyValues(HKEY_LOCAL_MACHINE, kSubKey)) {
            if (v.name == name) return v;
        }
        return std::nullopt;
    }
};

TEST_F(RegistryValueTest, OnlyFullRootNamesOpenOrCreateAnything) {
    struct Row {
        const char* id;
        std::string root;
        HKEY hive;   // where the key comes into being, 0 for nowhere
    };
    const Row rows[] = {
        {"full", "HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
        {"full-any-case", "hkey_Local_Machine", HKEY_LOCAL_MACHINE},
        {"current-user", "HKEY_CURRENT_USER", HKEY_CURRENT_USER},
        {"current-config", "HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
        {"classes-root", "HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
        {"short-form", "HKLM", 0},
        {"short-form-user", "HKCU", 0},
        {"no-root", "SOFTWARE", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // Each row has a key of its own, so a key created by one row cannot make the next one look
        // open.
        const std::string sub = std::string("SOFTWARE\\Corvane\\Veltra\\") + row.id;
        RegistryKey key(row.root + "\\" + sub);
        // Constructing a RegistryKey creates nothing; the key comes into being only when a value
        // is written below.
        EXPECT_FALSE(key.IsOpen());
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Corvane\\Veltra\\" + std::string(row.id)));

        // Taken before the values are constructed, because their construction already tries to
        // write defaults. The rows without a full root name must leave this stamp as it is.
        const std::uint64_t before = ChangeStamp();
        RegistryString text("LogDirectory", key);
        RegistryNumber number("LogLifetimeEFT", key);
        RegistryFlag flag("WantProgressBar", key);
        number.Set(7);
        flag.Set(true);
        const bool created = row.hive != 0;
        EXPECT_EQ(key.IsOpen(), created);
        EXPECT_EQ(text.Ok(), created);
        EXPECT_EQ(number.Ok(), created);
        EXPECT_EQ(flag.Ok(), created);
        // Values of a key that cannot open keep working in memory.
        EXPECT_EQ(number.Get(), 7);
        EXPECT_TRUE(flag.Get());
        if (created) {
            // The text was never set, so the empty string found here is the default its
            // constructor wrote.
            EXPECT_EQ(ReadText(row.hive, sub, "LogDirectory"), std::optional<std::string>(""));
            EXPECT_EQ(ReadDword(row.hive, sub, "LogLifetimeEFT"), std::optional<DWORD>(7));
            EXPECT_EQ(ReadDword(row.hive, sub, "WantProgressBar"), std::optional<DWORD>(1));
        } else {
            EXPECT_EQ(ChangeStamp(), before) << "nothing may be written anywhere";
        }
    }
}

// Each row seeds one value, constructs the matching object on it and then checks both what was
// read and what the registry holds afterwards.
TEST_F(RegistryValueTest, ConstructionReadsByTypeAndWritesTheDefaultOverAnythingElse) {
    enum class Kind { String, Number, Flag };
    struct Row {
        const char* id;
        Kind kind;
        std::optional<std::pair<DWORD, std::string>> seeded;   // nullopt: absent
        std::string read;                                      // the value as text
        std::pair<DWORD, std::string> stored;                  // afterwards
    };
    // With its closing zero this makes 301 bytes, all of which must come back from the read.
    const std::string longText(300, 'x');
    // The type decides, not the size: four REG_BINARY bytes are replaced by 0 although they would
    // fit a number. A value of the right type is left as stored, even where the reading loses
    // something. 256 is 0x100 with a zero low byte and reads false, 257 is 0x101 and reads true,
    // and both keep their number in the registry.
    const Row rows[] = {
        {"number-absent", Kind::Number, std::nullopt, "0", {REG_DWORD, Dword(0)}},
        {"number-as-text", Kind::Number, std::pair{REG_SZ, std::string("5\0", 2)}, "0", {REG_DWORD, Dword(0)}},
        {"number-negative", Kind::Number, std::pair{REG_DWORD, Dword(0xFFFFFFFB)}, "-5", {REG_DWORD, Dword(0xFFFFFFFB)}},
        {"number-binary", Kind::Number, std::pair{REG_BINARY, Dword(9)}, "0", {REG_DWORD, Dword(0)}},
        {"flag-256", Kind::Flag, std::pair{REG_DWORD, Dword(256)}, "false", {REG_DWORD, Dword(256)}},
        {"flag-257", Kind::Flag, std::pair{REG_DWORD, Dword(257)}, "true", {REG_DWORD, Dword(257)}},
        {"flag-as-text", Kind::Flag, std::pair{REG_SZ, std::string("1\0", 2)}, "false", {REG_DWORD, Dword(0)}},
        {"flag-absent", Kind::Flag, std::nullopt, "false", {REG_DWORD, Dword(0)}},
        {"string-absent", Kind::String, std::nullopt, "", {REG_SZ, std::string("\0", 1)}},
        {"string-longer-than-the-first-buffer", Kind::String, std::pair{REG_SZ, longText + '\0'}, longText,
         {REG_SZ, longText + '\0'}},
        {"string-without-its-zero", Kind::String, std::pair{REG_SZ, std::string("C:\\Logs")}, "C:\\Logs",
         {REG_SZ, "C:\\Logs"}},
        {"string-as-dword", Kind::String, std::pair{REG_DWORD, Dword(3)}, "", {REG_SZ, std::string("\0", 1)}},
        {"string-expandable", Kind::String, std::pair{REG_EXPAND_SZ, std::string("%TEMP%\0", 7)}, "",
         {REG_SZ, std::string("\0", 1)}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // The row's id is also the name of its value, so the rows share one key without meeting
        // each other's data.
        if (row.seeded) Seed(row.id, row.seeded->first, row.seeded->second);
        RegistryKey key(kKeyPath);
        std::string read;
        bool ok = false;
        // The object under test lives only inside its case, so its value and state are copied out
        // as text and bool for the common checks below.
        switch (row.kind) {
        case Kind::String: {
            RegistryString v(row.id, key);
            read = v.Get();
            ok = v.Ok();
            break;
        }
        case Kind::Number: {
            RegistryNumber v(row.id, key);
            read = std::to_string(v.Get());
            ok = v.Ok();
            break;
        }
        case Kind::Flag: {
            RegistryFlag v(row.id, key);
            read = v.Get() ? "true" : "false";
            ok = v.Ok();
            break;
        }
        }
        // Holds for the rows with a wrong or absent value too, since writing the default over it
        // succeeded.
        EXPECT_TRUE(ok);
        EXPECT_EQ(read, row.read);
        const auto stored = Stored(row.id);
        ASSERT_TRUE(stored.has_value());
        // Comparing raw bytes shows whether a rewrite took place: the text seeded without its zero
        // must still be without it.
        EXPECT_EQ(stored->type, row.stored.first);
        EXPECT_EQ(stored->bytes, row.stored.second);
    }
}

TEST_F(RegistryValueTest, SettingTheCachedValueWritesNothingUntilAWriteHasFailed) {
    {
        RegistryKey key(kKeyPath);
        RegistryNumber number("DisplayDialogTop", key);
        RegistryFlag flag("WantProgressBar", key);
        ASSERT_TRUE(number.Ok());
        // Taken after construction, which has already written the absent number and flag as 0.
        const std::uint64_t stamp = ChangeStamp();
        // 0 equals the cached default, so Set returns it and leaves the stamp alone.
        EXPECT_EQ(number.Set(0), 0);
        flag.Set(false);
        EXPECT_EQ(ChangeStamp(), stamp) << "an unchanged value is not written";
    }

    // A key that cannot be created yet: its values fail until the registry
    // takes a write, and the same value is written again after a failure.
    ASSERT_EQ(DeleteKeyTree(HKEY_LOCAL_MACHINE, kSubKey), ERROR_SUCCESS);
    // The parent is locked only after the subkey is gone, so the new RegistryKey finds nothing to
    // open and cannot create it either.
    ASSERT_EQ(SetKeyReadOnly(HKEY_LOCAL_MACHINE, "SOFTWARE\\Corvane\\Veltra", true), ERROR_SUCCESS);
    RegistryKey key(kKeyPath);
    RegistryNumber number("DisplayDialogTop", key);
    RegistryFlag flag("WantProgressBar", key);
    EXPECT_FALSE(number.Ok());
    // Set returns and caches the new value although the write failed; only Ok tells the
    // difference.
    EXPECT_EQ(number.Set(12), 12);
    flag.Set(true);
    EXPECT_FALSE(number.Ok());
    EXPECT_FALSE(flag.Ok());
    EXPECT_EQ(number.Get(), 12);
    EXPECT_TRUE(flag.Get());

    ASSERT_EQ(SetKeyReadOnly(HKEY_LOCAL_MACHINE, "SOFTWARE\\Corvane\\Veltra", false), ERROR_SUCCESS);
    // 12 is already cached, yet it is written now because the last write failed. Skipping on
    // equality alone would leave the registry without the value.
    number.Set(12);
    flag.Set(true);
    EXPECT_TRUE(number.Ok());
    EXPECT_TRUE(flag.Ok());
    EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kSubKey, "DisplayDialogTop"), std::optional<DWORD>(12));
    EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kSubKey, "WantProgressBar"), std::optional<DWORD>(1));
}

TEST_F(RegistryValueTest, AKeyThatRefusesWritesStillGivesItsValues) {
    // Seeded before the key is locked, as this write would be refused afterwards.
    Seed("DisplayDialogLeft", REG_DWORD, Dword(140));
    ASSERT_EQ(SetKeyReadOnly(HKEY_LOCAL_MACHINE, kSubKey, true), ERROR_SUCCESS);
    RegistryKey key(kKeyPath);
    EXPECT_TRUE(key.IsOpen());
    RegistryNumber left("DisplayDialogLeft", key);
    RegistryNumber top("DisplayDialogTop", key);
    // Reading a stored number of the right type needs no write, so this one is fine while the
    // absent one below fails on its default.
    EXPECT_TRUE(left.Ok());
    EXPECT_EQ(left.Get(), 140);
    EXPECT_FALSE(top.Ok()) << "the default cannot be written back";
    EXPECT_EQ(top.Get(), 0);
    // The refused write changes the state of the object, and the registry keeps 140.
    left.Set(150);
    EXPECT_FALSE(left.Ok());
    EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kSubKey, "DisplayDialogLeft"), std::optional<DWORD>(140));
}

} // namespace
} // namespace vx::kestrel
