// kestrel.cpp - the Kestrel program: the POS interface server.
#include <cstdlib>
#include <iostream>
#include <string>

#include "kestrel/ServerModule.h"
#include "platform/forms/RealWindows.h"

int main(int argc, char** argv) {
    std::string commandLine;
    for (int i = 0; i < argc; ++i) commandLine += (i ? " " : "") + std::string(argv[i]);
    // With a display and no operator the dialogs show in real windows; this
    // thread serves them while it runs the server's loop.
    vx::forms::StartRealWindowsIfWanted();
    const int code = vx::kestrel::ServerMain(commandLine);
    std::cout.flush();
    // The worker pool's threads are never joined; the process ends under them.
    std::_Exit(code);
}
