// VxmanagerTest.cpp - the host's manager program run as a process on a
// seeded root with the back office's gateway and the operator of
// VX_OPERATOR: the console opened through clsMain.Process, logged in to and
// closed, or refused.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/testing/VxposRun.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/com/ModuleLoader.h"
#include "platform/files/testing/FreshRootTest.h"
#include "platform/kernel/testing/ProgramProcess.h"

namespace vx::host {
namespace {

class VxmanagerTest : public files::testing::FreshRootTest {
protected:
    // The sample store with the back office's gateway and its user
    // "manager"/"secret".
    void SeedBackOffice() {
        const testing::VxposRun seeded = testing::RunVxposScript(
            root(), "",
            "--seed classic --component 'C:\\Program Files\\VeRovuda\\VeRovudaNetGW.dll'"
            " --component 'C:\\Program Files\\ZeRIDEvedaveDoviz\\ZeRIDEvedaveDoviz.dll'");
        ASSERT_EQ(seeded.status, 0) << seeded.output;
        com::AddModuleDirectory(VX_MODULE_DIR);
        com::Call(com::CreateObject("VeRovuda.NetGW"), "AddUser", std::string("manager"), std::string("secret"), 4);
    }
    // Runs vxmanager on the root with the operator steps `steps` (none: no
    // operator) and no display.
    kernel::testing::ProgramResult Manager(const std::string& steps, std::vector<std::string> args = {}) {
        std::vector<std::string> env{"DISPLAY=", "VX_OPERATOR="};
        if (!steps.empty()) {
            const auto file = root() / "manager-steps.txt";
            std::ofstream(file, std::ios::binary) << steps;
            env.back() = "VX_OPERATOR=script:" + file.string();
        }
        std::vector<std::string> argv{VX_VXMANAGER, "--root", root().string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return kernel::testing::RunProgram(argv, root(), {}, env);
    }
};

TEST_F(VxmanagerTest, OpensTheConsoleThroughTheAddInAndEndsWhenItCloses) {
    SeedBackOffice();
    const std::string login = "type frmLogin.txtUserID manager\ntype frmLogin.txtPassword ";
    struct Row {
        const char* id;
        std::string steps;
        int status;
        const char* shown;
    } rows[] = {
        {"logged-in-and-closed", login + "secret\nclick frmLogin.cmdOK\nclose frmMain\n", 0, "the console closed"},
        {"login-refused", login + "wrong\nclick frmLogin.cmdOK\nanswer OK\nclose frmLogin\n", 1,
         "the console did not open"},
        // Headless without an operator: a wait nobody can end stops the run.
        {"no-operator", "", 1, "wait that can never end: modal form frmLogin"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        const auto run = Manager(row.steps);
        EXPECT_EQ(run.exitCode, row.status) << run.out << run.err;
        EXPECT_NE((run.out + run.err).find(row.shown), std::string::npos) << run.out << run.err;
    }
}

TEST_F(VxmanagerTest, BadArgumentsAndARootWithoutTheAddIn) {
    auto run = Manager("", {"--bogus"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("unknown option \"--bogus\""), std::string::npos) << run.err;
    // An empty root has no add-in to create.
    run = Manager("");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("EFT.clsMain"), std::string::npos) << run.err;
}

} // namespace
} // namespace vx::host
