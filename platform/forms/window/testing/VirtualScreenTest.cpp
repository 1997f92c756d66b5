// VirtualScreenTest.cpp - the window tests' fixture (see the header).
#include "platform/forms/window/testing/VirtualScreenTest.h"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "platform/files/testing/FreshRootTest.h"
#include "platform/forms/Operator.h"
#include "platform/vb/Windows1252.h"

namespace vx::forms::window::testing {

namespace {

// Shared by Probe and Await as the time a condition gets to come true.
constexpr auto kLimit = std::chrono::seconds(30);

// A program at /b/bin/tests gets /b/window-artefacts, unless the environment names another folder.
// If the link cannot be read, the current folder is the base.
std::filesystem::path ArtefactsBase() {
    if (const char* named = std::getenv("VX_WINDOW_ARTEFACTS"); named && *named) return named;
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    // The test program lies in the build's bin/.
    return (ec ? std::filesystem::current_path() : self.parent_path().parent_path()) / "window-artefacts";
}

// A caption as it shows: "&x" is x (underlined), "&&" is "&".
std::string ShownCaption(const std::string& caption) {
    std::string out;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        // Skipping one "&" and then copying what follows handles both cases: "Save && E&xit"
        // becomes "Save & Exit". An "&" at the very end has nothing to mark and is kept.
        if (caption[i] == '&' && i + 1 < caption.size()) ++i;
        out += caption[i];
    }
    return out;
}

// A test's name as a folder name ("Suite.Name", a parameter's "/" as "_").
std::string FolderName(const ::testing::TestInfo& info) {
    std::string name = std::string(info.test_suite_name()) + "." + info.name();
    // A "/" left in the name would make a nested folder instead of one folder per test.
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    return name;
}

} // namespace

// Prepares the artefacts folder, the root, the server and the connection, in that order. A skip
// returns before any of them exists, which TearDown allows for.
void VirtualScreenTest::SetUp() {
    if (!VirtualScreen::ServerProgram()) {
        GTEST_SKIP() << "the Xvfb program is not installed (scripts/install-deps installs xvfb)";
    }
    // The program under test may end while the test still writes its input.
    ::signal(SIGPIPE, SIG_IGN);
    artefacts_ = ArtefactsBase() / FolderName(*::testing::UnitTest::GetInstance()->current_test_info());
    std::error_code ec;
    // Files of an earlier run are cleared so that old screenshots are not taken for new ones. A
    // failure to clear is ignored, whereas a failure to create the folder below throws.
    std::filesystem::remove_all(artefacts_, ec);
    std::filesystem::create_directories(artefacts_);
    std::cout << "window artefacts: " << artefacts_.string() << std::endl;
    RecordProperty("window_artefacts", artefacts_.string());
    root_ = files::testing::MakeTempFolder("vxwin-");
    // The folder must exist by now: the server's child process creates the log file but not the
    // folders above it. The connection that follows needs the display name, which is known once
    // this constructor returns.
    screen_ = std::make_unique<VirtualScreen>(artefacts_ / "xvfb.log");
    x_ = std::make_unique<XConnection>(screen_->Display());
}

