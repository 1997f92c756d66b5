// SystemServicesTest.cpp - the process's command line, read back by a run of
// this program with chosen arguments, and the beep's frequency check.
#include "platform/kernel/Kernel.h"
#include "platform/kernel/testing/ProgramProcess.h"

#include "platform/files/testing/FreshRootTest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

namespace vx::kernel {
namespace {

using files::testing::FreshRootTest;

class SystemServicesTest : public FreshRootTest {};

// Run alone with VX_SHOW_COMMAND_LINE set, this test prints the command line
// for the test below; otherwise it checks that the text is kept once.
TEST(SystemServicesProbe, ShowCommandLine) {
    const char* line = GetCommandLine();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(GetCommandLine(), line);
    EXPECT_NE(std::strlen(line), 0u);
    if (std::getenv("VX_SHOW_COMMAND_LINE")) std::cout << "[" << line << "]" << std::endl;
}

TEST_F(SystemServicesTest, CommandLineQuotesArgumentsAsWindowsSplitsThem) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const auto result = testing::RunProgram(
        {self, "--gtest_filter=SystemServicesProbe.ShowCommandLine", "plain", "two words", "", R"(say "hi")",
         R"(C:\dir\)", R"(C:\dir with blank\)"},
        root(), {}, {"VX_SHOW_COMMAND_LINE=1"});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    const std::string expected = "[" + self +
                                 R"( --gtest_filter=SystemServicesProbe.ShowCommandLine plain "two words" "" )"
                                 R"("say \"hi\"" C:\dir\ "C:\dir with blank\\"])";
    EXPECT_NE(result.out.find(expected), std::string::npos) << result.out;
}

TEST_F(SystemServicesTest, BeepAcceptsOnlyTheFrequenciesWindowsSounds) {
    struct Row {
        const char* id;
        DWORD frequency;
        BOOL result;
        DWORD error;
    };
    const Row rows[] = {
        {"below-range", 36, FALSE, ERROR_INVALID_PARAMETER},
        {"lowest", 37, TRUE, ERROR_SUCCESS},
        {"concert-a", 440, TRUE, ERROR_SUCCESS},
        {"highest", 32767, TRUE, ERROR_SUCCESS},
        {"above-range", 32768, FALSE, ERROR_INVALID_PARAMETER},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        SetLastError(12345);
        EXPECT_EQ(Beep(row.frequency, 0), row.result);
        EXPECT_EQ(GetLastError(), row.error);
    }
}

} // namespace
} // namespace vx::kernel
