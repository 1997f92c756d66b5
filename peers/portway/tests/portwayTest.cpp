// The portway program: arguments it cannot use end it with a message and
// status 2 instead of serving something other than what was asked.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files/testing/FreshRootTest.h"
#include "platform/kernel/testing/ProgramProcess.h"

namespace vx::peers::portway {
namespace {

// Each row is a run of the real program that must end by itself: the refusal comes from reading
// the arguments, before the program opens its socket or touches a folder.
TEST(portwayTest, ArgumentsItCannotUseAreRefused) {
    const std::filesystem::path scratch = files::testing::MakeTempFolder("portway-program-");
    struct Row {
        const char* id;
        std::vector<std::string> args;
        const char* shown;
    } rows[] = {
        {"port-in-words", {"--port", "any"}, "--port takes a number from 0 to 65535, not \"any\""},
        {"port-too-high", {"--port", "70000"}, "--port takes a number from 0 to 65535, not \"70000\""},
        {"till-too-long", {"--folder", scratch.string(), "--till", "12345"}, "--till takes a number from 0 to 9999, not \"12345\""},
        {"value-missing", {"--code"}, "missing value of option \"--code\""},
        {"unknown", {"--ports", "1"}, "unknown option \"--ports\""},
        {"terminal-without-receipts", {"--terminal"}, "--terminal and --receipts go together"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // The program's path goes first, as a process expects of its argument list; the row's own
        // arguments follow.
        std::vector<std::string> argv{PORTWAY_PROGRAM};
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        const auto r = kernel::testing::RunProgram(argv, scratch);
        EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
        EXPECT_NE(r.err.find(row.shown), std::string::npos) << r.err;
        // The program prints this word only once its socket is open, so its absence shows that it
        // stopped before serving.
        EXPECT_EQ(r.out.find("listening"), std::string::npos) << "it went on to serve";
    }
    std::filesystem::remove_all(scratch);
}

} // namespace
} // namespace vx::peers::portway