// Releases things in the reverse of their order of use: the probe before its program, and both the
// program and the test's connection before the server they use. The root goes last, since the
// probe's path lies in it. Null pointers and an empty root, as after a skip, are fine.
void VirtualScreenTest::TearDown() {
    probe_.reset();
    program_.reset();
    x_.reset();
    screen_.reset();
    if (!root_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
}

std::vector<std::string> VirtualScreenTest::ProgramEnvironment() const {
    // In the sanitizer build the leak check skips what the font library
    // keeps until the end (lsan-suppressions.txt).
    const char* lsan = std::getenv("LSAN_OPTIONS");
    // Options already set in the environment are kept by joining them on with a colon, the
    // separator the sanitizer expects.
    std::string leaks = std::string("LSAN_OPTIONS=suppressions=") + VX_WINDOW_LSAN_SUPPRESSIONS;
    if (lsan && *lsan) leaks += std::string(":") + lsan;
    // VX_ROOT and VX_WINDOW_PROBE must agree with Probe, which connects to kProbe inside root_.
    // Needs a running screen_, so it cannot be called before SetUp has finished.
    return {"DISPLAY=" + screen_->Display(), "VX_ROOT=" + root_.string(), "VX_OPERATOR=",
            std::string("VX_WINDOW_PROBE=") + kProbe, leaks};
}

// Ends the previous program, if there is one, before starting the next; the screen and the root
// stay, so a test can restart a program on the same data. The returned reference holds until the
// next Start or TearDown. The test's own variables follow the standard ones in the list.
kernel::testing::ProgramProcess& VirtualScreenTest::Start(const std::string& program, const std::vector<std::string>& args,
                                                          const std::vector<std::string>& env) {
    probe_.reset();
    program_.reset();
    std::filesystem::path path(program);
    // A bare name is taken from the test program's own folder, not from PATH; a name with a folder
    // is used as given.
    if (!path.has_parent_path()) {
        std::error_code ec;
        path = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / program;
    }
    std::vector<std::string> argv{path.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> all = ProgramEnvironment();
    all.insert(all.end(), env.begin(), env.end());
    program_ = std::make_unique<kernel::testing::ProgramProcess>(argv, artefacts_, all);
    return *program_;
}

// Standard output comes first and errors after it, so the two are not interleaved in time. Empty
// when no program was started, which lets failure messages call it freely.
std::string VirtualScreenTest::ProgramOutput() const {
    return program_ ? program_->Output() + program_->Errors() : std::string();
}

// Connects on first use and keeps the connection until Start or TearDown drops it. A freshly
// started program needs time before it listens, so refusals are retried every 10 ms until kLimit
// has passed.
WindowProbe& VirtualScreenTest::Probe() {
    if (probe_) return *probe_;
    if (!program_) throw OperatorError("window probe: no program was started");
    const auto deadline = std::chrono::steady_clock::now() + kLimit;
    std::string refused;
    while (!probe_) {
        try {
            probe_ = std::make_unique<WindowProbe>(root_ / kProbe);
        } catch (const OperatorError& e) {
            // The latest refusal is kept for the final message, as the exception itself is gone by
            // then.
            refused = e.what();
            if (std::chrono::steady_clock::now() > deadline) {
                throw OperatorError("the program's window probe never listened (" + refused + "); it wrote:\n" +
                                    ProgramOutput());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    return *probe_;
}

// Repeats done until it returns true or kLimit has passed, with at least one try. done may run
// many times, so it must bear repetition. An OperatorError counts as "not yet", while other
// exceptions leave at once.
bool VirtualScreenTest::Await(const std::function<bool()>& done, const std::string& what) {
    const auto deadline = std::chrono::steady_clock::now() + kLimit;
    std::string last;
    for (;;) {
        try {
            if (done()) return true;
        } catch (const OperatorError& e) {
            // Kept even if later tries merely return false, so the report shows the last error
            // that occurred, not necessarily that of the final try.
            last = e.what();
        }
        if (std::chrono::steady_clock::now() > deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Asking for the model may fail for the same reason the wait did; the error text then takes
    // its place, so the failure is still reported.
    std::string described;
    try {
        described = Model().Describe();
    } catch (const OperatorError& e) {
        described = e.what();
    }
    // This records a failure without ending the test, so callers must look at the returned false.
    ADD_FAILURE() << "waited 30 s for " << what << (last.empty() ? "" : " (last: " + last + ")") << "\nthe model:\n"
                  << described << "\nthe program wrote:\n"
                  << ProgramOutput();
    return false;
}

// An empty ready accepts the window as soon as it is shown. After a timeout the result is whatever
// was found last, so a value alone does not prove that ready held; the failure has been recorded
// by then.
std::optional<ShownWindow> VirtualScreenTest::AwaitWindow(const std::string& name,
                                                          const std::function<bool(const ShownWindow&)>& ready) {
    std::optional<ShownWindow> found;
    Await(
        [&] {
            found = WindowProbe::Find(Probe().Tree(), name);
            // Shown in the tree and on the server, so input can reach it.
            return found && X().WindowAt(found->CentreX(), found->CentreY()) && (!ready || ready(*found));
        },
        "the window " + name);
    return found;
}

// Compares one look at the window with the model and returns a text for each difference; an empty
// list means they agree. Tree and model are read at different moments, so a single mismatch may be
// passing, which is why AwaitShowsModel repeats the comparison.
std::vector<std::string> VirtualScreenTest::Mismatches(const ShownWindow& window, int menuBar) {
    std::vector<std::string> out;
    auto twips = [&](const std::string& target, const char* member) {
        const std::string value = Model().Get(target, member);
        try {
            // std::stoi throws invalid_argument or out_of_range, both logic errors. The bad value
            // is noted and 0 stands in for it, so the other checks still run, though the 0 may
            // bring a second mismatch with it.
            return std::stoi(value);
        } catch (const std::logic_error&) {
            out.push_back(target + "." + member + " is \"" + value + "\"");
            return 0;
        }
    };
    auto expect = [&](bool holds, const std::string& what) {
        if (!holds) out.push_back(what);
    };
    const auto at = [](int x, int y) { return "(" + std::to_string(x) + ", " + std::to_string(y) + ")"; };
    // The model holds twips and the tree pixels. An inch has 1440 twips, and at the server's 96
    // dpi that makes 15 per pixel: a Left of 1500 is pixel 100. The division drops the remainder,
    // so 1510 gives 100 too.
    const int wx = twips(window.name, "Left") / 15, wy = twips(window.name, "Top") / 15;
    const int ww = twips(window.name, "Width") / 15, wh = twips(window.name, "Height") / 15;
    expect(window.x == wx && window.y == wy && window.w == ww && window.h == wh,
           window.name + " shown at " + at(window.x, window.y) + " " + at(window.w, window.h) + ", the model's " +
               at(wx, wy) + " " + at(ww, wh));
    // The client area's corner on the screen, from which control positions count. For a window at
    // (100, 50) with menuBar 0 it is (104, 77), so a control with Left and Top of 120 twips, 8
    // pixels, is expected at (112, 85).
    const int left = window.x + 4;
    const int top = window.y + 4 + 23 + menuBar;
    for (const ShownWidget& w : window.widgets) {
        // A kind's parts ("frmB.grd.cell(1,2)") and the menus, which sit in
        // the bar by their own layout, are their kinds' business.
        if (std::count(w.path.begin(), w.path.end(), '.') != 1 || w.kind == "Menu") continue;
        const std::string name = w.path + " (" + w.kind + ")";
        // A control sits in the client area or in a container the window
        // shows (a frame's children count from its corner).
        const int dx = twips(w.path, "Left") / 15;
        const int dy = twips(w.path, "Top") / 15;
        // The model's position does not say what it is relative to, so the client area is tried
        // first and then the containers in the window; one fit is enough. With a frame at (150,
        // 100), a child at offset (10, 20) fits at (160, 120).
        bool placed = w.x == left + dx && w.y == top + dy;
        for (const ShownWidget& c : window.widgets) {
            const bool container = c.kind == "Frame" || c.kind == "PictureBox";
            // Comparing addresses keeps a container from being matched against its own corner.
            if (&c != &w && container) placed = placed || (w.x == c.x + dx && w.y == c.y + dy);
        }
        expect(placed, name + " shown at " + at(w.x, w.y) + ", the model's " + at(dx, dy) +
                           " in the client area at " + at(left, top) + " or in a container");
        const int mw = twips(w.path, "Width") / 15, mh = twips(w.path, "Height") / 15;
        expect(w.w == mw && w.h == mh, name + " shown " + at(w.w, w.h) + " in size, the model's " + at(mw, mh));
        const bool enabled = Model().Get(w.path, "Enabled") == "True";
        expect(w.enabled == enabled, name + (w.enabled ? " shown enabled" : " shown disabled"));
        // Kinds without a face at run time are never shown.
        const bool faceless = w.kind == "Timer" || w.kind == "ImageList" || w.kind == "MSComm";
        // For a faceless kind the model's Visible is not even asked for, and being shown counts as
        // a mismatch.
        const bool visible = !faceless && Model().Get(w.path, "Visible") == "True";
        expect(w.visible == visible, name + (w.visible ? " shown" : " not shown"));
        std::string label;
        if (w.kind == "TextBox") {
            const std::string text = Model().Get(w.path, "Text");
            const std::string mask = Model().Get(w.path, "PasswordChar");
            // A masked box shows the mask once per character: "abc" with mask "*" is expected as
            // "***". Windows-1252 has one byte per character, so the size must be taken before the
            // conversion to UTF-8.
            label = vb::Utf8FromWindows1252(mask.empty() ? text : std::string(text.size(), mask[0]));
        } else {
            try {
                // Model texts are Windows-1252 and the labels are compared as UTF-8. The error
                // caught below skips just the label; position, size and state have been checked by
                // then.
                label = vb::Utf8FromWindows1252(ShownCaption(Model().Get(w.path, "Caption")));
            } catch (const OperatorError&) {
                continue;   // a kind without a caption
            }
        }
        expect(w.label == label, name + " shows \"" + w.label + "\", the model \"" + label + "\"");
    }
    return out;
}

// Returns the window as it was in the look that matched, or nothing after a timeout. A timeout
// records two failures: Await's with the model and the output, and one here listing the
// differences.
std::optional<ShownWindow> VirtualScreenTest::AwaitShowsModel(const std::string& name, int menuBar) {
    std::optional<ShownWindow> window;
    std::vector<std::string> last;
    const bool shown = Await(
        [&] {
            window = WindowProbe::Find(Probe().Tree(), name);
            if (!window) {
                // last is replaced on each completed look, so the report holds the latest
                // differences and not a pile from earlier rounds.
                last = {name + " is not shown"};
                return false;
            }
            last = Mismatches(*window, menuBar);
            return last.empty();
        },
        name + " showing what the model holds");
    if (!shown) {
        std::string text;
        for (const auto& m : last) text += "\n  " + m;
        ADD_FAILURE() << name << " does not show the model:" << text;
        return std::nullopt;
    }
    return window;
}

// Returns the path of the kept picture, which may not exist if the shot failed: that is recorded
// as a failure, but the test goes on.
std::filesystem::path VirtualScreenTest::Shot(const std::string& step, const std::string& window) {
    char number[16];
    // The counter rises even when a shot fails, and two digits keep names in step order when
    // sorted, as in "01-open.png" before "02-save.png".
    std::snprintf(number, sizeof(number), "%02d", ++shots_);
    const std::string name = std::string(number) + "-" + step + ".png";
    // The probe is given a path relative to the root. TearDown deletes the root, so the picture is
    // copied to the artefacts folder, which stays after the test.
    const std::string inRoot = "shots/" + name;
    const auto kept = artefacts_ / name;
    try {
        Probe().Shot(inRoot, window);
        std::filesystem::copy_file(root_ / inRoot, kept, std::filesystem::copy_options::overwrite_existing);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "the screenshot " << name << " failed: " << e.what();
    }
    return kept;
}

} // namespace vx::forms::window::testing
