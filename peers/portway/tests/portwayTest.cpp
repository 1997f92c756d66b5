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

TEST(portwayTest, ArgumentsItCannotUseAreRefused) {
    const std::filesystem::path scratch = files::testing::MakeTempFolder("portway-program-");
    struct Row {
        const char* id;
        std::vector<std::string> args;
        const char* shown;
    } rows[] = {
        {"port-in-words", {"--port", "any"}, "bad port"},
        {"port-too-high", {"--port", "70000"}, "bad port"},
        {"till-too-long", {"--folder", scratch.string(), "--till", "12345"}, "bad till"},
        {"value-missing", {"--code"}, "a value is missing after --code"},
        {"unknown", {"--ports", "1"}, "unknown argument --ports"},
        {"terminal-without-receipts", {"--terminal"}, "--terminal and --receipts go together"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        std::vector<std::string> argv{PORTWAY_PROGRAM};
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        const auto r = kernel::testing::RunProgram(argv, scratch);
        EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
        EXPECT_NE(r.err.find(row.shown), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("listening"), std::string::npos) << "it went on to serve";
    }
    std::filesystem::remove_all(scratch);
}

} // namespace
} // namespace vx::peers::portway
