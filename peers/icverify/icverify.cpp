// icverify.cpp - the simulated ICVerify as a program for the demo: it works
// one till's request folder until it is stopped.
//
//   icverify --folder <host path> [--till N] [--group NAME]
//            [--answer TEXT] [--once]
//
// Every request is answered with TEXT (default "Y123456", an approval with
// result code 123456). --once ends after the first answer. Arguments it
// cannot use end it with exit status 2; a folder it cannot make, with 1.
#include "peers/icverify/ICVerifyServer.h"

#include <cstdlib>
#include <iostream>
#include <string>

namespace {

int Usage(const std::string& why) {
    std::cerr << "icverify: " << why << "\n"
              << "usage: icverify --folder <path> [--till N] [--group NAME] [--answer TEXT] [--once]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    using namespace vx::peers::icverify;
    Options options;
    std::string answer = "Y123456";
    bool once = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string text;
        if (arg == "--folder" && value(text)) {
            options.folder = text;
        } else if (arg == "--till" && value(text)) {
            char* end = nullptr;
            const long till = std::strtol(text.c_str(), &end, 10);
            if (text.empty() || *end || till < 0 || till > 9999) return Usage("no till number: " + text);
            options.till = static_cast<int>(till);
        } else if (arg == "--group" && value(options.shareGroup)) {
        } else if (arg == "--answer" && value(answer)) {
        } else if (arg == "--once") {
            once = true;
        } else {
            return Usage("cannot use " + arg);
        }
    }
    if (options.folder.empty()) return Usage("--folder is required");
    ICVerifyServer server(options);
    server.SetScript({Answer::Raw(answer)}, true);
    return vx::peers::ServeUntilSignal(server, once, "icverify");
}
