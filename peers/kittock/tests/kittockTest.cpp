// The kittock program run as the demo runs it: arguments it cannot use end it
// with a message instead of serving on a port or with a certificate it was
// not given.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files/testing/FreshRootTest.h"
#include "platform/kernel/testing/ProgramProcess.h"

namespace vx::peers::kittock {
namespace {

namespace fs = std::filesystem;

// Two exit codes tell the stages apart: 2 when the arguments are refused, 1 when the server throws
// on Start.
TEST(kittockTest, ArgumentsItCannotUseAreRefused) {
    const fs::path scratch = files::testing::MakeTempFolder("kittock-program-");
    // This file exists but holds no PEM text. It passes the check that a named file can be read,
    // so as both certificate and key it gets as far as Start and fails there with 1.
    const std::string cert = (scratch / "cert.pem").string();
    { std::ofstream(cert) << "not a certificate"; }
    struct Row {
        const char* id;
        std::vector<std::string> args;
        int status;
        const char* shown;
    } rows[] = {
        {"port-in-words", {"--port", "one"}, 2, "--port takes a number from 1 to 32767, not \"one\""},
        {"port-beyond-integer", {"--port", "40000"}, 2, "--port takes a number from 1 to 32767"},
        {"port-without-value", {"--port"}, 2, "missing value of option \"--port\""},
        {"unknown-argument", {"--ports", "7"}, 2, "unknown option \"--ports\""},
        {"cert-without-key", {"--cert", cert}, 2, "--cert and --key go together"},
        {"missing-key-file", {"--cert", cert, "--key", (scratch / "none.pem").string()}, 2, "cannot read"},
        {"unreadable-certificate", {"--cert", cert, "--key", cert}, 1, "certificate or key cannot be read"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        std::vector<std::string> argv{KITTOCK_PROGRAM};
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        const auto r = kernel::testing::RunProgram(argv, scratch);
        EXPECT_EQ(r.exitCode, row.status) << r.out << r.err;
        // Only a part of the error output is compared, so a usage text around the message does not
        // matter.
        EXPECT_NE(r.err.find(row.shown), std::string::npos) << r.err;
        // The program prints its "listening" line only after Start has returned, so its absence
        // shows that no port was served.
        EXPECT_EQ(r.out.find("listening"), std::string::npos) << r.out;
    }
    fs::remove_all(scratch);
}

} // namespace
} // namespace vx::peers::kittock
