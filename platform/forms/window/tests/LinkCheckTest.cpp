// LinkCheckTest.cpp - the build check that keeps the window back end out of
// headless targets (LinkCheck.cmake), run by CMake on a small build of
// stand-in targets (link-check/) in each way a target can come to link it.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/files/testing/FreshRootTest.h"
#include "platform/kernel/testing/ProgramProcess.h"

namespace vx::forms::window {
namespace {

TEST(LinkCheckTest, OnlyTheNamedProgramsAndTheWindowTestsLinkTheBackEnd) {
    struct Row {
        const char* id;
        int status;          // of the configure
        const char* named;   // the chain the failure names; "" when it passes
    } rows[] = {
        {"none", 0, ""},
        {"program", 0, ""},
        {"window-test", 0, ""},
        {"direct", 1, "host_tests -> vx_forms_window"},
        {"library", 1, "host_tests -> vx_host -> vx_forms_window"},
        {"link-only", 1, "host_tests -> vx_host -> vx_forms -> vx_forms_window"},
        {"alias", 1, "host_tests -> vx_forms_window"},
    };
    const auto scratch = files::testing::MakeTempFolder("vxlinkcheck-");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        const auto build = scratch / row.id;
        const auto run = kernel::testing::RunProgram(
            {VX_CMAKE, "-S", VX_LINK_CHECK_PROJECT, "-B", build.string(), std::string("-DCASE=") + row.id}, scratch);
        const std::string said = run.out + run.err;
        EXPECT_EQ(run.exitCode, row.status) << said;
        if (*row.named) {
            EXPECT_NE(said.find(row.named), std::string::npos) << said;
        }
        // The allowed program is never named.
        EXPECT_EQ(said.find("vxpos ->"), std::string::npos) << said;
    }
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
}

} // namespace
} // namespace vx::forms::window
