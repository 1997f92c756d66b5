// kestrel.cpp - the Kestrel program: the POS interface server.
#include <cstdlib>
#include <iostream>
#include <string>

#include "kestrel/ServerModule.h"

int main(int argc, char** argv) {
    std::string commandLine;
    for (int i = 0; i < argc; ++i) commandLine += (i ? " " : "") + std::string(argv[i]);
    const int code = vx::kestrel::ServerMain(commandLine);
    std::cout.flush();
    // The worker pool's threads are never joined; the process ends under them.
    std::_Exit(code);
}
