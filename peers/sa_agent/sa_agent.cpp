// sa_agent.cpp - the simulated payment agent as a program for the demo: it
// serves the agent proxy on 127.0.0.1 until its standard input ends.
//
//   sa_agent [--port N] [--delack] [--reset-new] [--script FILE]
//            [--answer "name: reaction"]...
//
// It prints "port=<N>" once it listens, then one line per frame it reads
// and writes (card numbers masked). The script file holds one line per
// request name, "name: reaction", the reaction written as ParseReaction
// reads it (for example "gf_get_balance: notice balance asked ; reply
// !|gf_get_balance|0|12345|"); names without a line get the default reply.
// --answer gives one such line on the command line (a chosen answer, for
// trying the till against a declining or hostile agent); it wins over the
// script's line for the same name. Arguments it cannot use end it with exit
// status 2.
#include "peers/sa_agent/SaAgent.h"
#include "platform/args/ArgumentReader.h"
#include "peers/support/PeerLog.h"

#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: sa_agent [--port N] [--delack] [--reset-new] [--script FILE] [--answer \"name: reaction\"]...\n";

} // namespace

int main(int argc, char** argv) {
    using namespace vx::peers::sa_agent;
    Options options;
    std::string script;
    std::vector<std::string> answers;
    vx::args::ArgumentReader reader("sa_agent", kUsage);
    reader.Number("--port", 0, 65535, &options.port)
        .Flag("--delack", &options.delack)
        .Flag("--reset-new", &options.resetNewConnections)
        .Text("--script", &script)
        .List("--answer", &answers);
    if (const auto end = reader.Read(argc, argv)) return *end;
    // Each frame read and written is shown as it goes, card numbers masked.
    vx::peers::ShowMessages("sa_agent");
    try {
        SaAgent agent(options);
        if (!script.empty()) {
            std::ifstream file(script);
            if (!file) {
                std::cerr << "sa_agent: cannot read " << script << "\n";
                return 2;
            }
            std::string line;
            while (std::getline(file, line)) {
                const std::size_t colon = line.find(": ");
                if (line.empty() || line[0] == '#') continue;
                if (colon == std::string::npos) throw std::invalid_argument("no name in: " + line);
                agent.On(line.substr(0, colon), {ParseReaction(line.substr(colon + 2))});
            }
        }
        for (const std::string& line : answers) {
            const std::size_t colon = line.find(": ");
            if (colon == std::string::npos) throw std::invalid_argument("no name in: " + line);
            agent.On(line.substr(0, colon), {ParseReaction(line.substr(colon + 2))});
        }
        std::cout << "port=" << agent.Port() << std::endl;
        std::string ignored;
        while (std::getline(std::cin, ignored)) {
        }
    } catch (const std::exception& failure) {
        std::cerr << "sa_agent: " << failure.what() << "\n";
        return 2;
    }
    return 0;
}
