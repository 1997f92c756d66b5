// vxpedsim.cpp - the simulated PIN entry device as a program, for the demo
// and for trying a till by hand:
//   vxpedsim [--port N] [--answer connected|disconnected|empty|nocommas|five|silent]
// It prints "listening on 127.0.0.1:<port>" and serves until it is stopped
// (SIGINT or SIGTERM).
#include "peers/ped/PedSimulator.h"
#include "peers/support/PeerLog.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    using vx::peers::PedAnswer;
    PedAnswer answer;
    long port = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--port" && i + 1 < argc) {
            port = std::strtol(argv[++i], nullptr, 10);
        } else if (arg == "--answer" && i + 1 < argc) {
            const std::string kind = argv[++i];
            if (kind == "connected") answer = {PedAnswer::Kind::Fields, "Connected"};
            else if (kind == "disconnected") answer = {PedAnswer::Kind::Fields, "Disconnected"};
            else if (kind == "empty") answer = {PedAnswer::Kind::Fields, ""};
            else if (kind == "nocommas") answer = {PedAnswer::Kind::NoCommas, ""};
            else if (kind == "five") answer = {PedAnswer::Kind::FiveChars, ""};
            else if (kind == "silent") answer = {PedAnswer::Kind::Silent, ""};
            else {
                std::cerr << "vxpedsim: unknown answer " << kind << "\n";
                return 2;
            }
        } else {
            std::cerr << "usage: vxpedsim [--port N] [--answer connected|disconnected|empty|nocommas|five|silent]\n";
            return 2;
        }
    }
    if (port < 0 || port > 65535) {
        std::cerr << "vxpedsim: bad port\n";
        return 2;
    }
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
