/*
 * Runs the runtime's settings store on the registry of a system root. Each test opens a root under
 * a chosen locale variable, which installs the store, and then compares what the runtime answers
 * with what the registry holds. A second process and a reopened root show that settings live in
 * the registry and not in the process. The fixture owns the temporary folder and puts the locale
 * variable back when a test ends.
 */
#include "platform/registry/RegistrySettingsStore.h"

#include "platform/files/SystemRoot.h"
#include "platform/files/testing/FreshRootTest.h"
#include "platform/registry/RegistryValues.h"
#include "platform/registry/tests/ChildProcess.h"
#include "platform/vb/Locale.h"
#include "platform/vb/Variant.h"
#include "platform/vb/VbError.h"

#include <cstdlib>
#include <optional>

#include <gtest/gtest.h>

namespace vx::registry {
namespace {

namespace fs = std::filesystem;
using files::SystemRoot;

// The path is relative to the current user's key, where the store keeps its settings; the
// shared-process test reads it there directly.
constexpr const char* kDataKey = "Software\\VB and VBA Program Settings\\VxEFT_Australia\\Data";

// Asks for the size first, then for the text. The size counts the closing NUL, so "." gives 2, and
// the last byte is dropped to leave a string of one character. A type that gives no size answers
// "<fail>", which fails the comparison instead of throwing.
std::string Info(std::uint32_t type) {
    const int size = vb::GetLocaleInfoA(vb::LOCALE_USER_DEFAULT, type, nullptr, 0);
    if (size <= 0) return "<fail>";
    std::string buffer(static_cast<std::size_t>(size), '\0');
    vb::GetLocaleInfoA(vb::LOCALE_USER_DEFAULT, type, buffer.data(), size);
    buffer.pop_back();
    return buffer;
}

// Fresh roots made under a chosen VX_LOCALE, all removed at the end.
class RegistrySettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv(kLocaleVariable);
        // Copied into a string, because the pointer from getenv may no longer hold once a test
        // sets the variable.
        if (old) saved_ = old;
        folder_ = files::testing::MakeTempFolder("vxsettings-");
    }
    void TearDown() override {
        // The root is closed before its folder is removed below, so no registry file is still open
        // in it.
        SystemRoot::Close();
        if (saved_) {
            ::setenv(kLocaleVariable, saved_->c_str(), 1);
        } else {
            ::unsetenv(kLocaleVariable);
        }
        fs::remove_all(folder_);
    }

    // Sets the variable before the root is opened, since a new root takes its regional settings at
    // that moment. A null locale removes the variable, which is not the same as an empty one.
    fs::path OpenFreshRoot(const char* name, const char* locale) {
        if (locale) {
            ::setenv(kLocaleVariable, locale, 1);
        } else {
            ::unsetenv(kLocaleVariable);
        }
        const fs::path root = folder_ / name;
        SystemRoot::Open(root);
        return root;
    }

    // Empty when the variable was not set before the test; TearDown then removes it instead of
    // restoring a text.
    std::optional<std::string> saved_;
    fs::path folder_;
};

// Without the variable, or with a name that has no profile, a root gets the en-US settings, LCID
// 1033. Each row opens its own folder, because only a new root takes a profile.
TEST_F(RegistrySettingsStoreTest, NewRootsTakeTheirRegionalSettingsFromTheNamedProfile) {
    struct Row {
        const char* id;
        const char* locale;
        const char* decimal;
        std::uint32_t lcid;
    };
    const Row rows[] = {
        {"unset", nullptr, ".", 1033},
        {"es-ES", "es-ES", ",", 3082},
        {"en-GB", "en-GB", ".", 2057},
        {"unknown", "xx-XX", ".", 1033},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        OpenFreshRoot(row.id, row.locale);
        EXPECT_EQ(Info(vb::LOCALE_SDECIMAL), row.decimal);
        EXPECT_EQ(vb::GetUserDefaultLCID(), row.lcid);
        // The same separator is read straight from the registry, to show that the runtime's answer
        // is also stored there.
        EXPECT_EQ(ReadText(HKEY_CURRENT_USER, "Control Panel\\International", "sDecimal"), row.decimal);
    }
}

