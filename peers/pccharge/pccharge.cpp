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
#include "platform/args/ArgumentReader.h"

#include <iostream>
#include <string>

namespace {

constexpr const char* kUsage =
    "usage: pccharge --folder <path> [--user NAME] [--group NAME] "
    "[--auth CODE | --decline CODE | --answer TEXT] [--once]\n";

} // namespace

int main(int argc, char** argv) {
    using namespace vx::peers::pccharge;
    Options options;
    std::string auth = "123456";
    std::string decline;
    std::string answer;
    bool chosen = false;
    bool once = false;
    vx::args::ArgumentReader reader("pccharge", kUsage);
    reader.Text("--folder", &options.folder)
        .Text("--user", &options.userId)
        .Text("--group", &options.shareGroup)
        .Text("--auth", &auth)
        .Text("--decline", &decline)
        .Value("--answer",
               [&](const std::string& value) {
                   answer = value;
                   chosen = true;
                   return std::string();
               })
        .Flag("--once", &once);
    if (const auto end = reader.Read(argc, argv)) return *end;
    if (options.folder.empty()) return reader.Refuse("--folder is required");
    PCChargeServer server(options);
    server.SetScript({chosen            ? Answer::Raw(answer + "\r\n")
                      : decline.empty() ? Answer::Approved(auth)
                                        : Answer::Declined(decline)},
                     true);
    return vx::peers::ServeUntilSignal(server, once, "pccharge");
}
