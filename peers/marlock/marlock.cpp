// marlock.cpp - the simulated Australian client program for the demo and the
// tests that run it as a process of its own.
//
//   marlock --root <system root> [--script FILE] [--base NAME] [--no-ack]
//           [--late-ack MS] [--identify TEXT] [--hold NAME]
//
// --no-ack never acknowledges; --late-ack acknowledges the first message
// only after MS ms; --identify sends "!" + TEXT once the control is there;
// --hold keeps every scripted reply until the root's event NAME is set.
//
// It opens the given system root (the control's kernel objects live there;
// a peer on another root never meets the control), owns side 1 of the link
// and answers each method named in the script with its steps (see
// MarlockPeer.h for the script's lines) until it is stopped by SIGTERM or
// SIGINT or a script step "exit" has run. It says "marlock: ready" once
// it holds its presence, then shows each message it reads and writes as one
// line ("marlock: read: ...", card numbers masked). Every message it
// received is in "<root>/marlock/received.bin". Arguments it cannot use end it with exit
// status 2; a link it cannot make, with 1.
#include "peers/marlock/MarlockPeer.h"
#include "peers/support/PeerLog.h"

#include "platform/files/SystemRoot.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

std::atomic<bool> gStop{false};

void OnSignal(int) { gStop.store(true); }

int Usage(const std::string& why) {
    std::cerr << "marlock: " << why << "\n"
              << "usage: marlock --root DIR [--script FILE] [--base NAME] [--no-ack] [--late-ack MS] [--identify TEXT] [--hold NAME]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    using namespace vx::peers::marlock;
    MarlockOptions options;
    std::string root;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--no-ack") {
            options.acknowledge = false;
        } else if ((arg == "--root" || arg == "--script" || arg == "--base" || arg == "--late-ack" ||
                    arg == "--identify" || arg == "--hold") && !hasValue) {
            return Usage(arg + " needs a value");
        } else if (arg == "--root") {
            root = argv[++i];
        } else if (arg == "--base") {
            options.baseName = argv[++i];
        } else if (arg == "--hold") {
            options.holdEvent = argv[++i];
        } else if (arg == "--identify") {
            options.identification = argv[++i];
        } else if (arg == "--late-ack") {
            char* end = nullptr;
            const long ms = std::strtol(argv[++i], &end, 10);
            if (!end || *end || ms <= 0 || ms > 600000) return Usage("--late-ack takes 1 to 600000 ms");
            options.acknowledgeDelayMs = static_cast<vx::kernel::DWORD>(ms);
        } else if (arg == "--script") {
            std::ifstream in(argv[++i]);
            if (!in) return Usage(std::string("cannot read the script ") + argv[i]);
            std::stringstream text;
            text << in.rdbuf();
            std::string error;
            if (!ParseScript(text.str(), &options.script, &error)) return Usage("script " + error);
        } else {
            return Usage("unknown argument " + arg);
        }
    }
    if (root.empty()) return Usage("--root is required");
    vx::peers::ShowMessages("marlock");
    vx::files::SystemRoot::Open(root);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    return RunMarlock(options, gStop);
}
