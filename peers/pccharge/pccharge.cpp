// pccharge.cpp - the simulated PC Charge as a program for the demo: it works
// one user's exchange folder until it is stopped.
//
//   pccharge --folder <host path> [--user NAME] [--group NAME]
//            [--auth CODE | --decline RESULT_CODE | --answer TEXT] [--once]
//
// Every request is approved with the authorisation code (default "123456"),
// declined with the result code given, or answered with TEXT and CR LF as
// they stand (any bytes, for trying the till against a hostile PC Charge). --once ends after the first
// answer has been written. Arguments it cannot use end it with exit status
// 2; a folder it cannot make, with 1.
#include "peers/pccharge/PCChargeServer.h"

#include <iostream>
#include <string>

namespace {

int Usage(const std::string& why) {
    std::cerr << "pccharge: " << why << "\n"
              << "usage: pccharge --folder <path> [--user NAME] [--group NAME] "
                 "[--auth CODE | --decline CODE | --answer TEXT] [--once]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    using namespace vx::peers::pccharge;
    Options options;
    std::string auth = "123456";
    std::string decline;
    std::string answer;
    bool chosen = false;
    bool once = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string text;
        if (arg == "--folder" && value(text)) options.folder = text;
        else if (arg == "--user" && value(options.userId)) continue;
        else if (arg == "--group" && value(options.shareGroup)) continue;
        else if (arg == "--auth" && value(auth)) continue;
        else if (arg == "--decline" && value(decline)) continue;
        else if (arg == "--answer" && value(answer)) chosen = true;
        else if (arg == "--once") once = true;
        else return Usage("cannot use " + arg);
    }
    if (options.folder.empty()) return Usage("--folder is required");
    PCChargeServer server(options);
    server.SetScript({chosen            ? Answer::Raw(answer + "\r\n")
                      : decline.empty() ? Answer::Approved(auth)
                                        : Answer::Declined(decline)},
                     true);
    return vx::peers::ServeUntilSignal(server, once, "pccharge");
}
