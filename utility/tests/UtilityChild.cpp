// UtilityChild.cpp - a second process of the utility library's tests: it
// loads the library on the root of VX_ROOT, in the Windows current directory
// of its first argument, and carries out the rest of its arguments in order:
//   init            utility_initialise(""), printing "init=<code>"
//   set:<key>=<n>   lookup_set_byte
//   get:<key>       prints "<key>=<n>"
//   display:<text>  display_txt
//   ready:<n>       posts the event semaphore "\TEST\READY<n>"
//   hold            reads standard input to its end
// It ends by returning from main, so the library's detach runs as at any
// process end.
#include "utility/LifeCycle.h"
#include "utility/LogSinks.h"
#include "utility/LookupAccessors.h"

#include "platform/files/WindowsPath.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2 || !vx::files::SetCurrentDirectory(argv[1])) {
        std::fprintf(stderr, "no current directory\n");
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        const std::string command = argv[i];
        const auto colon = command.find(':');
        const std::string verb = command.substr(0, colon);
        const std::string rest = colon == std::string::npos ? "" : command.substr(colon + 1);
        if (verb == "init") {
            std::printf("init=%u\n", static_cast<unsigned>(utility_initialise("")));
        } else if (verb == "set") {
            const auto equals = rest.find('=');
            lookup_set_byte(rest.substr(0, equals).c_str(),
                            static_cast<unsigned char>(std::atoi(rest.substr(equals + 1).c_str())));
        } else if (verb == "get") {
            std::printf("%s=%u\n", rest.c_str(), static_cast<unsigned>(lookup_get_byte(rest.c_str())));
        } else if (verb == "display") {
            std::string text = rest;
            display_txt(text.data());
        } else if (verb == "ready") {
            HEV ready = nullptr;
            DosCreateEventSem(("\\TEST\\READY" + rest).c_str(), &ready, 0, 0);
            DosPostEventSem(ready);
        } else if (verb == "hold") {
            std::string line;
            while (std::getline(std::cin, line)) {
            }
        }
    }
    return 0;
}
