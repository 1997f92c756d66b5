// RealWindowsTest.cpp - the window back end is loaded only where real
// windows may be wanted.
#include "platform/forms/RealWindows.h"

#include "platform/kernel/testing/ChildProcess.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace vx::forms {
namespace {

using kernel::testing::ChildChannel;
using kernel::testing::ChildProcess;

// The back end's module, beside this build's forms library.
std::filesystem::path Module() {
    Dl_info self {};
    EXPECT_NE(::dladdr(reinterpret_cast<void*>(&StartRealWindowsIfWanted), &self), 0);
    return std::filesystem::path(self.dli_fname).parent_path() / "libvx_forms_window.so";
}

TEST(RealWindowsTest, TheBackEndIsLoadedOnlyWhereWindowsMayBeWanted) {
    const bool built = std::filesystem::exists(Module());
    struct Row {
        const char* id;
        const char* op;      // VX_OPERATOR, nullptr: unset
        const char* display; // DISPLAY
        bool loaded;
    } rows[] = {
        {"operator-set", "script", ":0", false},
        {"no-display", nullptr, "", false},
        {"display-that-does-not-open", nullptr, ":32767", built},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // Each in a process of its own: the first answer is kept.
        ChildProcess child([&](ChildChannel&) {
            if (row.op) {
                ::setenv("VX_OPERATOR", row.op, 1);
            } else {
                ::unsetenv("VX_OPERATOR");
            }
            ::setenv("DISPLAY", row.display, 1);
            if (StartRealWindowsIfWanted()) return 2;
            const bool loaded = ::dlopen(Module().c_str(), RTLD_NOW | RTLD_NOLOAD) != nullptr;
            return loaded == row.loaded ? 0 : 3;
        });
        EXPECT_EQ(child.Join(), 0);
    }
}

} // namespace
} // namespace vx::forms
