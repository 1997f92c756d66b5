// ManagerProgramTest.cpp - the host's manager program on a virtual screen:
// the add-in's console opened through clsMain.Process in real windows, its
// login worked by a person's keys.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/com/ModuleLoader.h"
#include "platform/files/SystemRoot.h"
#include "platform/forms/window/testing/VirtualScreenTest.h"

namespace vx::forms::window {
namespace {

class ManagerProgramTest : public testing::VirtualScreenTest {
protected:
    // The sample store with the back office's gateway and its user
    // "manager"/"secret".
    void SeedBackOffice() {
        const auto seeded = kernel::testing::RunProgram(
            {VX_VXPOS, "--root", Root().string(), "--seed", "classic", "--component",
             "C:\\Program Files\\VeRovuda\\VeRovudaNetGW.dll", "--component",
             "C:\\Program Files\\ZeRIDEvedaveDoviz\\ZeRIDEvedaveDoviz.dll", "--script", "/dev/null"},
            Artefacts());
        ASSERT_EQ(seeded.exitCode, 0) << seeded.out << seeded.err;
        files::SystemRoot::Open(Root());
        com::AddModuleDirectory(VX_MODULE_DIR);
        com::Call(com::CreateObject("VeRovuda.NetGW"), "AddUser", std::string("manager"), std::string("secret"), 4);
        files::SystemRoot::Close();
    }
};

TEST_F(ManagerProgramTest, TheConsoleOpensInRealWindowsAndTakesTheLoginFromTheKeyboard) {
    SeedBackOffice();
    Start("vxmanager", {"--root", Root().string()});
    const auto login = AwaitWindow("frmLogin", [](const testing::ShownWindow& w) { return w.active; });
    ASSERT_TRUE(login);
    EXPECT_TRUE(login->modal);
    ASSERT_TRUE(Await([&] { return Model().Focus() == "frmLogin.txtUserID"; }, "the focus on the user box"));
    X().Type("manager");
    X().Key("Tab");
    ASSERT_TRUE(Await([&] { return Model().Focus() == "frmLogin.txtPassword"; }, "the focus on the password box"));
    X().Type("secret");
    ASSERT_TRUE(Await([&] { return Model().Get("frmLogin.txtPassword", "Text") == "secret"; }, "the password typed"));
    // The password shows masked, in the window and in what it reports.
    const auto typed = testing::WindowProbe::Find(Probe().Tree(), "frmLogin");
    ASSERT_TRUE(typed);
    const testing::ShownWidget* password = typed->Widget("frmLogin.txtPassword");
    ASSERT_NE(password, nullptr);
    EXPECT_EQ(password->label, "******");
    Shot("login");

    X().Key("Tab");
    ASSERT_TRUE(Await([&] { return Model().Focus() == "frmLogin.cmdOK"; }, "the focus on OK"));
    X().Key("Space");
    const auto main = AwaitWindow("frmMain");
    ASSERT_TRUE(main);
    Shot("console");
    EXPECT_EQ(main->x, std::stoi(Model().Get("frmMain", "Left")) / 15);
    EXPECT_EQ(main->y, std::stoi(Model().Get("frmMain", "Top")) / 15);
    EXPECT_NE(ProgramOutput().find("vxmanager: the console is open"), std::string::npos) << ProgramOutput();
    // The keys are in the transcript as a script's steps would be.
    std::vector<std::string> actions;
    for (const auto& e : Model().Transcript()) {
        if (e.kind == "action") actions.push_back(e.text);
    }
    ASSERT_EQ(actions.size(), 16u);
    EXPECT_EQ(actions[0], "type \"m\" into frmLogin.txtUserID");
    EXPECT_EQ(actions[7], "key Tab on frmLogin");
    EXPECT_EQ(actions[15], "type \" \" into frmLogin.cmdOK");
}

} // namespace
} // namespace vx::forms::window
