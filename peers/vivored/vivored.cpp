// vivored.cpp - the simulated Spanish card host service as a program: one to
// three hosts on 127.0.0.1 answering every request with one result code.
//
//   vivored [--hosts N] [--code CODE]
//
// Prints "A <port>" (and B, C) on standard output, then serves until its
// standard input closes, showing each request and reply on standard output
// as it goes ("vivored: host A read: ...", card numbers masked).
#include "peers/support/PeerLog.h"
#include "peers/vivored/VivoredServer.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    int hosts = 1;
    std::string code = "000";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--hosts" && i + 1 < argc) {
            hosts = std::atoi(argv[++i]);
        } else if (arg == "--code" && i + 1 < argc) {
            code = argv[++i];
        } else {
            std::cerr << "usage: vivored [--hosts N] [--code CODE]\n";
            return 2;
        }
    }
    if (hosts < 1 || hosts > 3 || code.size() != 3) {
        std::cerr << "vivored: --hosts takes 1 to 3 and --code three characters\n";
        return 2;
    }
    vx::peers::vivored::VivoredServer server(hosts);
    vx::peers::ShowMessages("vivored");
    vx::peers::vivored::Step step;
    step.reply.code = code;
    for (int i = 0; i < hosts; ++i) {
        const char letter = static_cast<char>('A' + i);
        server.SetDefault(letter, step);
        std::cout << letter << ' ' << server.Port(letter) << std::endl;
    }
    char buffer[256];
    while (::read(0, buffer, sizeof buffer) > 0) {
    }
    server.Stop();
    return 0;
}
