// The vivored program as the demo runs it: it names its ports, answers with
// the code it was given and lists the requests when its input closes.
#include "peers/vivored/VivoredServer.h"
#include "platform/files/testing/FreshRootTest.h"
#include "platform/kernel/testing/ProgramProcess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <thread>

namespace vx::peers::vivored {
namespace {

namespace fs = std::filesystem;

TEST(vivoredTest, ArgumentsItCannotUseAreRefused) {
    const fs::path scratch = files::testing::MakeTempFolder("vivored-program-");
    const std::vector<std::vector<std::string>> rows = {{"--hosts", "4"}, {"--code", "0000"}, {"--port"}};
    for (const auto& args : rows) {
        std::vector<std::string> argv{VIVORED_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        const auto r = kernel::testing::RunProgram(argv, scratch);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_NE(r.err.find("vivored"), std::string::npos) << r.err;
    }
    fs::remove_all(scratch);
}

TEST(vivoredTest, ServesTheGivenCodeUntilItsInputCloses) {
    const fs::path scratch = files::testing::MakeTempFolder("vivored-program-");
    kernel::testing::ProgramProcess program({VIVORED_PROGRAM, "--hosts", "2", "--code", "190"}, scratch);
    // The ports line comes first; the program is ready once it is out.
    std::string out;
    for (int i = 0; i < 3000 && out.find("B ") == std::string::npos; ++i) {
        out = program.Output();
        if (out.find('\n', out.find("B ")) == std::string::npos) {
            out.clear();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    std::istringstream lines(out);
    char letter = 0;
    int portA = 0;
    lines >> letter >> portA;
    ASSERT_EQ(letter, 'A') << out;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(portA));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    std::string request = "PE0113" "1234567800420007000318";
    request.resize(341, ' ');
    request += "0000";
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string reply;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 30000) <= 0) break;
        char buffer[512];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        reply.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    ASSERT_GE(reply.size(), 174u);
    EXPECT_EQ(reply.substr(28, 3), "190");
    EXPECT_EQ(program.Wait(), 0);
    // Each request and reply is shown as it goes, a digit run that may hold a
    // card masked but for its last four.
    EXPECT_NE(program.Output().find("vivored: host A read: PE" + std::string(22, 'X') + "0318"), std::string::npos)
        << program.Output();
    EXPECT_NE(program.Output().find("vivored: host A wrote: "), std::string::npos) << program.Output();
    fs::remove_all(scratch);
}

} // namespace
} // namespace vx::peers::vivored
