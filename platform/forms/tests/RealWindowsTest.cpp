// RealWindowsTest.cpp - the window back end is loaded only where real
// windows may be wanted.
#include "platform/forms/RealWindows.h"

#include "platform/kernel/testing/ChildProcess.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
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

// A display whose server takes the connection and never answers (a hung or
// stopped server): the X library's abstract socket of display `:n`, listened
// on and never accepted. Answers the display's name, empty when no number
// was free.
std::string DisplayThatNeverAnswers(int* listener) {
    for (int n = 4000 + ::getpid() % 1000, tries = 0; tries < 200; ++n, ++tries) {
        const std::string name = "/tmp/.X11-unix/X" + std::to_string(n);
        if (std::filesystem::exists(name)) continue;
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + 1, name.data(), name.size()); // abstract: a leading zero
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 && ::listen(fd, 4) == 0) {
            *listener = fd;
            return ":" + std::to_string(n);
        }
        if (fd >= 0) ::close(fd);
    }
    return {};
}

// The fault: opening a display that never answers had no bound, and the
// program hung for ever, saying nothing.
TEST(RealWindowsTest, DisplayThatNeverAnswersFallsBackWithinTheBoundAndSaysSo) {
    if (!std::filesystem::exists(Module())) GTEST_SKIP() << "the build has no window back end";
    const std::filesystem::path said =
        std::filesystem::temp_directory_path() / ("realwindows-" + std::to_string(::getpid()) + ".err");
    ChildProcess child([&](ChildChannel&) {
        int listener = -1;
        const std::string display = DisplayThatNeverAnswers(&listener);
        if (display.empty()) return 5;
        ::unsetenv("VX_OPERATOR");
        ::setenv("DISPLAY", display.c_str(), 1);
        ::setenv("VX_DISPLAY_WAIT", "200", 1);
        const int err = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (err < 0 || ::dup2(err, 2) < 0) return 6;
        if (StartRealWindowsIfWanted()) return 2;
        std::ifstream in(said);
        std::string line, extra;
        std::getline(in, line);
        if (std::getline(in, extra)) return 3; // one line
        return line.find("\"" + display + "\"") != std::string::npos && line.find("did not answer") != std::string::npos
                   ? 0
                   : 4;
    });
    EXPECT_EQ(child.Join(), 0);
    std::error_code ec;
    std::filesystem::remove(said, ec);
}

} // namespace
} // namespace vx::forms
