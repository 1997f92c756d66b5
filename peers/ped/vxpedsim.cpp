// vxpedsim.cpp - the simulated PIN entry device as a program, for the demo
// and for trying a till by hand:
//   vxpedsim [--port N] [--answer connected|disconnected|empty|nocommas|five|silent]
// It prints "listening on 127.0.0.1:<port>" and serves until it is stopped
// (SIGINT or SIGTERM).
#include "peers/ped/PedSimulator.h"
#include "platform/args/ArgumentReader.h"
#include "peers/support/PeerLog.h"

#include <csignal>
#include <cstring>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    using vx::peers::PedAnswer;
    PedAnswer answer;
    long port = 0;
    std::string kind = "connected";
    vx::args::ArgumentReader reader(
        "vxpedsim", "usage: vxpedsim [--port N] [--answer connected|disconnected|empty|nocommas|five|silent]\n");
    reader.Number("--port", 0, 65535, &port)
        .Choice("--answer", {"connected", "disconnected", "empty", "nocommas", "five", "silent"}, &kind);
    if (const auto end = reader.Read(argc, argv)) return *end;
    if (kind == "connected") answer = {PedAnswer::Kind::Fields, "Connected"};
    else if (kind == "disconnected") answer = {PedAnswer::Kind::Fields, "Disconnected"};
    else if (kind == "empty") answer = {PedAnswer::Kind::Fields, ""};
    else if (kind == "nocommas") answer = {PedAnswer::Kind::NoCommas, ""};
    else if (kind == "five") answer = {PedAnswer::Kind::FiveChars, ""};
    else answer = {PedAnswer::Kind::Silent, ""};
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    // Blocked before the serving thread starts, so only sigwait sees them.
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    try {
        // Each line read and written is shown as it goes.
        vx::peers::ShowMessages("vxpedsim");
        vx::peers::PedSimulator device(answer, static_cast<std::uint16_t>(port));
        std::cout << "listening on 127.0.0.1:" << device.Port() << std::endl;
        int sig = 0;
        sigwait(&stop, &sig);
    } catch (const std::exception& e) {
        std::cerr << "vxpedsim: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
