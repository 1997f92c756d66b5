// vxpellamweb.cpp - the simulated card-not-present web service as a program,
// for the demo and for trying a till by hand:
//   vxpellamweb [--port N] [--cert PEM --key PEM] [--answer accepted|referred|declined]
// Every card request gets the chosen answer (default accepted) and every
// confirmation an acceptance. It prints "listening on <base URL>", then each
// request it reads and answer it writes (one line each, card numbers masked),
// and serves until it is stopped (SIGINT or SIGTERM).
#include "peers/pellam_web/PellamWebServer.h"
#include "platform/args/ArgumentReader.h"
#include "peers/support/PeerLog.h"

#include <csignal>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

int main(int argc, char** argv) {
    using namespace vx::peers::pellam_web;
    Options options;
    std::string certPath, keyPath, result = "ACCEPTED";
    std::string answer = "accepted";
    vx::args::ArgumentReader reader(
        "vxpellamweb", "usage: vxpellamweb [--port N] [--cert PEM --key PEM] [--answer accepted|referred|declined]\n");
    reader.Number("--port", 0, 65535, &options.port)
        .Text("--cert", &certPath)
        .Text("--key", &keyPath)
        .Choice("--answer", {"accepted", "referred", "declined"}, &answer);
    if (const auto end = reader.Read(argc, argv)) return *end;
    if (answer == "referred") result = "REFERRED";
    if (answer == "declined") result = "DECLINED";
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    try {
        if (!certPath.empty()) options.certPem = ReadFile(certPath);
        if (!keyPath.empty()) options.keyPem = ReadFile(keyPath);
        PellamWebServer service(options);
        const WebAnswer card = WebAnswer::Xml({{"TransactionResult", result},
                                               {"AuthMessage", result == "DECLINED" ? "Declined" : "Authorised"},
                                               {"AuthCode", result == "ACCEPTED" ? "A7Q" : ""},
                                               {"ResultID", "R1"},
                                               {"TransactionID", "T1"},
                                               {"EFTSN", "0042"},
                                               {"SchemeName", "VISA"},
                                               {"ErrorMsg", result == "DECLINED" ? "Card declined" : ""},
                                               {"VRTel", "0800 000 000"}});
        const WebAnswer confirmation = WebAnswer::Xml({{"TransactionResult", "ACCEPTED"},
                                                       {"AuthCode", "A7Q"},
                                                       {"EFTSN", "0042"},
                                                       {"SchemeName", "VISA"},
                                                       {"ResultDateTime", "20261216101500"}});
        for (const char* path : {kTestAuthorize, kLiveAuthorize}) service.SetDefault(path, card);
        for (const char* path : {kTestConfirm, kLiveConfirm}) service.SetDefault(path, confirmation);
        // Each request read and answer written is shown as it goes.
        vx::peers::ShowMessages("vxpellamweb");
        std::cout << "listening on " << service.Url("") << std::endl;
        int sig = 0;
        sigwait(&stop, &sig);
    } catch (const std::exception& e) {
        std::cerr << "vxpellamweb: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
