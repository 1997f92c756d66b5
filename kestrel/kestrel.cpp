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
#include <cctype>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "kestrel/ServerModule.h"
#include "platform/com/StartedBus.h"
#include "platform/files/SystemRoot.h"
#include "platform/forms/RealWindows.h"

namespace {

constexpr const char* kUsage =
    "usage: kestrel [-Embedding | /RegServer | /Service | /UnregServer | --help]\n"
    "  the POS interface server of the root of VX_ROOT (else ./vxroot)\n";

// A switch the server knows: the registration switches and those COM adds
// when it starts a server.
bool KnownSwitch(std::string_view arg) {
    std::string word;
    for (char c : arg.substr(1)) word += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return word == "REGSERVER" || word == "UNREGSERVER" || word == "SERVICE" || word == "EMBEDDING" ||
           word == "AUTOMATION";
}

// An argument written as a switch: "-x", or "/x" that is no path.
bool LooksLikeSwitch(std::string_view arg) {
    if (arg.size() < 2) return false;
    if (arg[0] == '-') return true;
    return arg[0] == '/' && arg.find('/', 1) == std::string_view::npos;
}

} // namespace

int main(int argc, char** argv) {
    vx::com::BlockEndSignals();
    std::string commandLine;
    for (int i = 0; i < argc; ++i) commandLine += (i ? " " : "") + std::string(argv[i]);
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (LooksLikeSwitch(arg) && !KnownSwitch(arg)) {
            std::cerr << "kestrel: unknown option " << arg << "\n" << kUsage;
            return 2;
        }
    }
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
