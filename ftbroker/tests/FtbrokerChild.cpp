// FtbrokerChild.cpp - a second process of the agent proxy's tests: it
// attaches the libraries afresh on the root of VX_ROOT, in the Windows
// current directory of its first argument, makes one remote call
// (ft_set_till 7, 1) on a thread of its own and prints "call=<code>" and
// "index=<entry>", then holds the entry until its standard input ends.
#include "ftbroker/Ftbroker.h"
#include "ports/sockets/Sockets.h"

#include "platform/files/WindowsPath.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    if (argc < 2 || !vx::files::SetCurrentDirectory(argv[1])) {
        std::fprintf(stderr, "no current directory\n");
        return 2;
    }
    if (utility_initialise("") != 0 || sockets_initialise("") != 0 || !ftbroker_dll_entry(FTBROKER_PROCESS_ATTACH)) {
        std::fprintf(stderr, "no attach\n");
        return 3;
    }
    std::thread caller([] {
        const APIRET rc = ft_set_till(7, 1);
        ULONG index = 99;
        find_instance(&index);
        std::printf("call=%u\nindex=%u\n", static_cast<unsigned>(rc), static_cast<unsigned>(index));
        std::fflush(stdout);
        std::string line;
        while (std::getline(std::cin, line)) {
        }
    });
    caller.join();
    ftbroker_dll_entry(FTBROKER_PROCESS_DETACH);
    return 0;
}
