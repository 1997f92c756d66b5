// VirtualScreenTest.h - the fixture of the window back end's tests: a
// virtual screen of the test's own, a fresh system root, the program under
// test started on both as a person's program would be, its probe, real X
// input, and each step's screenshot kept.
//
// Exports: VirtualScreenTest.
//
// SetUp skips the test (GTEST_SKIP, saying why) only when the Xvfb program
// is not installed; any other failure to start fails it. The program runs
// with DISPLAY naming the screen, VX_ROOT the root, VX_OPERATOR empty (no
// operator: the window is the operator), VX_WINDOW_PROBE "run/window.sock"
// and LSAN_OPTIONS naming lsan-suppressions.txt beside this file (the
// sanitizer build's leak check skips what the font library keeps).
// Its output, the server's log and the screenshots go to the test's
// artefacts folder, named in the test's output: VX_WINDOW_ARTEFACTS/<suite>.
// <test> when that is set, else window-artefacts/<suite>.<test> in the build
// folder (beside bin/), emptied when the test starts. Every wait is bounded
// (30 s) and fails the test naming what it waited for.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/forms/window/testing/VirtualScreen.h"
#include "platform/forms/window/testing/WindowProbe.h"
#include "platform/forms/window/testing/XConnection.h"
#include "platform/kernel/testing/ProgramProcess.h"

namespace vx::forms::window::testing {

class VirtualScreenTest : public ::testing::Test {
protected:
    static constexpr const char* kProbe = "run/window.sock";

    void SetUp() override;
    void TearDown() override;

    const std::filesystem::path& Root() const { return root_; }
    const std::filesystem::path& Artefacts() const { return artefacts_; }
    const VirtualScreen& Screen() const { return *screen_; }
    XConnection& X() { return *x_; }

    // The environment entries ("NAME=value") of a program on the screen and
    // the root, with the probe.
    std::vector<std::string> ProgramEnvironment() const;
    // Starts `program` (a path; a bare name is a program beside the test)
    // with `args` and ProgramEnvironment() plus `env`. Its standard input
    // stays open (Program().Write) until it is closed or the program waited
    // for. One program at a time; an earlier one is killed.
    kernel::testing::ProgramProcess& Start(const std::string& program, const std::vector<std::string>& args,
                                           const std::vector<std::string>& env = {});
    kernel::testing::ProgramProcess& Program() { return *program_; }
    // The program's output so far, standard output then standard error.
    std::string ProgramOutput() const;

    // The probe of the running program, connected once it listens (at most
    // 30 s). Throws OperatorError naming the program's output when it never
    // does.
    WindowProbe& Probe();
    // The model's observations through the probe.
    forms::testing::OperatorClient& Model() { return Probe().Model(); }

    // Waits at most 30 s until `done` holds; false when it never did, the
    // test then failing with `what` and the model's description. An
    // OperatorError thrown by `done` counts as not yet.
    bool Await(const std::function<bool()>& done, const std::string& what);
    // The window `name` once the tree shows it and the X server maps a
    // window at its centre (and, when `ready` is given, once `ready` holds
    // for it).
    std::optional<ShownWindow> AwaitWindow(const std::string& name,
                                           const std::function<bool(const ShownWindow&)>& ready = {});

    // The window `name` once it shows what the model holds: the form at
    // its Left, Top, Width and Height / 15 pixels, and each widget at its
    // twips / 15 inside the client area (4-pixel border, 23-pixel caption,
    // plus the menu bar's `menuBar` pixels) or inside a frame or picture
    // box, visible and enabled as the model says, with its caption as it
    // shows ("&x" x, "&&" "&"; a text box's text masked by its
    // PasswordChar); a kind's parts and the menus are left to their kinds.
    // Waits (30 s) for the mirror to catch up with the
    // model; fails the test listing the differences and answers nothing
    // when it never does.
    std::optional<ShownWindow> AwaitShowsModel(const std::string& name, int menuBar = 0);
    // What of the model `window` does not show (see AwaitShowsModel).
    std::vector<std::string> Mismatches(const ShownWindow& window, int menuBar = 0);

    // The step's screenshot: the screen (or the window `window`) shot by the
    // back end, kept as "<NN>-<step>.png" in the artefacts folder. Returns
    // its path; a refused shot fails the test.
    std::filesystem::path Shot(const std::string& step, const std::string& window = {});

private:
    std::filesystem::path root_;
    std::filesystem::path artefacts_;
    std::unique_ptr<VirtualScreen> screen_;
    std::unique_ptr<XConnection> x_;
    std::unique_ptr<kernel::testing::ProgramProcess> program_;
    std::unique_ptr<WindowProbe> probe_;
    int shots_ = 0;
};

} // namespace vx::forms::window::testing
