/*
 * Checks how a Windows module path becomes a shared object name, where that object is looked for,
 * and which status a caller gets when loading fails. The name rules run as a plain table, while
 * the other tests work on a fresh system root whose modules folder they fill themselves or leave
 * empty. A loaded module stays known after LoadModule returns, so each loading test copies the
 * prebuilt library under a file name of its own and compares Module pointers to tell reuse from a
 * new load.
 */
#include "platform/com/ModuleLoader.h"

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/files/SystemRoot.h"
#include "platform/files/testing/FreshRootTest.h"
#include "platform/com/Registration.h"

namespace vx::com {
namespace {

TEST(ModuleLoaderTest, WindowsModulePathMapsToItsSharedObjectOnly) {
    struct Row {
        const char* id;
        const char* windowsPath;
        const char* name; // nullptr: refused
    };
    // The folder and the last extension are dropped, the rest is lowercased and set between "lib"
    // and ".so". In the last row "libc.so.6" loses only ".6", so "libc.so" becomes "liblibc.so.so"
    // and the parent folders have no effect. A path with no usable last part is refused, as is a
    // name holding the control byte 0x01.
    const Row rows[] = {
        {"add-in", "C:\\Program Files\\Zarezuzedu\\Vx Tender\\EFT.dll", "libeft.so"},
        {"control", "C:\\Windows\\System32\\Quillet.OCX", "libquillet.so"},
        {"bare", "PadBridge.dll", "libpadbridge.so"},
        {"forward-slashes", "C:/x/Sendrix.dll", "libsendrix.so"},
        {"no-extension", "C:\\x\\async", "libasync.so"},
        {"dots-inside", "C:\\x\\My.Comp.dll", "libmy.comp.so"},
        {"parent", "C:\\x\\..", nullptr},
        {"hidden", "C:\\x\\.dll", nullptr},
        {"empty", "", nullptr},
        {"trailing-backslash", "C:\\x\\", nullptr},
        {"separator-inside-name", "C:\\x\\a\x01.dll", nullptr},
        {"unix-escape", "../../../../etc/libc.so.6", "liblibc.so.so"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        const auto name = ModuleSharedObjectName(row.windowsPath);
        if (row.name) {
            ASSERT_TRUE(name.has_value());
            EXPECT_EQ(*name, row.name);
        } else {
            EXPECT_FALSE(name.has_value());
        }
    }
}

class ModuleLoaderRootTest : public files::testing::FreshRootTest {};

TEST_F(ModuleLoaderRootTest, MissingModuleIsReportedAsNotFound) {
    HRESULT status = S_OK;
    EXPECT_EQ(LoadModule("C:\\Program Files\\Nowhere\\NoSuchModule.dll", &status), nullptr);
    // The status starts as S_OK, so this value can only come from LoadModule.
    EXPECT_EQ(status, CO_E_DLLNOTFOUND);
    EXPECT_EQ(ModuleDirectories().front(), root() / "modules");
}

TEST_F(ModuleLoaderRootTest, FileThatIsNoLibraryDoesNotLoad) {
    // The temporary stream is destroyed at the end of its statement, so the text is on disk before
    // the load is tried.
    std::filesystem::create_directories(root() / "modules");
    { std::ofstream(root() / "modules" / "libbroken.so") << "not an ELF file"; }
    HRESULT status = S_OK;
    EXPECT_EQ(LoadModule("C:\\x\\Broken.dll", &status), nullptr);
    // A file that is found but cannot be loaded gives a different code from a file that is not
    // found.
    EXPECT_EQ(status, CO_E_ERRORINDLL);
}

TEST_F(ModuleLoaderRootTest, RootsModuleFolderIsSearchedFirstAndAModuleLoadsOnce) {
    std::filesystem::create_directories(root() / "modules");
    // ComTestCopy.dll maps to libcomtestcopy.so, so the copy must carry exactly that lowercase
    // name.
    std::filesystem::copy_file(std::filesystem::path(VX_TEST_MODULE_DIR) / "libcomtestserver.so",
                               root() / "modules" / "libcomtestcopy.so");
    HRESULT status = E_FAIL;
    const Module* module = LoadModule("C:\\Program Files\\Vx\\ComTestCopy.dll", &status);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(status, S_OK);
    EXPECT_EQ(module->File(), std::filesystem::canonical(root() / "modules" / "libcomtestcopy.so"));
    EXPECT_EQ(module->WindowsPath(), "C:\\Program Files\\Vx\\ComTestCopy.dll");
    // Folder and case differ, yet both paths map to libcomtestcopy.so and give the same Module.
    // The registration check below then shows that the first Windows path is the one kept.
    EXPECT_EQ(LoadModule("D:\\elsewhere\\comtestcopy.DLL"), module);
    EXPECT_EQ(module->CanUnloadNow(), S_FALSE);
    // The module registers itself under the Windows path it was loaded under.
    ASSERT_EQ(module->RegisterServer(), S_OK);
    EXPECT_EQ(InprocServerPath(GuidOf("{6C0E2D11-7A3B-4C55-9E21-0B5D3A9F1002}")).value_or(""),
              "C:\\Program Files\\Vx\\ComTestCopy.dll");
    // The address of LoadModule itself does not lie in a module that LoadModule loaded, so no
    // Windows path belongs to it.
    EXPECT_FALSE(LoadedModuleWindowsPath(reinterpret_cast<const void*>(&LoadModule)).has_value());
}

// A module found once is found again without a search only while the search
// folders are the same: another root, or another module folder variable, is
// searched afresh.
TEST_F(ModuleLoaderRootTest, AModuleFoundOnceIsSearchedAgainWhenTheFoldersChange) {
    // copy_file without options fails if the target exists, so this can run only once for each
    // folder.
    const auto copyInto = [](const std::filesystem::path& folder) {
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(std::filesystem::path(VX_TEST_MODULE_DIR) / "libcomtestserver.so",
                                   folder / "libcomtestagain.so");
    };
    const char* const windowsPath = "C:\\Program Files\\Vx\\ComTestAgain.dll";
    copyInto(root() / "modules");
    const Module* first = LoadModule(windowsPath);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(LoadModule(windowsPath), first);
    // Loaded, it stays the module of these folders; elsewhere it is gone.
    std::filesystem::remove(root() / "modules" / "libcomtestagain.so");

    const auto elsewhere = files::testing::MakeTempFolder("vxmodules-");
    copyInto(elsewhere);
    enum class Found { None, Elsewhere, First };
    // Each row starts from the first root with the variable unset, because the loop undoes its
    // changes at the end. The last row expects the first pointer although its file has been
    // deleted, so the answer cannot come from a new search of the disk.
    const struct {
        const char* id;
        bool otherRoot;
        bool variable;
        Found found;
    } rows[] = {
        {"another root without the module", true, false, Found::None},
        {"the variable names a folder with it", false, true, Found::Elsewhere},
        {"the first folders again", false, false, Found::First},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        if (row.otherRoot) files::SystemRoot::Open(files::testing::MakeTempFolder());
        if (row.variable) ::setenv("VX_MODULE_PATH", elsewhere.c_str(), 1);
        HRESULT status = S_OK;
        const Module* module = LoadModule(windowsPath, &status);
        switch (row.found) {
            case Found::None:
                EXPECT_EQ(module, nullptr);
                EXPECT_EQ(status, CO_E_DLLNOTFOUND);
                break;
            case Found::Elsewhere:
                // Stops here on null, since the next line dereferences the module.
                ASSERT_NE(module, nullptr);
                EXPECT_EQ(module->File(), std::filesystem::canonical(elsewhere / "libcomtestagain.so"));
                break;
            case Found::First: EXPECT_EQ(module, first); break;
        }
        ::unsetenv("VX_MODULE_PATH");
        if (row.otherRoot) {
            // The temporary root's path has to be read before the first root is opened again,
            // because Path() follows the current root. The folder is deleted only once it is no
            // longer the open one.
            const auto opened = files::SystemRoot::Path();
            files::SystemRoot::Open(root());
            std::filesystem::remove_all(opened);
        }
    }
    std::filesystem::remove_all(elsewhere);
}

} // namespace
} // namespace vx::com
