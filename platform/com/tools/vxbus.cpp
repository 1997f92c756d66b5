// vxbus - starts and stops the message bus of a system root, for what runs a
// root's programs from outside (the demo): `vxbus start DIR` prints the bus's
// address, `vxbus stop DIR` ends it.
#include <filesystem>
#include <iostream>
#include <string>

#include "platform/com/RootBus.h"

int main(int argc, char** argv) {
    const std::string verb = argc == 3 ? argv[1] : "";
    if (verb != "start" && verb != "stop") {
        std::cerr << "usage: vxbus start|stop ROOT\n";
        return 2;
    }
    const std::filesystem::path root = std::filesystem::absolute(argv[2]);
    try {
        if (verb == "start") {
            if (!std::filesystem::is_directory(root)) {
                std::cerr << "vxbus: " << root.string() << " is no folder\n";
                return 1;
            }
            std::cout << vx::com::RootBus::Start(root) << "\n";
        } else {
            vx::com::RootBus::Stop(root);
        }
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "vxbus: " << e.what() << "\n";
        return 1;
    }
}
