// AsyncChild.cpp - a second process of the serial driver's tests: it loads
// the utility library and the driver on the root of VX_ROOT, in the Windows
// current directory of its first argument, acquires a port of the tag of its
// second argument and opens it, printing "acquired=<handle>" and then
// "open=<code>"; it closes and releases the port once its standard input
// ends.
#include "ports/async/Async.h"

#include "utility/LifeCycle.h"

#include "platform/files/WindowsPath.h"

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3 || !vx::files::SetCurrentDirectory(argv[1])) {
        std::fprintf(stderr, "no current directory\n");
        return 2;
    }
    if (utility_initialise("") != 0 || async_initialise("") != 0) return 3;
    ULONG handle = 0;
    if (port_async_acquire(&handle, argv[2]) != 0) return 4;
    std::printf("acquired=%u\n", static_cast<unsigned>(handle));
    std::fflush(stdout);
    const APIRET rc = port_async_open(handle);
    std::printf("open=%u\n", static_cast<unsigned>(rc));
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    if (rc == 0 && port_async_close(handle) != 0) return 5;
    return port_async_release(handle) == 0 ? 0 : 6;
}
