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
// a peer on another root never meets the control), which must be there: it
// never makes one (a root that is not there ends it with exit status 1,
// saying so). It owns side 1 of the link
// and answers each method named in the script with its steps (see
// MarlockPeer.h for the script's lines) until it is stopped by SIGTERM or
// SIGINT or a script step "exit" has run. It says "marlock: ready" once
// it holds its presence, then shows each message it reads and writes as one
// line ("marlock: read: ...", card numbers masked). Every message it
// received is in "<root>/marlock/received.bin". Arguments it cannot use end it with exit
// status 2; a link it cannot make, with 1.
#include "peers/marlock/MarlockPeer.h"
#include "peers/support/PeerLog.h"

#include "platform/args/ArgumentReader.h"
#include "platform/files/SystemRoot.h"

#include <atomic>
#include <csignal>
#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

std::atomic<bool> gStop{false};

void OnSignal(int) { gStop.store(true); }

constexpr const char* kUsage =
    "usage: marlock --root DIR [--script FILE] [--base NAME] [--no-ack] [--late-ack MS] [--identify TEXT] [--hold NAME]\n";

// The script of the file at `path`, read into `script`; why not, or "".
std::string ReadScript(const std::string& path, vx::peers::marlock::MarlockScript* script) {
    std::ifstream in(path);
    if (!in) return "cannot read the script " + path;
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    if (!vx::peers::marlock::ParseScript(text.str(), script, &error)) return "script " + error;
    return {};
}

} // namespace

int main(int argc, char** argv) {
    using namespace vx::peers::marlock;
    MarlockOptions options;
    std::string root;
    bool noAck = false;
    vx::args::ArgumentReader reader("marlock", kUsage);
    reader.Text("--root", &root)
        .Text("--base", &options.baseName)
        .Text("--hold", &options.holdEvent)
        .Text("--identify", &options.identification)
        .Number("--late-ack", 1, 600000, &options.acknowledgeDelayMs)
        .Value("--script", [&options](const std::string& path) { return ReadScript(path, &options.script); })
        .Flag("--no-ack", &noAck);
    if (const auto end = reader.Read(argc, argv)) return *end;
    if (noAck) options.acknowledge = false;
    if (root.empty()) return reader.Refuse("--root is required");
    vx::peers::ShowMessages("marlock");
    try {
        vx::files::SystemRoot::OpenExisting(root);
    } catch (const std::exception& e) {
        std::cerr << "marlock: " << e.what() << "\n";
        return 1;
    }
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    return RunMarlock(options, gStop);
}
