// load_only.cpp - the floor of vxpos's start-up: a process that loads the
// libraries vxpos loads (its own, and the add-in's module as the host loads
// it) and does nothing else. Prints "loaded" once they are in.
#include <dlfcn.h>

#include <cstdio>

#include "host/PosHost.h"

int main(int argc, char** argv) {
    // Keeps vx_host and what it needs among the program's libraries.
    volatile auto keep = &vx::host::PosHost::Start;
    (void)keep;
    for (int i = 1; i < argc; ++i) {
        if (!::dlopen(argv[i], RTLD_NOW | RTLD_LOCAL)) {
            std::fprintf(stderr, "load_only: %s\n", ::dlerror());
            return 1;
        }
    }
    std::fputs("loaded\n", stdout);
    std::fflush(stdout);
    return 0;
}
