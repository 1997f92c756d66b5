// kittock.cpp - the simulated UK provider host as a program for the demo:
//   kittock [--port N] [--cert FILE --key FILE]
// serves until it is stopped, printing the port it listens on.
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "peers/kittock/KittockServer.h"

namespace {

volatile std::sig_atomic_t gStop = 0;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

int main(int argc, char** argv) {
    vx::peers::kittock::Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--port") options.firstPort = std::atoi(argv[i + 1]);
        else if (name == "--cert") options.certPem = ReadFile(argv[i + 1]);
        else if (name == "--key") options.keyPem = ReadFile(argv[i + 1]);
        else {
            std::fprintf(stderr, "kittock: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    if (options.certPem.empty() != options.keyPem.empty()) {
        std::fprintf(stderr, "kittock: --cert and --key go together\n");
        return 2;
    }
    std::signal(SIGINT, [](int) { gStop = 1; });
    std::signal(SIGTERM, [](int) { gStop = 1; });
    try {
        vx::peers::kittock::KittockServer server(options);
        server.Start();
        std::printf("kittock listening on 127.0.0.1:%d (%s)\n", server.Port(), options.certPem.empty() ? "TCP" : "TLS");
        std::fflush(stdout);
        while (!gStop) ::pause();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kittock: %s\n", e.what());
        return 1;
    }
    return 0;
}
