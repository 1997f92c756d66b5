// VirtualScreen.h - a virtual X screen of the test's own: an Xvfb server at
// 1024x768, 24 bits, 96 dpi, on a display number it picks itself.
//
// Exports: VirtualScreen.
//
// The server chooses a free display and names it on a pipe (-displayfd), so
// tests running at once never share or race for a display. Every wait is
// bounded; the server ends with the object (SIGTERM, then SIGKILL), and with
// the test process if that dies first (the server's parent-death signal).
// What the server writes goes to a log file the caller names.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vx::forms::window::testing {

class VirtualScreen {
public:
    static constexpr int kWidth = 1024;
    static constexpr int kHeight = 768;

    // The Xvfb program found on PATH, if it is installed.
    static std::optional<std::filesystem::path> ServerProgram();

    // Starts the server, its output going to `log`, and waits at most
    // `limitMs` for it to name its display. Throws std::runtime_error when
    // the program is missing, does not start, or ends or stays silent
    // first; the text holds the log.
    explicit VirtualScreen(const std::filesystem::path& log, std::int64_t limitMs = 30000);
    ~VirtualScreen();
    VirtualScreen(const VirtualScreen&) = delete;
    VirtualScreen& operator=(const VirtualScreen&) = delete;

    // The display's name for DISPLAY (":7").
    const std::string& Display() const { return display_; }

private:
    void Stop();

    pid_t pid_ = -1;
    std::filesystem::path log_;
    std::string display_;
};

} // namespace vx::forms::window::testing
