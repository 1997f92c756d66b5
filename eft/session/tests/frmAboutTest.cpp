// frmAboutTest.cpp - the About window: the system-information program found
// through the registry and run through the Shell stand-in, the link, and
// GetKeyValue.
#include "eft/session/frmAbout.h"

#include <gtest/gtest.h>

#include <fstream>

#include "eft/shared/SessionObjects.h"
#include "eft/testing/EftTest.h"
#include "host/HostRegistry.h"
#include "platform/files/WindowsPath.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Transcript.h"
#include "platform/vb/Interaction.h"

namespace vx::eft {
namespace {

using namespace forms::step;

// Drives the About window with scripted clicks and reads the outcome from the recorded Shell
// requests and message boxes. Show is modal, so the whole script, up to the click that closes the
// window, has to be in place before it. The two registry keys are the two sources of the
// system-information program: PATH under the first names the program itself, MSINFO under the
// second only its folder. GetKeyValue, which reads such values, is also called directly.
constexpr const char* kMsInfo = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
constexpr const char* kLocation = "SOFTWARE\\Microsoft\\Shared Tools Location";

class frmAboutTest : public testing::EftTest {
protected:
    void SetUp() override {
        EftTest::SetUp();
        // The console runs after the back office made its log.
        gobjLog = vb::MakeObject<clsLog>();
        vb::ClearShellRequests();
        // The handlers do nothing; the tests look at the requests recorded for them.
        vb::RegisterShellProgram("MSINFO32.EXE", [](const vb::ShellRequest&) {});
        vb::RegisterUrlHandler("https", [](const vb::ShellRequest&) {});
    }
    // The tests show the default instance of the window, so it is released here and the next test
    // gets a new one. The programs and requests are cleared for the same reason.
    void TearDown() override {
        forms::ReleaseDefaultInstances();
        vb::ClearShellPrograms();
        vb::ClearShellRequests();
        EftTest::TearDown();
    }
    // Stores the number as its four bytes in memory order. A failed assertion leaves only this
    // helper; the calling test goes on.
    static void WriteDword(const char* key, const char* name, registry::DWORD value) {
        registry::HKEY handle = 0;
        ASSERT_EQ(registry::RegCreateKey(registry::HKEY_LOCAL_MACHINE, key, &handle), 0);
        registry::RegSetValueEx(handle, name, 0, registry::REG_DWORD, reinterpret_cast<const registry::BYTE*>(&value),
                                4);
        registry::RegCloseKey(handle);
    }
    // Clicks System Info and closes the window.
    void ClickSysInfo(std::vector<forms::Step> more = {}) {
        // The extra steps go between the two clicks: a message box opened by System Info has to be
        // answered before OK can be clicked.
        std::vector<forms::Step> steps{Click("frmAbout.cmdSysInfo")};
        steps.insert(steps.end(), more.begin(), more.end());
        steps.push_back(Click("frmAbout.cmdOK"));
        Script(steps);
        forms::DefaultInstance<frmAbout>().Show(forms::vbModal);
    }
    // Lists only requests that did start, each with its window style, so that a refused one does
    // not appear.
    static std::vector<std::string> Started() {
        std::vector<std::string> out;
        for (const auto& r : vb::ShellRequests())
            if (r.started) out.push_back(r.commandLine + " style " + std::to_string(r.windowStyle));
        return out;
    }
};

TEST_F(frmAboutTest, SystemInfoRunsTheProgramTheRegistryNames) {
    // The value is the full path and is run as it stands; the test creates no file there.
    host::WriteHostValue(kMsInfo, "PATH", "C:\\Tools\\MSINFO32.EXE");
    ClickSysInfo();
    EXPECT_EQ(Started(), (std::vector<std::string>{"C:\\Tools\\MSINFO32.EXE style 1"}));
    EXPECT_TRUE(forms::transcript::Boxes().empty()) << forms::transcript::Text();
}

TEST_F(frmAboutTest, SystemInfoFallsBackToTheToolsFolderWhenTheFileExists) {
    // Only the folder is given. The program name is added to it, and the result is run only if
    // that file exists.
    host::WriteHostValue(kLocation, "MSINFO", "C:\\Shared\\MSInfo");
    {
        SCOPED_TRACE("file missing");
        // No such file yet, so the window shows a box, and the script needs an answer for it.
        ClickSysInfo({Answer(forms::vbOK)});
        EXPECT_TRUE(Started().empty());
        EXPECT_EQ(forms::transcript::Boxes().size(), 1u);
    }
    forms::transcript::Clear();
    // The folder must exist on the host under the mapped path, since that is where the Windows
    // path is looked up.
    const auto folder = files::MapPath("C:\\Shared\\MSInfo").host;
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "MSINFO32.EXE") << "MZ";
    // No answer is scripted this time, because with the file in place no box is expected.
    ClickSysInfo();
    EXPECT_EQ(Started(), (std::vector<std::string>{"C:\\Shared\\MSInfo\\MSINFO32.EXE style 1"}));
}

TEST_F(frmAboutTest, SystemInfoWithoutEitherValueShowsTheErrorBox) {
    // With neither value in the registry the same single box appears and nothing is started.
    ClickSysInfo({Answer(forms::vbOK)});
    ASSERT_EQ(forms::transcript::Boxes().size(), 1u);
    EXPECT_EQ(forms::transcript::Boxes()[0].title, "Vx EFT");
    EXPECT_TRUE(Started().empty());
}

TEST_F(frmAboutTest, LinkOpensTheProjectPage) {
    // The link leaves the window open, so a second click is needed to close it.
    Script({Click("frmAbout.lblHyperlink"), Click("frmAbout.cmdOK")});
    forms::DefaultInstance<frmAbout>().Show(forms::vbModal);
    ASSERT_EQ(vb::ShellRequests().size(), 1u);
    EXPECT_EQ(vb::ShellRequests()[0].commandLine, kAboutAddress);
    EXPECT_TRUE(vb::ShellRequests()[0].started);
}

TEST_F(frmAboutTest, LoadShowsProductAndVersion) {
    frmAbout& w = forms::DefaultInstance<frmAbout>();
    // Load fills the captions without showing the window, so no script is needed.
    w.Load();
    EXPECT_EQ(w.Caption(), "Vx Zuvevo Vazodo - About");
    EXPECT_EQ(w.lblVersion.Caption(), std::string("Version ") + VX_TEST_VERSION);
}

TEST_F(frmAboutTest, GetKeyValueReadsTextsAndNumbers) {
    host::WriteHostValue("SOFTWARE\\VxAbout", "Text", "C:\\x.exe");
    WriteDword("SOFTWARE\\VxAbout", "Dword", 0x1F4);
    WriteDword("SOFTWARE\\VxAbout", "Small", 0x0105);
    struct Row {
        const char* id;
        const char* key;
        const char* value;
        bool found;
        std::string text;
    };
    // A number comes back as decimal text: 0x1F4 is stored as F4 01 00 00 and reads as "500".
    const std::vector<Row> rows = {
        {"text", "SOFTWARE\\VxAbout", "Text", true, "C:\\x.exe"},
        {"dword", "SOFTWARE\\VxAbout", "Dword", true, "500"},
        // 05 01 00 00: the zero at the end is dropped, 05 loses its zero.
        {"dword-small-byte", "SOFTWARE\\VxAbout", "Small", true, "21"},
        {"missing-value", "SOFTWARE\\VxAbout", "None", false, ""},
        {"missing-key", "SOFTWARE\\VxNone", "Text", false, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // Starts with a text no row expects. A missing value or key must therefore return False
        // and also empty the variable.
        std::string text = "before";
        EXPECT_EQ(frmAbout::GetKeyValue(registry::HKEY_LOCAL_MACHINE, row.key, row.value, text), row.found);
        EXPECT_EQ(text, row.text);
    }
}

} // namespace
} // namespace vx::eft
