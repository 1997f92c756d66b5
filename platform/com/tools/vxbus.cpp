// vxbus - starts and stops the message bus of a system root, for what runs a
// root's programs from outside (the demo): `vxbus start DIR` prints the bus's
// address, `vxbus stop DIR` ends it.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "platform/args/ArgumentReader.h"
#include "platform/com/RootBus.h"

namespace {

constexpr const char* kUsage = "usage: vxbus start|stop ROOT\n"
                               "       vxbus --help\n";

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> words;
    vx::args::ArgumentReader reader("vxbus", kUsage);
    reader.Words(&words);
    if (const auto end = reader.Read(argc, argv)) return *end;
    if (words.empty()) return reader.Refuse("no command");
    const std::string& verb = words[0];
    if (verb != "start" && verb != "stop") return reader.Refuse("unknown command \"" + verb + "\"");
    if (words.size() != 2 || words[1].empty()) return reader.Refuse(verb + " takes one root folder");
    const std::filesystem::path root = std::filesystem::absolute(words[1]);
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
