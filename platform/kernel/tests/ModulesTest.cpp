// ModulesTest.cpp - loading a library from the root's module folder and
// finding its exports by name.
#include "platform/kernel/Kernel.h"

#include "platform/files/testing/FreshRootTest.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vx::kernel {
namespace {

namespace fs = std::filesystem;
using files::testing::FreshRootTest;

// Loads a small test library by its Windows names and looks up functions in it. Install copies the
// library into the `modules` folder of the root, and a load can succeed only after that, which the
// first test checks from both sides. A repeated load gives the same module handle and one more
// reference, so each successful LoadLibrary is paired with a FreeLibrary.
class ModulesTest : public FreshRootTest {
protected:
    void Install() {
        fs::create_directories(root() / "modules");
        // Without an overwrite option copy_file throws when the target exists, so Install can run
        // only once for a root.
        fs::copy_file(VX_TEST_MODULE, root() / "modules" / "libkerneltestmod.so");
    }
};

TEST_F(ModulesTest, WindowsNamesFindTheLibraryInTheRoot) {
    EXPECT_EQ(LoadLibrary("kerneltestmod.dll"), nullptr); // not installed yet
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    Install();
    struct Row {
        const char* id;
        const char* name;
        bool found;
    };
    // The first four spellings lead to one file: the folder and the extension are dropped, the
    // case is lowered, and `lib` and `.so` are put around the name.
    const Row rows[] = {
        {"dll-name", "kerneltestmod.dll", true},
        {"mixed-case", "KernelTestMod.DLL", true},
        {"with-folder", "C:\\Program Files\\Vx\\kerneltestmod.dll", true},
        {"no-extension", "kerneltestmod", true},
        {"missing", "nothere.dll", false},
        {"empty", "", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        HMODULE module = LoadLibrary(row.name);
        EXPECT_EQ(module != nullptr, row.found);
        if (!module) {
            EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
            continue;
        }
        EXPECT_EQ(ResolveModule(row.name), root() / "modules" / "libkerneltestmod.so");
        EXPECT_EQ(FreeLibrary(module), TRUE);
    }
}

TEST_F(ModulesTest, ExportsAreFoundByNameOnly) {
    Install();
    HMODULE module = LoadLibrary("kerneltestmod.dll");
    ASSERT_NE(module, nullptr);
    // GetProcAddress knows nothing of the function's type, so the cast has to match the signature
    // in the library exactly.
    auto add = reinterpret_cast<int (*)(int, int)>(GetProcAddress(module, "vx_test_add"));
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add(2, 40), 42);
    // The library's constructor is its process attach, run once however often it is loaded.
    auto attached = reinterpret_cast<int* (*)()>(GetProcAddress(module, "vx_test_attach_count"));
    ASSERT_NE(attached, nullptr);
    HMODULE second = LoadLibrary("kerneltestmod");
    EXPECT_EQ(second, module);
    EXPECT_EQ(*attached(), 1);

    struct Row {
        const char* id;
        HMODULE module;
        const char* name;
        DWORD error;
    };
    // The ordinal row passes the number 5 in place of a pointer to text. It must be recognised as
    // a number before it is read as a string, because address 5 cannot be read.
    const Row rows[] = {
        {"missing-export", module, "vx_test_sub", ERROR_PROC_NOT_FOUND},
        {"ordinal", module, reinterpret_cast<const char*>(5), ERROR_PROC_NOT_FOUND},
        {"not-a-module", reinterpret_cast<HMODULE>(0x1234), "vx_test_add", ERROR_INVALID_HANDLE},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(GetProcAddress(row.module, row.name), nullptr);
        EXPECT_EQ(GetLastError(), row.error);
    }
    // Two loads made two references to one module, so two frees succeed and the third finds a
    // handle that is no longer valid.
    EXPECT_EQ(FreeLibrary(second), TRUE);
    EXPECT_EQ(FreeLibrary(module), TRUE);
    EXPECT_EQ(FreeLibrary(module), FALSE); // every reference is gone
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

} // namespace
} // namespace vx::kernel