TEST_F(RegistrySettingsStoreTest, ARootSwitchedToSpanishReadsAndWritesSpanishNumbers) {
    const fs::path root = OpenFreshRoot("es", "es-ES");
    EXPECT_EQ(Info(vb::LOCALE_SDECIMAL), ",");
    const vb::Currency amount = vb::CCur(vb::Variant(std::string("12,5")));
    // Currency counts ten-thousandths, so 12.5 is the raw value 125000; the comma was read as the
    // decimal sign.
    EXPECT_EQ(amount, vb::Currency::FromRaw(125000));
    EXPECT_EQ(vb::CStr(vb::Variant(amount)), "12,5");

    // Switched back through the store, the root's registry holds en-US and a
    // reopened root reads it from there.
    vb::ApplyLocaleProfile("en-US");
    EXPECT_EQ(vb::CStr(vb::Variant(amount)), "12.5");
    ::setenv(kLocaleVariable, "es-ES", 1);
    // The variable says es-ES again, yet the reopened root must keep the en-US settings it already
    // holds.
    SystemRoot::Open(root);
    EXPECT_EQ(Info(vb::LOCALE_SDECIMAL), ".");
    EXPECT_EQ(ReadText(HKEY_CURRENT_USER, "Control Panel\\International", "sDecimal"), ".");
}

TEST_F(RegistrySettingsStoreTest, ASettingSavedInOneProcessIsReadInAnother) {
    const fs::path root = OpenFreshRoot("shared", nullptr);
    auto& store = vb::CurrentSettingsStore();
    // Makes sure that opening the root installed the registry's store, as the runtime's own store
    // could also answer the reads below.
    ASSERT_NE(dynamic_cast<RegistrySettingsStore*>(&store), nullptr);
    // This read comes before the other process writes, so an answer of "missing" that was kept
    // would show in the read afterwards.
    EXPECT_EQ(store.ReadText(kDataKey, "TxnRef"), std::nullopt) << "a fresh root has no TxnRef";

    const auto r = testing::RunProgram({SETTINGS_WRITER_PROGRAM, root.string(), kDataKey, "TxnRef", "5"}, folder_);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The value was written as "TxnRef"; the other spelling must find it.
    EXPECT_EQ(store.ReadText(kDataKey, "txnref"), "5");
    EXPECT_EQ(ReadText(HKEY_CURRENT_USER, kDataKey, "TxnRef"), "5");
}

TEST_F(RegistrySettingsStoreTest, StoreServesTextNumbersAndDeletions) {
    OpenFreshRoot("store", nullptr);
    auto& store = vb::CurrentSettingsStore();
    store.WriteText("Software\\A", "T", "x");
    store.WriteDword("Software\\A", "N", 42);
    EXPECT_EQ(store.ReadText("software\\a", "n"), "42") << "a number reads as its decimal text";
    // The text "x" is no number, so it gives no value instead of 0.
    EXPECT_EQ(store.ReadDword("Software\\A", "T"), std::nullopt);
    EXPECT_EQ(store.ReadDword("Software\\A", "N"), 42u);
    // The names come in the order they were written, not sorted.
    EXPECT_EQ(store.ValueNames("Software\\A"), (std::vector<std::string>{"T", "N"}));
    EXPECT_TRUE(store.DeleteValue("Software\\A", "T"));
    EXPECT_FALSE(store.DeleteValue("Software\\A", "T"));
    // The subkey makes the next deletion a deletion of a whole tree, and the false after it shows
    // that the top key went too.
    store.WriteText("Software\\A\\B", "x", "y");
    EXPECT_TRUE(store.DeleteKey("Software\\A"));
    EXPECT_FALSE(store.DeleteKey("Software\\A"));
    EXPECT_TRUE(store.ValueNames("Software\\A").empty());

    // The flag is set on the parent, so the refused write is the one that would have to make a new
    // key below it.
    ASSERT_EQ(SetKeyReadOnly(HKEY_CURRENT_USER, "Software", true), ERROR_SUCCESS);
    try {
        store.WriteText("Software\\Refused", "x", "y");
        ADD_FAILURE() << "written under a read-only key";
    } catch (const vb::VbError& e) {
        // A refused write reaches the caller as runtime error 5 instead of a status code.
        EXPECT_EQ(e.Number(), 5);
    }
    SystemRoot::Close();
    EXPECT_EQ(dynamic_cast<RegistrySettingsStore*>(&vb::CurrentSettingsStore()), nullptr)
        << "a closed root leaves the runtime's own store";
}

} // namespace
} // namespace vx::registry
