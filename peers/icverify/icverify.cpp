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
#include "platform/args/ArgumentReader.h"

#include <iostream>
#include <string>

namespace {

constexpr const char* kUsage =
    "usage: icverify --folder <path> [--till N] [--group NAME] [--answer TEXT] [--once]\n";

} // namespace

int main(int argc, char** argv) {
    using namespace vx::peers::icverify;
    Options options;
    std::string answer = "Y123456";
    bool once = false;
    vx::args::ArgumentReader reader("icverify", kUsage);
    reader.Text("--folder", &options.folder)
        .Number("--till", 0, 9999, &options.till)
        .Text("--group", &options.shareGroup)
        .Text("--answer", &answer)
        .Flag("--once", &once);
    if (const auto end = reader.Read(argc, argv)) return *end;
    if (options.folder.empty()) return reader.Refuse("--folder is required");
    ICVerifyServer server(options);
    server.SetScript({Answer::Raw(answer)}, true);
    return vx::peers::ServeUntilSignal(server, once, "icverify");
}
