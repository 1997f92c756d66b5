// frmSplashTest.cpp - the console's start-up window: its load, System Info
// through the registry and the Shell stand-in, the shared registry reader,
// and the window shown and taken down by the back-office start-up.
#include "eft/console/frmSplash.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "eft/data/tests/RecordingNeighbours.h"
#include "eft/session/modSessionBackOffice.h"
#include "eft/console/tests/ConsoleTest.h"
#include "eft/shared/SessionObjects.h"
#include "host/HostRegistry.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/files/WindowsPath.h"
#include "platform/forms/Dispatch.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Transcript.h"
#include "platform/vb/Interaction.h"

namespace vx::eft {
namespace {

using namespace forms::step;
using testing::RecordingNeighbours;

// The two places System Info looks, in order: "PATH" under the first key names the program itself,
// while "MSINFO" under the second names only a folder, to which \MSINFO32.EXE is added.
constexpr const char* kMsInfo = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
constexpr const char* kLocation = "SOFTWARE\\Microsoft\\Shared Tools Location";

// Joins command line and window style into one string, such as "C:\Tools\MSINFO32.EXE style 1", so
// one comparison checks both. Requests that did not start are left out, so an empty result means
// nothing was launched.
std::vector<std::string> Started() {
    std::vector<std::string> out;
    for (const auto& r : vb::ShellRequests())
        if (r.started) out.push_back(r.commandLine + " style " + std::to_string(r.windowStyle));
    return out;
}

class frmSplashTest : public testing::ConsoleTest {
protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        vb::ClearShellRequests();
        vb::RegisterShellProgram("MSINFO32.EXE", [](const vb::ShellRequest&) {});
    }
    // Registered programs and recorded requests are held outside the fixture, so they are dropped
    // here before the base class takes down the rest.
    void TearDown() override {
        vb::ClearShellPrograms();
        vb::ClearShellRequests();
        ConsoleTest::TearDown();
    }
    // The window as the start-up makes it: by ProgID, one shared instance.
    static frmSplash& Splash() { return ConsoleWindow<frmSplash>("frmSplash"); }
    // Maps the Windows folder to its place on the host and puts a two-byte file there. The
    // temporary stream closes at the end of its statement, so the file is complete before the
    // window looks for it.
    static void MakeMsInfoFile(const char* folder) {
        const auto host = files::MapPath(folder).host;
        std::filesystem::create_directories(host);
        std::ofstream(host / "MSINFO32.EXE") << "MZ";
    }
};

TEST_F(frmSplashTest, LoadShowsVersionAndCaptionUnlessInStartUpMode) {
    struct Row {
        const char* id;
        bool splashMode;
        const char* caption;
        bool shapeVisible;
        bool buttonsVisible;
    };
    // In start-up mode the caption stays "frmSplash", the frame shape shows and both buttons are
    // hidden; otherwise it is the other way round, with the About caption.
    const std::vector<Row> rows = {
        {"plain", false, "Vx EFT - About", false, true},
        {"start-up mode", true, "frmSplash", true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // Set before the window is fetched and loaded, because the expected caption and visibility
        // depend on the flag at load.
        gflagSplashMode = row.splashMode;
        frmSplash& w = Splash();
        w.Load();
        EXPECT_EQ(w.Caption(), row.caption);
        EXPECT_EQ(w.lblVersion.Caption(), std::string("Store Version ") + VX_TEST_VERSION);
        EXPECT_EQ(w.Shape1.Visible(), row.shapeVisible);
        EXPECT_EQ(w.cmdOK.Visible(), row.buttonsVisible);
        EXPECT_EQ(w.cmdSysInfo.Visible(), row.buttonsVisible);
        // The shape must fill the client area from its top left corner in both modes, even where
        // it is hidden.
        EXPECT_EQ(w.Shape1.Left(), 0);
        EXPECT_EQ(w.Shape1.Top(), 0);
        EXPECT_EQ(w.Shape1.Width(), w.ScaleWidth());
        EXPECT_EQ(w.Shape1.Height(), w.ScaleHeight());
        // Both rows share one window instance, so it is unloaded here for the next row's Load to
        // start afresh.
        forms::Unload(w);
    }
    // The last row leaves this global true; it is put back so that later tests do not load the
    // window in start-up mode.
    gflagSplashMode = false;
}

TEST_F(frmSplashTest, SystemInfoStartsWhatTheRegistryNamesOrShowsTheErrorBox) {
    struct Row {
        const char* id;
        const char* path;      // "PATH" of the first key, or null
        const char* folder;    // "MSINFO" of the second key, or null
        bool fileInFolder;
        std::vector<std::string> started;
    };
    // The first row has both values and a file in C:\Other, yet expects C:\Tools: "PATH" wins. The
    // folder is used only when the file is in it; the last two rows start nothing and expect the
    // error box.
    const std::vector<Row> rows = {
        {"path", "C:\\Tools\\MSINFO32.EXE", "C:\\Other", true, {"C:\\Tools\\MSINFO32.EXE style 1"}},
        {"folder with the file", nullptr, "C:\\Shared\\MSInfo", true, {"C:\\Shared\\MSInfo\\MSINFO32.EXE style 1"}},
        {"folder without the file", nullptr, "C:\\Empty\\MSInfo", false, {}},
        {"neither value", nullptr, nullptr, false, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // Both keys go before each row, or the "PATH" written by the first row would still win in
        // the later ones.
        registry::RegDeleteTree(registry::HKEY_LOCAL_MACHINE, kMsInfo);
        registry::RegDeleteTree(registry::HKEY_LOCAL_MACHINE, kLocation);
        if (row.path) host::WriteHostValue(kMsInfo, "PATH", row.path);
        if (row.folder) host::WriteHostValue(kLocation, "MSINFO", row.folder);
        if (row.folder && row.fileInFolder) MakeMsInfoFile(row.folder);
        vb::ClearShellRequests();
        forms::transcript::Clear();
        std::vector<forms::Step> steps{Click("frmSplash.cmdSysInfo")};
        // The error box opens during the click on System Info, so its answer has to come before
        // the pointer check and the OK click.
        if (row.started.empty()) steps.push_back(Answer(forms::vbOK));
        steps.push_back(Call("pointer back", [] { EXPECT_EQ(Splash().MousePointer(), 0); }));
        steps.push_back(Click("frmSplash.cmdOK"));
        // The steps are queued before Show, which is modal and returns only once the scripted OK
        // has closed the window.
        Script(steps);
        Splash().Show(forms::vbModal);
        EXPECT_EQ(Started(), row.started);
        const auto boxes = forms::transcript::Boxes();
        if (row.started.empty()) {
            ASSERT_EQ(boxes.size(), 1u) << forms::transcript::Text();
            EXPECT_EQ(boxes[0].title, "Vx EFT");
        } else {
            EXPECT_TRUE(boxes.empty()) << forms::transcript::Text();
        }
        EXPECT_FALSE(Splash().IsLoaded());
    }
}

TEST_F(frmSplashTest, GetKeyValueCutsOnlyATerminatingZero) {
    registry::HKEY key = 0;
    ASSERT_EQ(registry::RegCreateKey(registry::HKEY_LOCAL_MACHINE, "SOFTWARE\\VxSplash", &key), 0);
    // Both values are 1024 bytes long, but only the second ends in a zero. Cutting the last byte
    // regardless would lose an 'x' from the first; never cutting would leave the zero after the
    // 1023 'y's of the second.
    const std::string full(1024, 'x');
    const std::string zeroEnded = std::string(1023, 'y') + '\0';
    registry::RegSetValueEx(key, "Full", 0, registry::REG_SZ, reinterpret_cast<const registry::BYTE*>(full.data()),
                            static_cast<registry::DWORD>(full.size()));
    registry::RegSetValueEx(key, "Zero", 0, registry::REG_SZ,
                            reinterpret_cast<const registry::BYTE*>(zeroEnded.data()),
                            static_cast<registry::DWORD>(zeroEnded.size()));
    registry::RegCloseKey(key);
    struct Row {
        const char* value;
        bool found;
        std::string text;
    };
    const std::vector<Row> rows = {
        {"Full", true, full},
        {"Zero", true, std::string(1023, 'y')},
        {"None", false, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        // Starts non-empty so that the "None" row proves a failed read also empties the caller's
        // text.
        std::string text = "before";
        EXPECT_EQ(frmSplash::GetKeyValue(registry::HKEY_LOCAL_MACHINE, "SOFTWARE\\VxSplash", row.value, text),
                  row.found);
        EXPECT_EQ(text, row.text);
    }
}

TEST_F(frmSplashTest, StartUpShowsTheWindowAndTakesItDownBeforeTheScreens) {
    RecordingNeighbours neighbours({}, {"frmSplash"});
    const auto splashDown = [] {
        EXPECT_FALSE(Splash().IsLoaded());
        EXPECT_EQ(forms::Screen::MousePointer(), 0);
    };
    // The check is played before the login window is closed, so the splash must be unloaded and
    // the pointer restored by then, not merely when start-up ends. Closing the login makes the
    // start-up return false.
    Script({Call("splash down", splashDown), Close("frmLogin")});
    EXPECT_FALSE(InitialiseObjectBackOffice()) << forms::transcript::Text();
    EXPECT_EQ(RecordingNeighbours::EventsStartingWith("Show frmLogin").size(), 1u);
    EXPECT_FALSE(Splash().IsLoaded());
    EXPECT_FALSE(gflagSplashMode);
}

} // namespace
} // namespace vx::eft
