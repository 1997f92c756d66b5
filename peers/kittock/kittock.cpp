// kittock.cpp - the simulated UK provider host as a program for the demo:
//   kittock [--port N] [--cert FILE --key FILE]
// serves on 127.0.0.1 (TLS with the certificate and key given, plain TCP
// without) until it is stopped, printing the port it listens on, then each
// message it reads and writes, one line each, card numbers masked. N is the
// first port tried, 1 to 32767.
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "peers/kittock/KittockServer.h"
#include "peers/support/PeerLog.h"

namespace {

volatile std::sig_atomic_t gStop = 0;

int Refuse(const std::string& why) {
    std::fprintf(stderr, "kittock: %s\n", why.c_str());
    return 2;
}

bool ReadFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    text = bytes.str();
    return true;
}

bool ParsePort(const std::string& text, int& port) {
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    port = std::stoi(text);
    return port >= 1 && port <= 32767;
}

} // namespace

int main(int argc, char** argv) {
    vx::peers::kittock::Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name != "--port" && name != "--cert" && name != "--key") return Refuse("unknown argument " + name);
        if (i + 1 >= argc) return Refuse("missing value after " + name);
        const std::string value = argv[++i];
        if (name == "--port" && !ParsePort(value, options.firstPort))
            return Refuse("--port takes a number from 1 to 32767, not \"" + value + "\"");
        if (name == "--cert" && !ReadFile(value, options.certPem)) return Refuse("cannot read " + value);
        if (name == "--key" && !ReadFile(value, options.keyPem)) return Refuse("cannot read " + value);
    }
    if (options.certPem.empty() != options.keyPem.empty()) return Refuse("--cert and --key go together");
    std::signal(SIGINT, [](int) { gStop = 1; });
    std::signal(SIGTERM, [](int) { gStop = 1; });
    try {
        // Each message read and written is shown as it goes, card numbers masked.
        vx::peers::ShowMessages("kittock");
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
