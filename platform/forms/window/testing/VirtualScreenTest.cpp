// VirtualScreenTest.cpp - the window tests' fixture (see the header).
#include "platform/forms/window/testing/VirtualScreenTest.h"

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "platform/files/testing/FreshRootTest.h"
#include "platform/forms/Operator.h"

namespace vx::forms::window::testing {

namespace {

constexpr auto kLimit = std::chrono::seconds(30);

std::filesystem::path ArtefactsBase() {
    if (const char* named = std::getenv("VX_WINDOW_ARTEFACTS"); named && *named) return named;
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    // The test program lies in the build's bin/.
    return (ec ? std::filesystem::current_path() : self.parent_path().parent_path()) / "window-artefacts";
}

// A test's name as a folder name ("Suite.Name", a parameter's "/" as "_").
std::string FolderName(const ::testing::TestInfo& info) {
    std::string name = std::string(info.test_suite_name()) + "." + info.name();
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    return name;
}

} // namespace

void VirtualScreenTest::SetUp() {
    if (!VirtualScreen::ServerProgram()) {
        GTEST_SKIP() << "the Xvfb program is not installed (scripts/install-deps installs xvfb)";
    }
    // The program under test may end while the test still writes its input.
    ::signal(SIGPIPE, SIG_IGN);
    artefacts_ = ArtefactsBase() / FolderName(*::testing::UnitTest::GetInstance()->current_test_info());
    std::error_code ec;
    std::filesystem::remove_all(artefacts_, ec);
    std::filesystem::create_directories(artefacts_);
    std::cout << "window artefacts: " << artefacts_.string() << std::endl;
    RecordProperty("window_artefacts", artefacts_.string());
    root_ = files::testing::MakeTempFolder("vxwin-");
    screen_ = std::make_unique<VirtualScreen>(artefacts_ / "xvfb.log");
    x_ = std::make_unique<XConnection>(screen_->Display());
}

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
    return {"DISPLAY=" + screen_->Display(), "VX_ROOT=" + root_.string(), "VX_OPERATOR=",
            std::string("VX_WINDOW_PROBE=") + kProbe};
}

kernel::testing::ProgramProcess& VirtualScreenTest::Start(const std::string& program, const std::vector<std::string>& args,
                                                          const std::vector<std::string>& env) {
    probe_.reset();
    program_.reset();
    std::filesystem::path path(program);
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

std::string VirtualScreenTest::ProgramOutput() const {
    return program_ ? program_->Output() + program_->Errors() : std::string();
}

WindowProbe& VirtualScreenTest::Probe() {
    if (probe_) return *probe_;
    if (!program_) throw OperatorError("window probe: no program was started");
    const auto deadline = std::chrono::steady_clock::now() + kLimit;
    std::string refused;
    while (!probe_) {
        try {
            probe_ = std::make_unique<WindowProbe>(root_ / kProbe);
        } catch (const OperatorError& e) {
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

bool VirtualScreenTest::Await(const std::function<bool()>& done, const std::string& what) {
    const auto deadline = std::chrono::steady_clock::now() + kLimit;
    std::string last;
    for (;;) {
        try {
            if (done()) return true;
        } catch (const OperatorError& e) {
            last = e.what();
        }
        if (std::chrono::steady_clock::now() > deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::string described;
    try {
        described = Model().Describe();
    } catch (const OperatorError& e) {
        described = e.what();
    }
    ADD_FAILURE() << "waited 30 s for " << what << (last.empty() ? "" : " (last: " + last + ")") << "\nthe model:\n"
                  << described << "\nthe program wrote:\n"
                  << ProgramOutput();
    return false;
}

std::optional<ShownWindow> VirtualScreenTest::AwaitWindow(const std::string& name,
                                                          const std::function<bool(const ShownWindow&)>& ready) {
    std::optional<ShownWindow> found;
    Await(
        [&] {
            found = WindowProbe::Find(Probe().Tree(), name);
            return found && (!ready || ready(*found));
        },
        "the window " + name);
    return found;
}

std::filesystem::path VirtualScreenTest::Shot(const std::string& step, const std::string& window) {
    char number[16];
    std::snprintf(number, sizeof(number), "%02d", ++shots_);
    const std::string name = std::string(number) + "-" + step + ".png";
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
