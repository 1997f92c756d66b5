// kestrel.cpp - the Kestrel program: the POS interface server.
//
//   kestrel [-Embedding]   serves the POS interface (as its clients start it)
//   kestrel /RegServer     registers the server as a local server
//   kestrel /Service       registers it as a service
//   kestrel /UnregServer   removes its registration
//   kestrel --help         shows this
//
// Switches start with "-" or "/", in any case. The root is VX_ROOT, else
// ./vxroot; the program never makes one. A bus it started (none ran) is
// stopped at its end.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "kestrel/ServerModule.h"
#include "platform/args/ArgumentReader.h"
#include "platform/com/StartedBus.h"
#include "platform/files/SystemRoot.h"
#include "platform/forms/RealWindows.h"

namespace {

constexpr const char* kUsage =
    "usage: kestrel [-Embedding | /RegServer | /Service | /UnregServer | --help]\n"
    "  the POS interface server of the root of VX_ROOT (else ./vxroot)\n";

} // namespace

int main(int argc, char** argv) {
    vx::com::BlockEndSignals();
    std::string commandLine;
    for (int i = 0; i < argc; ++i) commandLine += (i ? " " : "") + std::string(argv[i]);
    // The registration switches and those COM adds when it starts a server;
    // the server reads them again from its command line.
    bool seen = false;
    vx::args::ArgumentReader reader("kestrel", kUsage);
    for (const char* word : {"RegServer", "UnregServer", "Service", "Embedding", "Automation"}) reader.Switch(word, &seen);
    // Words that are no switch (a path) are left to the server, as before.
    std::vector<std::string> words;
    reader.Words(&words);
    if (const auto end = reader.Read(argc, argv)) return *end;
    try {
        vx::files::SystemRoot::OpenExisting(vx::files::SystemRoot::Named({}));
    } catch (const std::exception& e) {
        std::cerr << "kestrel: " << e.what() << "\n";
        return 1;
    }
    vx::com::StartedBus bus(vx::files::SystemRoot::Path());
    // Stopped by hand (a signal), the bus it started goes with it.
    bus.EndOnSignals();
    // With a display and no operator the dialogs show in real windows; this
    // thread serves them while it runs the server's loop.
    vx::forms::StartRealWindowsIfWanted();
    const int code = vx::kestrel::ServerMain(commandLine);
    std::cout.flush();
    bus.End();
    if (const int sig = bus.Signal()) std::_Exit(128 + sig);
    // The worker pool's threads are never joined; the process ends under them.
    std::_Exit(code);
}
