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
#include "platform/args/ArgumentReader.h"
#include "peers/support/PeerLog.h"

namespace {

volatile std::sig_atomic_t gStop = 0;

bool ReadFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    text = bytes.str();
    return true;
}

// The check of an option that names a file to read into `text`.
vx::args::ArgumentReader::Check FileInto(std::string* text) {
    return [text](const std::string& path) { return ReadFile(path, *text) ? std::string() : "cannot read " + path; };
}

} // namespace

int main(int argc, char** argv) {
    vx::peers::kittock::Options options;
    vx::args::ArgumentReader reader("kittock", "usage: kittock [--port N] [--cert FILE --key FILE]\n");
    reader.Number("--port", 1, 32767, &options.firstPort)
        .Value("--cert", FileInto(&options.certPem))
        .Value("--key", FileInto(&options.keyPem));
    if (const auto end = reader.Read(argc, argv)) return *end;
    if (options.certPem.empty() != options.keyPem.empty()) return reader.Refuse("--cert and --key go together");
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
