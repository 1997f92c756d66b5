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
#include "platform/args/ArgumentReader.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    int hosts = 1;
    std::string code = "000";
    vx::args::ArgumentReader reader("vivored", "usage: vivored [--hosts N] [--code CODE]\n");
    reader.Number("--hosts", 1, 3, &hosts).Value("--code", [&code](const std::string& value) {
        code = value;
        return value.size() == 3 ? std::string() : "--code takes three characters, not \"" + value + "\"";
    });
    if (const auto end = reader.Read(argc, argv)) return *end;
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
